#include "core/prompts.h"

namespace ortavis::core {

PromptAnswer ScriptedPrompts::show(const std::string& text, const std::string& title,
                                   PromptButtons buttons, PromptIcon icon) {
    m_shown.push_back({text, title, buttons, icon});
    if (!m_answers.empty()) {
        PromptAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return (buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel)
               ? PromptAnswer::Yes
               : PromptAnswer::Ok;
}

namespace {
ScriptedPrompts g_defaultPrompts;
Prompts* g_prompts = &g_defaultPrompts;
} // namespace

Prompts& prompts() {
    return *g_prompts;
}
void setPrompts(Prompts* p) {
    g_prompts = p ? p : &g_defaultPrompts;
}
bool hasCustomPrompts() {
    return g_prompts != &g_defaultPrompts;
}

} // namespace ortavis::core
