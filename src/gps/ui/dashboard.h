#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QTimer>
#include <QWidget>

#include "base/app_state.h"
#include "core/menu_commands.h"
#include "gps/label_format_menu.h"
#include "gps/skin_layout.h"

class QLabel;

namespace ortavis::gps {

// The dashboard: the labels and instruments of the main window, laid out by the skin. The labels
// are QLabels named like the controls ("Uhrzeit", "GPS_Status", ...); their texts, colours and
// visibility come from dashboardLabels(), their look and place from the skin.
class Dashboard : public QWidget {
    Q_OBJECT
public:
    explicit Dashboard(QWidget* parent = nullptr);
    ~Dashboard() override;

    // Shows the labels' current texts and repaints the instruments.
    void refresh();

    // Applies the appearance sections of a skin file (fonts, colours, positions, sizes) and lays
    // the controls out for the current size. False when the file cannot be read (nothing
    // changes).
    bool applySkin(const std::string& path);
    void applySkinLayout(const SkinLayout& skin);
    const SkinLayout& skin() const { return m_skin; }

    QLabel* label(const std::string& name) const;
    // A label or a drawing area by its control name; null when there is none.
    QWidget* control(const std::string& name) const;

    // Hides the pointer after a while without movement (Check 251).
    void setPointerHiding(bool on);
    LabelFormatMenu& formatMenu() { return m_menu; }
    // Runs an entry of the format menu on the control being formatted (what a click does).
    void runFormatEntry(int entry);
    // The dialogs of the font and colour entries (tests put scripted ones in).
    void setFormatDialogs(std::unique_ptr<FormatDialogs> dialogs);
    // Told the name of a control double-clicked with the left button ("RDS_Info" opens the
    // message list).
    void setDoubleClickHandler(std::function<void(const std::string&)> handler) {
        m_doubleClick = std::move(handler);
    }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void layoutControls();
    void applyLook(const std::string& name);
    void showFormatMenu(const QPoint& globalPos);
    void wakePointer();
    void syncPointer();

    SkinLayout m_skin;
    std::map<std::string, QLabel*> m_labels;
    std::map<std::string, QWidget*> m_instruments;
    std::map<std::string, std::string> m_shownText; // what each label shows, to skip no-ops
    LabelFormatMenu m_menu;
    std::function<void(const std::string&)> m_doubleClick;
    std::unique_ptr<FormatDialogs> m_dialogs;
    PointerWake m_pointer;
    QTimer m_pointerTimer; // Maustimer
    double m_fontScale = 1;
    std::optional<core::GraphicsMode> m_graphicsMode; // the mode the controls were laid out in
    core::MenuCommandScope m_commands; // the label menu's entries for the touch menu
};

} // namespace ortavis::gps
