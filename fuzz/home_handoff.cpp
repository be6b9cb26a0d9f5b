// A hand-off message from another launch on the home's socket, any bytes: never crashes, and a
// message taken is exactly the absolute paths it lists, written back the same.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/application/HomeInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> paths;
    if (!homeinstance::parseMessage(message, &paths)) return 0;
    if (paths.size() > homeinstance::kMaxPaths || homeinstance::makeMessage(paths) != message) std::abort();
    for (const std::string& p : paths)
        if (p.empty() || p.front() != '/') std::abort();
    return 0;
}
