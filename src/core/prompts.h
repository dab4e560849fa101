#pragma once

#include <deque>
#include <string>
#include <vector>

namespace ortavis::core {

enum class PromptIcon { None, Information, Question, Warning, Critical };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// Message boxes and questions. Texts are Windows-1252 like all domain text. The window layer
// installs a Qt implementation; tests install ScriptedPrompts and answer in advance.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer show(const std::string& text, const std::string& title,
                              PromptButtons buttons, PromptIcon icon) = 0;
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
    void answer(PromptAnswer a) { m_answers.push_back(a); }
    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    std::deque<PromptAnswer> m_answers;
    std::vector<Shown> m_shown;
};

Prompts& prompts();
void setPrompts(Prompts* p); // nullptr restores the default (a ScriptedPrompts that says Ok/Yes)
// True when someone (the main window, a test) installed prompts of its own.
bool hasCustomPrompts();

} // namespace ortavis::core
