// Text items' file contents: any bytes decode to valid UTF-8 no longer than twice the input
// (8-bit characters become two bytes), RTF included.
#include <cstdlib>

#include "app/library/kinds/KXPDFFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = KXTextFile::decodeText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (text.size() > 2 * size || !KXTextFile::isValidUTF8(text)) std::abort();
    return 0;
}
