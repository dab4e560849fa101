/*
 * Starts local HTTP, FTP and FTPS servers as child processes for tests, each in its own TempDir
 * whose files are the state the test and the server share: the test writes the answer word, the
 * account or the configuration there, and the server writes its request log and the uploaded
 * files, which the test reads back. ListeningProcess spawns a script and reads the port from the
 * first line it prints; LocalHttpServer and LocalFtpServer build on it. LocalFtpsServer instead
 * picks a free port itself, writes a proftpd configuration and probes the port until it accepts.
 * runProgram runs helper commands such as openssl to their end.
 */
#include "support/test_servers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <crypt.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

extern char** environ;

namespace ortavis::test {

namespace {

// Debian's own interpreter: pyftpdlib is a Debian package, not a module of another Python.
constexpr const char* kPython = "/usr/bin/python3";
// TEST_SUPPORT_DIR is a compile-time definition; the server scripts are looked up in that folder.
const std::string kScripts = TEST_SUPPORT_DIR;

// The pointers point into the strings' own buffers and end with the null entry that posix_spawn
// expects, so args must outlive the result and must not change. That is why the callers copy their
// const arguments into a local vector first.
std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void makeCertificate(const std::string& cert, const std::string& key) {
    runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days",
                "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
}

constexpr const char* kProftpd = "/usr/sbin/proftpd";
constexpr const char* kModTls = "/usr/lib/proftpd/mod_tls.so";

} // namespace

// The extra variables are appended after the whole inherited environment.
ListeningProcess::ListeningProcess(const std::vector<std::string>& argsIn,
                                   const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> args = argsIn;
    std::vector<char*> argv = argvOf(args);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
    std::vector<char*> envp = argvOf(envText);

    // The child's stdout goes into a pipe so that the port line can be read here, and its stderr
    // goes to /dev/null. O_CLOEXEC keeps both ends out of other children; the dup2 onto stdout
    // gives the child a copy without that flag.
    int out[2];
    // On failure the object keeps pid -1 and port 0, so running() is false.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so args[0] must be a path, as kPython is.
    if (::posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The first line names the port; a server that does not start within 20 s never will.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // Each poll waits up to 20 s for the next chunk. The loop ends at the first newline, at end of
    // file (the parent's write end is closed just above, so a dead child gives 0), or on a read
    // error.
    while (m_pid > 0 && line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
        char buf[64];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // "PORT 40123\n" gives 40123. Any other first line leaves 0, so running() is false even though
    // the child may live on; the destructor still kills it because m_pid is set.
    if (std::sscanf(line.c_str(), "PORT %d", &m_port) != 1) m_port = 0;
}

ListeningProcess::~ListeningProcess() {
    stop();
}

// SIGKILL, then waitpid to reap the child. Resetting m_pid makes a second call, including the
// destructor's, do nothing.
void ListeningProcess::stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Output is discarded, and posix_spawnp searches PATH. The result is -1 when the spawn or the wait
// fails or the program dies from a signal; otherwise it is its exit status.
int runProgram(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    std::vector<char*> argv = argvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The arguments are the script, the folder and, for TLS, the cert and key paths. They are kept in
// m_args so restart() can repeat them, and the port of the first start is kept for the same
// reason.
LocalHttpServer::LocalHttpServer(bool tls) : m_tls(tls) {
    std::vector<std::string> args = {kPython, kScripts + "/http_test_server.py", m_dir.path()};
    if (tls) {
        m_caFile = m_dir.file("cert.pem");
        const std::string key = m_dir.file("key.pem");
        makeCertificate(m_caFile, key);
        args.push_back(m_caFile);
        args.push_back(key);
    }
    m_args = args;
    m_process = std::make_unique<ListeningProcess>(args);
    m_port = m_process->port();
}

// Resetting first kills the old process, so its port is free before the new one binds. TEST_PORT
// passes the old port in the environment, and success needs the new process to report that same
// port.
bool LocalHttpServer::restart() {
    m_process.reset();
    m_process = std::make_unique<ListeningProcess>(
        m_args,
        std::vector<std::pair<std::string, std::string>>{{"TEST_PORT", std::to_string(m_port)}});
    return m_process->running() && m_process->port() == m_port;
}

std::string LocalHttpServer::baseUrl() const {
    return std::string(m_tls ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_process ? m_process->port() : 0);
}

// The word goes into the file "answer" in the folder that the script received as its first
// argument.
void LocalHttpServer::answer(const std::string& word) const {
    m_dir.write("answer", word);
}

// requests.log holds one JSON object per line; a missing file gives an empty list. The raw path is
// prefixed with a dummy host so that QUrl parses its query: "/t?a=%C3%A4&b=1" gives {"a": "ä",
// "b": "1"}. With a repeated key, the later value replaces the earlier one in the map.
std::vector<SeenRequest> LocalHttpServer::requests() const {
    std::vector<SeenRequest> out;
    std::string log;
    if (::access(m_dir.file("requests.log").c_str(), R_OK) == 0) log = m_dir.read("requests.log");
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(log.substr(start, end - start)))
                .object();
        SeenRequest r;
        r.method = o["method"].toString().toStdString();
        r.path = o["path"].toString().toStdString();
        r.account = o["account"].toString().toStdString();
        const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString("http://x" + r.path));
        for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            r.query[k.toStdString()] = v.toStdString();
        out.push_back(std::move(r));
        start = end + 1;
    }
    return out;
}

// Files in uploads/; an unreadable or missing file gives an empty string, just as an empty upload
// does.
std::string LocalHttpServer::uploaded(const std::string& name) const {
    const std::string path = m_dir.file("uploads/" + name);
    return ::access(path.c_str(), R_OK) == 0 ? m_dir.read("uploads/" + name) : std::string();
}

void LocalHttpServer::stop() {
    if (m_process) m_process->stop();
}

// Only checks that /usr/bin/python3 can import pyftpdlib.
bool LocalFtpServer::available() {
    return runProgram({kPython, "-c", "import pyftpdlib"}) == 0;
}

// The .keep file makes tracking/ exist before the server starts. The account reaches the script
// through FTP_USER and FTP_PASSWORD in its environment.
LocalFtpServer::LocalFtpServer(const std::string& user, const std::string& password) {
    m_dir.write("tracking/.keep", "");
    m_process = std::make_unique<ListeningProcess>(
        std::vector<std::string>{kPython, kScripts + "/ftp_test_server.py", m_dir.path()},
        std::vector<std::pair<std::string, std::string>>{{"FTP_USER", user},
                                                         {"FTP_PASSWORD", password}});
}

// Port 0 when no process exists.
std::string LocalFtpServer::uploadUrl() const {
    return "ftp://127.0.0.1:" + std::to_string(m_process ? m_process->port() : 0) + "/tracking/";
}

std::string LocalFtpServer::uploaded(const std::string& name) const {
    const std::string path = m_dir.file("tracking/" + name);
    return ::access(path.c_str(), R_OK) == 0 ? m_dir.read("tracking/" + name) : std::string();
}

} // namespace ortavis::test

namespace ortavis::test {

// Binding to port 0 lets the kernel choose a port, which getsockname reads back. The result is 0
// when either call fails. The socket is closed again so that proftpd can bind the port.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Only checks that the proftpd binary is executable and mod_tls is readable.
bool LocalFtpsServer::available() {
    return ::access(kProftpd, X_OK) == 0 && ::access(kModTls, R_OK) == 0;
}

// The account's home is home/ with tracking/ inside it. The users file uses the passwd layout
// name:hash:uid:gid::home:shell, so a line reads like
// "u:$6$ortavistest$...:1000:1000::/tmp/x/home:/bin/false". The "$6$" salt selects SHA-512 crypt.
// When crypt_r returns null, "*" stands in the hash field, which no password can produce. chmod
// then limits the file to its owner.
LocalFtpsServer::LocalFtpsServer(const std::string& user, const std::string& password) {
    m_dir.write("home/tracking/.keep", "");
    makeCertificate(m_dir.file("cert.pem"), m_dir.file("key.pem"));
    // The account in a file of its own, as /etc/passwd holds accounts: the password SHA-512
    // crypted, the uid and gid of whoever runs the test.
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), "$6$ortavistest$", &data);
    m_dir.write("users", user + ":" + (hash ? hash : "*") + ":" + std::to_string(::getuid()) + ":" +
                             std::to_string(::getgid()) + "::" + m_dir.file("home") +
                             ":/bin/false\n");
    ::chmod(m_dir.file("users").c_str(), 0600);
    // proftpd prints no port, so the port is picked here and written into the configuration.
    m_port = freePort();
    const std::string d = m_dir.path();
    // The configuration binds only 127.0.0.1. Its pid, scoreboard and log files stay inside the
    // temporary folder, accounts come only from the users file, and TLS is required without client
    // certificates.
    m_dir.write("proftpd.conf", "ServerType standalone\nPort " + std::to_string(m_port) +
                                    "\nDefaultAddress 127.0.0.1\nSocketBindTight on\nUseIPv6 off\n"
                                    "ModulePath /usr/lib/proftpd\nLoadModule mod_tls.c\n"
                                    "PidFile " +
                                    d + "/proftpd.pid\nScoreboardFile " + d +
                                    "/scoreboard\n"
                                    "DelayTable none\nWtmpLog off\nTransferLog none\n"
                                    "SystemLog " +
                                    d +
                                    "/system.log\nAuthOrder mod_auth_file.c\n"
                                    "AuthUserFile " +
                                    d +
                                    "/users\nRequireValidShell off\nRootLogin on\n"
                                    "UseReverseDNS off\nAllowOverwrite on\n"
                                    "TLSEngine on\nTLSRequired on\nTLSLog " +
                                    d +
                                    "/tls.log\n"
                                    "TLSProtocol TLSv1.2 TLSv1.3\nTLSECCertificateFile " +
                                    d +
                                    "/cert.pem\n"
                                    "TLSECCertificateKeyFile " +
                                    d + "/key.pem\nTLSVerifyClient off\n");
    // -n keeps proftpd in the foreground so the child object owns it, -q quiets it and -c names
    // the configuration.
    m_process = std::make_unique<ChildProcess>(
        std::vector<std::string>{kProftpd, "-n", "-q", "-c", m_dir.file("proftpd.conf")});
    // Polls until the port accepts or proftpd has exited, with 10000 as the limit. It then
    // requires the process to still run, so a proftpd that failed at start-up counts as not
    // listening.
    m_listening = waitFor([this] { return accepts(m_port) || !m_process->running(); }, 10000) &&
                  m_process->running();
}

LocalFtpsServer::~LocalFtpsServer() {
    m_process.reset();
}

// Uses the chosen port even when proftpd never listened.
std::string LocalFtpsServer::uploadUrl() const {
    return "ftp://127.0.0.1:" + std::to_string(m_port) + "/tracking/";
}

// Uploads land in the account's home, under home/tracking/.
std::string LocalFtpsServer::uploaded(const std::string& name) const {
    const std::string path = m_dir.file("home/tracking/" + name);
    return ::access(path.c_str(), R_OK) == 0 ? m_dir.read("home/tracking/" + name) : std::string();
}

} // namespace ortavis::test
