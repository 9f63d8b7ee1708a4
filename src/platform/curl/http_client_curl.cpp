/*
 * Performs one HTTP POST over libcurl and waits for the whole answer, with a wait that a stop
 * request can cut short. Post creates a fresh easy and multi handle for each call, so concurrent
 * calls share no transfer state. While its loop drives the transfer, libcurl's callbacks fill in
 * the body and status line; the status code and content type are read after the transfer has
 * succeeded. Errors thrown along the way unwind through StopWatch and Transfer, which undo the
 * registration and release the handles.
 */
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "platform/http_client.h"

namespace pw::platform {

namespace {

const char kStoppedText[] = "The request was stopped";

// libcurl delivers the body in pieces without a terminating zero, so each is appended by length.
// Returning anything but the number of bytes received would make libcurl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Keeps the last status line: a "100 Continue" comes before the real one.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* target) {
    std::string line(data, size * count);
    // Searching backwards from position 0 can only match at the very start, so other header lines
    // leave the stored status line alone.
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        *static_cast<std::string*>(target) = line;
    }
    return size * count;
}

// One request's libcurl objects, released in the order libcurl asks for.
struct Transfer {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    curl_slist* headers = nullptr;
    bool added = false;

    // A throw before the handle was added leaves added false, and the removal is skipped. The
    // header list goes last because libcurl does not copy it and the easy handle refers to it
    // until cleaned up.
    ~Transfer() {
        if (added) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
    }
};

// Unregisters the wake-up before the transfer it wakes is gone.
struct StopWatch {
    RequestStop* stop = nullptr;
    ~StopWatch() {
        if (stop) stop->Unwatch();
    }
};

class CurlHttpClient final : public HttpClient {
public:
    HttpResponse Post(const HttpRequest& request) override {
        if (request.stop && request.stop->Stopped()) throw HttpError(kStoppedText);
        Transfer transfer;
        if (!transfer.easy || !transfer.multi) throw HttpError("Out of memory");
        CURL* easy = transfer.easy;

        HttpResponse response;
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // Requests run on other threads than the main one: no signals for name look-up time-outs.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A stopped request must not wait for a name look-up still running on curl's own thread.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // With the size given explicitly, libcurl does not measure the body with strlen, so zero
        // bytes in it are sent too.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        // libcurl keeps only the pointer. The caller's request must stay unchanged until Post
        // returns.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        for (const std::string& header : request.headers) {
            // A failed append returns null and leaves the old list intact, so the result is
            // checked before it replaces the pointer that Transfer frees.
            curl_slist* extended = curl_slist_append(transfer.headers, header.c_str());
            if (!extended) throw HttpError("Out of memory");
            transfer.headers = extended;
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
        // libcurl has no separate answer time-out: its own bounds the whole exchange, and the
        // answer's is kept below, from the moment the connection is made.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        // Upper bound for the whole exchange: with 10000 ms for each part, 20000 ms.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                         request.connectTimeoutMs + request.responseTimeoutMs);
        if (!request.extraCaFile.empty()) {
            // CAINFO replaces the system bundle; the system's folder of authorities stays.
            char* systemFolder = nullptr;
            if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &systemFolder) == CURLE_OK &&
                systemFolder != nullptr)
                curl_easy_setopt(easy, CURLOPT_CAPATH, systemFolder);
            curl_easy_setopt(easy, CURLOPT_CAINFO, request.extraCaFile.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, AppendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, KeepStatusLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response.statusLine);

        if (curl_multi_add_handle(transfer.multi, easy) != CURLM_OK) throw HttpError("Out of memory");
        transfer.added = true;
        // Declared after transfer and so destroyed before it: the callback is unregistered while
        // the multi handle still exists.
        StopWatch watch;
        if (request.stop) {
            CURLM* multi = transfer.multi;
            // curl_multi_wakeup may be called from another thread and ends a curl_multi_poll
            // early. When Watch returns false, watch.stop is still null and nothing is
            // unregistered.
            if (!request.stop->Watch([multi] { curl_multi_wakeup(multi); }))
                throw HttpError(kStoppedText);
            watch.stop = request.stop;
        }

        std::optional<std::chrono::steady_clock::time_point> answerDeadline;
        for (;;) {
            int running = 0;
            const CURLMcode performed = curl_multi_perform(transfer.multi, &running);
            if (performed != CURLM_OK) throw HttpError(curl_multi_strerror(performed));
            // No transfer is running any more, whether it succeeded or failed; the result is read
            // after the loop. Testing this before the stop lets an answer that is already complete
            // be returned.
            if (running == 0) break;
            if (request.stop && request.stop->Stopped()) throw HttpError(kStoppedText);
            const auto now = std::chrono::steady_clock::now();
            curl_off_t connected = 0;
            // Set once, on the first pass that sees a connect time above zero; until then only
            // libcurl's own time-outs apply.
            if (!answerDeadline &&
                curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
                connected > 0) {
                answerDeadline = now + std::chrono::milliseconds(request.responseTimeoutMs);
            }
            long wait = 1000;
            if (answerDeadline) {
                if (now >= *answerDeadline) {
                    throw HttpError(std::string("Operation timed out after ")
                                        .append(std::to_string(request.responseTimeoutMs))
                                        .append(" milliseconds waiting for the answer"));
                }
                // Rounded up so that the last fraction of a millisecond does not become a wait of
                // 0 and a busy loop: 0.4 ms left waits 1 ms, 250.3 ms waits 251.
                wait = std::min<long>(
                    wait, static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(
                                                *answerDeadline - now)
                                                .count()));
            }
            const CURLMcode polled =
                curl_multi_poll(transfer.multi, nullptr, 0, static_cast<int>(wait), nullptr);
            if (polled != CURLM_OK) throw HttpError(curl_multi_strerror(polled));
        }

        CURLcode result = CURLE_OK;
        int pending = 0;
        // The multi interface reports a transfer's own failure only through this message queue;
        // curl_multi_perform still returns CURLM_OK for it.
        while (CURLMsg* message = curl_multi_info_read(transfer.multi, &pending))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                result = message->data.result;
        // The error buffer holds the more detailed text but may stay empty, in which case the
        // general text for the code is used.
        if (result != CURLE_OK)
            throw HttpError(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));

        // An HTTP error status such as 500 is not a failure here: it is returned with its body for
        // the caller to judge.
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        char* contentType = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
            response.contentType = contentType;
        return response;
    }
};

}  // namespace

HttpClient& SystemHttpClient() {
    static CurlHttpClient client;
    return client;
}

void StartHttpLibrary() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

}  // namespace pw::platform
