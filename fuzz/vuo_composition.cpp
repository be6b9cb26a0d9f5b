// Vuo composition files as users drop them: any bytes parse into a composition whose ports and
// protocol agree with each other.
#include <cstdlib>
#include <string>

#include "kits/vuokit/KXVuoComposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Ref<KXVuoComposition> comp = KXVuoComposition::initWithPathAndText("/fuzz/Input.vuo", text);
    if (!comp) std::abort();
    for (const auto& port : comp->publishedInputPorts())
        if (comp->inputPortNamed(port->portName()) == nullptr) std::abort();
    if (comp->conformsToVuoProtocol(KXVuoProtocolImageFilter) &&
        (!comp->runnerImageInputPort() || !comp->runnerImageOutputPort()))
        std::abort();
    if (comp->conformsToVuoProtocol(KXVuoProtocolTextSource) && !comp->runnerTxtSrcFileInputPort()) std::abort();
    return 0;
}
