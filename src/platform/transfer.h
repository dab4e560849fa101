#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ortavis::platform {

// One transfer of the tracking step: a request whose answer is kept in a file, or the upload of
// a file (FTP, or PUT over HTTPS).
struct TransferRequest {
    enum class Kind { Get, Upload };
    Kind kind = Kind::Get;
    int target = 0;         // handed back with the result (2 request, 4 upload)
    std::string url;        // carries secrets in its query: never written anywhere
    std::string answerFile; // Get: the answer body replaces this file
    std::string sourceFile; // Upload: the bytes sent
    std::string user;       // Upload: FTP login or HTTP basic account
    std::string password;   // Upload: its password
    std::string caFile;     // further trusted certificates; certificates are always checked
    bool requireTls = true; // FTP: the login and the data go through AUTH TLS or not at all
    long connectTimeoutMs = 10000;
    long transferTimeoutMs = 60000;
    std::size_t maxAnswerBytes = 64 * 1024; // a longer answer is a failure
};

struct TransferResult {
    int result = 2; // 1 success, 2 failure, as the download component reported them
    int target = 0;
    long httpStatus = 0;   // of an HTTP request that was answered; 0 otherwise
    std::string errorText; // why it failed; names no secret
};

// The download component: one transfer at a time, carried out on a worker thread. The completion
// runs later on the thread that created the object (the main window's), never inside start().
class Transfer {
public:
    using Done = std::function<void(const TransferResult&)>;
    virtual ~Transfer() = default;
    // False (and nothing started) while another transfer is under way.
    virtual bool start(const TransferRequest& request, Done done) = 0;
    virtual bool busy() const = 0;
    // The transfer under way ends soon, reported as a failure.
    virtual void cancel() = 0;
};

// The transfer component on libcurl.
std::unique_ptr<Transfer> makeCurlTransfer();

} // namespace ortavis::platform
