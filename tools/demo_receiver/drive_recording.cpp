/*
 * Cuts a recorded NMEA stream into one block of lines per receiver second and replays those blocks
 * without end. The constructor starts a new block whenever sentenceTime finds a new time of day,
 * and second() picks a block by index modulo the block count. From the first repeat on, second()
 * passes each line through shiftSentenceTime, which splits the sentence into fields, moves its
 * time (and the RMC or ZDA date when whole days carry over), and rebuilds it with a new checksum
 * and the old line end.
 */
#include "drive_recording.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gps/receive_buffer.h"

namespace ortavis::demo {

namespace {

// The sentence type after the two-letter talker: "RMC" of "$GNRMC,...".
std::string sentenceType(const std::string& sentence) {
    // Anything shorter than "$ttSSS" or not starting with '$' has no type, and timeFieldIndex then
    // gives 0 for it.
    if (sentence.size() < 7 || sentence[0] != '$') return {};
    return sentence.substr(3, 3);
}

// Every comma yields a field, so empty fields keep their place: "a,,b" gives three fields and ""
// gives one, which keeps field indices in step with the sentence.
std::vector<std::string> splitFields(const std::string& body) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        fields.push_back(body.substr(start, comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// Only the first count characters are checked, so "123456.00" passes as a time with fractional
// seconds.
bool allDigits(const std::string& text, std::size_t count) {
    if (text.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

int twoDigits(const std::string& text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Moves "hhmmss[.ss]" on; returns the whole days it carried over.
long long shiftTimeField(std::string& field, long long seconds) {
    if (!allDigits(field, 6)) return 0;
    long long total =
        twoDigits(field, 0) * 3600LL + twoDigits(field, 2) * 60LL + twoDigits(field, 4) + seconds;
    // Days are floored: 23:59:59 plus 2 s is 86401, one day and 00:00:01; 00:00:03 minus 5 s is
    // -2, which becomes 86398 (23:59:58) and one day back.
    long long days = total / 86400;
    total %= 86400;
    if (total < 0) {
        total += 86400;
        --days;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", static_cast<int>(total / 3600),
                  static_cast<int>(total / 60 % 60), static_cast<int>(total % 60));
    // The fractional seconds after the six digits are kept as recorded.
    field = text + field.substr(6);
    return days;
}

std::chrono::sys_days shiftDays(int year, int month, int day, long long days) {
    using namespace std::chrono;
    return sys_days{year_month_day{std::chrono::year{year}, std::chrono::month(month),
                                   std::chrono::day(day)}} +
           std::chrono::days{days};
}

// RMC's "ddmmyy".
void shiftDateField(std::string& field, long long days) {
    if (days == 0 || !allDigits(field, 6)) return;
    // Two-digit years below 80 count as 2000s: "311299" plus one day is 31 Dec 1999 + 1, written
    // back as "010100".
    const int yy = twoDigits(field, 4);
    const std::chrono::year_month_day date{
        shiftDays(yy < 80 ? 2000 + yy : 1900 + yy, twoDigits(field, 2), twoDigits(field, 0), days)};
    char text[16];
    std::snprintf(text, sizeof text, "%02u%02u%02d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()) % 100);
    field = text;
}

// ZDA's day, month and four-digit year in three fields.
void shiftZdaDate(std::string& day, std::string& month, std::string& year, long long days) {
    // Unless all three fields are numeric in these widths, the date stays as recorded while the
    // time still moves.
    if (days == 0 || !allDigits(day, 2) || !allDigits(month, 2) || !allDigits(year, 4)) return;
    const std::chrono::year_month_day date{
        shiftDays(std::stoi(year), std::stoi(month), std::stoi(day), days)};
    char text[16];
    std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(date.day()));
    day = text;
    std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(date.month()));
    month = text;
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(date.year()));
    year = text;
}

// The time field of a sentence type, or 0 when it has none.
std::size_t timeFieldIndex(const std::string& type) {
    // Field 0 is the sentence type itself, so 0 can stand for no time field; GLL carries its time
    // after latitude and longitude.
    if (type == "GGA" || type == "RMC" || type == "ZDA") return 1;
    if (type == "GLL") return 5;
    return 0;
}

// The time of day a sentence carries, "" when none.
std::string sentenceTime(const std::string& sentence) {
    const std::size_t index = timeFieldIndex(sentenceType(sentence));
    if (index == 0) return {};
    const std::size_t star = sentence.find('*');
    const std::vector<std::string> fields = splitFields(sentence.substr(1, star - 1));
    return index < fields.size() ? fields[index] : std::string();
}

} // namespace

std::string shiftSentenceTime(const std::string& sentence, long long seconds) {
    const std::string type = sentenceType(sentence);
    const std::size_t timeIndex = timeFieldIndex(type);
    const std::size_t star = sentence.find('*');
    // A zero shift, a type without a time, or a sentence without '*' comes back unchanged, since
    // the rebuild below needs the checksum position.
    if (seconds == 0 || timeIndex == 0 || star == std::string::npos) return sentence;
    std::vector<std::string> fields = splitFields(sentence.substr(1, star - 1));
    if (timeIndex >= fields.size()) return sentence;
    const long long days = shiftTimeField(fields[timeIndex], seconds);
    // Only RMC (field 9) and ZDA (fields 2 to 4) carry dates; GGA and GLL get just the new time.
    if (type == "RMC" && fields.size() > 9) shiftDateField(fields[9], days);
    if (type == "ZDA" && fields.size() > 4) shiftZdaDate(fields[2], fields[3], fields[4], days);

    std::string shifted = "$";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) shifted += ',';
        shifted += fields[i];
    }
    shifted += '*';
    shifted += gps::NmeaChecksum(shifted);
    // whatever followed the old checksum: the line end
    const std::size_t end = std::min(star + 3, sentence.size());
    return shifted + sentence.substr(end);
}

std::optional<DriveRecording> DriveRecording::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Reading in binary keeps "\r\n" line ends as recorded, so they are replayed byte for byte.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DriveRecording recording(bytes);
    if (recording.empty()) return std::nullopt;
    return recording;
}

DriveRecording::DriveRecording(const std::string& bytes) {
    std::string currentTime;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string line = bytes.substr(start, end - start);
        start = end;
        if (line.empty() || line[0] != '$') continue;
        const std::string time = sentenceTime(line);
        // Sentences with the same time, such as GGA and RMC of one fix, share a block; time-less
        // sentences before the first timed one open a block of their own.
        if (!time.empty() && time != currentTime) {
            m_seconds.emplace_back();
            currentTime = time;
        } else if (m_seconds.empty()) {
            m_seconds.emplace_back();
        }
        m_seconds.back() += line;
    }
}

std::string DriveRecording::second(std::size_t n) const {
    // Example: with 540 blocks, n = 1000 gives repeat 1 and block 460, whose times move on by 540
    // seconds; n below 540 returns the recorded bytes untouched.
    const std::size_t repeat = n / m_seconds.size();
    const std::string& block = m_seconds[n % m_seconds.size()];
    if (repeat == 0) return block;
    const long long shift = static_cast<long long>(repeat * m_seconds.size());
    std::string shifted;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\n', start);
        end = end == std::string::npos ? block.size() : end + 1;
        shifted += shiftSentenceTime(block.substr(start, end - start), shift);
        start = end;
    }
    return shifted;
}

} // namespace ortavis::demo
