#include "app/shell/reporting/HTTPClient.h"

#include <cstring>

#include "platform/basics/KXCURLDL.h"

namespace httpclient {

namespace {
bool allowedScheme(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }
}  // namespace

bool privateTransport(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        const size_t n = std::strlen(host);
        if (url.compare(0, n, host) == 0 && (url.size() == n || url[n] == ':' || url[n] == '/')) return true;
    }
    return false;
}

Response perform(const Request& request) {
    Response out;
    if (!allowedScheme(request.url)) {
        out.error = "not an http or https address";
        return out;
    }
    if (request.carriesSecret && !privateTransport(request.url)) {
        out.error = "refused to send a credential over an unencrypted connection";
        return out;
    }
    KXWebRequest web;
    web.method = request.method;
    web.address = request.url;
    for (const auto& [name, value] : request.headers) web.headerLines.push_back(name + ": " + value);
    web.headerLines.push_back("Expect:");
    web.body = &request.body;
    const long ms = long(request.timeoutSeconds * 1000);
    web.timeoutMs = web.connectTimeoutMs = ms > 0 ? ms : 10000L;
    web.maxRedirects = request.carriesSecret ? 0 : 5;
    // Replies to reports are small; a runaway body is cut off.
    web.maxBodyBytes = size_t(64) << 20;
    KXWebReply reply = performWebRequest(web);
    if (!reply.started) {
        out.error = "no transfer could be made";
    } else if (!reply.transferred) {
        out.error = reply.error;
    } else {
        out.status = reply.status;
        out.body = std::move(reply.body);
    }
    return out;
}

namespace {
std::string percentEncode(const std::string& text, const char* keep) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr(keep, c)) {
            out += char(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
}  // namespace

std::string percentEncodeQuery(const std::string& text) { return percentEncode(text, "-._~/?:@&=+$,;!*'()"); }

std::string percentEncodeComponent(const std::string& text) { return percentEncode(text, "-._~"); }

}  // namespace httpclient
