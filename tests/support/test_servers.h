#pragma once

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace ortavis::test {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
int freePort();

// A program started by a test that prints "PORT <n>" when it listens; killed when the object
// goes, whatever the test did.
class ListeningProcess {
public:
    ListeningProcess(const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env = {});
    ~ListeningProcess();
    ListeningProcess(const ListeningProcess&) = delete;
    ListeningProcess& operator=(const ListeningProcess&) = delete;

    int port() const { return m_port; }
    bool running() const { return m_pid > 0 && m_port > 0; }
    void stop();

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// One request as the test server saw it.
struct SeenRequest {
    std::string method;
    std::string path;                         // raw, with its query
    std::map<std::string, std::string> query; // decoded values (UTF-8)
    std::string account;                      // "user:password" of a PUT
};

// The tests' tracking server (tests/support/http_test_server.py): HTTP, or HTTPS with a
// certificate that openssl makes for this run. Its answer is chosen by a word (see the script's
// table): "ok", "info", "fehler", "token", "empty", "error500", "big", "stall", "cut", "echo".
class LocalHttpServer {
public:
    explicit LocalHttpServer(bool tls);
    bool running() const { return m_process && m_process->running(); }
    std::string baseUrl() const;
    // The certificate that a client must trust (empty for plain HTTP).
    std::string caFile() const { return m_caFile; }
    void answer(const std::string& word) const;
    std::vector<SeenRequest> requests() const;
    std::string uploaded(const std::string& name) const;
    void stop();
    // Starts again on the same port with the same certificate, as a server back from a break.
    bool restart();

private:
    std::vector<std::string> m_args;
    int m_port = 0;
    TempDir m_dir;
    bool m_tls;
    std::string m_caFile;
    std::unique_ptr<ListeningProcess> m_process;
};

// The tests' FTP server (pyftpdlib, passive mode) with one account whose home holds "tracking".
class LocalFtpServer {
public:
    LocalFtpServer(const std::string& user, const std::string& password);
    static bool available();
    bool running() const { return m_process && m_process->running(); }
    // "ftp://127.0.0.1:<port>/tracking/"
    std::string uploadUrl() const;
    std::string uploaded(const std::string& name) const;

private:
    TempDir m_dir;
    std::unique_ptr<ListeningProcess> m_process;
};

// The tests' FTPS server: proftpd (with mod_tls) in the foreground on 127.0.0.1, AUTH TLS
// required, one account whose home holds "tracking", a certificate made for this run.
class LocalFtpsServer {
public:
    LocalFtpsServer(const std::string& user, const std::string& password);
    ~LocalFtpsServer();
    static bool available();
    bool running() const { return m_listening; }
    std::string uploadUrl() const;
    std::string caFile() const { return m_dir.file("cert.pem"); }
    std::string uploaded(const std::string& name) const;

private:
    TempDir m_dir;
    int m_port = 0;
    bool m_listening = false;
    std::unique_ptr<ChildProcess> m_process;
};

// Runs a program to its end; its exit status (-1 when it could not run).
int runProgram(const std::vector<std::string>& args);

} // namespace ortavis::test
