/*
 * Keeps a clock picker and a decimal receiver in step, so that choosing a clock makes the receiver
 * follow one node of that clock. The picker's action builds an address from the selected title and
 * hands it to the receiver; the receiver's enable callback then selects the matching picker item
 * without output, which stops the two from calling each other in a loop. Each received value runs
 * bang, which the two concrete classes turn into a call on their own kind of delegate. Their make
 * functions run generalInit on the finished object, because the bindings need a reference to it.
 */
#include "app/elements/clocks/ClockElements.h"

#include "platform/osc/OSCAddressSpace.h"

Hook<Ref<KXMenuRep>()> ClockElement::clockMenu{"ClockElement::clockMenu", nullptr};

namespace {
// "/Clock 1/BPM" -> "Clock 1".
std::string firstComponent(const std::string& path) {
    // Leading slashes are skipped: "/Clock 1/BPM" gives start 1 and end 8, hence the 7 characters
    // "Clock 1". An empty path, or one made of slashes alone, gives an empty string.
    const size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) return {};
    const size_t end = path.find('/', start);
    return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
}  // namespace

// The receiver and the picker must both exist before clockPluginsChanged runs, since it uses them
// without a null check.
void ClockElement::generalInit() {
    receiver_ = FloatNodeReceiver::createWithSrc("/<No Src Chosen>", false);
    // The clock's values reach the host as they are: no scaling into a range.
    receiver_->setNormalizedFlag(false);
    receiver_->setScaleFlag(false);
    receiver_->setEchoAllowed(false);
    receiver_->setDelegate(selfRef<Object>());
    popUpButton_ = PopUpButtonUIObject::make();
    bindModelAction(popUpButton_, selfRef<ClockElement>(),
                    [](ClockElement& e, PopUpButtonUIObject&) { e.popUpButtonUsed(); });
    // The observer holds the element weakly, so a registered block does not keep it alive; lock
    // then holds it for the length of the call.
    WeakRef<ClockElement> weak = selfRef<ClockElement>();
    clocksToken_ = NotificationCenter::defaultCenter().addObserver(kClocksChangedNotification, nullptr,
                                                                   [weak](const Notification&) {
                                                                       if (auto e = weak.lock())
                                                                           e->clockPluginsChanged();
                                                                   });
    clockPluginsChanged();
    // Item 0 is "-" or the notice that there is no clock, so the first real clock is item 1. The
    // selection is made with output, so the receiver is bound right away.
    popUpButton_->selectItemAtIndex(popUpButton_->menuItemCount() > 1 ? 1 : 0, true);
}

void ClockElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    clocksToken_ = {};
    if (popUpButton_) popUpButton_->prepareToBeDeleted();
    if (receiver_) receiver_->prepareToBeDeleted();
    storeDelegate(nullptr);
    Object::prepareToBeDeleted();
}

// The reverse of firstComponent: "Clock 1" with the node name "BPM" gives "/Clock 1/BPM".
std::string ClockElement::pathForClock(const std::string& clock) const { return "/" + clock + "/" + nodeName_; }

void ClockElement::popUpButtonUsed() {
    if (objectDeleted()) return;
    const std::string path = pathForClock(popUpButton_->titleOfSelectedItem());
    if (!OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path, false)) {
        receiver_->setEnabled(false);
        receiver_->setSrcString(path);
    }
    receiver_->setSrcString(path);
    receiver_->setEnabled(true);
}

void ClockElement::clockPluginsChanged() {
    if (objectDeleted()) return;
    Ref<KXMenuRep> menu = clockMenu();
    if (!menu) menu = KXMenuRep::initWithTitle(std::string("Clocks"));
    // Updated in place: the clocks that stay keep their items' receivers.
    if (popUpButton_->buttonMenuRep())
        popUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    else
        popUpButton_->setButtonMenuWithMenuRep(menu);
    // The receiver's path decides the selection, not the item picked earlier, because a rename
    // changes the path. Selecting without output keeps a refill from binding the receiver again.
    if (receiver_->enabled())
        popUpButton_->selectItemWithTitle(KXMenuItemRep::Title(firstComponent(receiver_->srcString())), false);
}

void ClockElement::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) {
    // The receiver gets its delegate before the picker is made, so a call may arrive while
    // popUpButton_ is still null.
    if (objectDeleted() || !receiver_ || !popUpButton_ || receiver != receiver_.get()) return;
    if (!receiver_->enabled()) return popUpButton_->selectItemAtIndex(0, false);
    // Output here would run popUpButtonUsed and change the receiver while it is still reporting
    // its own change.
    popUpButton_->selectItemWithTitle(KXMenuItemRep::Title(firstComponent(receiver_->srcString())), false);
    // True for BPMElement, which thus reports a tempo on binding without waiting for the next
    // change; MeasurePosElement waits for a new value.
    if (replaysOnEnable_) receiver_->bang();
}

void ClockElement::floatReceiverValueReceived(FloatNodeReceiver*, double) {
    if (!objectDeleted()) bang();
}

Value ClockElement::createSnapshot() {
    Value snap = ElementBox::createSnapshot();
    if (snap.isNull() || objectDeleted()) return Value();
    // A null part is left out of the dictionary, and loadSnapshot then leaves that control as it
    // is.
    if (Value pub = popUpButton_->createSnapshot(); !pub.isNull()) snap.set("PUB", std::move(pub));
    if (Value rec = receiver_->createSnapshot(); !rec.isNull()) snap.set("rec", std::move(rec));
    return snap;
}

void ClockElement::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    // Loaded without output so that the picker does not rebind the receiver, whose own entry
    // follows. The refill at the end brings the picker into line with the present clocks and the
    // loaded path.
    if (snap["PUB"].isDictionary()) popUpButton_->loadSnapshotAndOutput(snap["PUB"], false);
    if (snap["rec"].isDictionary()) receiver_->loadSnapshot(snap["rec"]);
    clockPluginsChanged();
}

void ClockElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string d = description + descriptionText_ + key() + "'";
    ElementBox::setUIItemDescription(d);
    popUpButton_->setUIItemDescription(d);
    receiver_->setReceiverDescription(d);
}

// ---- the twins

Ref<MeasurePosElement> MeasurePosElement::make() {
    auto e = makeObject<MeasurePosElement>();
    e->generalInit();
    return e;
}

void MeasurePosElement::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    // An object of another type clears the delegate already held instead of leaving it in place.
    storeDelegate(std::dynamic_pointer_cast<MeasurePosElementDelegate>(delegate) ? delegate : nullptr);
}

void MeasurePosElement::bang() {
    if (objectDeleted()) return;
    if (auto d = std::dynamic_pointer_cast<MeasurePosElementDelegate>(delegateObject())) d->measurePosElementUsed(this);
}

Ref<BPMElement> BPMElement::make() {
    auto e = makeObject<BPMElement>();
    e->generalInit();
    return e;
}

void BPMElement::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    storeDelegate(std::dynamic_pointer_cast<BPMElementDelegate>(delegate) ? delegate : nullptr);
}

void BPMElement::bang() {
    if (objectDeleted()) return;
    if (auto d = std::dynamic_pointer_cast<BPMElementDelegate>(delegateObject())) d->bpmElementUsed(this);
}
