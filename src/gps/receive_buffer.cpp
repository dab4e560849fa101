#include "gps/receive_buffer.h"

namespace ortavis::gps {

namespace {
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
} // namespace

std::string NmeaChecksum(std::string_view sentence) {
    unsigned char sum = 0;
    for (std::size_t i = 1; i < sentence.size() && sentence[i] != '*'; ++i) {
        sum ^= static_cast<unsigned char>(sentence[i]);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[sum >> 4], kHex[sum & 0x0F]};
}

void capReceiveBuffer(std::string& buffer) {
    if (buffer.size() > kReceiveBufferCap) buffer.erase(0, buffer.size() - kReceiveBufferCap);
}

namespace {

constexpr std::string_view kSirfBoundary("\xB0\xB3\xA0\xA2", 4);

// What the "?" at `pos` opens. Frames are cut from the left, so a "?" or "$" among a frame's
// eight data bytes is never taken for a mark or a sentence start.
struct FrameMark {
    enum Kind {
        Frame,   // ten characters from pos
        Short,   // the short frequency answer "?F" c ... "?", `length` characters from pos
        Stray,   // a lone "?" (the rest of a frame cut by the buffer cap, line noise)
        Pending, // may open a frame whose bytes are still arriving
    };
    Kind kind;
    std::size_t length = 0;
};

FrameMark classifyMark(std::string_view buffer, std::size_t pos) {
    const std::size_t close = pos + kTmcFrameLength - 1;
    if (close < buffer.size() && buffer[close] == '?') return {FrameMark::Frame, kTmcFrameLength};
    if (pos + 1 < buffer.size() && buffer[pos + 1] == 'F') {
        const std::size_t next = buffer.find('?', pos + 3);
        if (next != std::string_view::npos && next < close)
            return {FrameMark::Short, next - pos + 1};
    }
    if (close >= buffer.size()) return {FrameMark::Pending, 0};
    return {FrameMark::Stray, 1};
}

// Calls `text(from, to)` for each stretch of the buffer that is not frame data, in order; the
// stretches end where a frame may still be arriving.
template <typename F> void forEachTextStretch(std::string_view buffer, F&& text) {
    std::size_t from = 0;
    std::size_t at = 0;
    for (;;) {
        const std::size_t mark = buffer.find('?', at);
        if (mark == std::string_view::npos) break;
        const FrameMark m = classifyMark(buffer, mark);
        if (m.kind == FrameMark::Stray) {
            at = mark + 1;
            continue;
        }
        if (text(from, mark)) return;
        if (m.kind == FrameMark::Pending) return;
        from = at = mark + m.length;
    }
    text(from, buffer.size());
}

} // namespace

bool containsSirfBinary(std::string_view buffer) {
    bool found = false;
    forEachTextStretch(buffer, [&](std::size_t from, std::size_t to) {
        found = buffer.substr(from, to - from).find(kSirfBoundary) != std::string_view::npos;
        return found;
    });
    return found;
}

std::vector<std::string> cutTmcFrames(std::string& buffer) {
    std::vector<std::string> frames;
    frames.reserve(buffer.size() / kTmcFrameLength);
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = buffer.find('?', at);
        if (open == std::string::npos) break;
        const FrameMark m = classifyMark(buffer, open);
        if (m.kind == FrameMark::Pending) break;
        if (m.kind == FrameMark::Stray) {
            // Only the mark goes: the sentences around it stay.
            buffer.erase(open, 1);
            at = open;
            continue;
        }
        if (m.kind == FrameMark::Short) {
            // The receiver's short answer to a tuning command carries only the frequency byte.
            std::string frame = "?  F";
            frame += buffer[open + 2];
            frame += "    ?";
            frames.push_back(std::move(frame));
        } else {
            frames.push_back(buffer.substr(open, kTmcFrameLength));
        }
        buffer.erase(open, m.length);
        at = open;
    }
    return frames;
}

std::size_t firstSentenceStart(std::string_view buffer) {
    std::size_t found = std::string_view::npos;
    forEachTextStretch(buffer, [&](std::size_t from, std::size_t to) {
        for (std::size_t pos = buffer.find('$', from); pos < to; pos = buffer.find('$', pos + 1))
            if (isSentenceStart(buffer.substr(0, to), pos)) {
                found = pos;
                return true;
            }
        return false;
    });
    return found;
}

bool isSentenceStart(std::string_view buffer, std::size_t pos) {
    return pos + 2 < buffer.size() && buffer[pos] == '$' && isUpper(buffer[pos + 1]) &&
           buffer[pos + 1] != 'P' && isUpper(buffer[pos + 2]);
}

Framing frameSentence(std::string_view whole, bool locationService) {
    Framing f;
    // The frames have been cut, so a "?" opens one still arriving: a sentence ends before it,
    // and its bytes are no sentence text.
    const std::size_t frameMark = whole.find('?');
    const std::string_view buffer = whole.substr(0, frameMark);
    std::size_t start = buffer.find('$');
    while (start != std::string_view::npos && !isSentenceStart(buffer, start)) {
        start = buffer.find('$', start + 1);
    }
    if (start == std::string_view::npos) return f;

    // The sentence ends where the text between it and the next sentence begins. That text can
    // hold more than a line end: a proprietary sentence, or the doubled "$" of receivers that
    // start every sentence with "$$".
    const std::size_t firstDollar = buffer.find('$', start + 1);
    std::size_t next = firstDollar;
    while (next != std::string_view::npos && !isSentenceStart(buffer, next)) {
        next = buffer.find('$', next + 1);
    }
    std::size_t end;
    std::size_t consumed;
    if (next != std::string_view::npos) {
        end = firstDollar;
        consumed = firstDollar;
    } else if (frameMark != std::string_view::npos) {
        end = frameMark;
        consumed = frameMark;
    } else if (locationService) {
        const std::size_t star = buffer.find('*', start + 1);
        if (star == std::string_view::npos || star + 3 > buffer.size()) return f;
        end = star + 3;
        consumed = end;
    } else {
        return f; // the sentence may still be arriving
    }
    // Recorded streams often end lines with LF alone, receivers with CR LF.
    for (std::size_t i = start; i < end; ++i) {
        if (buffer[i] == '\r' || buffer[i] == '\n') {
            end = i;
            break;
        }
    }
    f.start = start;
    f.length = end - start;
    f.consumed = consumed;
    f.kind = f.length < kMaxSentenceLength ? Framing::Sentence : Framing::Overlong;
    return f;
}

bool checksumMatches(std::string_view sentence) {
    const std::size_t star = sentence.find('*');
    if (star == std::string_view::npos || star + 3 > sentence.size()) return false;
    const std::string sum = NmeaChecksum(sentence);
    return sentence[star + 1] == sum[0] && sentence[star + 2] == sum[1];
}

} // namespace ortavis::gps
