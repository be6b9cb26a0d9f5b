// Image-filter kernel sources as filter files hold them: a source gives no kernels (and a log
// line) or kernels whose samplers agree with their parameters, each sampler told read only
// at the destination or not.
#include <cstdint>
#include <string>

#include "platform/coreimage/CIKernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const Ref<CIKernel>& kernel : CIKernel::kernelsWithString(text)) {
        size_t samplers = 0;
        for (const CIKernel::Parameter& p : kernel->parameters())
            samplers += p.type == CIKernel::ParameterType::Sampler;
        if (kernel->name().empty() || samplers != kernel->samplerCount()) __builtin_trap();
        for (size_t i = 0; i < samplers; ++i) (void)kernel->readsOnlyAtDestination(i);
        if (kernel->readsOnlyAtDestination(samplers)) __builtin_trap();
    }
    return 0;
}
