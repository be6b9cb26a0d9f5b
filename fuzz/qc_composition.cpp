// Composition-scene files as users drop them: any bytes open as a composition whose input and
// output keys each name a port with a class, within the port limit and the budget of what the
// ports hold, and whose name holds no control character.
#include <cstdlib>
#include <set>

#include "platform/bufferpool/KXQCComposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    Ref<KXQCComposition> comp = KXQCComposition::initWithData("/fuzz/Input.qtz", bytes);
    if (!comp) std::abort();
    if (comp->inputKeys().size() + comp->outputKeys().size() > KXQCComposition::kMaxPorts) std::abort();
    // What the ports hold, each description and list of labels counted once.
    std::set<const void*> counted;
    size_t held = 0;
    const auto hold = [&](const KXQCComposition::Port& port) {
        if (port.portClass.empty()) std::abort();
        if (!counted.insert(&port).second) return;
        held += port.portClass.size() + port.name.size() + port.defaultVal.toString().size();
        if (port.indexLabels && counted.insert(port.indexLabels.get()).second)
            for (const std::string& label : *port.indexLabels) held += label.size();
    };
    for (const std::string& key : comp->inputKeys()) hold(comp->inputPort(key));
    for (const std::string& key : comp->outputKeys()) hold(comp->outputPort(key));
    // At most one description past the budget (the one that spent it), itself within the file.
    if (held > KXQCComposition::kMaxPortBytes + size) std::abort();
    for (const unsigned char c : comp->compositionName())
        if (c < 0x20 || c == 0x7F) std::abort();
    return 0;
}
