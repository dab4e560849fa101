/*
 * Turns a command text from the settings into a ShellCommand and starts it. splitShellCommand
 * decides between a document and a program with arguments. shellStart then hands a document to the
 * desktop's handler, or starts a program detached in its own folder. toQt and fromQt convert
 * between the settings' Windows-1252 text and Qt's Unicode at every crossing.
 */
#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "base/debug_log.h"
#include "base/text.h"

namespace ortavis::platform {

namespace {
QString toQt(const std::string& cp1252) {
    return QString::fromStdString(core::cp1252ToUtf8(cp1252));
}
std::string fromQt(const QString& s) {
    return core::utf8ToCp1252(s.toStdString());
}
} // namespace

ShellCommand splitShellCommand(const std::string& command) {
    ShellCommand c;
    const std::string text = core::trim(command);
    if (text.find("://") != std::string::npos) {
        c.isDocument = true;
        c.program = text;
        return c;
    }
    std::size_t cut = std::string::npos;
    // The program ends at the earliest " -" or " /". For example, "C:\Tools\nav.exe /map x" is cut
    // at 16, which gives the program "C:\Tools\nav.exe" and the arguments "/map" and "x".
    for (const char* sw : {" -", " /"}) {
        const std::size_t p = text.find(sw);
        if (p != std::string::npos && p < cut) cut = p;
    }
    c.program = core::trim(text.substr(0, cut));
    if (cut != std::string::npos) {
        // substr(cut + 1) skips the blank before the switch, and QProcess::splitCommand keeps
        // quoted parts together.
        for (const QString& a : QProcess::splitCommand(toQt(text.substr(cut + 1)))) {
            c.arguments.push_back(fromQt(a));
        }
    }
    const QFileInfo info(toQt(c.program));
    // The program's folder, resolved against the current folder when the name is relative.
    c.workingDirectory = fromQt(info.absolutePath());
    // A file that does not exist counts as a program, so startDetached still gets to try it.
    c.isDocument = info.exists() && !info.isExecutable();
    return c;
}

bool shellOpen(const std::string& command) {
    return shellStart(splitShellCommand(command));
}

bool shellStart(const ShellCommand& c) {
    if (c.program.empty()) return false;
    bool ok;
    if (c.isDocument) {
        const QString target = toQt(c.program);
        const QUrl address(target);
        // A one-letter scheme would be a drive letter, not an address.
        const bool isAddress =
            !target.startsWith('/') && address.isValid() && address.scheme().size() > 1;
        ok = QDesktopServices::openUrl(isAddress ? address : QUrl::fromLocalFile(target));
    } else {
        QStringList args;
        for (const auto& a : c.arguments) args << toQt(a);
        ok = QProcess::startDetached(toQt(c.program), args, toQt(c.workingDirectory));
    }
    if (!ok) core::debugCheckpoint("Shell open " + c.program, 1);
    return ok;
}

} // namespace ortavis::platform
