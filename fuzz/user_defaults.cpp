// The user-defaults file: whatever is on disk, opening it never crashes, a change is still
// saved afterwards, and every value that was read and can be written reads back the same
// (dates in whole seconds, as the XML file keeps them).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "fuzz/PlistRoundTrip.h"
#include "platform/foundation/UserDefaults.h"

namespace {
const std::string& folder() {
    static const std::string path = [] {
        char name[] = "/dev/shm/jexo-fuzz-defaults-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        return std::string(name);
    }();
    return path;
}

[[noreturn]] void failure(const char* what, const std::string& key) {
    std::fprintf(stderr, "%s (key \"%s\")\n", what, key.c_str());
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = folder() + "/JEXO5.plist";
    const std::string marker = "fuzz.marker";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const auto parsed = plist::parse(Value::Data(data, data + size));
    {
        auto defaults = UserDefaults::openAt(path);
        for (const char* key : {"a", "FontName", "lastWindowFrame"}) {
            defaults->stringForKey(key);
            defaults->doubleForKey(key);
            defaults->arrayForKey(key);
            defaults->dictionaryForKey(key);
        }
        defaults->setObject(marker, Value(1));
        if (!defaults->synchronize()) failure("synchronize failed after loading the file", marker);
    }
    auto reopened = UserDefaults::openAt(path);
    if (reopened->objectForKey(marker) != Value(1)) failure("the saved change did not read back", marker);
    if (parsed && parsed->isDictionary()) {
        for (const auto& [key, value] : parsed->asDictionary()) {
            if (key == marker || !plist::serialize(Value::dictionary({{key, value}}))) continue;
            if (reopened->objectForKey(key) != fuzzsupport::wholeSeconds(value))
                failure("a loaded value did not survive saving", key);
        }
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), ec))
        std::filesystem::remove(entry.path(), ec);  // files moved aside pile up otherwise
    return 0;
}
