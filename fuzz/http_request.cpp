// An HTTP request head from a client, as the server's buffer holds it.
#include <cstdlib>
#include <string_view>

#include "platform/net/HTTPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view buffer(reinterpret_cast<const char*>(data), size);
    http::Request request;
    http::ParseResult result = http::parseRequest(buffer, request);
    if (result.status == http::ParseStatus::Done && result.consumed > size) std::abort();
    http::percentDecode(buffer);
    return 0;
}
