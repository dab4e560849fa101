/*
 * Shows the Prompts questions as modal Qt dialogs parented to the stored widget and turns their
 * results into plain types: message box answers, file and folder paths as std::string, and colours
 * as packed integers. Each call builds its dialog or uses a static QFileDialog or QColorDialog
 * helper. It returns only when the user closes the dialog.
 */
#include "core/ui/qt_prompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/qt_text.h"

namespace ortavis::core {

PromptAnswer QtPrompts::show(const std::string& text, const std::string& title,
                             PromptButtons buttons, PromptIcon icon) {
    QMessageBox box(m_parent);
    box.setText(toQt(text));
    box.setWindowTitle(toQt(title));
    switch (icon) {
    case PromptIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case PromptIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case PromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case PromptButtons::SaveDiscardCancel:
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        break;
    }
    // Save counts as Yes and Discard as No, so SaveDiscardCancel reads like YesNoCancel; every
    // other result, Ok included, comes back as Ok.
    switch (box.exec()) {
    case QMessageBox::Yes:
    case QMessageBox::Save:
        return PromptAnswer::Yes;
    case QMessageBox::No:
    case QMessageBox::Discard:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    default:
        return PromptAnswer::Ok;
    }
}

std::string QtPrompts::chooseFile(const std::string& title, const std::string& folder,
                                  const std::string& preset, const std::string& filter) {
    // The preset wins over the folder, and a relative preset is put under the folder: folder
    // "/data" with preset "a.gpx" starts at "/data/a.gpx", and an empty preset starts in "/data".
    QString start = toQt(preset.empty() ? folder : preset);
    if (!preset.empty() && QDir::isRelativePath(start) && !folder.empty())
        start = toQt(folder) + "/" + start;
    // Cancelling makes the dialog return an empty file name.
    return fromQt(QFileDialog::getOpenFileName(m_parent, toQt(title), start, toQt(filter)));
}

std::string QtPrompts::chooseFolder(const std::string& title, const std::string& preset) {
    return fromQt(QFileDialog::getExistingDirectory(m_parent, toQt(title), toQt(preset)));
}

std::optional<std::uint32_t> QtPrompts::chooseColour(std::uint32_t bgr) {
    // Colours are packed with red in the low byte and blue in bits 16 to 23, so 0x0000FF is pure
    // red; the result below uses the same packing.
    const QColor current(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(current, m_parent);
    // A cancelled dialog gives an invalid colour, reported as no value.
    if (!c.isValid()) return std::nullopt;
    return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
           static_cast<std::uint32_t>(c.blue()) << 16;
}

bool QtPrompts::acceptNotice(const std::string& title, const std::string& text,
                             const std::string& checkText, const std::string& acceptButton,
                             const std::string& declineButton) {
    QDialog dialog(m_parent);
    dialog.setWindowTitle(toQt(title));
    // The widgets are children of the dialog on the stack and go with it when the method returns.
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(toQt(text), &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* box = new QCheckBox(toQt(checkText), &dialog);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* accept = buttons->addButton(toQt(acceptButton), QDialogButtonBox::AcceptRole);
    buttons->addButton(toQt(declineButton), QDialogButtonBox::RejectRole);
    // The accept button stays off until the box is ticked, and the result also demands the tick,
    // so declining, closing or leaving the box unticked all give false.
    accept->setEnabled(false);
    QObject::connect(box, &QCheckBox::toggled, accept, &QPushButton::setEnabled);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog.exec() == QDialog::Accepted && box->isChecked();
}

} // namespace ortavis::core
