#pragma once

#include <string>
#include <vector>

namespace ortavis::platform {

// A command of the settings split into what is started and how.
struct ShellCommand {
    bool isDocument = false; // an address or a file that is not a program: open it
    std::string program;     // Windows-1252, as written in the settings
    std::vector<std::string> arguments;
    std::string workingDirectory; // the program's folder
};

// Splits a command text: an address ("http://...", any "scheme://") or a file that is not an
// executable is a document; otherwise the program ends before the first switch (" -" or " /")
// and the rest are its arguments, split at blanks with quotes kept together. No shell ever sees
// the text.
ShellCommand splitShellCommand(const std::string& command);

// The shell's open operation: starts the program detached, in its own folder, or opens the
// document with the desktop's handler. False when nothing could be started.
bool shellOpen(const std::string& command);
// The same for a command already split. A document with a scheme ("https:", "geo:") is opened
// as an address, any other as a file.
bool shellStart(const ShellCommand& command);

} // namespace ortavis::platform
