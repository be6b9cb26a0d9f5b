// Mount tables as the kernel writes them (mount points are names users choose).
#include <cstdlib>
#include <string>

#include "app/library/kinds/KXDrivesManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& e : volumes::parseMountTable(text)) {
        if (e.mountPoint.empty() || e.mountPoint[0] != '/' || e.mountPoint.size() > size) std::abort();
        volumes::isUserVolume(e);
    }
    return 0;
}
