#pragma once
// One HTTP(S) request with a time-out, for the reports this application sends. Only http://
// and https:// addresses are fetched, redirects are followed only to those schemes, and
// nothing of the request (headers carry the credentials) is logged. Blocks the calling thread:
// callers run it on a worker.

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

namespace httpclient {
struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    Value::Data body;
    double timeoutSeconds = 10;
    // The headers hold a credential: sent only over https (plain http only to this machine)
    // and never along a redirect.
    bool carriesSecret = false;
};

struct Response {
    long status = 0;  // 0 when no reply came
    Value::Data body;
    std::string error;  // empty when a reply came
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
    std::string text() const { return std::string(body.begin(), body.end()); }
};

Response perform(const Request& request);
// Whether an address keeps what is sent private: https, or plain http to this machine.
bool privateTransport(const std::string& url);

// %XX-encodes what is not allowed in a URL query (unreserved characters and "/?:@&=+$,;!*'()"
// stay).
std::string percentEncodeQuery(const std::string& text);
// %XX-encodes all but the unreserved characters: for one path segment or query value.
std::string percentEncodeComponent(const std::string& text);
}  // namespace httpclient
