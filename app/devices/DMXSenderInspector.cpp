#include "app/devices/DMXSenderInspector.h"

namespace {
// The selected item of a pop-up that sent an action, or -1.
long selectedIndexOf(Object* control) {
    auto p = dynamic_cast<ui::PopUpButton*>(control);
    return p ? p->indexOfSelectedItem() : -1;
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
    auto s = firstSenderOf<DMXSender>();
    if (const long index = colorModePopUp ? colorModePopUp->indexOfSelectedItem() : -1; s && index >= 0)
        s->setColorMode(index);
}

void DMXSenderInspector::alphaModePopUpUsed(Object*) {
    auto s = firstSenderOf<DMXSender>();
    if (const long index = alphaModePopUp ? alphaModePopUp->indexOfSelectedItem() : -1; s && index >= 0)
        s->setColorAlphaMode(index);
}

void DMXSenderInspector::setUIItemDescription(const std::string& description) {
    SenderInspectorBase::setUIItemDescription(description);
    const std::string d = uiItemDescription();
    if (colorModePopUp) colorModePopUp->setUIItemDescription(d + " -> Color Mode");
    if (alphaModePopUp) alphaModePopUp->setUIItemDescription(d + " -> Alpha Mode");
}
