/*
 * Reports the operating system name, word size and kernel version as one display line, plus the
 * count of online processors, from uname() and sysconf().
 */
#include "platform/system_probe.h"

#include <cstdio>
#include <sys/utsname.h>
#include <unistd.h>

namespace ortavis::platform {

SystemProbe probeSystem() {
    SystemProbe p;
    utsname u{};
    if (::uname(&u) == 0) {
        const std::string machine = u.machine;
        // The machine string decides the word size, so "x86_64" and "aarch64" count as 64 bit, and
        // so does "s390x", which has no "64" in it.
        p.is64Bit = machine.find("64") != std::string::npos || machine == "s390x";
        int major = 0, minor = 0;
        // A release such as "6.1.0-13-amd64" gives 6 and 1; a field that cannot be parsed stays 0.
        std::sscanf(u.release, "%d.%d", &major, &minor);
        p.displayText = std::string(u.sysname) + (p.is64Bit ? " 64bit" : " 32bit") + " (" +
                        std::to_string(major) + "." + std::to_string(minor) + ") ";
    }
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, so at least one processor is always reported.
    p.processors = n > 0 ? static_cast<int>(n) : 1;
    return p;
}

} // namespace ortavis::platform
