// Arbitrary bytes as the lines of a statistics day file and as a tracking server's answer.
// Fails on a crash, a sanitizer report, a day that is not a sensible day, a day line that does
// not read back as the same day, or an answer accepted without a 2xx status and a first line
// beginning with "OK", or a notice text with control characters or longer than 200.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tracking/day_files.h"
#include "tracking/tracking_answer.h"

using namespace ortavis::tracking;

namespace {

void checkDay(const DayRecord& d) {
    const CalendarDate c = calendarDate(d.date);
    if (c.year < 1900 || c.year > 9999) std::abort();
    if (d.runSeconds < 0 || d.standSeconds < 0 || d.standSeconds > d.runSeconds) std::abort();
    if (d.steps < 0 || !std::isfinite(d.distance) || d.distance < 0 || !std::isfinite(d.altitude))
        std::abort();
    // What the program writes, it reads back as the same day (in the years that a short date
    // with two year digits can name).
    if (c.year < 1970 || c.year > 2068) return;
    const auto again = parseDayLine(dayLine(d));
    if (!again || again->date != d.date || again->runSeconds != d.runSeconds ||
        again->standSeconds != d.standSeconds || again->steps != d.steps)
        std::abort();
}

void checkText(const std::string& text) {
    if (text.size() > 200) std::abort();
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    // The answer, with a status from the first two bytes.
    const long status = 100 + (data[0] | data[1] << 8) % 500;
    const AnswerVerdict v = evaluateAnswer(status, bytes);
    if (v.accepted && (status < 200 || status > 299 || !bytes.starts_with("OK"))) std::abort();
    checkText(v.firstLine);
    checkText(v.info);

    // The same bytes as day lines.
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (auto d = parseDayLine(bytes.substr(start, end - start))) checkDay(*d);
        start = end + 1;
    }
    return 0;
}
