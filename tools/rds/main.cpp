// ortavis-rds [--db TMC_DB.res] [FILE]: runs an RDS Spy log or a TMC receiver's stream (NMEA
// sentences with the receiver's frames between them) through the program's frame cutting and
// RDS decoding and prints one JSON object per decoded group. Reads standard input without FILE.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "gps/receive_buffer.h"
#include "tmc/rds_stream.h"

using namespace ortavis;

namespace {

bool looksLikeSpyLog(const std::string& data) {
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        return line[0] == '<' || line[0] == '%' || tmc::parseSpyLine(line).has_value();
    }
    return false;
}

// The receiver's bytes arrive in reads of a serial port's size; the frames are cut as the
// evaluation cuts them, and the sentences between them are dropped.
void decodeReceiverStream(const std::string& data, tmc::RdsStreamDecoder& decoder) {
    constexpr std::size_t kRead = 64;
    std::string buffer;
    for (std::size_t at = 0; at < data.size(); at += kRead) {
        buffer += data.substr(at, kRead);
        for (const std::string& frame : gps::cutTmcFrames(buffer)) decoder.frame(frame);
        for (gps::Framing f = gps::frameSentence(buffer); f.kind != gps::Framing::None;
             f = gps::frameSentence(buffer))
            buffer.erase(0, f.consumed);
        gps::capReceiveBuffer(buffer);
    }
}

int usage() {
    std::fprintf(stderr, "usage: ortavis-rds [FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") return usage();
        if (!path.empty()) return usage();
        path = arg;
    }
    std::string data;
    if (path.empty() || path == "-") {
        data.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "ortavis-rds: cannot read %s\n", path.c_str());
            return 1;
        }
        data.assign(std::istreambuf_iterator<char>(in), {});
    }
    tmc::RdsStreamDecoder decoder(
        [](const tmc::DecodedGroup& d) { std::printf("%s\n", tmc::toJson(d).c_str()); });
    if (looksLikeSpyLog(data)) {
        std::istringstream in(data);
        std::string line;
        while (std::getline(in, line)) decoder.spyLine(line);
    } else {
        decodeReceiverStream(data, decoder);
    }
    return 0;
}
