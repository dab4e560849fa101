// ortavis-secret set tracking|upload: stores the password of the tracking server ("tracking")
// or of the upload account ("upload") for Ortavis. The password is read from standard input
// (its first line), so it never shows in the process list or the shell history:
//     read -rs p && printf '%s\n' "$p" | ortavis-secret set tracking
// It goes to the desktop's secret service; where none runs, to ~/.config/Ortavis/secrets,
// readable by the user alone.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <QCoreApplication>

#include "platform/secret_store.h"

namespace {
int usage(int code) {
    std::fprintf(stderr, "usage: ortavis-secret set tracking|upload   (password on stdin)\n");
    return code;
}
} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))
        return usage(0);
    if (argc != 3 || std::strcmp(argv[1], "set") != 0) return usage(2);
    const std::string name = argv[2];
    if (name != "tracking" && name != "upload") return usage(2);

    QCoreApplication app(argc, argv); // the secret service answers through the event loop
    std::string password;
    if (!std::getline(std::cin, password) && password.empty()) {
        std::fprintf(stderr, "ortavis-secret: no password on standard input\n");
        return 1;
    }
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const ortavis::platform::SecretWrite w = ortavis::platform::writeSecret(name, password);
    if (!w.ok) {
        std::fprintf(stderr, "ortavis-secret: the password could not be stored\n");
        return 1;
    }
    if (w.toFile)
        std::fprintf(stderr, "No secret service runs: stored in %s (readable by you alone).\n",
                     ortavis::platform::secretsFilePath().c_str());
    else
        std::fprintf(stderr, "Stored in the secret service.\n");
    return 0;
}
