/*
 * Runs the traffic message window. The left pane holds the close and reset buttons, the filter
 * box, the station picture, the POI category chooser and category list. The right pane holds the
 * sort buttons, map and navigation buttons, a speak toggle and the message tree. The constructor
 * builds the widgets and reads the sort mode, splitter width and remembered filter values from the
 * registry. The pictures, look, station timer and lists are filled only by INITForm.
 * TMC_Meldungen_anzeigen is the central refresh: m_rules builds a view from the shared message
 * list, the POI rows, the filter text and the station clock, and the tree is rebuilt from it. Each
 * top-level tree item carries its message's 1-based index in UserRole, which selectedEntry reads
 * back.
 */
#include "tmc/ui/tmc_info.h"

#include <filesystem>

#include <QBitmap>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/app_state.h"
#include "base/clock.h"
#include "base/ini_file.h"
#include "base/qt_text.h"
#include "core/language.h"
#include "core/navigation_target.h"
#include "core/settings.h"
#include "core/settings_index.h"
#include "gps/ui/format_dialogs.h"
#include "platform/registry.h"
#include "poi/poi_categories.h"
#include "tmc/tmc_decoder.h"
#include "tmc/tmc_stations.h"
#include "tmc/ui/poing_info.h"

namespace ortavis::tmc {

namespace {

using platform::RegistryRoot;

// The registry keeps the left pane width in twips. Example: the default 1620 twips is 108 pixels.
constexpr int kTwipsPerPixel = 15;
// Filter values are stored under the keys "1Value" to "15Value".
constexpr int kMaxFilterValues = 15;
const QColor kMask(252, 202, 156); // the image list's mask colour

// Pixels in the mask colour become transparent. An unreadable file gives a null icon.
QIcon maskedPicture(const std::string& path) {
    QPixmap p(QString::fromStdString(path));
    if (p.isNull()) return {};
    p.setMask(p.createMaskFromColor(kMask));
    return QIcon(p);
}

std::string registryText(const char* key, const std::string& name, const std::string& def) {
    return platform::RegistryReadText(RegistryRoot::HKEY_CURRENT_USER, platform::programKey(key),
                                      name, def);
}

QPushButton* button(const std::string& caption, QWidget* parent) {
    auto* b = new QPushButton(core::toQt(caption), parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TMCInfo::TMCInfo(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TMCInfo");
    const core::LanguageTable& l = core::language();
    setWindowTitle(core::toQt(l.text(25).empty() ? "Meldungen" : l.text(25)));

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    auto* close = button(l.button(4).empty() ? "Schliessen" : l.button(4), left);
    close->setObjectName("Command4");
    auto* reset = button(l.button(13).empty() ? "&Reset" : l.button(13), left);
    reset->setObjectName("Command6");
    m_filter = new QComboBox(left);
    m_filter->setObjectName("Filter");
    m_filter->setEditable(true);
    m_radioPic = new QLabel(left);
    m_radioPic->setObjectName("RadioPic");
    m_radioPic->setAlignment(Qt::AlignCenter);
    // 1500 twips limit the picture to 100 pixels; wider station pictures are scaled down in
    // showStationPicture.
    m_radioPic->setMaximumWidth(1500 / kTwipsPerPixel);
    m_radioPic->hide();
    m_comboPoi = new QComboBox(left);
    m_comboPoi->setObjectName("ComboPOI");
    m_categories = new QTreeWidget(left);
    m_categories->setObjectName("POIList");
    m_categories->setHeaderHidden(true);
    m_categories->setRootIsDecorated(false);
    for (QWidget* w : std::initializer_list<QWidget*>{close, reset, m_filter})
        leftLayout->addWidget(w);
    leftLayout->addWidget(m_radioPic, 0, Qt::AlignHCenter);
    leftLayout->addWidget(m_comboPoi);
    leftLayout->addWidget(m_categories, 1);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    auto* byDistance = button(l.button(15).empty() ? "&Entfernung" : l.button(15), right);
    byDistance->setObjectName("Command1");
    auto* byRoad = button(l.button(18).empty() ? "&Strasse" : l.button(18), right);
    byRoad->setObjectName("Command2");
    auto* byDirection = button(l.button(17).empty() ? "Ri&chtung" : l.button(17), right);
    byDirection->setObjectName("Command5");
    m_map = button(l.button(16).empty() ? "Karte" : l.button(16), right);
    m_map->setObjectName("BShowKarte");
    // Enabled by a click into the message tree.
    m_navi = button(l.button(19).empty() ? "Ziel f\xFCr Navi" : l.button(19), right);
    m_navi->setObjectName("BNaviZiel");
    m_navi->setEnabled(false);
    m_speak = new QToolButton(right);
    m_speak->setObjectName("Speak");
    m_speak->setCheckable(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{byDistance, byRoad, byDirection, m_map, m_navi, m_speak})
        row->addWidget(w);
    row->addStretch(1);
    m_tree = new QTreeWidget(right);
    m_tree->setObjectName("TMCAnzeige");
    m_tree->setHeaderHidden(true);
    m_tree->setIconSize(QSize(32, 32));
    m_tree->header()->setStretchLastSection(true);
    m_tree->setWordWrap(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addLayout(row);
    rightLayout->addWidget(m_tree, 1);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName("MoveControls");
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    m_splitter->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    resize(900, 560);

    connect(close, &QPushButton::clicked, this, [this] { closeWindow(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetList(); });
    connect(byDistance, &QPushButton::clicked, this, [this] { sortBy(poi::SortMode::Distance); });
    connect(byRoad, &QPushButton::clicked, this, [this] { sortBy(poi::SortMode::Road); });
    connect(byDirection, &QPushButton::clicked, this, [this] { sortBy(poi::SortMode::Weight); });
    connect(m_speak, &QToolButton::toggled, this,
            [](bool on) { core::settings().setCheck(check::kSpeakMessages, on); });
    // An activated filter text becomes a rule; the language's placeholder text goes along. The box
    // and the list are then rebuilt.
    connect(m_filter, &QComboBox::textActivated, this, [this](const QString& text) {
        m_rules.addFilter(core::fromQt(text), core::language().text(187));
        fillFilterBox();
        TMC_Meldungen_anzeigen();
    });
    connect(m_comboPoi, &QComboBox::activated, this, [this] { POI_aktualisieren(); });
    connect(m_map, &QPushButton::clicked, this, [this] { showSelectedOnMap(); });
    connect(m_navi, &QPushButton::clicked, this, [this] { naviZiel(); });
    // Navigation stays disabled until some tree line has been clicked.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] { m_navi->setEnabled(true); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { lineDoubleClicked(item); });
    connect(m_tree, &QTreeWidget::customContextMenuRequested, this,
            [this](QPoint at) { showFormatMenu(at); });
    // The station changes under the window; its picture follows once a second.
    m_stationTimer.setInterval(1000);
    connect(&m_stationTimer, &QTimer::timeout, this, [this] { showStationPicture(); });
    connect(m_categories, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { categoryClicked(item); });
    m_dialogs = std::make_unique<gps::QtFormatDialogs>(this);
    // The registry is read before the format loads, with the tree's current font as its default.
    readRegistry();
    m_format.load(core::fromQt(m_tree->font().family()), m_tree->font().pointSizeF());
}

TMCInfo::~TMCInfo() {
    // The destructor saves too, so the settings are kept even when the window never went through
    // closeWindow.
    writeRegistry();
}

void TMCInfo::readRegistry() {
    const auto mode = core::parseDecimal(registryText("TMCWindow", "Sortierung", "1"));
    // Only 1 to 5 is taken as a sort mode, and 750 to 20000 twips as a width. Anything else, or
    // text that does not parse, gives the defaults.
    m_sortMode = mode && *mode >= 1 && *mode <= 5 ? static_cast<poi::SortMode>(*mode)
                                                  : poi::SortMode::Distance;
    const auto side = core::parseDecimal(registryText("TMCWindow", "LeftSide", "1620"));
    m_leftSide = side && *side >= 750 && *side <= 20000 ? static_cast<int>(*side) : 1620;
    std::vector<std::string> remembered;
    for (int i = 1; i <= kMaxFilterValues; ++i) {
        const std::string v = registryText("TMCFilter", std::to_string(i) + "Value", "");
        // Reading stops at the first empty value, so values after a gap are not loaded.
        if (v.empty()) break;
        remembered.push_back(v);
    }
    m_rules.setRemembered(std::move(remembered));
}

void TMCInfo::writeRegistry() const {
    const std::string window = platform::programKey("TMCWindow");
    platform::RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, window, "Sortierung",
                                std::to_string(static_cast<int>(m_sortMode)));
    const QList<int> sizes = m_splitter->sizes();
    // The splitter gives pixels, which are written back as twips. Example: 108 pixels are stored
    // as 1620.
    const int side = sizes.isEmpty() ? m_leftSide / kTwipsPerPixel : sizes.front();
    platform::RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, window, "LeftSide",
                                std::to_string(side * kTwipsPerPixel));
    const std::string filter = platform::programKey("TMCFilter");
    const auto& remembered = m_rules.remembered();
    // All 15 keys are written, blank past the end of the list, so values left over from a longer
    // list are cleared.
    for (int i = 1; i <= kMaxFilterValues; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) - 1;
        platform::RegistryWriteText(RegistryRoot::HKEY_CURRENT_USER, filter,
                                    std::to_string(i) + "Value",
                                    at < remembered.size() ? remembered[at] : "");
    }
}

void TMCInfo::loadPictures() {
    // Pictures load once per window. Without Traffic.bmp only the "not" icon exists, and the
    // category rows get no pictures either.
    if (!m_pictures.empty()) return;
    m_pictures["not"] = style()->standardIcon(QStyle::SP_DialogCancelButton);
    std::error_code ec;
    if (!std::filesystem::exists(core::appPath("\\Data\\TMC\\Traffic.bmp"), ec)) return;
    for (const char* name :
         {"TMC_Baustelle", "TMC_Gefahr", "TMC_Glaette", "TMC_Sperrung", "TMC_Spur", "TMC_Stau",
          "TMC_Unfall", "TMC_Wetter", "TMC_Wind", "TMC_Info", "TMC_Frost"})
        m_pictures[name] =
            maskedPicture(core::appPath(std::string("\\Data\\TMC\\") + name + ".bmp"));
    // A frost message without a picture of its own shows the roadworks sign, as before.
    if (m_pictures["TMC_Frost"].isNull()) m_pictures["TMC_Frost"] = m_pictures["TMC_Baustelle"];
    // POI pictures are keyed by table name in the same map as the TMC pictures.
    for (const auto& row : poi::poiState().rows)
        if (!row.TableName.empty() && !row.Picture.empty())
            m_pictures[row.TableName] = maskedPicture(row.Picture);
}

void TMCInfo::INITForm() {
    const core::LanguageTable& l = core::language();
    m_filter->lineEdit()->setPlaceholderText(core::toQt(l.text(187)));
    // The splitter widths are taken from twips against the window's width at this moment.
    m_splitter->setSizes({m_leftSide / kTwipsPerPixel, width() - m_leftSide / kTwipsPerPixel});
    applyFormat();
    // The station picture only with the folder of station pictures.
    std::error_code ec;
    const bool radioPics = std::filesystem::is_directory(core::appPath("\\Data\\RadioPics"), ec);
    // The label is tagged "Off" when there is no picture folder.
    m_radioPic->setProperty("Tag", radioPics ? QString() : QStringLiteral("Off"));
    m_radioPic->setVisible(radioPics);
    // Clearing the remembered view and file makes the next showStationPicture load afresh.
    m_stationPicture.clear();
    m_station.reset();
    if (radioPics) {
        showStationPicture();
        m_stationTimer.start();
    } else {
        m_stationTimer.stop();
    }
    m_speak->setChecked(core::settings().checkOn(check::kSpeakMessages));
    // The icon is not tied to the toggled signal, so it is set here after the check is restored.
    showSpeaker();
    loadPictures();
    m_comboPoi->clear();
    m_comboPoi->addItem(core::toQt(l.text(185)));
    const std::string ini = poi::poiSettingsPath();
    // Categories 0 to 10 come from the POI settings file, and empty names are skipped. Item 0 of
    // the box is the language's text 185.
    for (int i = 0; i <= 10; ++i) {
        const std::string name = core::IniRead(ini, "Category", std::to_string(i), "");
        if (!name.empty()) m_comboPoi->addItem(core::toQt(name));
    }
    m_comboPoi->setCurrentIndex(0);
    fillFilterBox();
    POI_aktualisieren();
    TMC_Meldungen_anzeigen();
}

void TMCInfo::showSpeaker() {
    m_speak->setIcon(style()->standardIcon(m_speak->isChecked() ? QStyle::SP_MediaVolume
                                                                : QStyle::SP_MediaVolumeMuted));
}

void TMCInfo::fillFilterBox() {
    const QString text = m_filter->currentText();
    // Signals are blocked so that refilling the box does not fire textActivated and add the typed
    // text as a new filter.
    m_filter->blockSignals(true);
    m_filter->clear();
    for (const std::string& item : m_rules.filterItems()) m_filter->addItem(core::toQt(item));
    m_filter->setEditText(text);
    m_filter->blockSignals(false);
}

void TMCInfo::POI_aktualisieren() {
    m_categories->clear();
    const auto& rows = poi::poiState().rows;
    const int searched = poi::poiState().searchCategory;
    const int chosen = m_comboPoi->currentIndex();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const poi::CategoryRow& row = rows[r];
        if (row.DisplayName.empty()) continue;
        // Box index 0 shows every row. Any other index keeps only rows whose Category equals that
        // index written as a decimal.
        if (chosen > 0 && row.Category != std::to_string(chosen)) continue;
        std::string text = row.DisplayName;
        // Short names are padded with spaces to 10 characters.
        if (text.size() < 10) text.resize(10, ' ');
        auto* item = new QTreeWidgetItem(m_categories, {core::toQt(text)});
        // The row's position in poiState().rows is stored so categoryClicked can find it again.
        item->setData(0, Qt::UserRole, static_cast<int>(r));
        // While a category search is set, only the searched row counts as active and the Active
        // flags are ignored.
        const bool active = searched >= 0 ? static_cast<int>(r) == searched : row.Active == "1";
        if (!active) {
            item->setBackground(0, gps::fromBgr(11513775));
            item->setForeground(0, gps::fromBgr(16711680));
        }
        // Active rows show their table's picture, inactive ones the "not" icon.
        const auto pic = m_pictures.find(active ? row.TableName : "not");
        if (pic != m_pictures.end()) item->setIcon(0, pic->second);
    }
}

void TMCInfo::categoryClicked(QTreeWidgetItem* item) {
    auto& rows = poi::poiState().rows;
    const int r = item->data(0, Qt::UserRole).toInt();
    if (r < 0 || r >= static_cast<int>(rows.size())) return;
    poi::CategoryRow& row = rows[static_cast<std::size_t>(r)];
    if (row.TableName.empty()) return;
    // An inactive row becomes active. An active row becomes inactive only when no search is set;
    // during a search the click just ends the search.
    if (row.Active == "0")
        row.Active = "1";
    else if (poi::poiState().searchCategory < 0)
        row.Active = "0";
    // The flag is written to the POI settings file under the table's section before the search is
    // cleared and both lists rebuilt.
    core::IniWrite(poi::poiSettingsPath(), row.TableName, "Active", row.Active);
    poi::poiState().searchCategory = -1;
    POI_aktualisieren();
    TMC_Meldungen_anzeigen();
}

void TMCInfo::TMC_Meldungen_anzeigen() {
    const auto& rows = poi::poiState().rows;
    poi::ShownRule rule;
    const bool miles = core::settings().checkOn(204);
    rule.speedKmh = 0;
    rule.rows = &rows;
    rule.searchCategory = poi::poiState().searchCategory;
    rule.trafficRow = poi::trafficRowOf(rows);
    const auto& set = core::settings();
    TmcInfoColours colours{set.farbe(12), set.farbe(13), set.farbe(14), set.farbe(15)};
    const TmcStations& st = tmcStations();
    // Before the station's clock is known, the program's clock tells what is new.
    const poi::DateTime localRds =
        st.clock ? poi::DateTime(st.clock->local()) : core::clock().now();
    const TmcInfoTexts texts = TmcInfoTexts::fromLanguage(core::language());
    const TmcInfoView view =
        m_rules.build(poi::meldungen(), rule, core::fromQt(m_filter->currentText()), localRds,
                      miles, texts, colours);
    // Updates are paused while the whole tree is cleared and rebuilt.
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    // When nothing is shown, one line with the "not" icon appears. It has no index, so
    // selectedEntry gives 0 for it.
    if (view.entries.empty()) {
        auto* none = new QTreeWidgetItem(m_tree, {core::toQt(texts.nothingShown)});
        none->setIcon(0, m_pictures["not"]);
    }
    for (const ShownEntry& e : view.entries) {
        auto* root = new QTreeWidgetItem(m_tree, {core::toQt(e.lines.front())});
        root->setData(0, Qt::UserRole, e.index);
        QFont font = m_tree->font();
        font.setBold(e.bold);
        root->setFont(0, font);
        root->setForeground(0, gps::fromBgr(e.colour));
        const auto pic = m_pictures.find(e.picture);
        if (pic != m_pictures.end()) root->setIcon(0, pic->second);
        // Lines after the first become child lines, and a trailing empty line is dropped. The
        // first child is tagged "ID" when POI details exist, which lineDoubleClicked checks.
        for (std::size_t j = 1; j < e.lines.size(); ++j) {
            if (e.lines[j].empty() && j + 1 == e.lines.size()) break;
            auto* child = new QTreeWidgetItem(root, {core::toQt(e.lines[j])});
            child->setForeground(0, gps::fromBgr(set.farbe(15)));
            if (j == 1 && e.poiDetails) child->setData(0, Qt::UserRole, QString("ID"));
        }
        // Only the first three entries open expanded.
        if (m_tree->topLevelItemCount() <= 3) root->setExpanded(true);
    }
    m_tree->setUpdatesEnabled(true);
    // The caption comes from the view, so the title follows each refresh.
    setWindowTitle(core::toQt(view.caption));
    fillFilterBox();
}

void TMCInfo::sortBy(poi::SortMode mode) {
    m_sortMode = mode;
    // The shared list is sorted in place, which changes the indices the old items held. The tree
    // is therefore rebuilt before anything is selected.
    poi::TMC_sortieren(poi::meldungen(), mode);
    TMC_Meldungen_anzeigen();
    if (m_tree->topLevelItemCount() > 0) m_tree->scrollToItem(m_tree->topLevelItem(0));
}

void TMCInfo::resetList() {
    // Reset empties the shared message list itself, not only the view, and drops all filters. The
    // box keeps one empty item.
    poi::meldungen().clear();
    m_rules.clearFilters();
    m_filter->clear();
    m_filter->addItem(QString());
    m_filter->setEditText(QString());
    TMC_Meldungen_anzeigen();
}

void TMCInfo::closeWindow() {
    // The window is only hidden, so the settings are saved here and the station timer stops until
    // INITForm restarts it.
    writeRegistry();
    m_stationTimer.stop();
    hide();
}

// The tree's look (format menu) and what follows it: the category tree and both combo boxes
// take its font; the filter and ComboPOI its colours.
void TMCInfo::applyFormat() {
    const core::Appearance& a = m_format.look();
    QFont font = m_tree->font();
    // An empty font name or a size of 0 or less keeps the tree's current family or size.
    if (!a.fontName.empty()) font.setFamily(core::toQt(a.fontName));
    if (a.fontSize > 0) font.setPointSizeF(a.fontSize);
    font.setBold(a.fontBold);
    font.setItalic(a.fontItalic);
    font.setStrikeOut(a.fontStrikethru);
    font.setUnderline(a.fontUnderline);
    const QColor text = gps::fromBgr(core::settings().farbe(farben::kMessageText));
    // The window colour is handed over as the default background for the format to use.
    const QColor back =
        gps::fromBgr(m_format.background(gps::toBgr(palette().color(QPalette::Window))));
    for (QWidget* w : std::initializer_list<QWidget*>{m_tree, m_categories, m_filter, m_comboPoi}) {
        w->setFont(font);
        QPalette p = w->palette();
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Text, text);
        w->setPalette(p);
    }
}

QMenu* TMCInfo::showFormatMenu(QPoint at) {
    auto* menu = new QMenu(this);
    menu->setObjectName("MFormat");
    // The menu deletes itself when closed, so the returned pointer must not be kept past that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto entries = m_format.entries(core::language());
    for (int n = 1; n <= TreeFormat::kEntries; ++n) {
        const TreeFormat::Entry& e = entries[static_cast<std::size_t>(n - 1)];
        QAction* action = menu->addAction(core::toQt(e.caption));
        action->setObjectName(QString("MFormat %1").arg(n));
        action->setEnabled(e.enabled);
        // Only entry 4 is checkable.
        action->setCheckable(n == 4);
        action->setChecked(e.checked);
        connect(action, &QAction::triggered, this, [this, n] {
            // When choose succeeds, the whole form is set up again through INITForm.
            if (!m_format.choose(n, *m_dialogs)) return;
            INITForm();
        });
    }
    menu->popup(m_tree->viewport()->mapToGlobal(at));
    return menu;
}

void TMCInfo::setFormatDialogs(std::unique_ptr<gps::FormatDialogs> dialogs) {
    m_dialogs = std::move(dialogs);
}

int TMCInfo::selectedEntry() const {
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return 0;
    // A child line stands for its root. Only indices 1 to the list's count are accepted; 0 means
    // no entry.
    if (item->parent()) item = item->parent();
    const QVariant tag = item->data(0, Qt::UserRole);
    const int index = tag.isValid() ? tag.toInt() : 0;
    return index >= 1 && index <= poi::meldungen().count() ? index : 0;
}

void TMCInfo::showSelectedOnMap() {
    const int index = selectedEntry();
    // With no entry or no point, the map opens without a position.
    const auto point = index ? entryPoint(poi::meldungen()[index]) : std::nullopt;
    if (!point) {
        emit openMap();
        return;
    }
    emit showOnMap(point->lonDeg, point->latDeg, point->mapText);
}

void TMCInfo::naviZiel() {
    const int index = selectedEntry();
    const auto point = index ? entryPoint(poi::meldungen()[index]) : std::nullopt;
    // Without a point nothing is handed to the navigation.
    if (!point) return;
    core::NaviZielUebergeben({point->latDeg, point->lonDeg, point->name});
}

void TMCInfo::lineDoubleClicked(QTreeWidgetItem* item) {
    // Only child lines act on a double click.
    if (!item || !item->parent()) return;
    m_tree->setCurrentItem(item);
    const int index = selectedEntry();
    if (index == 0) return;
    const poi::Meldung& m = poi::meldungen()[index];
    // A line tagged "ID" for an entry with a POI id opens the POI window. The window is created on
    // first use as a child of this window and reused after that.
    if (item->data(0, Qt::UserRole).toString() == "ID" && m.POIID > 0) {
        if (!m_poiInfo) m_poiInfo = new POINGInfo(this);
        m_poiInfo->showFor(m);
        return;
    }
    showSelectedOnMap();
}

void TMCInfo::showStationPicture() {
    TmcStations& st = tmcStations();
    const StationSlot& slot = st.currentSlot();
    const StationView view{st.receiverPresent, slot.frequency, slot.state,
                           st.tmcFound,        slot.pi,        slot.name};
    // Most seconds nothing changed: no look into the folder then.
    if (m_station && *m_station == view) return;
    m_station = view;
    const std::string file = stationPicture(view, core::appPath("\\Data\\RadioPics"));
    // The same file as before is not loaded again.
    if (file == m_stationPicture) return;
    m_stationPicture = file;
    QPixmap picture(QString::fromStdString(file));
    if (!picture.isNull()) picture.setMask(picture.createMaskFromColor(kMask));
    // Pictures wider than the label's limit are scaled down smoothly to fit.
    if (!picture.isNull() && picture.width() > m_radioPic->maximumWidth())
        picture = picture.scaledToWidth(m_radioPic->maximumWidth(), Qt::SmoothTransformation);
    m_radioPic->setPixmap(picture);
    m_radioPic->setToolTip(core::toQt(slot.name));
}

void TMCInfo::closeEvent(QCloseEvent* event) {
    // The close event is refused so that closing only hides the window through closeWindow.
    event->ignore();
    closeWindow();
}

void TMCInfo::keyPressEvent(QKeyEvent* event) {
    // F5 switches between maximized and normal size; other keys go to QWidget.
    if (event->key() == Qt::Key_F5) {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ortavis::tmc
