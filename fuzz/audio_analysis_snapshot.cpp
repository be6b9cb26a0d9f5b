// Band-filter snapshots as project files and local presets carry them: any property list loads
// into a filter without crashing, the node keeps a name, and filtering afterwards publishes a
// finite level within 0 … 1.
#include <cmath>
#include <cstdlib>

#include "app/plugins/audioanalysis/AABiquadDS.h"
#include "platform/foundation/PropertyList.h"
#include "platform/osc/OSCAddressSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Fuzz Analysis/Filter 1", true);
    auto filter = AABiquadDS::createWithNode(node);
    if (!filter) std::abort();
    filter->loadSnapshot(*snap);
    std::vector<float> block(1024);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(0.3 * std::sin(0.13 * double(i)));
    auto buffer = KXMutableAudioBuffer::make();
    buffer->setDataWithBufferData(block.data(), block.size() * 4, 1024, 1, 48000);
    filter->processedAudioBuffer(buffer);
    const float p = filter->peak();
    if (!std::isfinite(p) || p < 0 || p > 1) std::abort();
    filter->createSnapshot();
    filter->prepareToBeDeleted();
    OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/Fuzz Analysis");
    return 0;
}
