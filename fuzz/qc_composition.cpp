// Composition-scene files as users drop them: any bytes open as a composition whose input and
// output keys match its port dictionaries, within the port limit.
#include <cstdlib>

#include "platform/bufferpool/KXQCComposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    Ref<KXQCComposition> comp = KXQCComposition::initWithData("/fuzz/Input.qtz", bytes);
    if (!comp) std::abort();
    if (comp->inputKeys().size() + comp->outputKeys().size() > KXQCComposition::kMaxPorts) std::abort();
    for (const std::string& key : comp->inputKeys())
        if (!comp->publishedInputsDict()[key]["portClass"].isString()) std::abort();
    for (const std::string& key : comp->outputKeys())
        if (!comp->publishedOutputsDict()[key]["portClass"].isString()) std::abort();
    if (comp->inputKeys().empty() != comp->publishedInputsDict().isNull()) std::abort();
    return 0;
}
