/*
 * Connects a panel of controls to the selected float receivers, one or several at once. In refresh
 * the data flows from the receivers to the panel: each property is gathered over all of them and
 * shown as a common value or as mixed. The action handlers go the other way, reading a control
 * once and writing the result through each(). Input that cannot be used is not written; the
 * handler asks for a refresh instead, so that the panel can show the receivers' own values again.
 */
#include "app/control/inspectors/FloatNodeReceiverInspector.h"

#include <cmath>

#include "app/control/inspectors/NumFXChainInspector.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/receivers/ReceiverExpression.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/foundation/Log.h"

using inspectorcontrols::Shared;

namespace {
// A button that is not connected counts as off.
bool isOn(const Ref<ui::Button>& b) { return b && inspectorcontrols::switchIsOn(*b); }

// Shows a number in a field the user is not editing, changing the text only when it differs.
void showNumber(const Ref<ui::TextField>& field, const Shared<double>& v) {
    // A refresh can arrive while the user types, and must not replace unfinished text.
    if (!field || field->isEditing()) return;
    auto c = v.common();
    const std::string text = c ? inspectorcontrols::formatNumber(*c) : "MIXED";
    if (field->stringValue() != text) field->setStringValue(text);
}

// Item 0 means off and item n means on with mode n - 1, so mode 2 shows as item 3. Index -1 is
// used when the receivers disagree on the flag or the mode. endlessPopUpButtonUsed applies the
// same mapping in reverse and has to change with it.
void showEndless(const Ref<ui::View>& control, const Shared<bool>& flag, const Shared<int32_t>& mode) {
    InspectorItemPopUp* pub = inspectoritems::popUp(control);
    if (!pub) return;
    if (flag.mixed || mode.mixed || !flag.value)
        pub->showIndex(-1);
    else if (!*flag.value)
        pub->showIndex(0);
    else
        pub->showIndex(mode.value.value_or(0) + 1);
}
}  // namespace

FloatNodeReceiverInspector::FloatNodeReceiverInspector() { setName("Decimal Data Receiver"); }

Ref<FloatNodeReceiverInspector> FloatNodeReceiverInspector::make() { return makeElement<FloatNodeReceiverInspector>(); }

Ref<FloatNodeReceiverInspector> FloatNodeReceiverInspector::install() {
    // The static initializer runs once, so the slot is filled on the first call and later calls
    // return the same inspector.
    static Ref<FloatNodeReceiverInspector> instance = [] {
        auto i = make();
        i->installInSlot(FloatNodeReceiver::inspectorInstance());
        return i;
    }();
    return instance;
}

void FloatNodeReceiverInspector::awakeFromNib() {
    for (const Ref<ui::View>& c :
         {detectButton, detectKindButton, editNumFX, endlessOSCPopUpButton, endlessMIDIPopUpButton})
        inspectoritems::preventClickInspect(c);
    // A click on the tabs never inspects.
    if (nodeTypeTabView) nodeTypeTabView->setPreventClickInspect(true);
    // Gives detectButtonUsed a valid kind before the user has picked one.
    if (auto* kinds = inspectoritems::popUp(detectKindButton)) kinds->showIndex(0);
    // shared_from_this needs an object already owned by a reference, so this cannot move into the
    // constructor.
    if (dataSourcesPUB) dataSourcesPUB->setDelegate(shared_from_this());
    KXNodeReceiverInspector::awakeFromNib();
}

void FloatNodeReceiverInspector::setUIItemDescription(const std::string& description) {
    KXNodeReceiverInspector::setUIItemDescription(description);
    // Read back instead of using the argument, so that the items get the text as the base class
    // holds it.
    const std::string d = uiItemDescription();
    inspectoritems::describe(detectButton, d);
    inspectoritems::describe(editNumFX, d);
    inspectoritems::describe(detectKindButton, d + " -> Detect Kind");
    // The source picker is a plain control with a fixed title: it holds no description.
    inspectoritems::describe(endlessOSCPopUpButton, d + " -> Endless OSC");
    inspectoritems::describe(endlessMIDIPopUpButton, d + " -> Endless MIDI");
}

bool FloatNodeReceiverInspector::refresh() {
    if (deleted()) return false;
    // The return value is the base class's alone; nothing shown below changes it.
    const bool result = KXNodeReceiverInspector::refresh();
    auto rs = floatReceivers();
    if (rs.empty()) return result;
    buildEchoMenusIfNeeded();

    Shared<bool> enabled, invert, scale, numFX, skip, close, expr, normalized, maxOut, endless;
    Shared<int64_t> srcType;
    Shared<std::string> src, exprText;
    Shared<double> ignoreDelta, endlessDelta;
    Shared<int32_t> listIndex, endlessMode;
    for (size_t i = 0; i < rs.size(); ++i) {
        const auto& r = *rs[i];
        enabled.add(r.enabled());
        srcType.add(r.srcType());
        src.add(r.srcString());
        invert.add(r.invertFlag());
        scale.add(r.scaleFlag());
        numFX.add(r.useNumFX());
        skip.add(r.skipDuplicates());
        close.add(r.ignoreIfClose());
        expr.add(r.exprFlag());
        const std::string text = r.exprString();
        exprText.add(i == 0 ? (r.exprFlag() && !text.empty() ? text : "$VAL") : (text.empty() ? "$VAL" : text));
        ignoreDelta.add(r.ignoreDelta());
        endlessDelta.add(r.endlessDelta());
        normalized.add(r.normalizedFlag());
        maxOut.add(r.maxOutNoteFlag());
        listIndex.add(r.listItemIndex());
        endless.add(r.endlessFlag());
        endlessMode.add(r.endlessMode());
    }
    // Differing source types also end up as 0 here, so the tab choice below tests srcType.mixed
    // before it looks at kind.
    const int64_t kind = srcType.common().value_or(0);
    if (enableToggle) inspectorcontrols::showState(*enableToggle, enabled);
    if (nodeTypeTabView) {
        // Tab 3 stands for a mixed selection, in enabled state or in source type. A kind that none
        // of the branches names leaves the current tab as it is.
        if (enabled.mixed || srcType.mixed)
            nodeTypeTabView->selectTabViewItemAtIndex(3);
        else if (kind == kNodeReceiverSrcDataSource || kind == kNodeReceiverSrcDMX)
            nodeTypeTabView->selectTabViewItemAtIndex(2);
        else if (kind == kNodeReceiverSrcMIDI)
            nodeTypeTabView->selectTabViewItemAtIndex(1);
        else if (kind == kNodeReceiverSrcOSC)
            nodeTypeTabView->selectTabViewItemAtIndex(0);
    }
    showEcho(std::vector<Ref<KXNodeReceiver>>(rs.begin(), rs.end()), kind);
    if (exprButton) inspectorcontrols::showState(*exprButton, expr);
    if (exprField) {
        // An empty optional does not equal false, so the field is hidden only when the expression
        // is off in all receivers. A mixed selection keeps it visible, which a plain negation
        // would not.
        const bool off = expr.common() == false;
        exprField->setHidden(off);
        if (!off && !exprField->isEditing()) exprField->setStringValue(exprText.common().value_or(""));
    }
    if (selectedItemName) selectedItemName->setStringValue(src.common().value_or(kMultipleTitle));
    for (auto [b, s] :
         {std::pair{invertButton, &invert}, std::pair{scaleButton, &scale}, std::pair{numFXToggle, &numFX},
          std::pair{skipDuplicatesButton, &skip}, std::pair{ignoreIfCloseButton, &close}})
        if (b) inspectorcontrols::showState(*b, *s);
    // A chain belongs to one receiver, so editing needs a single selection; editNumFXUsed checks
    // this again.
    inspectoritems::setEnabled(editNumFX, rs.size() == 1);
    showNumber(ignoreDeltaField, ignoreDelta);
    // Both fields show the same property, one for each kind of source.
    showNumber(endlessOSCDeltaField, endlessDelta);
    showNumber(endlessMIDIDeltaField, endlessDelta);
    // Only the controls that go with the current kind are updated; the others keep what they
    // showed last.
    switch (kind) {
        case kNodeReceiverSrcDataSource:
        case kNodeReceiverSrcDMX:
            if (normalizedToggle2) inspectorcontrols::showState(*normalizedToggle2, normalized);
            break;
        case kNodeReceiverSrcOSC:
            if (normalizedToggle) inspectorcontrols::showState(*normalizedToggle, normalized);
            if (listItemField) {
                auto i = listIndex.common();
                listItemField->setStringValue(i ? std::to_string(*i) : "???");
            }
            showEndless(endlessOSCPopUpButton, endless, endlessMode);
            break;
        case kNodeReceiverSrcMIDI:
            if (maxOutButton) inspectorcontrols::showState(*maxOutButton, maxOut);
            showEndless(endlessMIDIPopUpButton, endless, endlessMode);
            break;
        default: break;
    }
    return result;
}

void FloatNodeReceiverInspector::selectedItemNameUsed(Object*) {
    if (deleted() || !selectedItemName) return;
    const std::string text = selectedItemName->stringValue();
    each([&](FloatNodeReceiver& r) { r.setSrcString(text); });
    endEditing();
}

void FloatNodeReceiverInspector::detectButtonUsed(Object*) {
    const InspectorItemPopUp* kinds = inspectoritems::popUp(detectKindButton);
    if (deleted() || !kinds) return;
    auto rs = floatReceivers();
    // The menu index is cast straight to the enum, so the order of the menu items has to follow
    // the enum's values.
    startDetect(std::vector<Ref<KXNodeReceiver>>(rs.begin(), rs.end()), ReceiverDetectKind(kinds->selectedIndex()));
}

void FloatNodeReceiverInspector::enableToggleUsed(Object*) {
    if (deleted()) return;
    const bool on = isOn(enableToggle);
    each([&](FloatNodeReceiver& r) { r.setEnabled(on); });
}

void FloatNodeReceiverInspector::oscNodeChosen(const std::optional<std::string>& address) {
    if (deleted()) return;
    auto rs = floatReceivers();
    applyChosenSource(std::vector<Ref<KXNodeReceiver>>(rs.begin(), rs.end()), address);
}

void FloatNodeReceiverInspector::normalizedToggleUsed(Object* sender) {
    if (deleted() || !sender) return;
    // Read from the sender because two toggles show this flag, one for OSC and one for data
    // sources and DMX.
    const bool on = inspectorcontrols::switchIsOn(sender);
    each([&](FloatNodeReceiver& r) { r.setNormalizedFlag(on); });
}

void FloatNodeReceiverInspector::listItemIndexUsed(Object*) {
    if (deleted() || !listItemField) return;
    auto v = inspectorcontrols::parseNumber(listItemField->stringValue());
    // The range is checked before the cast, since converting a double that does not fit an int32_t
    // is undefined. A fraction is cut off, so 3.7 becomes 3, while -1 is refused.
    if (!v || *v < 0 || *v > INT32_MAX) {
        setNeedsRefresh(true);
        return;
    }
    each([&](FloatNodeReceiver& r) { r.setListItemIndex(static_cast<int32_t>(*v)); });
}

void FloatNodeReceiverInspector::maxOutButtonUsed(Object*) {
    if (deleted()) return;
    const bool on = isOn(maxOutButton);
    each([&](FloatNodeReceiver& r) { r.setMaxOutNoteFlag(on); });
}

void FloatNodeReceiverInspector::endlessPopUpButtonUsed(Object* sender) {
    if (deleted()) return;
    auto* pub = dynamic_cast<InspectorItemPopUp*>(sender);
    if (!pub) return;
    const long i = pub->selectedIndex();
    // Index -1 is the state shown for a mixed selection and writes nothing, so the receivers keep
    // their different settings.
    if (i < 0) return;
    each([&](FloatNodeReceiver& r) {
        if (i == 0) {
            // The mode is left as it was; only the flag goes off.
            r.setEndlessFlag(false);
        } else {
            r.setEndlessFlag(true);
            r.setEndlessMode(static_cast<int32_t>(i - 1));
        }
    });
}

// Returns the size of the typed number without its sign, so "-0.05" gives 0.05. Text that does not
// parse is logged under the handler's name and followed by a refresh request; a sender that is not
// a text field gives nullopt with neither.
std::optional<double> FloatNodeReceiverInspector::readField(Object* sender, const char* handler) {
    auto* field = dynamic_cast<ui::TextField*>(sender);
    if (!field) return std::nullopt;
    const std::string text = field->stringValue();
    auto v = inspectorcontrols::parseNumber(text);
    if (!v) {
        KXLog("\t\terr: %s, couldnt parse string %s, bailing", handler, text.c_str());
        setNeedsRefresh(true);
        return std::nullopt;
    }
    return std::fabs(*v);
}

void FloatNodeReceiverInspector::endlessFieldUsed(Object* sender) {
    if (deleted()) return;
    if (auto v = readField(sender, "endlessFieldUsed")) each([&](FloatNodeReceiver& r) { r.setEndlessDelta(*v); });
}

void FloatNodeReceiverInspector::exprItemUsed(Object* sender) {
    if (deleted() || !sender) return;
    // The switch and the text field share this handler, and the sender decides which of the two
    // properties is written.
    if (exprButton && sender == exprButton.get()) {
        const bool on = inspectorcontrols::switchIsOn(*exprButton);
        each([&](FloatNodeReceiver& r) { r.setExprFlag(on); });
        return;
    }
    if (!exprField || sender != exprField.get()) return;
    const std::string text = exprField->stringValue();
    auto expr = ReceiverExpression::parse(text);
    // A trial run with 0.5, 0 and 1 also refuses text that parses but gives no result for these
    // arguments. The receivers are given the text, not the parsed expression.
    if (!expr || !expr->evaluate(0.5, 0, 1)) {
        KXLog("\t\terr: %s", "exprItemUsed");
        setNeedsRefresh(true);
        return;
    }
    each([&](FloatNodeReceiver& r) { r.setExprString(text); });
}

void FloatNodeReceiverInspector::invertButtonUsed(Object*) {
    const bool on = isOn(invertButton);
    each([&](FloatNodeReceiver& r) { r.setInvertFlag(on); });
}

void FloatNodeReceiverInspector::scaleButtonUsed(Object*) {
    const bool on = isOn(scaleButton);
    each([&](FloatNodeReceiver& r) { r.setScaleFlag(on); });
}

void FloatNodeReceiverInspector::numFXToggleUsed(Object*) {
    const bool on = isOn(numFXToggle);
    each([&](FloatNodeReceiver& r) {
        r.setUseNumFX(on);
        // Marks the chain for evaluation after the switch has changed; a receiver without a chain
        // is passed over.
        if (auto chain = r.numFXChain()) chain->setNeedsEval(true);
    });
}

void FloatNodeReceiverInspector::editNumFXUsed(Object*) {
    if (deleted()) return;
    auto rs = floatReceivers();
    if (rs.size() != 1) return;
    auto& r = *rs.front();
    auto chain = r.numFXChain();
    // The chain is made on the first edit and stored in the receiver, so the next edit opens the
    // same one.
    if (!chain) {
        chain = NumFXChainManager::mainManager()->createNumFXChain();
        r.setNumFXChain(chain);
    }
    if (!chain) return;
    appservices::uninspectLowLevelUIItems();
    auto inspector = NumFXChainInspector::install();
    // This refresh comes before the chain is handed over. Its result is kept until the end, so
    // that the chain views are resized once, after the inspector has been set up.
    const bool resized = inspector->refresh();
    inspector->setWorkspaceInspector(false);
    NumFXChain::inspectorInstance().inspectThisObject(chain);
    inspector->setChainEditable(true);
    if (resized) InspectorChainManager::resizeChainViews();
}

void FloatNodeReceiverInspector::skipDuplicatesButtonUsed(Object*) {
    const bool on = isOn(skipDuplicatesButton);
    each([&](FloatNodeReceiver& r) { r.setSkipDuplicates(on); });
}

void FloatNodeReceiverInspector::ignoreIfCloseButtonUsed(Object*) {
    const bool on = isOn(ignoreIfCloseButton);
    each([&](FloatNodeReceiver& r) { r.setIgnoreIfClose(on); });
}

void FloatNodeReceiverInspector::ignoreDeltaFieldUsed(Object* sender) {
    // With no usable number the lambda never runs, so the receivers keep their old delta.
    if (auto v = readField(sender, "ignoreDeltaFieldUsed")) each([&](FloatNodeReceiver& r) { r.setIgnoreDelta(*v); });
}
