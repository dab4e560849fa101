/*
 * Judges the tracking server's reply from the HTTP status and the first line of the body, and
 * cleans server text for a notice.
 */
#include "tracking/tracking_answer.h"

namespace ortavis::tracking {

std::string cleanServerText(std::string_view text, std::size_t limit) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() >= limit) break;
        if (c < 0x20 || c == 0x7F) continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

AnswerVerdict evaluateAnswer(long httpStatus, std::string_view body) {
    AnswerVerdict v;
    v.empty = body.empty();
    // The first line ends at the first CR or LF; a body without either is all first line. The
    // "Info:" text is kept from the key itself on.
    const std::string_view first = body.substr(0, body.find_first_of("\r\n"));
    v.firstLine = cleanServerText(first);
    v.accepted = httpStatus >= 200 && httpStatus <= 299 && first.starts_with("OK");
    if (auto at = first.find("Info:"); at != std::string_view::npos)
        v.info = cleanServerText(first.substr(at));
    return v;
}

} // namespace ortavis::tracking
