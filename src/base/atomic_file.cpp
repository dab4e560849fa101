/*
 * Replaces files so that a reader sees either the old content or the whole new content. The bytes
 * go to a temporary sibling made by mkostemp, are synced, and are then renamed over the target,
 * after which the folder is synced. Symbolic links are followed, so the file the link points to is
 * replaced rather than the link. Alongside sit a durable append, an unsynced quick write, a
 * whole-file read and a private-folder maker. A sweep removes temporaries left by interrupted
 * writes, recognised by the name pattern that the atomic write creates.
 */
#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ortavis::core {

namespace {

// The file that a write to path really replaces: the target of a symbolic link.
std::string resolveTarget(const std::string& path) {
    std::string target = path;
    // At most 16 links are followed; on a longer chain or a loop, the last name reached is used.
    for (int hops = 0; hops < 16; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        char buf[PATH_MAX];
        // One byte is held back and n gives the length, since readlink writes no terminator.
        ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
        if (n <= 0) return target;
        std::string link(buf, static_cast<std::size_t>(n));
        // A relative link resolves against the link's own folder: /a/b pointing to c gives /a/c.
        if (link.front() != '/') {
            auto slash = target.rfind('/');
            link =
                (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = link;
    }
    return target;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

bool writeFileAtomic(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    if (path.empty()) return false;
    const std::string target = resolveTarget(path);
    const auto slash = target.rfind('/');
    // "/f" gets folder "/", and a bare name gets "."; the temporary then lies beside the target,
    // so the rename stays within one file system.
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // The leading dot and the ".tmp" plus six replaced X's are the pattern that
    // isAtomicWriteTempName recognises later.
    std::string temp = folder + "/." + base + ".tmpXXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;

    struct stat old {};
    // An existing file keeps its permission bits; only a new file gets newFileMode.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                          : static_cast<mode_t>(newFileMode);
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close runs even after a failed write, so the descriptor is always released, and its own
    // failure fails the call.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary is unlinked and the target keeps its old content.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself must reach the disk, or a power cut could bring back the old name.
    syncFolder(folder);
    return true;
}

bool appendRecordDurable(const std::string& path, std::string_view record, unsigned newFileMode) {
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                    static_cast<mode_t>(newFileMode));
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    std::string bytes;
    // If a non-empty file does not end in a newline, CRLF is written first, so the record starts
    // on its own line.
    if (ok && st.st_size > 0) {
        // O_APPEND does not stop pread, which reads the last byte of the file.
        int rd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char last = '\n';
        ok = rd >= 0 && ::pread(rd, &last, 1, st.st_size - 1) == 1;
        if (rd >= 0) ::close(rd);
        if (ok && last != '\n') bytes = "\r\n";
    }
    bytes.append(record);
    ok = ok && writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

bool isAtomicWriteTempName(std::string_view name) {
    // "." + NAME + ".tmp" + the six letters or digits that mkostemp puts in place of "XXXXXX".
    constexpr std::string_view kMark = ".tmp";
    constexpr std::size_t kRandom = 6;
    // The shortest accepted name has 12 characters: a dot, one name character, ".tmp" and six
    // random ones.
    if (name.size() < 1 + 1 + kMark.size() + kRandom || name.front() != '.') return false;
    const std::string_view random = name.substr(name.size() - kRandom);
    const bool alnum = std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    return alnum && name.substr(name.size() - kRandom - kMark.size(), kMark.size()) == kMark;
}

namespace {

// Removes the stale temporary files in folder whose name begins with prefix; levels of
// subfolders below it too.
int removeStale(const std::string& folder, std::string_view prefix, std::time_t before,
                int levels) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        // lstat makes a symbolic link neither a folder nor a regular file, so links are never
        // descended into or removed.
        if (S_ISDIR(st.st_mode)) {
            subfolders.push_back(path); // never through a symbolic link
        } else if (S_ISREG(st.st_mode) && isAtomicWriteTempName(name) &&
                   name.substr(0, prefix.size()) == prefix && st.st_mtime < before &&
                   ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    // Subfolders are visited after closedir, so only one directory handle is open at a time.
    if (levels > 0)
        for (const std::string& sub : subfolders)
            removed += removeStale(sub, prefix, before, levels - 1);
    return removed;
}

std::time_t staleBefore(std::chrono::system_clock::time_point now) {
    // Only files last modified before now minus kStaleTempAge count as stale, so a write still
    // under way keeps its temporary.
    return std::chrono::system_clock::to_time_t(now - kStaleTempAge);
}

} // namespace

int removeStaleTempFiles(const std::string& folder, std::chrono::system_clock::time_point now) {
    // The data folder holds settings, logs, tracks and maps a few levels down.
    constexpr int kLevels = 4;
    // The prefix "." matches every temporary, since each one begins with a dot.
    return removeStale(folder, ".", staleBefore(now), kLevels);
}

int removeStaleTempFilesOf(const std::string& file, std::chrono::system_clock::time_point now) {
    const std::filesystem::path path(file);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    // This sweep is limited to temporaries of this one file ("." + name + ".tmp") in its own
    // folder, without subfolders.
    return removeStale(folder, "." + path.filename().string() + ".tmp", staleBefore(now), 0);
}

bool makePrivateFolder(const std::string& folder, ExistingFolder existing) {
    std::error_code ec;
    const std::filesystem::path path(folder);
    // Parent folders get default modes; only the last folder is created with 0700.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Close tightens an existing folder only when the user owns it, it is open to group or others,
    // and it is not sticky, so a shared sticky folder stays as it is.
    if (existing == ExistingFolder::Close && st.st_uid == ::getuid() && (st.st_mode & 077) != 0 &&
        (st.st_mode & S_ISVTX) == 0)
        ::chmod(folder.c_str(), 0700);
    return true;
}

bool writeFileQuick(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                    static_cast<mode_t>(newFileMode));
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return (::close(fd) == 0) && ok;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bytes.clear();
    struct stat st {};
    // The size only reserves memory; reading continues until end of file, so a file that grows
    // during the read still comes in whole.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A read error keeps the bytes read so far but returns false.
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
}

} // namespace ortavis::core
