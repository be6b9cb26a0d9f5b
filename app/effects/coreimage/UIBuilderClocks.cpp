// UIBuilder: the clock elements' factories; each value of the picked clock marks the key.

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/clocks/ClockElements.h"

namespace {
// Hands a clock element's values to the builder under the element's key.
class ClockElementGlue : public Object, public MeasurePosElementDelegate, public BPMElementDelegate {
public:
    ClockElementGlue(WeakRef<UIBuilder> builder, std::string key)
        : builder_(std::move(builder)), key_(std::move(key)) {}
    void measurePosElementUsed(MeasurePosElement* element) override { used(element); }
    void bpmElementUsed(BPMElement* element) override { used(element); }

private:
    void used(ClockElement* element) const {
        Ref<UIBuilder> builder = builder_.lock();
        if (element && builder && !builder->objectDeleted())
            builder->elementValueChanged(key_, CIValue(element->lastReceivedVal()));
    }
    const WeakRef<UIBuilder> builder_;
    const std::string key_;
};

}  // namespace

Ref<MeasurePosElement> UIBuilder::createMeasurePosElementForKey(const std::string& key) {
    Ref<MeasurePosElement> element = MeasurePosElement::make();
    return addClockItem(key, Kind::MeasurePos, element) ? element : nullptr;
}

Ref<BPMElement> UIBuilder::createBPMElementForKey(const std::string& key) {
    Ref<BPMElement> element = BPMElement::make();
    return addClockItem(key, Kind::BPM, element) ? element : nullptr;
}

bool UIBuilder::addClockItem(const std::string& key, Kind kind, const Ref<ClockElement>& element) {
    element->setKey(key);
    element->setTitle(key);
    auto glue = std::make_shared<ClockElementGlue>(selfRef<UIBuilder>(), key);
    element->setDelegate(glue);
    const CIValue first(element->lastReceivedVal());
    if (!addItem(key, Item{.kind = kind, .value = first, .element = element, .elementDelegate = glue})) return false;
    // The host gets the clock's value with its next pass, before the clock moves.
    elementValueChanged(key, first);
    return true;
}

Ref<ClockElement> UIBuilder::clockElementForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<ClockElement>(elementForKey(key));
}
