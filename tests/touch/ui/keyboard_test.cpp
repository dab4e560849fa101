/*
 * Tests the touch keyboard pieces one layer at a time: TouchBoard's key enabling for place-name
 * search, chooseInputMethod's reading of Check 140 into QT_IM_MODULE, liftAboveKeyboard's
 * arithmetic, and fitForFingers on a scroll area of mixed controls. The first three are
 * table-driven. Each case struct feeds a parameterised suite, and each generated test is named
 * after the case's name field. The last test starts Xvfb on a free display and stores Check 140 in
 * a temporary registry file. It then runs the KEYBOARD_PROBE program and reads back its file of
 * "key value" lines to check that the keyboard showed and that the focused box sits above it.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/registry.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "touch/input_method.h"
#include "touch/touch_board.h"
#include "touch/ui/finger_sizing.h"
#include "touch/ui/keyboard_avoider.h"

using namespace ortavis;
using namespace ortavis::touch;

namespace {

// One search state for the board: the text typed so far and the keys expected to be enabled
// afterwards, listed in the board's panel order rather than alphabetically.
struct BoardCase {
    const char* name;
    const char* typed;
    const char* expected; // the enabled keys in panel order
};

// The names searched. Their first letters form the set V, S, B, T, M, R, which in panel order (row
// by row, QWERTZ row first) reads RTSVBM, the expected value of the first case.
const std::vector<std::string> kPlaces = {"Vaduz",        "Schaan",      "Balzers",
                                          "Triesen",      "Triesenberg", "Schellenberg",
                                          "M\xfchleholz", "Mauren",      "Ruggell"};

// "Sch" matches Schaan and Schellenberg, so only their next letters light up, E before A because E
// sits on the upper row. "Triesen" enables only B: the exact match offers no further letter, while
// Triesenberg continues with B.
const BoardCase kBoards[] = {
    {"NothingTypedEnablesEveryFirstLetter", "", "RTSVBM"},
    {"OnlyContinuationsOfAMatch", "Sch", "EA"},
    {"CaseDoesNotMatter", "sCHa", "A"},
    {"UmlautKeyFromSmallUmlaut", "M",
     "\xdc"
     "A"},
    {"WholeNameEnablesTheLongerOne", "Triesen", "B"},
    {"NoMatchEnablesNothing", "Xa", ""},
};

class TouchBoardKeys : public ::testing::TestWithParam<BoardCase> {};

TEST_P(TouchBoardKeys, EnablesOnlyTheLettersThatContinueAMatch) {
    const BoardCase& c = GetParam();
    TouchBoard board;
    // Q is enabled first so that each case also shows that enableContinuations replaces the
    // enabled set instead of adding to it: none of the expected strings contains Q, not even the
    // empty one.
    board.Buchstaben('Q');
    board.enableContinuations(c.typed, kPlaces);
    EXPECT_EQ(board.enabledKeys(), c.expected);
}

// The lambda names each generated test after its case, so a failure report ends in the case name,
// such as CaseDoesNotMatter.
INSTANTIATE_TEST_SUITE_P(Keyboard, TouchBoardKeys, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks the search operations one by one. Buchstaben enables the key for a letter or digit and
// ignores a character without a key. enabledKeys lists the digit before the umlaut key. Anzeigen
// makes the board shown, and Clear empties the enabled set.
TEST(TouchBoard, SearchOperationsClearEnableAndShow) {
    TouchBoard board;
    EXPECT_FALSE(board.shown());
    board.Buchstaben(0xE4); // "ä" is the key "Ä"
    board.Buchstaben('7');
    board.Buchstaben('!'); // no key
    EXPECT_TRUE(board.enabled(0xC4));
    EXPECT_TRUE(board.enabled('7'));
    EXPECT_EQ(board.enabledKeys(), "7\xc4");
    board.Anzeigen();
    EXPECT_TRUE(board.shown());
    board.Clear();
    EXPECT_EQ(board.enabledKeys(), "");
    // The German panel: Z beside T, Y at the bottom left, the umlauts at the right.
    EXPECT_EQ(TouchBoard::rows()[1].substr(0, 6), "QWERTZ");
    EXPECT_EQ(TouchBoard::rows()[3].front(), 'Y');
}

// One start-up situation: what the registry holds, what the environment held, and the QT_IM_MODULE
// value expected after chooseInputMethod.
struct ImCase {
    const char* name;
    const char* stored; // Check 140 in the registry; nullptr: nothing stored
    const char* preset; // QT_IM_MODULE before the start; nullptr: unset
    const char* module; // QT_IM_MODULE afterwards; nullptr: unset
};

// Only the stored text 1 selects the virtual keyboard. A stored 0, a missing value and unparsable
// text all leave the variable unset, and a value already in the environment is kept.
const ImCase kIms[] = {
    {"StoredOnChoosesTheVirtualKeyboard", "1", nullptr, "qtvirtualkeyboard"},
    {"StoredOff", "0", nullptr, nullptr},
    {"NothingStored", nullptr, nullptr, nullptr},
    {"TheUsersChoiceWins", "1", "ibus", "ibus"},
    {"JunkStored", "ja", nullptr, nullptr},
};

class InputMethodChoice : public ::testing::TestWithParam<ImCase> {};

TEST_P(InputMethodChoice, Check140ReadBeforeStartSetsTheModuleOnlyWhenUnset) {
    const ImCase& c = GetParam();
    // The registry is redirected to a file in a fresh temporary directory, so a value written by
    // one case is not seen by the next.
    test::TempDir dir;
    test::ScopedEnv registry("ORTAVIS_REGISTRY", dir.file("registry.ini").c_str());
    test::ScopedEnv im("QT_IM_MODULE", c.preset);
    if (c.stored) {
        ASSERT_TRUE(platform::RegistryWriteText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                                platform::programKey("Check"), "140", c.stored));
    }
    chooseInputMethod();
    // The result is read straight from the process environment, where the chosen module must be
    // for Qt to pick it up.
    const char* now = std::getenv("QT_IM_MODULE");
    // Unset cases demand a null pointer, not an empty string, so a module set to "" would fail
    // them.
    if (c.module)
        EXPECT_STREQ(now, c.module);
    else
        EXPECT_EQ(now, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, InputMethodChoice, ::testing::ValuesIn(kIms),
                         [](const auto& info) { return std::string(info.param.name); });

// A focused box and the keyboard's rectangle in the same coordinates, with the upward shift in
// pixels that liftAboveKeyboard should return. An empty keyboard rectangle means no keyboard is
// shown.
struct LiftCase {
    const char* name;
    QRect box, keyboard;
    int lift;
};

// The expected lifts fit box.bottom() - keyboard.top() + 1 + 8 for boxes that overlap the keyboard
// horizontally, with negative results becoming 0. QRect::bottom() is y + height - 1, so 449 - 230
// + 1 + 8 = 228 and 229 - 230 + 1 + 8 = 8. A null keyboard, or one spanning x 400..799 beside a
// box at 10..209, gives 0.
const LiftCase kLifts[] = {
    {"BoxAboveStays", {10, 100, 200, 30}, {0, 230, 800, 250}, 0},
    {"BoxUnderTheKeyboardRises", {10, 420, 200, 30}, {0, 230, 800, 250}, 228},
    {"BoxTouchingTheTopRisesByTheMargin", {10, 200, 200, 30}, {0, 230, 800, 250}, 8},
    {"NoKeyboard", {10, 420, 200, 30}, {}, 0},
    {"KeyboardBesideTheBox", {10, 420, 200, 30}, {400, 230, 400, 250}, 0},
};

class KeyboardLift : public ::testing::TestWithParam<LiftCase> {};

TEST_P(KeyboardLift, FocusedBoxEndsAboveTheKeyboard) {
    const LiftCase& c = GetParam();
    EXPECT_EQ(liftAboveKeyboard(c.box, c.keyboard), c.lift);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardLift, ::testing::ValuesIn(kLifts),
                         [](const auto& info) { return std::string(info.param.name); });

// A page of many boxes in a scroll area, as the settings dialog's pages are.
struct ScrolledPage {
    // Builds thirty alternating controls, push buttons at even indices and line edits at odd ones,
    // inside a 400x300 area so the page can be taller than the viewport and scroll.
    ScrolledPage() {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        for (int i = 0; i < 30; ++i)
            layout->addWidget(i % 2 ? static_cast<QWidget*>(new QLineEdit)
                                    : new QPushButton("Test"));
        area.setWidget(page);
        area.setWidgetResizable(true);
        area.resize(400, 300);
        // Shown so that layouts run and the widgets get real geometry, which the height checks
        // read.
        area.show();
    }
    QScrollArea area;
};

TEST(FingerSizing, ControlsGrowTo40PixelsAndBackWithTouchOperation) {
    ScrolledPage p;
    auto* button = p.area.widget()->findChildren<QPushButton*>().front();
    auto* box = p.area.widget()->findChildren<QLineEdit*>().front();
    // The box's own minimum height is recorded first so that switching touch sizing off can be
    // checked against it exactly.
    const int own = box->minimumHeight();
    fitForFingers(&p.area, true);
    // Lets pending layout work run: minimumHeight changes at once, but height() follows only after
    // the layout has been redone.
    QApplication::processEvents();
    EXPECT_GE(button->minimumHeight(), kFingerHeight);
    EXPECT_GE(box->minimumHeight(), kFingerHeight);
    EXPECT_GE(box->height(), kFingerHeight);
    fitForFingers(&p.area, false);
    EXPECT_EQ(box->minimumHeight(), own);
}

TEST(FingerSizing, PageScrollsByAFingerDraggedUp) {
    ScrolledPage p;
    fitForFingers(&p.area, true);
    // The drag is only sent once the window is exposed, so the viewport has its final geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.area));
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QWidget* viewport = p.area.viewport();
    // Starts near the bottom of the 300-pixel viewport. Twelve steps of 15 pixels carry the finger
    // 180 pixels up to y = 70, still inside it.
    QPoint at(200, 250);
    QTest::touchEvent(viewport, device.get()).press(0, at, viewport);
    // The moves come at a finger's pace, one a frame: the scroller reads the speed from their
    // times.
    for (int i = 0; i < 12; ++i) {
        at.ry() -= 15;
        QTest::qWait(16);
        QTest::touchEvent(viewport, device.get()).move(0, at, viewport);
    }
    QTest::touchEvent(viewport, device.get()).release(0, at, viewport);
    // Scrolling may continue after the release while the scroller animates, hence waiting up to 10
    // s for the bar to leave 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.area.verticalScrollBar()->value() > 0; }, 10000));
    // Undone before the area is destroyed.
    fitForFingers(&p.area, false);
}

// ---- the keyboard on a real X server --------------------------------------------------------

std::map<std::string, std::string> readResult(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (auto gap = line.find(' '); gap != std::string::npos)
            out[line.substr(0, gap)] = line.substr(gap + 1);
    return out;
}

// Reads four whitespace-separated integers x y w h. Fields that fail to parse stay 0, so text such
// as "none" gives an empty QRect.
QRect rectOf(const std::string& text) {
    std::istringstream in(text);
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    return QRect(x, y, w, h);
}

// Picks an X display number without a lock file in /tmp. The search starts at 90 plus the process
// id modulo 50, so parallel runs begin at different numbers, and it returns -1 when every number
// up to 199 is taken.
int freeDisplay() {
    for (int n = 90 + getpid() % 50; n < 200; ++n)
        if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) return n;
    return -1;
}

TEST(KeyboardUnderXvfb, ShowsAndTheFocusedBoxLiesAboveIt) {
    const int display = freeDisplay();
    ASSERT_GT(display, 0);
    const std::string name = ":" + std::to_string(display);
    // Xvfb gives the probe an 800x480 screen of 24-bit depth without listening on TCP.
    test::ChildProcess xvfb(
        {"/usr/bin/Xvfb", name, "-screen", "0", "800x480x24", "-nolisten", "tcp"});
    // Waits up to 10 s for the display's Unix socket before any client is started.
    ASSERT_TRUE(test::waitFor(
        [&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display)); },
        10000));
    test::TempDir dir;
    const std::string result = dir.file("result.txt");
    {
        // Set only inside this block, for the write. The probe gets the same file through its own
        // environment.
        test::ScopedEnv registry("ORTAVIS_REGISTRY", dir.file("registry.ini").c_str());
        ASSERT_TRUE(platform::RegistryWriteText(platform::RegistryRoot::HKEY_CURRENT_USER,
                                                platform::programKey("Check"), "140", "1"));
    }
    // The probe gets an explicit environment: the new display, Qt's xcb platform, a German locale
    // and the registry file holding Check 140 = 1, so the virtual keyboard is the expected choice.
    test::ChildProcess probe({KEYBOARD_PROBE, result},
                             {"DISPLAY=" + name, "QT_QPA_PLATFORM=xcb", "QT_IM_MODULE",
                              "ORTAVIS_REGISTRY=" + dir.file("registry.ini"), "LANG=de_DE.UTF-8",
                              "LC_ALL=de_DE.UTF-8"});
    // Allows up to a minute for the probe to show the keyboard, write its file and exit.
    ASSERT_TRUE(test::waitFor([&] { return !probe.running(); }, 60000));
    const auto r = readResult(result);
    // r.at would throw on a missing key, so presence is checked first and a missing entry compares
    // as empty text.
    EXPECT_EQ(r.count("im") ? r.at("im") : "", "qtvirtualkeyboard");
    // The probe writes "none" when no keyboard appeared. Stopping here keeps rectOf from reading
    // that text.
    ASSERT_TRUE(r.count("keyboard") && r.at("keyboard") != "none") << "no keyboard showed";
    const QRect keyboard = rectOf(r.at("keyboard"));
    const QRect box = rectOf(r.at("box"));
    // The keyboard is expected to span the whole 800-pixel screen width.
    EXPECT_EQ(keyboard.width(), 800);
    EXPECT_GT(keyboard.height(), 100);
    // The streamed text prints both raw rectangles when the box ends too low.
    EXPECT_LE(box.bottom(), keyboard.top()) << r.at("box") << " / " << r.at("keyboard");
}

} // namespace
