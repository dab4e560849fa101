/*
 * Carries out HTTP and FTP downloads and uploads with libcurl on one worker thread per transfer
 * object, one request at a time. start() runs on the owner's thread and hands the request to the
 * worker through a mutex-guarded optional and a condition variable. The worker calls run(), which
 * performs the transfer and caps the answer in a Sink. The result is then posted as a queued call
 * to a QObject created on the owner's thread, so finish() clears the busy flag and calls the
 * completion there. cancel() sets an atomic flag that the libcurl progress callback polls.
 */
#include "platform/transfer.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include <QMetaObject>
#include <QObject>
#include <curl/curl.h>

#include "base/atomic_file.h"

namespace ortavis::platform {

using core::writeFileAtomic;

namespace {

// curl_global_init must run before any handle is made and is not thread-safe, so call_once guards
// against several transfer objects being built at the same time.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Receives the answer body. overflow tells run() that the size limit, not the network, stopped the
// transfer.
struct Sink {
    std::string body;
    std::size_t limit = 0;
    bool overflow = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // With a limit of 65536, a body of 65000 bytes and a 1000-byte chunk, 66000 exceeds the limit.
    // Returning fewer bytes than libcurl offered makes it abort with a write error.
    if (sink->body.size() + n > sink->limit) {
        sink->overflow = true;
        return 0; // ends the transfer
    }
    sink->body.append(data, n);
    return n;
}

// libcurl calls this repeatedly during the transfer; a nonzero return aborts it, which is how
// cancel() reaches a transfer that is already running.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// rfind with position 0 matches only at the start of the string, and the test is case-sensitive.
bool isHttp(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

TransferResult run(const TransferRequest& rq, std::atomic<bool>& cancel) {
    // result keeps its default of 2 (failure) on every early return; only the end of the function
    // sets success.
    TransferResult r;
    r.target = rq.target;
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.errorText = "no transfer handle";
        return r;
    }
    // Zero-initialised so that, after a failure, an empty buffer can be told apart from a message
    // written by libcurl.
    char error[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.limit = rq.maxAnswerBytes;
    FILE* source = nullptr;

    curl_easy_setopt(curl, CURLOPT_URL, rq.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    // Redirects are not followed, so a 3xx response is itself the answer.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Without NOSIGNAL, libcurl's timeouts may use signals, which do not mix with a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, rq.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, rq.transferTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!rq.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, rq.caFile.c_str());
    // The progress callback is only called while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancel);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);

    if (rq.kind == TransferRequest::Kind::Upload) {
        if (rq.url.rfind("http://", 0) == 0) {
            // A password must not travel in the clear.
            curl_easy_cleanup(curl);
            r.errorText = "an upload by HTTP needs https";
            return r;
        }
        source = std::fopen(rq.sourceFile.c_str(), "rb");
        if (!source) {
            curl_easy_cleanup(curl);
            r.errorText = "upload copy cannot be read";
            return r;
        }
        // The size is taken by seeking to the end, so libcurl can announce the exact length before
        // it sends.
        std::fseek(source, 0, SEEK_END);
        const long size = std::ftell(source);
        std::fseek(source, 0, SEEK_SET);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READDATA, source);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
        curl_easy_setopt(curl, CURLOPT_USERNAME, rq.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, rq.password.c_str());
        if (isHttp(rq.url)) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        } else {
            // CURLUSESSL_ALL makes libcurl fail rather than send the login or the data over plain
            // FTP.
            curl_easy_setopt(curl, CURLOPT_USE_SSL,
                             rq.requireTls ? static_cast<long>(CURLUSESSL_ALL)
                                           : static_cast<long>(CURLUSESSL_NONE));
        }
    }

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The response code is only read for HTTP URLs; for FTP, status stays 0, as TransferResult
    // documents.
    if (isHttp(rq.url)) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The file is closed only after cleanup, because libcurl reads from it until the transfer has
    // ended.
    if (source) std::fclose(source);

    r.httpStatus = status;
    if (rc != CURLE_OK) {
        // The overflow and cancel causes are checked before libcurl's own message, since both also
        // end in a libcurl error.
        if (sink.overflow)
            r.errorText = "answer longer than " + std::to_string(rq.maxAnswerBytes) + " bytes";
        else if (cancel.load())
            r.errorText = "cancelled";
        else
            r.errorText = error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
        return r;
    }
    if (rq.kind == TransferRequest::Kind::Upload) {
        // An HTTP upload succeeds only with a 2xx status. A Get does not check the status; its
        // body replaces answerFile, or is dropped when no file is named.
        if (isHttp(rq.url) && (status < 200 || status > 299)) {
            r.errorText = "upload refused with HTTP " + std::to_string(status);
            return r;
        }
    } else if (!rq.answerFile.empty() && !writeFileAtomic(rq.answerFile, sink.body)) {
        r.errorText = "answer file cannot be written";
        return r;
    }
    r.result = 1;
    return r;
}

// One worker thread that carries out one request at a time.
class CurlTransfer final : public Transfer {
public:
    // The context object lives on the constructing thread, so calls queued to it run in that
    // thread's event loop.
    CurlTransfer() : m_context(new QObject) {
        initCurlOnce();
        m_worker = std::thread([this] { work(); });
    }
    // quit and cancel are set under the mutex so the waiting worker sees them. cancel aborts a
    // running transfer, so join() does not wait out its timeout.
    ~CurlTransfer() override {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_cancel = true;
        }
        m_wake.notify_all();
        m_worker.join();
        delete m_context; // completions still queued for it are dropped
    }

    bool start(const TransferRequest& request, Done done) override {
        // m_busy is cleared only in finish(), so a second start() before the completion has run is
        // refused.
        if (m_busy) return false;
        m_busy = true;
        m_done = std::move(done);
        {
            std::lock_guard lock(m_mutex);
            // Cleared before the job is handed over, so an earlier cancel() cannot abort the new
            // request.
            m_cancel = false;
            m_job = request;
        }
        m_wake.notify_all();
        return true;
    }
    bool busy() const override { return m_busy; }
    void cancel() override { m_cancel = true; }

private:
    void work() {
        for (;;) {
            TransferRequest job;
            {
                std::unique_lock lock(m_mutex);
                // The predicate guards against spurious wakeups and against a notify that came
                // before the worker began waiting.
                m_wake.wait(lock, [this] { return m_quit || m_job.has_value(); });
                // quit is checked first, so a job still pending at shutdown is dropped.
                if (m_quit) return;
                job = std::move(*m_job);
                m_job.reset();
            }
            // run() is called outside the lock, so start() and the destructor are not blocked
            // during the transfer.
            TransferResult result = run(job, m_cancel);
            // The result is captured by value because the worker's copy goes away before the
            // queued call runs on the owner's thread.
            QMetaObject::invokeMethod(
                m_context, [this, result] { finish(result); }, Qt::QueuedConnection);
        }
    }
    // On the owner's thread.
    void finish(const TransferResult& result) {
        // busy is cleared and the completion is moved out first, so done may call start() with a
        // new completion without that completion being overwritten.
        m_busy = false;
        Done done = std::move(m_done);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        m_done = nullptr;
        if (done) done(result);
    }

    // Owned raw pointer; it is deleted in the destructor only after the worker has been joined.
    QObject* m_context;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<TransferRequest> m_job;
    bool m_quit = false;
    std::atomic<bool> m_cancel{false};
    bool m_busy = false; // owner's thread only
    Done m_done;
};

} // namespace

std::unique_ptr<Transfer> makeCurlTransfer() {
    return std::make_unique<CurlTransfer>();
}

} // namespace ortavis::platform
