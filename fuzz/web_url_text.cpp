// Texts that reach the web source's URL field from item attributes, presets and the performer:
// the scheme rule and the file-URL escaping. Every answer is a URL of an allowed scheme.
#include <cstdlib>
#include <string>

#include "app/players/sources/web/MediaPlayerWeb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<std::string> url = MediaPlayerWeb::webURLForText(text, &error);
    if (url) {
        if (url->rfind("http://", 0) != 0 && url->rfind("https://", 0) != 0 && url->rfind("file://", 0) != 0)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
