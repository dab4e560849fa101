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
    std::string chooseFile(const std::string& title, const std::string& folder,
                           const std::string& preset, const std::string& filter) override;
    std::string chooseFolder(const std::string& title, const std::string& preset) override;
    std::optional<std::uint32_t> chooseColour(std::uint32_t current) override;
    bool acceptNotice(const std::string& title, const std::string& text,
                      const std::string& checkText, const std::string& acceptButton,
                      const std::string& declineButton) override;

private:
    QWidget* m_parent;
};

} // namespace ortavis::core
