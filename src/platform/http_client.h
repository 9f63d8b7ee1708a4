#pragma once
// One HTTP POST and its answer. The online services reach the network only through this
// interface; the real client is libcurl, one handle per request.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace pw::platform {

// Ends the requests that watch it, at once and from any thread: a request waiting for its peer
// gives up with an HttpError as soon as Stop() is called, and a request that starts afterwards
// fails straight away.
class RequestStop {
public:
    void Stop();
    bool Stopped() const { return stopped_.load(std::memory_order_acquire); }

    // For clients: `wake` is called (from the stopping thread) when Stop() comes while the
    // request runs. Returns false, registering nothing, when the stop has already come.
    bool Watch(std::function<void()> wake);
    void Unwatch();

private:
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::function<void()> wake_;
};

struct HttpRequest {
    std::string url;                  // http:// or https://
    std::string body;                 // sent as it is
    std::vector<std::string> headers; // "Name: value", sent besides the client's own
    long connectTimeoutMs = 10000;    // to connect, the TLS handshake included
    long responseTimeoutMs = 10000;   // then to wait for the answer
    // A PEM file of certificate authorities trusted besides the system's; empty for none.
    std::string extraCaFile;
    RequestStop* stop = nullptr;      // may be null
};

struct HttpResponse {
    long status = 0;          // e.g. 200, 500
    std::string statusLine;   // e.g. "HTTP/1.1 500 Internal Server Error"
    std::string contentType;  // the Content-Type header's value, empty when none was sent
    std::string body;         // as received
};

// No answer: name resolution, connection, TLS, time-out or a stop. The text is the client's.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Sends one POST and waits for the whole answer, whatever its status. Throws HttpError.
    // Safe to call from several threads at once.
    virtual HttpResponse Post(const HttpRequest& request) = 0;
};

// libcurl with the system's certificate store. Lives for the whole process.
HttpClient& SystemHttpClient();

}  // namespace pw::platform
