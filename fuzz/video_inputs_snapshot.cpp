// The video-input list's "_vidins" snapshot as project files carry it, restored over two
// synthetic cameras: whatever the input, the flags stay flags, in-app names stay unique and
// clean, and the list's own snapshot restores to itself.
#include <cstdlib>
#include <set>

#include "app/video_io/CaptureInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "fuzz/OffscreenApplication.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    for (const char* id : {"cam-a", "cam-b"}) {
        capturedevices::Device d;
        d.uniqueID = id;
        d.name = "Camera";
        capturedevices::addSyntheticDevice(d);
    }
    // Torn down before the window system's statics go (as the application does at quit).
    ProjVideoInputs::make();
    std::atexit([] { ProjVideoInputs::tearDown(); });
    return 0;
}

namespace {
void checkNames() {
    std::set<std::string> names;
    for (const Ref<LiveInput>& input : ProjVideoInputs::captureInputs()) {
        const std::string name = input->JEXOName();
        if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) std::abort();
        if (!names.insert(name).second) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    Ref<ProjVideoInputs> list = ProjVideoInputs::make();
    list->loadSnapshot(*snap);
    checkNames();
    const Value saved = list->createSnapshot();
    if (saved["RestVidIn"].toInt(0) != 1 || !saved["winsRunning"].isBool()) std::abort();
    list->newProject();
    list->loadSnapshot(saved);
    checkNames();
    if (list->createSnapshot() != saved) std::abort();
    list->newProject();
    return 0;
}
