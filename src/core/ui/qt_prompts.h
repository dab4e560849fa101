/*
 * Puts message boxes on screen through Qt, with the given widget as the parent of each box.
 */
#pragma once

#include "core/prompts.h"

class QWidget;

namespace ortavis::core {

// Message boxes on screen.
class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* parent) : m_parent(parent) {}
    PromptAnswer show(const std::string& text, const std::string& title, PromptButtons buttons,
                      PromptIcon icon) override;

private:
    QWidget* m_parent;
};

} // namespace ortavis::core
