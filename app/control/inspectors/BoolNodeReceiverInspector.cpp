/*
 * Shows and edits the settings of the inspected boolean receivers through one shared set of
 * controls. The handlers read a control and push its value to the receivers that boolReceivers()
 * returns at that moment, while refresh() goes the other way and merges the receivers' settings
 * into the controls. Meter values take a separate path: updateLevelViewImmediately() stores a
 * value under levelLock_ and queues showLevelOnMain(), and refresh() compares the update count so
 * that it doesn't cover a newer value with an older one.
 */
#include "app/control/inspectors/BoolNodeReceiverInspector.h"

#include <algorithm>

#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/foundation/Dispatch.h"

using inspectorcontrols::Shared;

BoolNodeReceiverInspector::BoolNodeReceiverInspector() { setName("Boolean Data Receiver"); }

Ref<BoolNodeReceiverInspector> BoolNodeReceiverInspector::make() { return makeElement<BoolNodeReceiverInspector>(); }

Ref<BoolNodeReceiverInspector> BoolNodeReceiverInspector::install() {
    // The static local is initialised once, even with concurrent first calls, and its Ref keeps
    // the inspector alive until the program ends.
    static Ref<BoolNodeReceiverInspector> instance = [] {
        auto i = make();
        i->installInSlot(BoolNodeReceiver::inspectorInstance());
        return i;
    }();
    return instance;
}

void BoolNodeReceiverInspector::awakeFromNib() {
    for (const Ref<ui::View>& c : {detectButton, detectKindButton}) inspectoritems::preventClickInspect(c);
    if (auto* kinds = inspectoritems::popUp(detectKindButton)) kinds->showIndex(0);
    // shared_from_this() needs an owning Ref, so this hookup can't move into the constructor.
    if (dataSourcesPUB) dataSourcesPUB->setDelegate(shared_from_this());
    KXNodeReceiverInspector::awakeFromNib();
}

void BoolNodeReceiverInspector::setUIItemDescription(const std::string& description) {
    KXNodeReceiverInspector::setUIItemDescription(description);
    // Read back from the base class, so the item controls carry the description it holds after its
    // own handling.
    const std::string d = uiItemDescription();
    inspectoritems::describe(detectButton, d);
    inspectoritems::describe(detectKindButton, d + " -> Detect Kind");
    // The source picker is a plain control with a fixed title: it holds no description.
}

void BoolNodeReceiverInspector::updateLevelViewImmediately(double value) {
    {
        // The value and its count change under one lock, so refresh() can't store its own reading
        // over a level it hasn't counted.
        std::lock_guard lock(levelLock_);
        pendingLevel_.store(value, std::memory_order_release);
        ++levelUpdates_;
    }
    // A set flag means that a queued redraw has yet to start and will read the value just stored.
    // Ten values arriving before it runs cost one redraw, which shows the tenth.
    if (levelRedrawQueued_.exchange(true, std::memory_order_acq_rel)) return;
    // The queued block holds a weak reference, so it doesn't keep the inspector alive and does
    // nothing once it is gone.
    WeakRef<BoolNodeReceiverInspector> weak = selfRef<BoolNodeReceiverInspector>();
    dispatch::asyncMainOrNow([weak] {
        if (auto self = weak.lock()) self->showLevelOnMain();
    });
}

void BoolNodeReceiverInspector::showLevelOnMain() {
    // Cleared before the level is read: a value stored after this point queues its own redraw. If
    // the flag were cleared last, a value arriving in between would find it still set and stay
    // unshown.
    levelRedrawQueued_.store(false, std::memory_order_release);
    if (levelView && !deleted()) levelView->setVal(pendingLevel());
}

bool BoolNodeReceiverInspector::refresh() {
    if (deleted()) return false;
    const bool result = KXNodeReceiverInspector::refresh();
    auto rs = boolReceivers();
    // With no boolean receiver the controls keep what they showed.
    if (rs.empty()) return result;
    buildEchoMenusIfNeeded();

    Shared<bool> enabled, latch, toggle, rise, fall, invert;
    Shared<int32_t> listIndex;
    Shared<int64_t> srcType;
    Shared<std::string> src;
    Shared<double> thresh;
    for (const auto& r : rs) {
        enabled.add(r->enabled());
        listIndex.add(r->listItemIndex());
        srcType.add(r->srcType());
        src.add(r->srcString());
        thresh.add(r->thresh());
        latch.add(r->latchFlag());
        toggle.add(r->toggleOnInputFlag());
        rise.add(r->triggerOnRiseFlag());
        fall.add(r->triggerOnFallFlag());
        invert.add(r->invertFlag());
    }
    // Receivers without a common source type pass 0 to showEcho() as the kind.
    const int64_t kind = srcType.common().value_or(0);
    if (enableToggle) inspectorcontrols::showState(*enableToggle, enabled);

    // Latch has a button on both the toggle and the value page, so both are updated whichever page
    // shows.
    auto showLatch = [&] {
        for (const auto& b : {valLatchButton, toggleLatchButton})
            if (b) inspectorcontrols::showState(*b, latch);
    };
    // An agreed false differs from no agreement, so the optional is tested apart from its value:
    // common true selects page 0, common false page 1, and differing receivers page 2 with neither
    // radio button on.
    if (auto t = toggle.common(); t && *t) {
        if (triggerModeTabView) triggerModeTabView->selectTabViewItemAtIndex(0);
        if (triggerRows[0]) triggerRows[0]->setState(ui::ControlState::On);
        if (triggerRows[1]) triggerRows[1]->setState(ui::ControlState::Off);
        showLatch();
        if (triggerOnRiseButton) inspectorcontrols::showState(*triggerOnRiseButton, rise);
        if (triggerOnFallButton) inspectorcontrols::showState(*triggerOnFallButton, fall);
    } else if (t) {
        if (triggerModeTabView) triggerModeTabView->selectTabViewItemAtIndex(1);
        if (triggerRows[0]) triggerRows[0]->setState(ui::ControlState::Off);
        if (triggerRows[1]) triggerRows[1]->setState(ui::ControlState::On);
        showLatch();
        if (invertButton) inspectorcontrols::showState(*invertButton, invert);
    } else {
        if (triggerModeTabView) triggerModeTabView->selectTabViewItemAtIndex(2);
        for (const auto& row : triggerRows)
            if (row) row->setState(ui::ControlState::Off);
    }

    std::vector<Ref<KXNodeReceiver>> base(rs.begin(), rs.end());
    showEcho(base, kind);

    if (selectedItemName) selectedItemName->setStringValue(src.common().value_or(kMultipleTitle));
    if (listItemField) {
        auto i = listIndex.common();
        listItemField->setStringValue(i ? std::to_string(*i) : "???");
    }
    if (auto t = thresh.common()) {
        if (threshSlider) threshSlider->setDoubleValue(*t);
        if (threshField) threshField->setStringValue(inspectorcontrols::formatNumber(*t));
    } else {
        // A slider has no mixed state, so it rests at 0 while the field shows that the thresholds
        // differ.
        if (threshSlider) threshSlider->setDoubleValue(0);
        if (threshField) threshField->setStringValue("???");
    }
    // A value that arrives while this reads the node's last message is newer: it stays pending
    // and its queued redraw shows it.
    uint64_t updates = 0;
    {
        std::lock_guard lock(levelLock_);
        updates = levelUpdates_;
    }
    double level = 0;
    // With a common source path the first receiver's node speaks for the others. Differing paths,
    // a missing node or no message yet leave the level at 0.
    if (src.common())
        if (auto node = rs.front()->srcNode())
            if (auto msg = node->lastReceivedMessage()) level = msg->calculateFloatValue();
    {
        std::lock_guard lock(levelLock_);
        // A changed count means that a newer level was stored since the snapshot, so this reading
        // is dropped.
        if (levelUpdates_ != updates) return result;
        pendingLevel_.store(level, std::memory_order_release);
    }
    if (levelView) levelView->setVal(level);
    return result;
}

void BoolNodeReceiverInspector::selectedItemNameUsed(Object* sender) {
    if (deleted() || !sender || !selectedItemName) return;
    const std::string text = selectedItemName->stringValue();
    for (const auto& r : boolReceivers()) r->setSrcString(text);
    endEditing();
}

void BoolNodeReceiverInspector::detectButtonUsed(Object* sender) {
    const InspectorItemPopUp* kinds = inspectoritems::popUp(detectKindButton);
    if (deleted() || !sender || !kinds) return;
    auto rs = boolReceivers();
    // The kind pop-up is bound to this handler as well, so picking a kind starts learning too. Its
    // index is cast straight to ReceiverDetectKind, so the entries must keep the order of the
    // enumerators.
    startDetect(std::vector<Ref<KXNodeReceiver>>(rs.begin(), rs.end()), ReceiverDetectKind(kinds->selectedIndex()));
}

void BoolNodeReceiverInspector::enableToggleUsed(Object* sender) {
    if (deleted() || !sender) return;
    const bool on = inspectorcontrols::switchIsOn(sender);
    for (const auto& r : boolReceivers()) r->setEnabled(on);
}

void BoolNodeReceiverInspector::oscNodeChosen(const std::optional<std::string>& address) {
    if (deleted()) return;
    auto rs = boolReceivers();
    applyChosenSource(std::vector<Ref<KXNodeReceiver>>(rs.begin(), rs.end()), address);
}

void BoolNodeReceiverInspector::listItemIndexUsed(Object* sender) {
    if (deleted() || !sender || !listItemField) return;
    auto v = inspectorcontrols::parseNumber(listItemField->stringValue());
    // The range is checked before the cast to int32_t, which would be undefined for a larger
    // number. Refused text changes no receiver, and the refresh puts the stored index back.
    if (!v || *v < 0 || *v > INT32_MAX) {
        setNeedsRefresh(true);
        return;
    }
    for (const auto& r : boolReceivers()) r->setListItemIndex(static_cast<int32_t>(*v));
}

void BoolNodeReceiverInspector::threshControlUsed(Object* sender) {
    if (deleted() || !sender) return;
    std::optional<double> value;
    if (threshSlider && sender == threshSlider.get())
        value = threshSlider->doubleValue();
    else if (threshField && sender == threshField.get())
        value = inspectorcontrols::parseNumber(threshField->stringValue());
    else
        return;
    // Text that is no number keeps every threshold (the field shows them again).
    if (!value) {
        setNeedsRefresh(true);
        return;
    }
    // Typed numbers can lie outside the slider's range: 1.7 becomes 1 and -0.2 becomes 0.
    const double clamped = std::clamp(*value, 0.0, 1.0);
    for (const auto& r : boolReceivers()) r->setThresh(clamped);
}

void BoolNodeReceiverInspector::latchButtonUsed(Object* sender) {
    if (deleted() || !sender) return;
    const bool on = inspectorcontrols::switchIsOn(sender);
    for (const auto& r : boolReceivers()) r->setLatchFlag(on);
}

void BoolNodeReceiverInspector::triggerMatrixUsed(Object* sender) {
    if (deleted() || !sender) return;
    // The row is found by comparing the sender with both radio buttons. Row 0 sets the toggle
    // flag, row 1 clears it, and another sender changes nothing.
    int row = -1;
    for (int i = 0; i < 2; ++i)
        if (triggerRows[i].get() == sender) row = i;
    if (row < 0) return;
    for (const auto& r : boolReceivers()) r->setToggleOnInputFlag(row == 0);
}

void BoolNodeReceiverInspector::triggerOnRiseUsed(Object* sender) {
    if (deleted() || !sender) return;
    const bool on = inspectorcontrols::switchIsOn(sender);
    for (const auto& r : boolReceivers()) r->setTriggerOnRiseFlag(on);
}

void BoolNodeReceiverInspector::triggerOnFallUsed(Object* sender) {
    if (deleted() || !sender) return;
    const bool on = inspectorcontrols::switchIsOn(sender);
    for (const auto& r : boolReceivers()) r->setTriggerOnFallFlag(on);
}

void BoolNodeReceiverInspector::invertButtonUsed(Object* sender) {
    if (deleted() || !sender) return;
    const bool on = inspectorcontrols::switchIsOn(sender);
    for (const auto& r : boolReceivers()) r->setInvertFlag(on);
}
