#pragma once

#include <string>
#include <string_view>

namespace ortavis::tracking {

// What the tracking server said. Accepted only when the HTTP status is 2xx and the first line
// of the answer begins with "OK" (a "TOKEN EXPIRED" or an error page with "OK" somewhere in it
// is a refusal).
struct AnswerVerdict {
    bool accepted = false;
    bool empty = false;    // no answer text at all
    std::string firstLine; // cleaned for a notice
    std::string info;      // from "Info:" on, cleaned; empty without one
};
AnswerVerdict evaluateAnswer(long httpStatus, std::string_view body);

// Server text as a notice may show it: control characters dropped, at most `limit` characters.
std::string cleanServerText(std::string_view text, std::size_t limit = 200);

} // namespace ortavis::tracking
