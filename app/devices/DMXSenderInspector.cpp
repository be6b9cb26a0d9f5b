#include "app/devices/DMXSenderInspector.h"

#include "platform/foundation/Dispatch.h"

namespace {
// The selected item of a pop-up that sent an action, or -1.
long selectedIndexOf(Object* control) {
    auto p = dynamic_cast<ui::PopUpButton*>(control);
    return p ? p->indexOfSelectedItem() : -1;
}

// Hands a colour choice, read as it is made, to the sender inspected then, on the main thread:
// at once from a click, queued from a receiver's thread. Read any later, the pop-up may show
// what a refresh of the inspector has put back meanwhile, and the choice would be lost.
void applyChoice(const Ref<DMXSender>& s, long index, void (DMXSender::*set)(int64_t)) {
    if (!s || index < 0) return;
    dispatch::asyncMainOrNow([s, index, set] { ((*s).*set)(index); });
}
}  // namespace

DMXSenderInspector::DMXSenderInspector() { setName("DMX Sender"); }

Ref<DMXSenderInspector> DMXSenderInspector::make() { return makeElement<DMXSenderInspector>(); }

Ref<DMXSenderInspector> DMXSenderInspector::install() { return installOnce<DMXSenderInspector, DMXSender>(); }

// Value, colour.
int32_t DMXSenderInspector::senderTypeForTab(int index) const { return index >= 0 && index < 2 ? index + 1 : 0; }

void DMXSenderInspector::showSender(MIDIOSCDMXSender& sender) {
    auto* s = dynamic_cast<DMXSender*>(&sender);
    if (!s) return;
    channelField->setIntValue(s->channel());
    channelStepper->setDoubleValue(s->channel());
    bitDepthPopUp->selectItemAtIndex(s->bitDepth());
    lowIntField->setIntValue(s->lowIntVal());
    highIntField->setIntValue(s->highIntVal());
    intInvertButton->setState(stateFor(s->intInvertFlag()));
    normalizeAndScaleButton->setState(stateFor(s->intNormalizeAndScaleFlag()));
    colorModePopUp->selectItemAtIndex(s->colorMode(), false);
    alphaModePopUp->selectItemAtIndex(s->colorAlphaMode(), false);
}

void DMXSenderInspector::channelItemUsed(Object* sender) {
    auto s = firstSenderOf<DMXSender>();
    const int channel = intValueOf(sender);
    // A stepper at 0 is no channel; the sender refuses anything outside 1 to 512.
    if (s && !(sender == channelStepper.get() && channel == 0)) s->setChannel(channel);
}

void DMXSenderInspector::bitDepthPopUpUsed(Object* sender) {
    auto s = firstSenderOf<DMXSender>();
    if (const long index = selectedIndexOf(sender); s && index >= 0) s->setBitDepth(index);
}

void DMXSenderInspector::lowIntFieldUsed(Object* sender) {
    if (auto s = firstSenderOf<DMXSender>()) s->setLowIntVal(intValueOf(sender));
}

void DMXSenderInspector::highIntFieldUsed(Object* sender) {
    if (auto s = firstSenderOf<DMXSender>()) s->setHighIntVal(intValueOf(sender));
}

void DMXSenderInspector::intInvertButtonUsed(Object* sender) {
    auto s = firstSenderOf<DMXSender>();
    if (const auto state = stateOf(sender); s && state != ui::ControlState::Mixed)
        s->setIntInvertFlag(state == ui::ControlState::On);
}

void DMXSenderInspector::normalizeAndScaleButtonUsed(Object* sender) {
    auto s = firstSenderOf<DMXSender>();
    if (const auto state = stateOf(sender); s && state != ui::ControlState::Mixed)
        s->setIntNormalizeAndScaleFlag(state == ui::ControlState::On);
}

// The described pop-ups send their model, so these read the outlets.
void DMXSenderInspector::colorModePopUpUsed(Object*) {
    applyChoice(firstSenderOf<DMXSender>(), colorModePopUp ? colorModePopUp->indexOfSelectedItem() : -1,
                &DMXSender::setColorMode);
}

void DMXSenderInspector::alphaModePopUpUsed(Object*) {
    applyChoice(firstSenderOf<DMXSender>(), alphaModePopUp ? alphaModePopUp->indexOfSelectedItem() : -1,
                &DMXSender::setColorAlphaMode);
}

void DMXSenderInspector::setUIItemDescription(const std::string& description) {
    SenderInspectorBase::setUIItemDescription(description);
    const std::string d = uiItemDescription();
    if (colorModePopUp) colorModePopUp->setUIItemDescription(d + " -> Color Mode");
    if (alphaModePopUp) alphaModePopUp->setUIItemDescription(d + " -> Alpha Mode");
}
