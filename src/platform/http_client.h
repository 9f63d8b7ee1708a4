#pragma once
// One HTTP POST and its answer. The online services reach the network only through this
// interface; the real client is libcurl, one handle per request.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/request_stop.h"

namespace pw::platform {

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

// libcurl with the system's certificate store. Lives for the whole process; a program that uses
// it calls StartHttpLibrary first.
HttpClient& SystemHttpClient();

// libcurl's process-wide set-up. libcurl asks for it once, before any other thread starts, so
// main calls it first thing. It is never undone: a request may still be ending as the process
// exits.
void StartHttpLibrary();

}  // namespace pw::platform
