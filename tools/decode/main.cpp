// ortavis-decode [FILE]: decodes a recorded receiver stream (stdin without FILE) the way the
// program evaluates a live receiver, and prints one JSON object per evaluated sentence.
// Sentences whose checksum does not match are reported on stderr.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "gps/gps_state.h"
#include "gps/stream_decoder.h"

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(stderr, "usage: ortavis-decode [FILE]\n"
                             "Decodes an NMEA receiver stream (stdin without FILE) into one JSON\n"
                             "object per evaluated sentence.\n");
        return argc == 2 ? 0 : 2;
    }
    std::FILE* in = stdin;
    if (argc == 2 && std::strcmp(argv[1], "-") != 0) {
        in = std::fopen(argv[1], "rb");
        if (!in) {
            std::fprintf(stderr, "ortavis-decode: cannot open %s: %s\n", argv[1],
                         std::strerror(errno));
            return 1;
        }
    }
    std::string out;
    ortavis::gps::StreamDecoder decoder([&](const ortavis::gps::DecodedSentence& d) {
        if (!d.accepted) {
            std::fprintf(stderr, "checksum mismatch: %.*s\n", static_cast<int>(d.sentence.size()),
                         d.sentence.data());
            return;
        }
        out += ortavis::gps::decodedSentenceJson(d, ortavis::gps::gpsState());
        out += '\n';
    });
    // The receive tick hands over what one port read returns; 512 bytes is a generous read at
    // 4800 to 38400 baud.
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
        decoder.feed(std::string_view(chunk, n));
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    }
    const bool readError = std::ferror(in);
    if (in != stdin) std::fclose(in);
    if (readError) {
        std::fprintf(stderr, "ortavis-decode: read error\n");
        return 1;
    }
    if (decoder.sirfBinarySeen()) std::fprintf(stderr, "SiRF binary data seen: not NMEA\n");
    return 0;
}
