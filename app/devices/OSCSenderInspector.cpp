/*
 * Moves settings between one OSC sender and the controls of its inspector pane. showSender copies
 * the sender's values into the controls, and the action methods go the other way: each finds the
 * first inspected sender and passes the control's value to a setter. An action that finds no such
 * sender changes nothing. The outlets have to be set before showSender runs, because it uses them
 * directly.
 */
#include "app/devices/OSCSenderInspector.h"

#include "app/control/receivers/ReceiverExpression.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCPath.h"

namespace {
// The flag an invert button's state gives, or nothing for a mixed state.
std::optional<bool> onOrOff(ui::ControlState state) {
    // stateOf also gives Mixed for an object that is not a button, so the invert actions leave the
    // flag alone in that case too.
    if (state == ui::ControlState::Mixed) return std::nullopt;
    return state == ui::ControlState::On;
}
}  // namespace

OSCSenderInspector::OSCSenderInspector() { setName("OSC Sender Inspector"); }

Ref<OSCSenderInspector> OSCSenderInspector::make() { return makeElement<OSCSenderInspector>(); }

Ref<OSCSenderInspector> OSCSenderInspector::install() { return installOnce<OSCSenderInspector, OSCSender>(); }

// Boolean, integer, float, string, colour, momentary.
int32_t OSCSenderInspector::senderTypeForTab(int index) const { return index >= 0 && index < 6 ? 1 << index : 0; }

void OSCSenderInspector::showSender(MIDIOSCDMXSender& sender) {
    auto* s = dynamic_cast<OSCSender*>(&sender);
    // A sender of another class leaves the controls as they were.
    if (!s) return;
    msgAddressField->setStringValue(s->msgAddress());
    boolThreshSlider->setDoubleValue(s->boolThreshVal());
    boolInvertButton->setState(stateFor(s->boolInvertFlag()));
    lowIntField->setIntValue(s->lowIntVal());
    highIntField->setIntValue(s->highIntVal());
    intInvertButton->setState(stateFor(s->intInvertFlag()));
    longLongToggle->setState(stateFor(s->sendAsLongLong()));
    normalizeToggle->setState(stateFor(s->normalizeFlag()));
    floatInvertButton->setState(stateFor(s->floatInvertFlag()));
    doubleToggle->setState(stateFor(s->sendAsDouble()));
    const bool expr = s->exprFlag();
    exprButton->setState(stateFor(expr));
    // The expression field can be seen only while the sender's expression flag is on.
    exprField->setHidden(!expr);
    const std::string text = s->exprString();
    // An expression that is on but empty is shown as $VAL. This is display only: the sender's
    // string stays empty until exprFieldUsed stores a text.
    exprField->setStringValue(!expr ? "" : text.empty() ? "$VAL" : text);
    momentaryMatrix.selectRow(s->momentarySenderType() == 1 ? 1 : 0);
}

void OSCSenderInspector::msgAddressFieldUsed(Object*) {
    auto s = firstSenderOf<OSCSender>();
    if (!s || !msgAddressField) return;
    const std::string text = msgAddressField->stringValue();
    // An empty text keeps the sender's present address; other text is made into a valid OSC path
    // first.
    if (!text.empty()) s->setMsgAddress(osc::stringBySanitizingForOSCPath(text));
}

void OSCSenderInspector::boolThreshSliderUsed(Object* sender) {
    auto s = firstSenderOf<OSCSender>();
    if (auto c = dynamic_cast<ui::Control*>(sender); s && c) s->setBoolThreshVal(c->doubleValue());
}

void OSCSenderInspector::boolInvertButtonUsed(Object* sender) {
    auto s = firstSenderOf<OSCSender>();
    // Both tests come before *on is read, because on is empty for a mixed state.
    if (auto on = onOrOff(stateOf(sender)); s && on) s->setBoolInvertFlag(*on);
}

void OSCSenderInspector::lowIntFieldUsed(Object* sender) {
    if (auto s = firstSenderOf<OSCSender>()) s->setLowIntVal(intValueOf(sender));
}

void OSCSenderInspector::highIntFieldUsed(Object* sender) {
    if (auto s = firstSenderOf<OSCSender>()) s->setHighIntVal(intValueOf(sender));
}

void OSCSenderInspector::intInvertButtonUsed(Object* sender) {
    auto s = firstSenderOf<OSCSender>();
    if (auto on = onOrOff(stateOf(sender)); s && on) s->setIntInvertFlag(*on);
}

void OSCSenderInspector::longLongToggleUsed(Object* sender) {
    // Unlike the invert buttons, a mixed state counts as off here.
    if (auto s = firstSenderOf<OSCSender>()) s->setSendAsLongLong(stateOf(sender) == ui::ControlState::On);
}

void OSCSenderInspector::normalizeToggleUsed(Object* sender) {
    // Also while the inspector is deleted, as long as a sender is still inspected.
    if (auto s = std::dynamic_pointer_cast<OSCSender>(firstInspectedObject()))
        s->setNormalizeFlag(stateOf(sender) == ui::ControlState::On);
}

void OSCSenderInspector::floatInvertButtonUsed(Object* sender) {
    auto s = firstSenderOf<OSCSender>();
    if (auto on = onOrOff(stateOf(sender)); s && on) s->setFloatInvertFlag(*on);
}

void OSCSenderInspector::exprButtonUsed(Object* sender) {
    // Only the flag changes here; exprField is shown or hidden when showSender next runs.
    if (auto s = firstSenderOf<OSCSender>()) s->setExprFlag(stateOf(sender) == ui::ControlState::On);
}

void OSCSenderInspector::exprFieldUsed(Object* sender) {
    auto s = firstSenderOf<OSCSender>();
    auto field = dynamic_cast<ui::Control*>(sender);
    if (!s || !field) return;
    const std::string text = field->stringValue();
    auto parsed = ReceiverExpression::parse(text);
    // The trial evaluation catches a text that parses but gives no result.
    if (!parsed || !parsed->evaluate(0.5, 0.0, 1.0)) {
        KXLog("\t\terr: %s", "OSCSenderInspector::exprFieldUsed");
        // With one sender inspected, this puts the stored expression back in place of the refused
        // text.
        refresh();
        return;
    }
    s->setExprString(text);
}

void OSCSenderInspector::doubleToggleUsed(Object* sender) {
    if (auto s = firstSenderOf<OSCSender>()) s->setSendAsDouble(stateOf(sender) == ui::ControlState::On);
}

void OSCSenderInspector::momentaryMatrixUsed(Object* sender) {
    auto s = firstSenderOf<OSCSender>();
    if (!s) return;
    // The row number is itself the stored type, so the second button stores 1. A control that is
    // neither button gives -1 and is ignored.
    if (const int row = momentaryMatrix.rowOf(sender); row >= 0) s->setMomentarySenderType(row);
}
