#pragma once

#include <functional>
#include <map>
#include <string>

#include <QDialog>

#include "dialogs/settings_dialog_model.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QTabWidget;

namespace ortavis::dialogs {

// A coloured label of the dialog (`Farb` and its caption `Farbtext`): a click opens the colour
// choice.
class ClickLabel;

// The settings dialog. Its controls are named like the arrays of the tables they edit
// ("Check_201", "Wert_10", "Label_10", "Farb_5", "Farbtext_5", "Options_200", "Frame_7",
// "Button_0", "SSound_222"); the rules live in SettingsDialogModel.
class FEinst : public QDialog {
    Q_OBJECT
public:
    explicit FEinst(QWidget* owner);
    ~FEinst() override;

    SettingsDialogModel& model() { return m_model; }
    QTabWidget* tabs() const { return m_tabs; }
    // The scroll area of a tab page.
    QScrollArea* page(int tab) const;

    // The embedded view of the main window: left while the dialog is open, entered again by
    // each of the three buttons.
    void setEmbeddedView(std::function<void()> leave, std::function<void()> back);

    // The buttons: "OK", "Übernehmen", "Schliessen". Ok and apply return false when a box was
    // refused (nothing is saved then).
    bool ok();
    bool apply();
    void closeWithoutSaving();

    // Sizes the dialog to fit area (the screen's available part) and centres it over the owner's
    // rectangle, inside area.
    void placeWithin(const QRect& area, const QRect& over);

    // The tab shown last, kept while the program runs.
    static int lastTab();
    static void setLastTab(int tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QWidget* buildControl(const LayoutEntry& e, QWidget* parent);
    void refresh();
    bool saveAndApply();
    void showHelp(ControlKind kind, int index);
    void bindScrollBar();
    void chooseFile(int button);
    void chooseSound(int index);
    void chooseColour(int index);
    void dimmingTest();
    void leaveEmbedded();
    void backToEmbedded();

    SettingsDialogModel m_model;
    QTabWidget* m_tabs = nullptr;
    std::map<int, QScrollArea*> m_pages;
    QLabel* m_help = nullptr;
    QScrollBar* m_scroll = nullptr;
    QPushButton* m_dimmingTest = nullptr;
    std::map<int, QLineEdit*> m_werte;
    std::map<int, QLabel*> m_labels;
    std::map<int, QLabel*> m_farben;
    std::map<int, QLabel*> m_farbtexte;
    std::map<int, QCheckBox*> m_checks;
    std::map<int, QRadioButton*> m_options;
    std::map<int, QGroupBox*> m_frames;
    std::map<int, QPushButton*> m_buttons;
    std::map<int, QPushButton*> m_sounds;
    std::map<int, QWidget*> m_rows; // the row of a Wert box (label, box, button)
    bool m_refreshing = false;
    bool m_embeddedLeft = false;
    std::function<void()> m_leaveEmbedded, m_backToEmbedded;
};

// Opens the settings dialog over the owner (the main window): the tab shown last, Werte 200 from
// the total distance, the opening's resets. Returns the dialog, which deletes itself on close.
FEinst* OpenEinstellungen(QWidget* owner);

} // namespace ortavis::dialogs
