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

bool containsSirfBinary(std::string_view buffer) {
    return buffer.find("\xB0\xB3\xA0\xA2") != std::string_view::npos;
}

std::vector<std::string> cutTmcFrames(std::string& buffer) {
    std::vector<std::string> frames;
    for (;;) {
        const std::size_t open = buffer.find('?');
        if (open == std::string::npos || open + 2 >= buffer.size()) break;
        const std::size_t next = buffer.find('?', open + 1);
        if (buffer[open + 1] == 'F' && next != std::string::npos &&
            next - open <= kTmcFrameLength) {
            // The receiver's short answer to a tuning command carries only the frequency byte.
            std::string frame = "?  F";
            frame += buffer[open + 2];
            frame += "    ?";
            frames.push_back(std::move(frame));
            buffer.erase(open, next - open + 1);
            continue;
        }
        const std::size_t close = buffer.find('?', open + kTmcFrameLength - 1);
        if (close != open + kTmcFrameLength - 1) break;
        frames.push_back(buffer.substr(open, kTmcFrameLength));
        buffer.erase(open, kTmcFrameLength);
    }
    return frames;
}

bool isSentenceStart(std::string_view buffer, std::size_t pos) {
    return pos + 2 < buffer.size() && buffer[pos] == '$' && isUpper(buffer[pos + 1]) &&
           buffer[pos + 1] != 'P' && isUpper(buffer[pos + 2]);
}

Framing frameSentence(std::string_view buffer, bool locationService) {
    Framing f;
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
    const std::size_t tmc = buffer.find("??", start + 2);
    if (tmc != std::string_view::npos && tmc < end) {
        end = tmc;
        consumed = tmc;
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
