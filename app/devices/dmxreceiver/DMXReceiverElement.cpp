/*
 * Lets the user pick a DMX universe from a pop-up menu and hands its channels out as floats. A
 * choice reaches bang(), which creates the input port or retunes the one it has; the port reports
 * back through a relay, and the delegate is told and can fetch the values with channels(). Setup
 * and node notices rebuild the menu on the main thread and call bang() again if port and selection
 * disagree. portLock_ guards the port reference and the cached channels.
 */
#include "app/devices/dmxreceiver/DMXReceiverElement.h"

#include <cstdio>

#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

// Stands between port and element so that the port is never given the element itself. The weak
// reference is locked for each call, and a call after the element is gone does nothing.
class DMXReceiverElement::PortRelay : public DMXPortChannelsDelegate {
public:
    explicit PortRelay(WeakRef<DMXReceiverElement> element) : element_(std::move(element)) {}
    void portChannelsUpdated(J5DMXPort*) override {
        if (auto e = element_.lock()) e->portChannelsUpdated();
    }
    void portSetupChanged(J5DMXPort*) override {
        if (auto e = element_.lock()) e->portChannelsUpdated();
    }

private:
    WeakRef<DMXReceiverElement> element_;
};

namespace {
// Text beyond 511 characters is cut off, which bounds titles built from long device names.
std::string format(const char* pattern, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// A missing or non-numeric entry counts as 0.
int number(const Value& record, const char* key) {
    const Value& v = record[key];
    return v.isNumber() ? int(v.toInt()) : 0;
}
}  // namespace

// Setup runs after construction because generalInit takes references to the element itself, which
// need an owner to exist first. A null manager selects the main one.
Ref<DMXReceiverElement> DMXReceiverElement::make(Ref<J5DMXManager> manager) {
    auto element = makeObject<DMXReceiverElement>();
    element->generalInit(manager ? std::move(manager) : J5DMXManager::mainManager());
    return element;
}

namespace {
// Tells a UI builder of its DMX receiver element's updates.
class BuilderRelay : public Object, public DMXReceiverElementDelegate {
public:
    explicit BuilderRelay(std::function<void()> updated) : updated_(std::move(updated)) {}
    void dmxReceiverUpdated(DMXReceiverElement*) override { updated_(); }

private:
    const std::function<void()> updated_;
};
}  // namespace

UIBuilder::DMXReceiverParts DMXReceiverElement::uiBuilderParts(std::function<void()> updated,
                                                               Ref<J5DMXManager> manager) {
    Ref<DMXReceiverElement> element = make(std::move(manager));
    auto relay = std::make_shared<BuilderRelay>(std::move(updated));
    element->setDelegate(relay);
    WeakRef<DMXReceiverElement> weak = element;
    // The channel reader holds the element weakly, so keeping the reader does not keep the element
    // alive; once it is gone the reader returns an empty list.
    return {element, element->popUpButton(), relay, [weak] {
                Ref<DMXReceiverElement> e = weak.lock();
                return e ? e->channels() : std::vector<float>();
            }};
}

// manager_ must be set before the menu is built, since _updatePopUpButton returns early without
// it. The notice observers come last, when the pop-up they lead to exists.
void DMXReceiverElement::generalInit(Ref<J5DMXManager> manager) {
    manager_ = std::move(manager);
    relay_ = std::make_shared<PortRelay>(selfRef<DMXReceiverElement>());
    popUpButton_ = PopUpButtonUIObject::make();
    popUpButton_->setTarget(shared_from_this());
    popUpButton_->setAction([](const Ref<Object>& target, const Ref<Object>&) {
        if (auto self = std::dynamic_pointer_cast<DMXReceiverElement>(target)) self->popUpButtonUsed();
    });
    popUpButton_->addItemWithTitle("Off");
    _updatePopUpButton();
    popUpButton_->selectItemAtIndex(0, false);
    setTitle("Choose DMX Universe:");
    WeakRef<DMXReceiverElement> weak = selfRef<DMXReceiverElement>();
    // A strong capture would let the notification centre keep the element alive for as long as it
    // is registered.
    const auto observe = [weak](const Notification&) {
        if (auto self = weak.lock()) self->setupChanged();
    };
    setupToken_ = NotificationCenter::defaultCenter().addObserver(KXDMXSetupChangedNotification, nullptr, observe);
    nodesToken_ =
        NotificationCenter::defaultCenter().addObserver(KXDMXDetectedNodesChangedNotification, nullptr, observe);
}

DMXReceiverElement::~DMXReceiverElement() {
    if (!objectDeleted()) prepareToBeDeleted();
}

// Observers go first so that no new notice starts a menu rebuild during teardown. The early return
// makes a second call harmless, including the one from the destructor.
void DMXReceiverElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    for (NotificationToken* token : {&setupToken_, &nodesToken_}) {
        if (*token) NotificationCenter::defaultCenter().removeObserver(*token);
        token->reset();
    }
    popUpButton_->prepareToBeDeleted();
    ElementBox::prepareToBeDeleted();
    Ref<J5DMXPort> port;
    {
        std::lock_guard lk(portLock_);
        // The port is taken out under the lock but shut down after it is released, as channels()
        // takes the same lock.
        port.swap(inputPort_);
    }
    if (port) {
        port->setPortMode(J5DMXPort::Off);
        if (manager_) manager_->deletePort(port);
    }
}

void DMXReceiverElement::setDelegate(const Ref<Object>& delegate) {
    // Cleared first, so passing null or an object of another type leaves no delegate.
    storeDelegate(nullptr);
    if (dynamic_cast<DMXReceiverElementDelegate*>(delegate.get())) storeDelegate(delegate);
}

// Each choosable item carries its address as a tag, subNet * 16 + universe: 2:5 becomes 37. An
// input port and a detected node on the same address therefore share a tag.
void DMXReceiverElement::_updatePopUpButton() {
    if (objectDeleted() || !manager_) return;
    Ref<KXMenuRep> menu = KXMenuRep::initWithTitle(std::string("DMX Universes"));
    const auto add = [&](const std::string& title, int64_t tag) {
        Ref<KXMenuItemRep> item = KXMenuItemRep::initWithTitle(title);
        item->setTag(tag);
        menu->addItem(item);
    };
    // Off needs a negative tag because 0 is the valid address 0:0.
    add("Off", -1);
    menu->addItem(KXMenuItemRep::initSeparator());
    int n = 1;
    for (const Ref<J5DMXPort>& input : manager_->dedicatedInputs())
        add(format("Input Port %d - Universe: %d:%d", n++, input->subNet(), input->universe()),
            input->subNet() * 16 + input->universe());
    menu->addItem(KXMenuItemRep::initSeparator());
    for (const Value& node : manager_->detectedNodes()) {
        const std::string name = node["longName"].isString() ? node["longName"].asString() : "Untitled ArtNet Device";
        const std::string ip = node["ip"].isString() ? node["ip"].asString() : "Unknown IP Address";
        // The masks keep both parts in 0-15 whatever the node record holds, so the tag stays
        // within 0-255.
        const int subNet = number(node, "subNet") & 15, universe = number(node, "universe") & 15;
        add(format("%s - %s - Port %d - Universe %d:%d", name.c_str(), ip.c_str(), number(node, "port"), subNet,
                   universe),
            subNet * 16 + universe);
    }
    popUpButton_->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

void DMXReceiverElement::setupChanged() {
    if (objectDeleted()) return;
    // The menu is rebuilt on the main thread (the nodes' notice comes on the receive thread),
    // once for any number of notices that arrive before it runs (a flood of poll replies).
    if (menuUpdatePending_.exchange(true)) return;
    WeakRef<DMXReceiverElement> weak = selfRef<DMXReceiverElement>();
    dispatch::asyncMainOrNow([weak] {
        Ref<DMXReceiverElement> self = weak.lock();
        if (!self || self->objectDeleted()) return;
        // Cleared before the rebuild, so a notice arriving while the menu is being built queues
        // another pass instead of being lost.
        self->menuUpdatePending_ = false;
        self->_updatePopUpButton();
        const int tag = self->popUpButton_->selectedItemIndex() < 0 ? -1 : self->popUpButton_->selectedItemTag();
        Ref<J5DMXPort> port;
        {
            std::lock_guard lk(self->portLock_);
            port = self->inputPort_;
        }
        // Off matches no port or a port that is off; an address matches a port receiving on
        // exactly that tag. Without this test each notice would make bang() switch off and zero a
        // port that is already right.
        const bool same = tag < 0 ? !port || port->portMode() == J5DMXPort::Off
                                  : port && port->portMode() == J5DMXPort::Receiving && port->portAddress() == tag;
        if (!same) self->bang();
    });
}

// Applies the pop-up's selection to the port. An existing port is retuned and kept even when Off
// is chosen, so a later choice reuses it; a new one is made when there is none and an address is
// selected.
void DMXReceiverElement::bang() {
    if (objectDeleted() || !manager_) return;
    const int tag = popUpButton_->selectedItemIndex() < 0 ? -1 : popUpButton_->selectedItemTag();
    changed_ = true;
    // Undoes the tag: 37 gives subnet 2, universe 5. For -1 the results are meaningless, and both
    // paths below test the tag before using them.
    const int subNet = tag / 16, universe = tag % 16;
    Ref<J5DMXPort> port;
    {
        std::lock_guard lk(portLock_);
        port = inputPort_;
    }
    if (port) {
        // Switched off before the address changes, then zeroed so that values of the old universe
        // don't show under the new one.
        port->setPortMode(J5DMXPort::Off);
        if (tag != -1) {
            port->zero();
            port->setSubNet(subNet);
            port->setUniverse(universe);
            port->setPortMode(J5DMXPort::Receiving);
            port->setChanged();
        }
        return;
    }
    if (tag < 0) return;
    port = manager_->createNewReceiverWithSubNet(subNet, universe);
    // On failure inputPort_ stays empty, and the next bang() tries again.
    if (!port) return;
    port->setChannelsDelegate(relay_);
    port->setChanged();
    {
        std::lock_guard lk(portLock_);
        inputPort_ = port;
    }
    // The local reference keeps the delegate alive during the call. portLock_ is already released,
    // so the delegate may call channels() from inside it.
    Ref<Object> delegate = delegateObject();
    if (auto* d = dynamic_cast<DMXReceiverElementDelegate*>(delegate.get())) d->dmxReceiverUpdated(this);
}

void DMXReceiverElement::portChannelsUpdated() {
    if (objectDeleted()) return;
    Ref<Object> delegate = delegateObject();
    auto* d = dynamic_cast<DMXReceiverElementDelegate*>(delegate.get());
    if (!d) return;
    // Set before the delegate is told, so a channels() call made from the callback reads the new
    // bytes.
    changed_ = true;
    d->dmxReceiverUpdated(this);
}

// Returns a copy of the cached values, unscaled, or an empty list when there is no port or it is
// off.
std::vector<float> DMXReceiverElement::channels() {
    if (objectDeleted()) return {};
    std::lock_guard lk(portLock_);
    if (!inputPort_ || inputPort_->portMode() == J5DMXPort::Off) return {};
    // The flag is cleared before the bytes are read, so an update arriving during the copy sets it
    // again and the next call refreshes.
    if (changed_.exchange(false) || channels_.empty()) {
        const auto bytes = inputPort_->channels();
        channels_.assign(bytes.begin(), bytes.end());
    }
    return channels_;
}

Value DMXReceiverElement::createSnapshot() { return createSnapshotWithPopUp(*popUpButton_); }

// Restores the pop-up's choice first; bang() then reads that choice and brings the port in line
// with it.
void DMXReceiverElement::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    loadSnapshotWithPopUp(snap, *popUpButton_, "-[DMXReceiverElement loadSnapshot:]");
    bang();
}

// Box and pop-up get the same text: description "Panel" with key "dmx" gives "Panel -> 'dmx'".
void DMXReceiverElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    const std::string text = description + " -> '" + key() + "'";
    ElementBox::setUIItemDescription(text);
    popUpButton_->setUIItemDescription(text);
}
