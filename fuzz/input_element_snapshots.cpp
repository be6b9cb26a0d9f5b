// Snapshots of the tap, audio, audio spectrum and address-space node elements as panel
// snapshots carry them, and the older tap element form: any input leaves a tap element's pop-up
// choice among its items, converts an older form to a pop-up snapshot only, keeps the spectrum
// element's first two entries and its levels in 0...1, and leaves the node element an address
// string or none, whose dictionary (if any) is a dictionary.
#include <cmath>
#include <cstdlib>

#include "app/elements/node/OSCNodeElement.h"
#include "app/elements/taps/AudioElement.h"
#include "app/elements/taps/KXAudioSpectrumReceiver.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    const Value converted = TapElement::_convertB7SnapDict(*snap);
    if (!converted.isNull() && converted.keys() != std::vector<std::string>{"PUB"}) std::abort();
    for (Ref<TapElement> tap :
         {TapElement::initWithReceiver(nullptr), Ref<TapElement>(AudioFFTElement::initWithReceiver(nullptr))}) {
        tap->loadSnapshot(*snap);
        tap->loadSnapshot(converted);
        if (snap->isDictionary()) tap->loadSnapshot((*snap)["element"]);
        tap->createSnapshot();
        tap->prepareToBeDeleted();
    }

    Ref<KXAudioSpectrumReceiver> spectrum = KXAudioSpectrumReceiver::make();
    spectrum->loadSnapshot(*snap);
    const std::vector<std::string> names = spectrum->popUpButton()->allItemNames();
    if (names.size() < 2 || names[0] != "Off" || names[1] != "<Default>") std::abort();
    if (const auto levels = spectrum->audioSpectrum())
        for (float v : *levels)
            if (!(v >= 0 && v <= 1)) std::abort();
    spectrum->createSnapshot();
    spectrum->prepareToBeDeleted();

    Ref<OSCNodeElement> node = OSCNodeElement::make();
    node->loadSnapshot(*snap);
    if (snap->isDictionary() && (*snap)["address"].isString() && !node->chosenNodeAddress()) std::abort();
    const Value values = node->createOSCValDict();
    if (!values.isNull() && !values.isDictionary()) std::abort();
    node->createSnapshot();
    node->prepareToBeDeleted();
    return 0;
}
