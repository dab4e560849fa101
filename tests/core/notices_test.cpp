/*
 * Tests Hinweis, which adds a notice to app().infoText above the older ones, with a dashed
 * separator after it. It hands the text to the installed WindowServices unless startup is running,
 * and pauses 1500 ms per notice when check 39 is set. It plays the sound file set in Werte 220
 * plus the notice's category. The fixture resets app() and settings() before each test and
 * installs a recording sound player and window. Each test therefore starts with no text, no sounds
 * and default settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/clock.h"
#include "core/notices.h"
#include "core/settings.h"
#include "core/window_services.h"
#include "support/process_records.h"

using namespace ortavis::core;

namespace {
// A global, so the plain function handed to setSoundPlayer can reach it. SetUp clears it for each
// test.
std::vector<std::string> g_played;
void recordSound(const std::string& path) {
    g_played.push_back(path);
}

class RecordingWindow : public WindowServices {
public:
    void Pause(int ms) override { pauses.push_back(ms); }
    void showInfoText(const std::string& text) override { shown = text; }
    std::vector<int> pauses;
    std::string shown;
};

class Notices : public ::testing::Test {
protected:
    void SetUp() override {
        g_played.clear();
        app() = AppState{};
        settings() = SettingsTables{};
        setSoundPlayer(&recordSound);
        setWindowServices(&window);
    }
    RecordingWindow window;
    ortavis::test::ProcessRecords records;
};
} // namespace

TEST_F(Notices, ShownNoticeGoesOnTopWithSeparatorAndPausesWithCheck39) {
    // Each notice goes on top followed by the separator line. With check 39 on, each notice waits
    // 1500 ms, and the stamp reads -1 after a shown notice.
    settings().setCheck(39, true);
    Hinweis("first", 2);
    Hinweis("second", 3);
    EXPECT_EQ(app().infoText, "second\n--------------\nfirst\n--------------\n");
    EXPECT_EQ(window.shown, app().infoText);
    EXPECT_EQ(app().infoTextStamp, -1);
    EXPECT_EQ(window.pauses, (std::vector<int>{1500, 1500}));
}

TEST_F(Notices, HistoryKeepsTheNewestNoticeAnd1200OlderCharacters) {
    // After 200 notices, the text is the newest notice with its separator plus exactly
    // kInfoTextHistory characters of older ones; the rest is cut off.
    for (int i = 0; i < 200; ++i) Hinweis("notice number " + std::to_string(i), 0);
    const std::string newest = "notice number 199\n--------------\n";
    ASSERT_EQ(app().infoText.compare(0, newest.size(), newest), 0);
    EXPECT_EQ(app().infoText.size(), newest.size() + kInfoTextHistory);
}

TEST_F(Notices, NotShownDuringStartButKept) {
    // While startup runs, the window is not called, yet the notice is still stored.
    app().startupRunning = true;
    Hinweis("during start", 2);
    EXPECT_EQ(window.shown, "");
    EXPECT_NE(app().infoText.find("during start"), std::string::npos);
}

// As the cases show, kinds 105 and 205 both use category 5. soundFlag is the third argument of
// Hinweis.
struct SoundCase {
    int kind;
    bool soundFlag;
    int configuredCategory; // which Werte 220 + n names a file; 0 none
    bool played;
    bool shown;
};
class NoticeKinds : public Notices, public ::testing::WithParamInterface<SoundCase> {};
TEST_P(NoticeKinds, SoundAndDisplayFollowKindAndCategory) {
    const SoundCase c = GetParam();
    if (c.configuredCategory) settings().setWert(220 + c.configuredCategory, "Data/Sound/ding.wav");
    Hinweis("text", c.kind, c.soundFlag);
    EXPECT_EQ(!g_played.empty(), c.played);
    EXPECT_EQ(!app().infoText.empty(), c.shown);
}
// A sound needs the flag, a file under Werte 220 + category, and a category from 1 to 5. Kinds 105
// and 205 play but are not shown, while the plain kinds here are shown with or without sound.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeKinds,
    ::testing::Values(SoundCase{105, false, 5, false, false}, // traffic, no sound flag
                      SoundCase{105, true, 0, false, false},  // no file for category 5
                      SoundCase{105, true, 5, true, false},   // spoken-only kinds are not shown
                      SoundCase{205, true, 5, true, false},   // urgent, category 5
                      SoundCase{2, true, 2, true, true},
                      SoundCase{3, true, 2, false, true},  // file for another category
                      SoundCase{0, true, 0, false, true},  // category 0 has no sound
                      SoundCase{6, true, 6, false, true}), // only categories 1..5 sound
    [](const auto& info) {
        const SoundCase& c = info.param;
        return "Kind" + std::to_string(c.kind) + (c.soundFlag ? "_soundFlag" : "_noSoundFlag") +
               "_fileOfCategory" + std::to_string(c.configuredCategory);
    });

TEST_F(Notices, UsualCallAllowsTheCategorySound) {
    // Called with two arguments, Hinweis allows the sound, so kind 2 plays the file set in Werte
    // 222.
    settings().setWert(222, "Data/Sound/info.wav");
    Hinweis("connected", 2);
    EXPECT_EQ(g_played, std::vector<std::string>{"Data/Sound/info.wav"});
}

TEST_F(Notices, OneCharacterFileNameIsNoSound) {
    // A one-character file name counts as no file, and kind 205 with empty text adds nothing to
    // infoText.
    settings().setWert(225, "x");
    Hinweis("", 205, true);
    EXPECT_TRUE(g_played.empty());
    EXPECT_TRUE(app().infoText.empty());
}
