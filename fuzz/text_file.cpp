// Text items' file contents: any bytes decode to valid UTF-8 no longer than twice the input
// (8-bit characters become two bytes), RTF included.
#include <cstdlib>

#include "app/library/KXPDFFile.h"

namespace {
bool validUTF8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t extra = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 9;
        if (extra == 9 || i + extra >= s.size() + (extra == 0)) return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = KXTextFile::decodeText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text.size() > 2 * size || !validUTF8(text)) std::abort();
    return 0;
}
