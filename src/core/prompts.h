#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ortavis::core {

enum class PromptIcon { None, Information, Question, Warning, Critical };
// SaveDiscardCancel: the question before unsaved edits are left; "Save" answers Yes, "Discard"
// No.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel, SaveDiscardCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// Message boxes and questions. Texts are Windows-1252 like all domain text. The window layer
// installs a Qt implementation; tests install ScriptedPrompts and answer in advance.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer show(const std::string& text, const std::string& title,
                              PromptButtons buttons, PromptIcon icon) = 0;

    // An existing file to open: filter as "Sound (*.wav)". "" when cancelled.
    virtual std::string chooseFile(const std::string& title, const std::string& folder,
                                   const std::string& preset, const std::string& filter);
    // A folder; "" when cancelled.
    virtual std::string chooseFolder(const std::string& title, const std::string& preset);
    // A colour in blue-green-red byte order; none when cancelled.
    virtual std::optional<std::uint32_t> chooseColour(std::uint32_t current);
    // A notice the user accepts by ticking a box (checkText) and pressing acceptButton, which
    // stays disabled until then; true when accepted.
    virtual bool acceptNotice(const std::string& title, const std::string& text,
                              const std::string& checkText, const std::string& acceptButton,
                              const std::string& declineButton);
};

// Answers from a queue; records every prompt it was shown. With an empty queue it answers the
// first button (Ok or Yes).
class ScriptedPrompts final : public Prompts {
public:
    struct Shown {
        std::string text;
        std::string title;
        PromptButtons buttons;
        PromptIcon icon;
    };
    PromptAnswer show(const std::string& text, const std::string& title, PromptButtons buttons,
                      PromptIcon icon) override;
    std::string chooseFile(const std::string& title, const std::string& folder,
                           const std::string& preset, const std::string& filter) override;
    std::string chooseFolder(const std::string& title, const std::string& preset) override;
    std::optional<std::uint32_t> chooseColour(std::uint32_t current) override;
    bool acceptNotice(const std::string& title, const std::string& text,
                      const std::string& checkText, const std::string& acceptButton,
                      const std::string& declineButton) override;

    void answer(PromptAnswer a) { m_answers.push_back(a); }
    // The next file or folder choice answers this ("" cancels); without one it cancels.
    void answerChoice(const std::string& path) { m_choices.push_back(path); }
    // The next colour choice answers this; without one it cancels.
    void answerColour(std::uint32_t colour) { m_colours.push_back(colour); }
    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    std::deque<PromptAnswer> m_answers;
    std::deque<std::string> m_choices;
    std::deque<std::uint32_t> m_colours;
    std::vector<Shown> m_shown;
};

Prompts& prompts();
void setPrompts(Prompts* p); // nullptr restores the default (a ScriptedPrompts that says Ok/Yes)
// True when someone (the main window, a test) installed prompts of its own.
bool hasCustomPrompts();

} // namespace ortavis::core
