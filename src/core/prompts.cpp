/*
 * Implements the scripted prompts, which answer from queues and record each prompt they are shown.
 * Also implements the base class's choice methods, which always cancel or decline. Holds the
 * process-wide prompts pointer, which falls back to a static ScriptedPrompts.
 */
#include "core/prompts.h"

namespace ortavis::core {

PromptAnswer ScriptedPrompts::show(const std::string& text, const std::string& title,
                                   PromptButtons buttons, PromptIcon icon) {
    // Recorded before answering, so shown() lists every prompt even when no answer was queued.
    m_shown.push_back({text, title, buttons, icon});
    if (!m_answers.empty()) {
        PromptAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    // With no queued answer, the question button sets get Yes and the others get Ok. A YesNo "go
    // on?" question therefore goes on.
    return (buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel ||
            buttons == PromptButtons::SaveDiscardCancel)
               ? PromptAnswer::Yes
               : PromptAnswer::Ok;
}

// Prompts without a choice dialog cancel every choice and decline every notice.
std::string Prompts::chooseFile(const std::string&, const std::string&, const std::string&,
                                const std::string&) {
    return {};
}
std::string Prompts::chooseFolder(const std::string&, const std::string&) {
    return {};
}
std::optional<std::uint32_t> Prompts::chooseColour(std::uint32_t) {
    return std::nullopt;
}
bool Prompts::acceptNotice(const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&) {
    return false;
}

std::string ScriptedPrompts::chooseFile(const std::string& title, const std::string& folder,
                                        const std::string& preset, const std::string& filter) {
    // A file choice is recorded as the text "folder|preset|filter" with OkCancel and no icon, so
    // tests can check the arguments through shown().
    m_shown.push_back(
        {folder + "|" + preset + "|" + filter, title, PromptButtons::OkCancel, PromptIcon::None});
    // Both an empty queue and a queued "" cancel.
    if (m_choices.empty()) return {};
    std::string path = m_choices.front();
    m_choices.pop_front();
    return path;
}

std::string ScriptedPrompts::chooseFolder(const std::string& title, const std::string& preset) {
    // Shares the file-choice queue. The preset is recorded as the folder with an empty preset and
    // filter, so a preset of "maps" appears as "maps||".
    return chooseFile(title, preset, "", "");
}

std::optional<std::uint32_t> ScriptedPrompts::chooseColour(std::uint32_t current) {
    // Recorded with the current colour as decimal text under the title "colour".
    m_shown.push_back(
        {std::to_string(current), "colour", PromptButtons::OkCancel, PromptIcon::None});
    if (m_colours.empty()) return std::nullopt;
    const std::uint32_t c = m_colours.front();
    m_colours.pop_front();
    return c;
}

// Answered from the same queue as the message boxes: Ok or Yes accepts.
bool ScriptedPrompts::acceptNotice(const std::string& title, const std::string& text,
                                   const std::string& checkText, const std::string&,
                                   const std::string&) {
    const PromptAnswer a =
        show(text + "\r\n" + checkText, title, PromptButtons::OkCancel, PromptIcon::Question);
    return a == PromptAnswer::Ok || a == PromptAnswer::Yes;
}

namespace {
ScriptedPrompts g_defaultPrompts;
// Starts at the static default, so prompts() always has an object to return.
Prompts* g_prompts = &g_defaultPrompts;
} // namespace

Prompts& prompts() {
    return *g_prompts;
}
void setPrompts(Prompts* p) {
    // Only the pointer is stored: the caller keeps ownership and must keep the object alive while
    // it is installed, since nothing here deletes it.
    g_prompts = p ? p : &g_defaultPrompts;
}
bool hasCustomPrompts() {
    return g_prompts != &g_defaultPrompts;
}

} // namespace ortavis::core
