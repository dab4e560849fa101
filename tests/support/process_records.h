#pragma once

#include <memory>

namespace ortavis::test {

// Keeps every process-wide record of the program (the program values, the settings tables and
// the registry values read at start, the language table and the menus, the GPS and receive
// state, the dashboard labels and instruments, the port search, the TMC stations and message
// sink, the main track store, the hooks and links the start object connects) and puts them back
// when it goes, together with the system clock, the default prompts and window services and no
// sound player or language hook. A fixture that holds one
// can change any of them, and the tests of one program still run in any order in one process.
class ProcessRecords {
public:
    ProcessRecords();
    ~ProcessRecords();
    ProcessRecords(const ProcessRecords&) = delete;
    ProcessRecords& operator=(const ProcessRecords&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

} // namespace ortavis::test
