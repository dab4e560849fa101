#pragma once

#include <string>

namespace ortavis::core {

// Appends a checkpoint line to AppDir/DebugLog.Txt and, with a detail text, two lines to
// AppDir/DebugTxt.Txt. Never fails: a file that cannot be written is skipped. Each line is on
// disk when the call returns.
void WriteDebug(const std::string& detail, const std::string& checkpoint);

// The usual checkpoint: only in debug mode, "Err: " + error number + name.
void debugCheckpoint(const std::string& name, int error = 0);

// A checkpoint written as it stands, only in debug mode.
void debugNote(const std::string& checkpoint);

// After every write the log lets pending window events run once, through this function. The
// window services install it (the debug log sits below any window); without one nothing runs.
using EventPump = void (*)();
void setDebugLogEventPump(EventPump pump);

} // namespace ortavis::core
