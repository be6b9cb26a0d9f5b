/*
 * Binds a HID device to a set of float nodes and turns its incoming readings into node messages
 * and detect notifications. A device-list change, a pop-up choice or a loaded snapshot ends in
 * useHIDDevice, which swaps the device and its delegate and has _populateElementsArray rebuild the
 * data sources and nodes. Readings then enter through receivedHIDMessage, which looks up the
 * source by cookie and scales with that source's current range. hidDevice_, desired_, status_ and
 * carriedRanges_ are shared between threads under lock_, while gone_ turns back late callbacks.
 * The options inspector edits the same sources the readings use.
 */
#include "app/plugins/hid/HIDInputPlugin.h"

#include <cmath>
#include <limits>

#include "app/control/ground/ControlNotifications.h"
#include "app/foundation/menus/KXMenuItemRep.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/utility/CommDisplay.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/hid/KXHIDDeviceElement.h"
#include "platform/hid/KXHIDManager.h"
#include "platform/hid/KXHIDMessage.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

JEXO_REGISTER_KIND(
    HIDInputPlugin, "KXPlugin", [] { return HIDInputPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 200, PluginKind{{{200, "HID Input"}}}}))

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// Menu tags are 32-bit and locations 64-bit, so a location outside the range is pinned to its end:
// 3000000000 becomes 2147483647. Setting, selecting and comparing tags must all go through this
// function, or a large location would not match its own menu item.
int32_t tagForLocation(int64_t location) {
    return int32_t(
        std::clamp<int64_t>(location, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Returns a copy, so callers can bind devices and change delegates while looping without holding
// the list's lock. A missing list reads as an empty one; callers that must tell the two apart test
// devices() themselves.
std::vector<Ref<KXHIDDevice>> listedDevices() {
    Ref<MutLockArray<KXHIDDevice>> list = KXHIDManager::mainManager()->devices();
    return list ? list->lockCreateArrayCopy() : std::vector<Ref<KXHIDDevice>>{};
}

// Runs inside makePanel, before make() has set options_ or filled the menu. The first text put in
// the status field is therefore still blank, and make() replaces it through _updateStatusText.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<HIDInputPlugin>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 300, 60);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // Both controls are 300 - 8 = 292 wide, which leaves a margin of 4 on each side, and both
    // stretch with the panel.
    Ref<KXPopUpButton> device =
        KXPopUpButton::initShowing(gfx::Rect(4, 32, frame.width() - 8, 22), plugin->deviceModel());
    device->setAutoresizingMask(ui::kViewWidthSizable);
    device->setPreventClickInspect(true);  // choosing a device leaves the inspectors as they are
    auto status = ui::TextField::labelWithString("");
    status->setFrame(gfx::Rect(4, 6, frame.width() - 8, 20));
    status->setAutoresizingMask(ui::kViewWidthSizable);
    content->addSubview(device);
    content->addSubview(status);
    plugin->setViews(device, status);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(HIDInputPlugin, buildPanel)

// ---- data sources

Ref<HIDInputPluginDS> HIDInputPluginDS::createWithHIDDeviceElement(const Ref<KXHIDDeviceElement>& element,
                                                                   const Ref<OSCNode>& node) {
    if (!element || !node) return nullptr;
    return makeObject<HIDInputPluginDS>(*element, node);
}

// Copies what it needs from the element and keeps no reference to it. The node is held weakly, so
// oscNode() returns null once the node is gone. The element's logical range is only the starting
// range; a snapshot, a carried range or an inspector edit can replace it.
HIDInputPluginDS::HIDInputPluginDS(const KXHIDDeviceElement& element, const Ref<OSCNode>& node)
    : node_(node),
      usageName_(element.usageName()),
      cookie_(int32_t(element.cookie())),
      elementType_(int32_t(element.elementType())),
      logicalMin_(element.logicalMin()),
      logicalMax_(element.logicalMax()) {}

void HIDInputPluginDS::prepareToBeDeleted() {
    if (deleted_.load()) return;
    // Passing null also takes the node out of the address space, so this is more than dropping a
    // reference.
    setOSCNode(nullptr);
    deleted_.store(true);
    Object::prepareToBeDeleted();
}

Value HIDInputPluginDS::createSnapshot() const {
    if (deleted_.load()) return Value();
    Value snap;
    snap.set("logicalMin", Value(int64_t(logicalMin())));
    snap.set("logicalMax", Value(int64_t(logicalMax())));
    return snap;
}

// The two bounds are independent: a key that is absent leaves its bound as it was. Numbers too
// large for 32 bits are pinned, so 5000000000 loads as 2147483647.
void HIDInputPluginDS::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    auto number = [](const Value& v) {
        return int32_t(
            std::clamp<int64_t>(v.toInt(0), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    if (snap.has("logicalMin")) setLogicalMin(number(snap["logicalMin"]));
    if (snap.has("logicalMax")) setLogicalMax(number(snap["logicalMax"]));
}

// Read from the node rather than from usageName_, so it includes any number added to make the name
// unique.
std::optional<std::string> HIDInputPluginDS::lengthyDescription() const {
    Ref<OSCNode> node = oscNode();
    if (!node) return std::nullopt;
    return node->nodeName();
}

// The reference is changed under nodeLock_, but the address space is called after the lock is
// released. Only a null argument removes the old node from the address space; switching to another
// node leaves the old one there.
void HIDInputPluginDS::setOSCNode(const Ref<OSCNode>& node) {
    Ref<OSCNode> old;
    {
        std::lock_guard guard(nodeLock_);
        old = node_.lock();
        if (node && old == node) return;
        node_ = node;
    }
    if (!node && old) space()->setNode(nullptr, old->fullName());
}

Ref<OSCNode> HIDInputPluginDS::oscNode() const {
    std::lock_guard guard(nodeLock_);
    return node_.lock();
}

// ---- the plug-in

// The panel is built while the plug-in is made, so its model exists first.
HIDInputPlugin::HIDInputPlugin() : deviceModel_(PopUpButtonUIObject::make()) {}

// Finishes what the constructor cannot do, since the options controller, the menu action and the
// observer need a reference to the finished object.
Ref<HIDInputPlugin> HIDInputPlugin::make() {
    auto plugin = makePanel<HIDInputPlugin>();
    plugin->inspectButtonVisibility_ = true;
    plugin->options_ = HIDInputOptionsController::make(plugin);
    bindModelAction(plugin->deviceModel_, plugin,
                    [](HIDInputPlugin& p, PopUpButtonUIObject&) { p.deviceButtonUsed(); });
    // The name has to be set before the menu is first built, because _populateElementsArray
    // publishes nothing while the plug-in name is empty.
    plugin->nameFromBase("HID Input");
    // The observer holds a weak reference, so being registered does not keep the plug-in alive.
    WeakRef<HIDInputPlugin> weak = plugin;
    plugin->devicesToken_ = NotificationCenter::defaultCenter().addObserver(KXHIDDevicesChangedNotification, nullptr,
                                                                            [weak](const Notification&) {
                                                                                if (auto p = weak.lock())
                                                                                    p->devicesChanged();
                                                                            });
    plugin->_updateDeviceMenu();
    plugin->deviceModel_->selectItemAtIndex(0, false);
    plugin->_updateStatusText();
    return plugin;
}

// Moves the menu work to the main thread whichever thread posted the change. The plug-in may go
// away before the block runs, so the block locks its weak reference again and _updateDeviceMenu
// tests gone_ again.
void HIDInputPlugin::devicesChanged() {
    if (gone_.load()) return;
    WeakRef<HIDInputPlugin> weak = selfRef<HIDInputPlugin>();
    dispatch::async(dispatch::main(), [weak] {
        if (auto p = weak.lock()) p->_updateDeviceMenu();
    });
}

// The exchange lets the teardown run once. With gone_ already set, useHIDDevice and
// _populateElementsArray return at once, which is why the sources, the nodes and the delegate are
// released by hand below.
void HIDInputPlugin::prepareToBeDeleted() {
    if (gone_.exchange(true)) return;
    if (devicesToken_) devicesToken_->invalidate();
    devicesToken_.reset();
    dataSources_->lockForEach([](const Ref<HIDInputPluginDS>& ds) { ds->prepareToBeDeleted(); });
    dataSources_->lockRemoveAllObjects();
    const std::string name = pluginName();
    // The element nodes went with their sources above; this removes the plug-in's own node that
    // held them.
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
    Ref<KXHIDDevice> device;
    {
        std::lock_guard guard(lock_);
        device.swap(hidDevice_);
    }
    // Gives the device back, since a device that has a delegate is passed over when plug-ins look
    // for a free one. The comparison keeps a delegate set by someone else in place.
    if (device && device->delegate().get() == static_cast<KXHIDDeviceDelegate*>(this)) device->setDelegate({});
    // The inspector is one shared object, so it is told to let go only if it is showing this
    // plug-in's options.
    if (options_ && options_->inspected()) HIDInputOptionsInspector::shared()->uninspectThisObject(options_);
    if (deviceModel_) deviceModel_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}

void HIDInputPlugin::setViews(const Ref<KXPopUpButton>& device, const Ref<ui::TextField>& status) {
    deviceView_ = device;
    statusView_ = status;
    syncViews();
}

// The status line shows the status text (the pop-up follows its model by itself).
void HIDInputPlugin::syncViews() {
    // Off the main thread this does nothing; the field is then brought up to date by the block
    // that _updateStatusText sends to the main queue.
    if (!dispatch::isMainThread()) return;
    if (statusView_) statusView_->setStringValue(statusText());
}

void HIDInputPlugin::setPluginName(const std::string& name) {
    if (gone_.load()) return;
    setPluginNameMovingNodes(name);
}

void HIDInputPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    // options_ is still unset while the panel is being made, so an early call stops after the base
    // class's part.
    if (!options_) return;
    if (inspected)
        HIDInputOptionsInspector::shared()->inspectThisObject(options_);
    else
        HIDInputOptionsInspector::shared()->uninspectThisObject(options_);
}

void HIDInputPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (deviceModel_) deviceModel_->setUIItemDescription(description);
}

// Hands out its own reference, so the device stays alive for the caller even if deviceWasRemoved
// clears hidDevice_ meanwhile.
Ref<KXHIDDevice> HIDInputPlugin::hidDevice() const {
    std::lock_guard guard(lock_);
    return hidDevice_;
}

std::string HIDInputPlugin::statusText() const {
    std::lock_guard guard(lock_);
    return status_;
}

// The characters are replaced before the leading slash is added, otherwise a slash in the usage
// name would split it into two path levels. "Hat [1]" becomes "Hat _1_" before sanitizing. A name
// with nothing left becomes "Input", which uniqueDataSourceNameForElementNamed then numbers.
std::string HIDInputPlugin::nodeNameForUsageName(const std::string& usageName) {
    std::string name = usageName;
    for (char& c : name)
        if (c == '/' || c == '[' || c == ']' || c == '!') c = '_';
    name = osc::trimFirstAndLastSlashes(osc::stringBySanitizingForOSCPath("/" + name));
    return name.empty() ? "Input" : name;
}

// ---- the device menu and choice

void HIDInputPlugin::_updateDeviceMenu() {
    if (gone_.load()) return;
    Ref<KXHIDManager> manager = KXHIDManager::mainManager();
    // Having no list at all differs from having an empty one: here the menu and the current
    // binding are left untouched.
    if (!manager->devices()) return;
    const std::vector<Ref<KXHIDDevice>> devices = listedDevices();
    Ref<KXMenuRep> menu = KXMenuRep::make();
    Ref<KXMenuItemRep> first =
        KXMenuItemRep::initWithTitle(std::string(devices.empty() ? "No HID Inputs Detected" : "Disabled"));
    // This item and the separator take indexes 0 and 1, and deviceButtonUsed relies on that when
    // it treats an index below 2 as no device.
    first->setTag(-1);
    menu->addItem(first);
    menu->addSeparatorItem();
    for (const Ref<KXHIDDevice>& d : devices) {
        // Without a display string the label shows page and usage as numbers, so page 1 with usage
        // 5 reads "1/5".
        const std::string usage =
            manager->displayStringForUsagePage(d->deviceUsagePage(), d->deviceUsage())
                .value_or(std::to_string(d->deviceUsagePage()) + "/" + std::to_string(d->deviceUsage()));
        Ref<KXMenuItemRep> item = KXMenuItemRep::initWithTitle(d->JEXOName() + " - " + usage);
        item->setTag(tagForLocation(d->location()));
        menu->addItem(item);
    }
    deviceModel_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // The device in use stays while it is attached, with its nodes, ranges and bindings.
    Ref<KXHIDDevice> current = hidDevice();
    // Devices are compared as objects, not by location. If a device returns as a new object, the
    // old one counts as detached and the relink below has to find it again.
    const bool attached = current && std::find(devices.begin(), devices.end(), current) != devices.end();
    if (attached) {
        deviceModel_->selectItemWithTag(tagForLocation(current->location()), false);
        _updateStatusText();
    } else {
        // Must come before the relink: it moves the current ranges into carriedRanges_ for the
        // elements to pick up again, and it leaves hidDevice() null, which the substitute steps
        // test for.
        useHIDDevice(nullptr);
        _relinkWithDeviceAllowingSubstitute(true);
    }
    syncViews();
}

// The fields are written under one lock, so createSnapshot cannot pair the location of one device
// with the name of another.
void HIDInputPlugin::takeDesiredFrom(const KXHIDDevice& device) {
    std::lock_guard guard(lock_);
    desired_.location = device.location();
    desired_.name = device.deviceName();
    desired_.usage = device.deviceUsage();
    desired_.usagePage = device.deviceUsagePage();
}

void HIDInputPlugin::deviceButtonUsed() {
    if (gone_.load()) return;
    if (!KXHIDManager::mainManager()->devices()) {
        KXLog("error: HID devices array was nil!");
        return;
    }
    {
        std::lock_guard guard(lock_);
        // Forgets the former choice first. If "Disabled" was picked and the old wish stayed, the
        // next change of the device list would bind that device again.
        desired_ = Desired{};
    }
    if (deviceModel_->indexOfSelectedItem() < 2) {
        {
            std::lock_guard guard(lock_);
            carriedRanges_.clear();
        }
        // Passing false matters even though carriedRanges_ was just cleared, because carrying
        // would fill it again from the sources being dropped.
        useHIDDevice(nullptr, false);
        return;
    }
    // The menu may be older than the list: the item names its device by location.
    const int32_t tag = deviceModel_->selectedItemTag();
    Ref<KXHIDDevice> chosen;
    for (const Ref<KXHIDDevice>& d : listedDevices())
        if (tagForLocation(d->location()) == tag) chosen = d;
    if (!chosen) {
        KXLog("\t\terr: %s, the chosen HID device is gone", "-[HIDInputPlugin deviceButtonUsed:]");
        _updateDeviceMenu();
        return;
    }
    // A device with a delegate is already in use, perhaps by this very plug-in, so the choice is
    // only remembered. Picking the device that is already bound thus keeps its nodes and edited
    // ranges.
    if (chosen->hasDelegate()) {
        takeDesiredFrom(*chosen);
        _updateStatusText();
        return;
    }
    {
        std::lock_guard guard(lock_);
        carriedRanges_.clear();
    }
    useHIDDevice(chosen, false);
    takeDesiredFrom(*chosen);
    _updateStatusText();
}

// The one place that binds or unbinds a device while the plug-in lives; null unbinds. The nodes
// are rebuilt even when the same device is given again.
void HIDInputPlugin::useHIDDevice(const Ref<KXHIDDevice>& device, bool carryRanges) {
    if (gone_.load()) return;
    Ref<KXHIDDevice> old;
    {
        std::lock_guard guard(lock_);
        old = hidDevice_;
        hidDevice_ = device;
    }
    // The old delegate is cleared only if it is still this plug-in and the device really changes.
    // This happens after lock_ is released.
    if (old && old != device && old->delegate().get() == static_cast<KXHIDDeviceDelegate*>(this)) old->setDelegate({});
    // The delegate is a weak reference, so the device does not own the plug-in. It also marks the
    // device as taken for other plug-ins.
    if (device) device->setDelegate(WeakRef<KXHIDDeviceDelegate>(selfRef<HIDInputPlugin>()));
    _populateElementsArray(carryRanges);
    _updateStatusText();
    if (options_ && options_->inspected()) HIDInputOptionsInspector::shared()->setNeedsRefresh(true);
}

// Clears out all sources and nodes, then publishes the elements of the current device. With no
// device or no name it stops after the clearing.
void HIDInputPlugin::_populateElementsArray(bool carryRanges) {
    if (gone_.load()) return;
    for (const Ref<HIDInputPluginDS>& ds : dataSources_->lockCreateArrayCopy()) {
        // Ranges are saved under their cookie before the sources go. Entries for cookies not seen
        // this time stay, so they can still match later.
        if (carryRanges) {
            std::lock_guard guard(lock_);
            carriedRanges_[ds->cookie()] = {ds->logicalMin(), ds->logicalMax()};
        }
        ds->prepareToBeDeleted();
    }
    dataSources_->lockRemoveAllObjects();
    const std::string name = pluginName();
    if (name.empty()) return;
    space()->setNode(nullptr, "/" + name);
    Ref<KXHIDDevice> device = hidDevice();
    if (!device) return;
    for (const Ref<KXHIDDeviceElement>& e : device->elements()) {
        // Page 16 is still published; page 17 and above get no node.
        if (e->usagePage() > 16) continue;
        // The name is checked against the sources added so far, so each must be in the array
        // before the next is named. Three elements called "Button" become "Button", "Button 1" and
        // "Button 2".
        const std::string dsName = uniqueDataSourceNameForElementNamed(nodeNameForUsageName(e->usageName()));
        Ref<OSCNode> node = space()->findNodeForAddress("/" + name + "/" + dsName, true);
        if (!node) continue;
        node->setNodeType(kOSCNodeTypeNumber);
        Ref<HIDInputPluginDS> ds = HIDInputPluginDS::createWithHIDDeviceElement(e, node);
        if (!ds) continue;
        {
            std::lock_guard guard(lock_);
            // A carried range replaces the one the device reports. It is set before the source
            // joins the array, so a reading on the HID thread cannot find the source with the
            // wrong range.
            if (auto it = carriedRanges_.find(ds->cookie()); it != carriedRanges_.end()) {
                ds->setLogicalMin(it->second.first);
                ds->setLogicalMax(it->second.second);
            }
        }
        dataSources_->lockAddObject(ds);
    }
}

std::string HIDInputPlugin::uniqueDataSourceNameForElementNamed(const std::optional<std::string>& name) const {
    // "Input" stands for an element without a usable name and is not used bare: the first one
    // becomes "Input 1", the next "Input 2".
    if (!name || *name == "Input") {
        for (int i = 1;; ++i)
            if (std::string candidate = "Input " + std::to_string(i); isThisNameUnique(candidate)) return candidate;
    }
    if (isThisNameUnique(*name)) return *name;
    for (int i = 1;; ++i)
        if (std::string candidate = *name + " " + std::to_string(i); isThisNameUnique(candidate)) return candidate;
}

// Looks only at this plug-in's sources, and a source whose node is gone does not reserve its name.
// No name at all counts as not unique.
bool HIDInputPlugin::isThisNameUnique(const std::optional<std::string>& name) const {
    if (!name) return false;
    bool unique = true;
    dataSources_->lockForEach([&](const Ref<HIDInputPluginDS>& ds) {
        if (Ref<OSCNode> node = ds->oscNode(); node && node->nodeName() == *name) unique = false;
    });
    return unique;
}

// Looks for the device in desired_ in three steps: exact match, same name, same usage pair. A
// substitute does not change desired_, so when the substitute goes away the device first wanted is
// again tried by its location.
void HIDInputPlugin::_relinkWithDeviceAllowingSubstitute(bool allowSubstitute, bool carryRanges) {
    if (gone_.load()) return;
    Desired d;
    {
        std::lock_guard guard(lock_);
        d = desired_;
    }
    std::vector<Ref<KXHIDDevice>> byName, byUsage;
    for (const Ref<KXHIDDevice>& device : listedDevices()) {
        if (device->hasDelegate()) continue;
        const bool sameUsage = device->deviceUsage() == d.usage && device->deviceUsagePage() == d.usagePage;
        // Location alone is not enough: if another kind of device now sits at the saved location,
        // its usage pair differs and it is not taken as the exact match.
        if (d.location && device->location() == *d.location && sameUsage) {
            useHIDDevice(device, carryRanges);
            // An exact match ends the search, and emptying both lists leaves nothing for the
            // substitute steps below.
            byName.clear();
            byUsage.clear();
            break;
        }
        if (d.name && *d.name == device->deviceName()) byName.push_back(device);
        if (sameUsage) byUsage.push_back(device);
    }
    if (!allowSubstitute) return;
    // Each step tests hidDevice() again, so a usage match is tried only when no name match was
    // bound. Among several candidates the first in list order is taken.
    if (!hidDevice() && !byName.empty()) useHIDDevice(byName.front(), carryRanges);
    if (!hidDevice() && !byUsage.empty()) useHIDDevice(byUsage.front(), carryRanges);
    if (Ref<KXHIDDevice> current = hidDevice())
        deviceModel_->selectItemWithTag(tagForLocation(current->location()), false);
    _updateStatusText();
}

// A bound device "Pad" at location 42 shows "Pad (42)". Unbound but still wanted it shows "Pad
// unavailable", and with no wanted location "No device selected".
void HIDInputPlugin::_updateStatusText() {
    Ref<KXHIDDevice> device = hidDevice();
    std::string text;
    {
        std::lock_guard guard(lock_);
        if (device)
            text = device->JEXOName() + " (" + std::to_string(device->location()) + ")";
        else if (desired_.location)
            text = desired_.name ? *desired_.name + " unavailable" : "Disconnected or in use";
        else
            text = "No device selected";
        status_ = text;
    }
    WeakRef<HIDInputPlugin> weak = selfRef<HIDInputPlugin>();
    // The block reads statusText() when it runs instead of capturing the text, so several queued
    // updates all end on the latest status.
    dispatch::asyncMainOrNow([weak] {
        if (auto p = weak.lock(); p && p->statusView_) p->statusView_->setStringValue(p->statusText());
    });
}

// ---- values (the HID manager's thread)

void HIDInputPlugin::receivedHIDMessage(const Ref<KXHIDMessage>& message, const Ref<KXHIDDevice>& device) {
    if (gone_.load() || !message) return;
    // Found under the read lock, published after it: a bound control may rebuild the array.
    Ref<HIDInputPluginDS> ds;
    dataSources_->lockForEach([&](const Ref<HIDInputPluginDS>& d) {
        if (!ds && d->cookie() == int32_t(message->cookie())) ds = d;
    });
    if (!ds) return;
    Ref<OSCNode> node = ds->oscNode();
    if (!node) return;
    const double v = message->value();
    const double lo = ds->logicalMin(), hi = ds->logicalMax();
    // With a range of 0 to 255 a reading of 51 gives 0.2, and 300 gives about 1.18. Swapped bounds
    // reverse the direction: minimum 255 and maximum 0 turn 51 into 0.8. Equal bounds would divide
    // by zero, so that single value is sent as it is.
    const double s = lo == hi ? lo : (v - lo) / (hi - lo);
    if (Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName())) {
        msg->addFloat(float(s));
        node->dispatchMessage(msg);
    }
    // Read before it is overwritten, since the change test further down compares against it.
    const double previous = ds->lastValue();
    ds->setLastValue(s);
    const std::optional<std::string> description = ds->lengthyDescription();
    std::string text;
    if (device && description)
        text = device->JEXOName() + ": " + *description;
    else if (description)
        text = *description;
    else if (device)
        text = device->deviceName() + ": Unknown Element";
    Value info;
    info.set("msgString", Value(text));
    // Observers get the raw reading here, while the node was sent the scaled one.
    info.set("value", Value(v));
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A button posts on each message, repeats included. Other elements post only when the scaled
    // value changes; as lastValue_ starts at 0, a first reading that scales to 0 posts nothing.
    if (ds->elementType() == int32_t(hid::ElementType::InputButton)) {
        controlnotes::postDetect(KXButtonDetectNotification, node);
        center.post(KXHIDButtonDetectNotification, message, info);
    } else if (s != previous || std::isnan(s) || std::isnan(previous)) {
        center.post(KXHIDNonButtonDetectNotification, message, info);
    }
}

// Drops only the reference, and only for the device in use. The sources keep their ranges until
// the next _updateDeviceMenu, which finds no current device, carries the ranges over and looks for
// a replacement.
void HIDInputPlugin::deviceWasRemoved(const Ref<KXHIDDevice>& device) {
    if (gone_.load() || !device) return;
    std::lock_guard guard(lock_);
    if (hidDevice_ == device) hidDevice_.reset();
}

// ---- snapshots

Value HIDInputPlugin::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    if (Value button = deviceModel_->createSnapshot(); !button.isNull()) snap.set("deviceButton", std::move(button));
    Ref<KXHIDDevice> device = hidDevice();
    std::optional<int64_t> location;
    std::optional<std::string> name;
    int32_t usage = -1, usagePage = -1;
    std::map<int32_t, std::pair<int32_t, int32_t>> ranges;
    {
        std::lock_guard guard(lock_);
        // Without the device the desired one is written, so a save keeps the binding and ranges.
        location = device ? std::optional<int64_t>(device->location()) : desired_.location;
        name = device ? std::optional<std::string>(device->deviceName()) : desired_.name;
        usage = device ? device->deviceUsage() : desired_.usage;
        usagePage = device ? device->deviceUsagePage() : desired_.usagePage;
        // With a device bound, the live sources below supply the ranges, so the carried ones are
        // needed only without it.
        if (!device) ranges = carriedRanges_;
    }
    // Without a location the usage pair and name are left out too, and loading such a snapshot
    // leaves no device to look for.
    if (location) {
        snap.set("location", Value(*location));
        snap.set("deviceUsage", Value(int64_t(usage)));
        snap.set("deviceUsagePage", Value(int64_t(usagePage)));
        if (name) snap.set("deviceName", Value(*name));
    }
    // Despite its key this is a dictionary from cookie to range, for example "12" with logicalMin
    // 0 and logicalMax 255.
    Value sources = Value::dictionary();
    for (const auto& [cookie, range] : ranges) {
        Value r;
        r.set("logicalMin", Value(int64_t(range.first)));
        r.set("logicalMax", Value(int64_t(range.second)));
        sources.set(std::to_string(cookie), r);
    }
    // Written after the carried ranges, so a live source wins where both have the same cookie.
    dataSources_->lockForEach([&](const Ref<HIDInputPluginDS>& ds) {
        if (Value s = ds->createSnapshot(); !s.isNull()) sources.set(std::to_string(ds->cookie()), std::move(s));
    });
    snap.set("dataSourcesArray", sources);
    return snap;
}

void HIDInputPlugin::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    if (!restoreContent()) return;
    if (snap.has("deviceButton")) deviceModel_->loadSnapshotAndOutput(snap["deviceButton"], false);
    // Falls back to -1, the value Desired uses for no usage.
    auto int32 = [](const Value& v) {
        return int32_t(
            std::clamp<int64_t>(v.toInt(-1), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    {
        std::lock_guard guard(lock_);
        // Starts from an empty wish, so keys absent from the snapshot do not leave parts of the
        // previous device behind.
        desired_ = Desired{};
        if (snap.has("deviceUsage")) desired_.usage = int32(snap["deviceUsage"]);
        if (snap.has("deviceUsagePage")) desired_.usagePage = int32(snap["deviceUsagePage"]);
        // The type is tested first because 0 would otherwise pass for a saved location; an absent
        // one must stay unset.
        if (snap["location"].isInteger() || snap["location"].isReal()) desired_.location = snap["location"].toInt(0);
        if (snap["deviceName"].isString()) desired_.name = snap["deviceName"].asString();
        // Saved ranges wait for their elements when the device is not here yet.
        carriedRanges_.clear();
        if (snap["dataSourcesArray"].isDictionary())
            for (const auto& [key, value] : snap["dataSourcesArray"].asDictionary()) {
                char* end = nullptr;
                const long cookie = std::strtol(key.c_str(), &end, 10);
                // The whole key has to be a decimal number: "12" is taken, "12x" is skipped, as is
                // an entry that is not a dictionary.
                if (end == key.c_str() || *end || !value.isDictionary()) continue;
                carriedRanges_[int32_t(cookie)] = {int32(value["logicalMin"]), int32(value["logicalMax"])};
            }
    }
    // Ranges are not carried here, since those of the device being dropped would overwrite the
    // ones just loaded wherever cookies coincide.
    _relinkWithDeviceAllowingSubstitute(true, false);
    const Value& sources = snap["dataSourcesArray"];
    if (sources.isDictionary())
        dataSources_->lockForEach([&](const Ref<HIDInputPluginDS>& ds) {
            const std::string key = std::to_string(ds->cookie());
            if (sources.has(key)) ds->loadSnapshot(sources[key]);
        });
    syncViews();
}

// ---- the options inspector

Ref<HIDInputOptionsInspector> HIDInputOptionsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<HIDInputOptionsInspector>([] {
        Ref<HIDInputOptionsInspector> i = makeObject<HIDInputOptionsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("HID Input Options Inspector");
        // Called after construction because it hands out references to this object as data source
        // and as the pane's object.
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void HIDInputOptionsInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, 200));
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 8, 264, 184));
    scroll->setHasVerticalScroller(true);
    table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, 264, 184));
    // The identifiers are matched as text in objectValueForTableColumn and setObjectValue, so a
    // change here must be made there too. The widths add up to 260 of the table's 264.
    for (auto [id, title, width, editable] : {std::tuple{"nameCol", "Name", 90.0, false},
                                              {"typeCol", "Type", 70.0, false},
                                              {"minCol", "Min", 50.0, true},
                                              {"maxCol", "Max", 50.0, true}}) {
        auto column = ui::TableColumn::initWithIdentifier(id);
        column->setTitle(title);
        column->setWidth(width);
        column->setEditable(editable);
        table_->addTableColumn(column);
    }
    table_->setDataSource(selfRef<HIDInputOptionsInspector>());
    scroll->setDocumentView(table_);
    pane->addSubview(scroll);
    pane->setObject(selfRef<HIDInputOptionsInspector>());
    setObjectView(pane);
}

bool HIDInputOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    // The plug-in can be gone while its options are still shown, so both are tested before the
    // rows are read again.
    if (Ref<HIDInputOptionsController> shown = inspectedObject(); shown && shown->plugin()) table_->reloadData();
    return result;
}

// A row number is an index into the data source array at the time of the call. Each cell looks its
// source up afresh because binding another device rebuilds the array, and callers have to accept
// null.
Ref<HIDInputPluginDS> HIDInputOptionsInspector::rowObject(long row) const {
    Ref<HIDInputOptionsController> shown = inspectedObject();
    Ref<HIDInputPlugin> plugin = shown ? shown->plugin() : nullptr;
    return plugin ? plugin->dataSourcesArray()->lockObjectAtIndex(row) : nullptr;
}

long HIDInputOptionsInspector::numberOfRowsInTableView(ui::TableView*) {
    Ref<HIDInputOptionsController> shown = inspectedObject();
    Ref<HIDInputPlugin> plugin = shown ? shown->plugin() : nullptr;
    return plugin ? long(plugin->dataSourcesArray()->count()) : 0;
}

Value HIDInputOptionsInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    Ref<HIDInputPluginDS> ds = rowObject(row);
    if (!ds || !column) return Value();
    const std::string& id = column->identifier();
    if (id == "nameCol") return Value(ds->lengthyDescription().value_or(""));
    if (id == "typeCol") {
        if (ds->elementType() == int32_t(hid::ElementType::InputButton)) return Value("Button");
        if (ds->elementType() == int32_t(hid::ElementType::InputAxis)) return Value("Axis");
        // An element that is neither button nor axis shows its usage name in place of a type.
        return Value(ds->usageName());
    }
    if (id == "minCol") return Value(int64_t(ds->logicalMin()));
    if (id == "maxCol") return Value(int64_t(ds->logicalMax()));
    return Value();
}

// An edit acts from the next reading on, as receivedHIDMessage fetches both bounds for each
// message. It changes this source only; the device's own range is not touched.
void HIDInputOptionsInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    Ref<HIDInputPluginDS> ds = rowObject(row);
    if (!ds || !column || value.isNull()) return;
    const std::string& id = column->identifier();
    if (id != "minCol" && id != "maxCol") return;
    int64_t number = 0;
    // Text counts up to its first non-digit, so "12abc" stores 12, while "abc" has no number and
    // leaves the bound unchanged.
    if (value.isString()) {
        const std::string& text = value.asString();
        char* end = nullptr;
        const long long parsed = std::strtoll(text.c_str(), &end, 10);
        if (end == text.c_str()) return;
        number = parsed;
    } else {
        number = value.toInt(0);
    }
    // Keeps an oversized entry at the nearest 32-bit limit instead of letting the conversion
    // change its value or sign.
    const int32_t bounded =
        int32_t(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    if (id == "minCol")
        ds->setLogicalMin(bounded);
    else
        ds->setLogicalMax(bounded);
}
