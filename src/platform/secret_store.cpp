#include "platform/secret_store.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <qt6keychain/keychain.h>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "platform/registry.h"

namespace ortavis::platform {

using core::makePrivateFolder;
using core::readWholeFile;
using core::writeFileAtomic;

namespace {

const QString kService = QStringLiteral("Ortavis");
bool g_serviceEnabled = true;

enum class Answer { Found, Missing, NoService };

// Runs a keychain job to its end; the jobs report through the event loop.
void runJob(QKeychain::Job& job) {
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.setAutoDelete(false);
    job.start();
    if (!done) loop.exec();
}

Answer keychainRead(const std::string& name, std::string& value) {
    if (!g_serviceEnabled) return Answer::NoService;
    QKeychain::ReadPasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(name));
    runJob(job);
    if (job.error() == QKeychain::NoError) {
        value = job.textData().toStdString();
        return Answer::Found;
    }
    return job.error() == QKeychain::EntryNotFound ? Answer::Missing : Answer::NoService;
}

bool keychainWrite(const std::string& name, const std::string& value) {
    if (!g_serviceEnabled) return false;
    QKeychain::WritePasswordJob job(kService);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(name));
    job.setTextData(QString::fromStdString(value));
    runJob(job);
    return job.error() == QKeychain::NoError;
}

// The file holds one line per name, the value base64 encoded (any byte may occur in a
// password; the file's mode, not the encoding, keeps it private).
std::optional<std::string> fileRead(const std::string& name) {
    std::string bytes;
    if (!readWholeFile(secretsFilePath(), bytes)) return std::nullopt;
    const core::IniFile ini(bytes);
    auto v = ini.value("Secrets", name);
    if (!v) return std::nullopt;
    return QByteArray::fromBase64(QByteArray::fromStdString(*v)).toStdString();
}

bool fileWrite(const std::string& name, const std::string& value) {
    if (!makePrivateFolder(configFolder())) return false;
    const std::string path = secretsFilePath();
    std::string bytes;
    if (!readWholeFile(path, bytes) || bytes.empty()) bytes = "[Secrets]\n";
    core::IniFile ini(bytes);
    if (!ini.set("Secrets", name, QByteArray::fromStdString(value).toBase64().toStdString()))
        return false;
    if (!writeFileAtomic(path, ini.bytes(), 0600)) return false;
    return ::chmod(path.c_str(), 0600) == 0; // an older file may have been readable by others
}

void fileRemove(const std::string& name) {
    const std::string path = secretsFilePath();
    std::string bytes;
    if (!readWholeFile(path, bytes)) return;
    core::IniFile ini(bytes);
    if (ini.removeKey("Secrets", name)) writeFileAtomic(path, ini.bytes(), 0600);
}

} // namespace

std::string secretsFilePath() {
    return configFolder() + "/secrets";
}

SecretRead readSecret(const std::string& name) {
    SecretRead r;
    std::string value;
    const Answer a = keychainRead(name, value);
    if (a == Answer::Found) {
        r.value = value;
        return r;
    }
    // A password stored while no secret service ran stays usable when one runs later.
    r.value = fileRead(name);
    r.fromFile = r.value.has_value() || a == Answer::NoService;
    return r;
}

SecretWrite writeSecret(const std::string& name, const std::string& value) {
    SecretWrite w;
    if (keychainWrite(name, value)) {
        w.ok = true;
        fileRemove(name); // no older copy stays behind in the file
        return w;
    }
    w.toFile = true;
    w.ok = fileWrite(name, value);
    return w;
}

void setSecretServiceEnabled(bool enabled) {
    g_serviceEnabled = enabled;
}

} // namespace ortavis::platform
