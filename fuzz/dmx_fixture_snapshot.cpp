// The DMX fixtures' stored definition as project files carry it: whatever the input, a loaded
// definition keeps N, counts and positions in range, a send pass over it stays inside the
// universes, and its own snapshot loads back to itself.
#include <cstdlib>

#include "app/devices/DMXFixtureDefinition.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    static const std::vector<Ref<J5DMXPort>> outputs = {J5DMXPort::make(J5DMXPort::Sending),
                                                        J5DMXPort::make(J5DMXPort::Sending)};
    Ref<DMXFixtureDefinition> d = DMXFixtureDefinition::make();
    d->loadSnapshot(*snap);
    if (d->numberOfChannels() < 1 || d->numberOfChannels() > 512 || d->fixtureModes().empty()) std::abort();
    for (const auto& l : d->universeLayouts())
        if (l->universeID() < 0 || l->startChannel() < 0 || l->startChannel() > 511 || l->fixtureCount() < 0 ||
            l->fixtureCount() > 512)
            std::abort();
    for (const auto& m : d->fixtureModes()) {
        const auto map = m->channelDescriptions();
        if (map.size() > 512) std::abort();
        for (const auto& desc : map) {
            if (desc->repeatCount() < 0 || desc->repeatCount() > 512) std::abort();
            d->trigger(desc->key(), DMXFixtureValue::ofNumber(1.5));
        }
    }
    d->pushValuesToPorts(outputs);
    const Value own = d->createSnapshot();
    Ref<DMXFixtureDefinition> again = DMXFixtureDefinition::make();
    if (!again->loadSnapshot(own) || again->createSnapshot() != own) std::abort();
    d->prepareToBeDeleted();
    again->prepareToBeDeleted();
    return 0;
}
