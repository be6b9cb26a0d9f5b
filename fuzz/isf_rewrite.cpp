// Shader-text rewrites on arbitrary bytes: each finishes in one pass without exhausting the
// stack, drops at most a leading #version line, changes nothing without an image call, and
// quoting keeps any text on one printable line; the core-profile words change nothing in a text
// without their words and the version is never negative.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/isf/ISFText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string body = isf::withoutVersion(text);
    if (body.size() > text.size() || text.compare(text.size() - body.size(), body.size(), body) != 0) std::abort();
    const std::string rewritten = isf::rewriteImageCalls(body);
    if (body.find("IMG_") == std::string::npos && rewritten != body) std::abort();
    const std::string core = isf::coreProfileWords(body, size % 2 == 0);
    if (body.find("gl_FragColor") == std::string::npos && body.find("texture2D") == std::string::npos &&
        body.find("varying") == std::string::npos && core != body)
        std::abort();
    if (isf::declaredVersion(text) < 0) std::abort();
    const std::string quoted = isf::quote(text);
    if (quoted.size() < text.size() + 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
    for (const char c : quoted)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    return 0;
}
