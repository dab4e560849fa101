// ortavis-rds [--db TMC_DB.res] [FILE]: runs an RDS Spy log or a TMC receiver's stream (NMEA
// sentences with the receiver's frames between them) through the program's frame cutting and
// RDS decoding and prints one JSON object per decoded group. Reads standard input without FILE.
// With --db each complete TMC message also gets "text", its display text as the message list
// shows it (templates from the language file beside the database, Data/Language/Standard.lng).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <filesystem>
#include <memory>

#include "core/language_file.h"
#include "core/menu_model.h"
#include "gps/receive_buffer.h"
#include "poi/meldung.h"
#include "tmc/rds_stream.h"
#include "tmc/tmc_database.h"
#include "tmc/tmc_daten.h"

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
    std::fprintf(stderr, "usage: ortavis-rds [--db TMC_DB.res] [FILE]\n");
    return 2;
}

// Decodes each message on its own, as the first message of an empty list: the text does not
// depend on what came before. The clock is the stream's; a multi-group message is stored with
// its first group and then completed, as the receiver does it.
class TextDescriber {
public:
    bool open(const std::string& dbPath) {
        if (!m_db.open(dbPath)) {
            std::fprintf(stderr, "ortavis-rds: %s\n", m_db.errorText().c_str());
            return false;
        }
        namespace fs = std::filesystem;
        const fs::path language =
            fs::path(dbPath).parent_path() / ".." / "Language" / "Standard.lng";
        core::MenuModel menus;
        std::error_code ec;
        if (fs::exists(language, ec)) core::OpenLanguage(language.string(), m_language, menus);
        for (int n = 84; n <= 88; ++n)
            if (m_language.messages(n).empty())
                m_language.setCell(core::LanguageTable::Messages, n, "#1 #3#4: #2");
        m_env.language = &m_language;
        m_env.announceKm = -1; // no announcements
        return true;
    }
    void setClock(const tmc::RdsClock& clock) { m_clock = clock; }
    std::string operator()(const tmc::TmcMessage& m) {
        auto list = std::make_unique<poi::Meldungen>();
        m_env.clock = m_clock.value_or(tmc::RdsClock{});
        m_env.now = m_env.clock.utc;
        if (!m.singleGroup) {
            tmc::TmcMessage first = m;
            first.complete = false;
            first.freeFormat.clear();
            tmc::storeTrafficMessage(*list, m_db, first, m_env);
        }
        tmc::storeTrafficMessage(*list, m_db, m, m_env);
        return list->empty() ? std::string() : (*list)[1].DisplayText;
    }

private:
    tmc::TmcDatabase m_db;
    core::LanguageTable m_language;
    tmc::TrafficEnvironment m_env;
    std::optional<tmc::RdsClock> m_clock;
};

} // namespace

int main(int argc, char** argv) {
    std::string path;
    std::string dbPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") return usage();
        if (arg == "--db") {
            if (++i >= argc) return usage();
            dbPath = argv[i];
            continue;
        }
        if (!path.empty()) return usage();
        path = arg;
    }
    TextDescriber describer;
    if (!dbPath.empty() && !describer.open(dbPath)) return 1;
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
    tmc::MessageDescriber describe;
    if (!dbPath.empty()) describe = [&](const tmc::TmcMessage& m) { return describer(m); };
    tmc::RdsStreamDecoder decoder([&](const tmc::DecodedGroup& d) {
        if (d.clock) describer.setClock(*d.clock);
        std::printf("%s\n", tmc::toJson(d, describe).c_str());
    });
    if (looksLikeSpyLog(data)) {
        std::istringstream in(data);
        std::string line;
        while (std::getline(in, line)) decoder.spyLine(line);
    } else {
        decodeReceiverStream(data, decoder);
    }
    return 0;
}
