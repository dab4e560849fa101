/*
 * Creates a unique folder under the system's temporary directory with mkdtemp, and removes it with
 * everything in it on destruction, ignoring errors. write creates any missing parent folders and
 * replaces the file. read and readFile return a file's whole content as bytes.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ortavis::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ortavis-test-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer, which is why the string's own data is passed. A
    // failure throws, so a TempDir always has a folder.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    // Names may contain subfolders, such as "a/b.ini".
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const {
    return readFile(file(name));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives no bytes, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

} // namespace ortavis::test
