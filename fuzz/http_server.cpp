// Bytes from an HTTP client through the OSCQuery server's request handling: the head read in
// pieces as the connection loop reads it (the first byte sets the piece size), then the
// server's reply to it. The server is not started; no socket is opened.
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/oscquery/KXOSCQueryServer.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/NetAddress.h"

namespace {
KXOSCQueryServer& server() {
    static const Ref<J5OSCManager> manager = [] {
        net::setLoopbackOnly(true);
        J5OSCManager::Options o;
        o.oscQueryInPortAttempts = 0;
        auto m = J5OSCManager::make(OSCAddressSpace::make(), o);
        auto slider = m->oscQueryAddressSpace()->findNodeForAddress("/OSCQUERY/surface/slider", true);
        slider->setTypeTagString("f");
        return m;
    }();
    static const Ref<KXOSCQueryServer> made = KXOSCQueryServer::make(manager, {});
    return *made;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = size_t(data[0] % 64) + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string buffer;
    http::Request req;
    for (size_t at = 0; at < input.size();) {
        const size_t n = std::min(piece, input.size() - at);
        buffer.append(input.substr(at, n));
        at += n;
        const auto result = http::parseRequest(buffer, req);
        if (result.status == http::ParseStatus::Incomplete) continue;
        if (result.status == http::ParseStatus::Error) {
            if (result.errorCode < 400 || result.errorCode > 499) std::abort();
            return 0;
        }
        if (result.consumed == 0 || result.consumed > buffer.size()) std::abort();
        bool upgrade = false;
        const std::string reply = server().replyToRequest(req, upgrade);
        if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.find("\r\n\r\n") == std::string::npos) std::abort();
        return 0;
    }
    return 0;
}
