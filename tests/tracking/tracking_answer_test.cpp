/*
 * Tests how a tracking server's answer is judged. An answer is accepted only when the status is
 * 2xx and the first line begins with "OK". The first line ends at CR or LF and loses its control
 * characters. info is the text from "Info:" on, and empty follows the body. cleanServerText
 * removes control characters, then cuts the text to 200 characters.
 */
#include <gtest/gtest.h>

#include "tracking/tracking_answer.h"

using namespace ortavis::tracking;

namespace {

struct AnswerCase {
    const char* name;
    long status;
    std::string body;
    bool accepted;
    std::string firstLine;
    std::string info;
};

// "TOKEN EXPIRED" and "NOT OK" hold "OK" but do not begin with it. 204 passes while 302 and 500 do
// not. Only ESC and BEL leave the escape text, so "[31m" stays.
const AnswerCase kAnswerCases[] = {
    {"Ok", 200, "OK\r\n", true, "OK", ""},
    {"OkWithInfoFromInfoOn", 200, "OK Info:Hallo\r\n", true, "OK Info:Hallo", "Info:Hallo"},
    {"OkOnTheFirstLineOnly", 200, "OK\r\nFehler\r\n", true, "OK", ""},
    {"Refusal", 200, "Fehler\r\n", false, "Fehler", ""},
    {"TokenExpiredHoldsOkButIsNoOk", 200, "TOKEN EXPIRED\r\n", false, "TOKEN EXPIRED", ""},
    {"NotOk", 200, "NOT OK", false, "NOT OK", ""},
    {"Empty", 200, "", false, "", ""},
    {"ErrorPageWithOk", 500, "OK\r\n<html>Internal Server Error</html>", false, "OK", ""},
    {"OkWithAnotherSuccessStatus", 204, "OK", true, "OK", ""},
    {"OkWithRedirect", 302, "OK", false, "OK", ""},
    {"ControlCharactersLeaveTheText", 200, "Feh\x1b[31mler\x07", false, "Feh[31mler", ""},
    {"LfOnly", 200, "OK Info:Bitte\nneu", true, "OK Info:Bitte", "Info:Bitte"},
};

class TrackingAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TrackingAnswer, AcceptedOnlyWith2xxAndAFirstLineBeginningWithOk) {
    const AnswerCase& c = GetParam();
    const AnswerVerdict v = evaluateAnswer(c.status, c.body);
    EXPECT_EQ(v.accepted, c.accepted);
    EXPECT_EQ(v.firstLine, c.firstLine);
    EXPECT_EQ(v.info, c.info);
    EXPECT_EQ(v.empty, c.body.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, TrackingAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ServerText, AtMost200CharactersWithoutControlCharacters) {
    const std::string longText = std::string(150, 'a') + "\t\r\n" + std::string(150, 'b');
    const std::string cleaned = cleanServerText(longText);
    EXPECT_EQ(cleaned.size(), 200u);
    // Only 50 b's fit, so the three control characters went before the cut to 200; cutting first
    // would leave 47.
    EXPECT_EQ(cleaned, std::string(150, 'a') + std::string(50, 'b'));
    // 8-bit text stays as it is.
    EXPECT_EQ(cleanServerText("Gr\xFC\xDF"
                              "e"),
              "Gr\xFC\xDF"
              "e");
}

} // namespace
