// Drops on a media bin from any process: the bytes as the pasteboard data of one of the path
// types. What the decoder answers is a non-empty list of non-empty paths without NUL bytes, or
// a refusal.
#include <cstdlib>

#include "app/plugins/mediabin/MBDropPaths.h"
#include "fuzz/OffscreenApplication.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::vector<std::string>& types = mbdrop::acceptedTypes();
    const std::string& type = types[data[0] % types.size()];
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({type});
    pb->setData(Value::Data(data + 1, data + size), type);
    if (!mbdrop::carriesPaths(*pb)) std::abort();
    if (std::optional<std::vector<std::string>> paths = mbdrop::pathsOf(*pb)) {
        if (paths->empty()) std::abort();
        for (const std::string& p : *paths)
            if (p.empty() || p.find('\0') != std::string::npos) std::abort();
    }
    return 0;
}
