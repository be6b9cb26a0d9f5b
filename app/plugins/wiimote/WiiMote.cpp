/*
 * Turns the events of a Wii remote and its extension into OSC messages on nodes below the
 * plug-in's name. The Detect button starts a discovery and a device manager; a found device
 * becomes the remote, and once connected it gets its reports, LEDs and extension nodes. Connection
 * changes run on the main thread through onMain, while remoteEvent scales and publishes values on
 * the backend's thread. The two sides share the library objects, node references, smoothing lists
 * and status text under separate locks, and flags and axis settings as atomics.
 */
#include "app/plugins/wiimote/WiiMote.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/control/ground/ControlNotifications.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/wiimote/ColorChangePanel.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/TextField.h"

JEXO_REGISTER_KIND(
    WiiMote, "KXPlugin", [] { return WiiMote::make(); },
    (ClassRegistry::Kind{std::nullopt, 40, PluginKind{{{40, "Wiimote"}}}}))

namespace {
using wiikit::Source;

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// The degree constant of the orientation: 3.141569 / 180.
constexpr double kDegree = 0.01745316111111111;

// One controller's part of the address space. The leaves are number nodes that receive values, the
// points are the parents of X/Y pairs, and hiddenButtons keeps the Button directory out of menus.
struct TreeDef {
    const char* root;
    std::vector<const char*> leaves;
    std::vector<const char*> points;
    bool hiddenButtons;
};

// Leaf order is the order of the node references.
const TreeDef kTreeDefs[] = {
    {"WiiMote",
     {"Accel/X", "Accel/Y", "Accel/Z", "Orientation/Pitch", "Orientation/Roll", "Orientation/Yaw", "IR/X", "IR/Y",
      "Button/A", "Button/B", "Button/Up", "Button/Down", "Button/Left", "Button/Right", "Button/Minus", "Button/Plus",
      "Button/Home", "Button/1", "Button/2"},
     {"IR"},
     true},
    {"Nunchuk",
     {"Accel/X", "Accel/Y", "Accel/Z", "Orientation/Pitch", "Orientation/Roll", "Orientation/Yaw", "Joystick/X",
      "Joystick/Y", "Button/Z", "Button/C"},
     {"Joystick"},
     true},
    {"Classic",
     {"L Joystick/X", "L Joystick/Y", "R Joystick/X", "R Joystick/Y", "Button/X", "Button/Y", "Button/A", "Button/B",
      "Button/L", "Button/R", "Button/ZL", "Button/ZR", "Button/Up", "Button/Down", "Button/Left", "Button/Right",
      "Button/Minus", "Button/Home", "Button/Plus"},
     {"L Joystick", "R Joystick"},
     false},
};
// Positions in the leaf lists above, each the first of its group; the neighbours follow by adding.
// kPitch + 2 is 5, Orientation/Yaw. Reordering a list without changing these sends values to the
// wrong nodes.
constexpr int kAccX = 0, kPitch = 3, kIRx = 6, kJoyX = 6, kLJoyX = 0, kRJoyX = 2;

// The -1 for an unknown leaf can go straight into node(), which answers it with null.
int leafIndex(int tree, const std::string& leaf) {
    const auto& leaves = kTreeDefs[tree].leaves;
    for (size_t i = 0; i < leaves.size(); ++i)
        if (leaf == leaves[i]) return int(i);
    return -1;
}

// The button leaf of an identifier (the button's bit in its controller's report), by source.
const char* buttonLeaf(Source source, uint32_t id) {
    // The same bit means different buttons: 4 is B on the remote, ZR on the Classic and nothing on
    // the Nunchuk. A null entry makes parseButtonEvent drop the event. Ids are matched whole, so
    // two bits combined find no row.
    struct Row {
        uint32_t id;
        const char *remote, *nunchuk, *classic;
    };
    // clang-format off
    static const Row rows[] = {
        {1, "Button/2", "Button/Z", "Button/Up"},        {2, "Button/1", "Button/C", "Button/Left"},
        {4, "Button/B", nullptr, "Button/ZR"},           {8, "Button/A", nullptr, "Button/X"},
        {16, "Button/Minus", nullptr, "Button/A"},       {32, nullptr, nullptr, "Button/Y"},
        {64, nullptr, nullptr, "Button/B"},              {128, "Button/Home", nullptr, "Button/ZL"},
        {256, "Button/Left", nullptr, nullptr},          {512, "Button/Right", nullptr, "Button/R"},
        {1024, "Button/Down", nullptr, "Button/Plus"},   {2048, "Button/Up", nullptr, "Button/Home"},
        {4096, "Button/Plus", nullptr, "Button/Minus"},  {8192, nullptr, nullptr, "Button/L"},
        {16384, nullptr, nullptr, "Button/Down"},        {32768, nullptr, nullptr, "Button/Right"},
    };
    // clang-format on
    for (const Row& r : rows)
        if (r.id == id) switch (source) {
                case Source::Remote: return r.remote;
                case Source::Nunchuk: return r.nunchuk;
                case Source::Classic: return r.classic;
            }
    return nullptr;
}

double degrees(double ratio) {
    // Zero over zero arrives here as NaN and counts as 0 degrees. Division of a nonzero value by
    // zero gives an infinite ratio, which atan turns into about 90 or -90 degrees, so callers
    // needn't check their divisors.
    if (std::isnan(ratio)) ratio = 0;
    const double a = std::atan(ratio);
    return std::isnan(a) ? 0 : a / kDegree;
}

// Indexed by axis, then by offset, low and high. createSnapshot and loadSnapshot fill their arrays
// in that same order, and the strings are the keys of saved snapshots, so changing one makes older
// snapshots lose that setting.
const char* const kOptionKeys[3][3] = {
    {"pitchOff", "pitchLow", "pitchHigh"}, {"rollOff", "rollLow", "rollHigh"}, {"yawOff", "yawLow", "yawHigh"}};
const char* const kInvertKeys[3] = {"pitchInvert", "rollInvert", "yawInvert"};

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<WiiMote>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 280, 64);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    Ref<ButtonUIObjectControl> detect = ButtonUIObjectControl::initWithFrame(gfx::Rect(4, 34, 90, 24));
    detect->setPreventClickInspect(true);
    plugin->detectButton()->addView(detect->viewLink());
    content->addSubview(detect);
    Ref<ColorChangePanel> battery = ColorChangePanel::initWithFrame(gfx::Rect(236, 38, 40, 16));
    battery->setAutoresizingMask(ui::kViewMinXMargin);
    content->addSubview(battery);
    Ref<ui::TextField> status = ui::TextField::labelWithString("");
    status->setFrame(gfx::Rect(4, 6, frame.width() - 8, 20));
    status->setAutoresizingMask(ui::kViewWidthSizable);
    content->addSubview(status);
    // Handing over the views also brings them up to date, so a panel built after the connection
    // shows the present status and battery level.
    plugin->setViews(detect, status, battery);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(WiiMote, buildPanel)

// ---- life

WiiMote::WiiMote() : detectButton_(ButtonUIObject::make()) {
    detectButton_->setButtonType(ButtonUIObject::kMomentary);
    detectButton_->setTitle("Detect");
}

// The observers and the button action need a finished object to refer to, so they are set here and
// not in the constructor. The observers hold it weakly, which lets the plug-in go while they are
// registered. The name must come before createBaseNodes, since createTree makes nothing for an
// empty name.
Ref<WiiMote> WiiMote::make() {
    auto plugin = makePanel<WiiMote>();
    plugin->inspectButtonVisibility_ = true;
    plugin->backend_ = wiikit::Backend::shared();
    plugin->options_ = WMOptionsController::make(plugin);
    bindModelAction(plugin->detectButton_, plugin, [](WiiMote& p, ButtonUIObject&) { p.detectButtonUsed(); });
    WeakRef<WiiMote> weak = plugin;
    auto& center = NotificationCenter::defaultCenter();
    // Between the start and done notifications remoteEvent drops its events, so the remote doesn't
    // send values into a preset that is still being restored.
    plugin->presetStartObserver_ = center.addObserver(kPresetStartNotification, nullptr, [weak](const Notification&) {
        if (auto p = weak.lock()) p->restoringPreset_.store(true);
    });
    plugin->presetDoneObserver_ = center.addObserver(kPresetDoneNotification, nullptr, [weak](const Notification&) {
        if (auto p = weak.lock()) p->restoringPreset_.store(false);
    });
    plugin->nameFromBase("WiiMote");
    plugin->terminateObserver_ =
        center.addObserver(kApplicationWillTerminateNotification, nullptr, [weak](const Notification&) {
            if (auto p = weak.lock()) p->applicationWillTerminateNotification();
        });
    plugin->createBaseNodes();
    return plugin;
}

void WiiMote::prepareToBeDeleted() {
    // The exchange lets a second call return at once. Setting the flag first also turns queued
    // onMain work and incoming events into no-ops while the rest is taken down.
    if (gone_.exchange(true)) return;
    presetStartObserver_ = presetDoneObserver_ = terminateObserver_ = NotificationToken();
    // A pending retryBusyClose holds the older generation and stops when it sees the new one.
    busyGeneration_.fetch_add(1);
    if (detectButton_) detectButton_->prepareToBeDeleted();
    destroyAllNodes();
    std::shared_ptr<wiikit::Remote> remote;
    std::shared_ptr<wiikit::Discovery> discovery;
    std::shared_ptr<wiikit::DeviceManager> manager;
    {
        // The members are emptied under the lock but released after it. Ending a backend object's
        // threads while holding the lock could wait on a callback that itself wants libraryLock_.
        std::lock_guard guard(libraryLock_);
        remote.swap(mote_);
        discovery.swap(discovery_);
        manager.swap(hidManager_);
    }
    discovery.reset();
    if (manager) manager->close();
    manager.reset();
    if (remote)
        if (auto device = remote->device()) device->close();
    remote.reset();
    // Asking inspected() first matters because shared() would otherwise build the inspector just
    // to take nothing out of it.
    if (options_ && options_->inspected()) WMOptionsInspector::shared()->uninspectThisObject(options_);
    KXPlugin::prepareToBeDeleted();
}

void WiiMote::applicationWillTerminateNotification() { dropLibraryObjects(true, true, true); }

// Each flag picks one member to let go. The swaps leave the members null for other threads at
// once, while the locals keep the objects until the function returns; flags left false touch
// nothing.
void WiiMote::dropLibraryObjects(bool remote, bool discovery, bool manager) {
    std::shared_ptr<wiikit::Remote> r;
    std::shared_ptr<wiikit::Discovery> d;
    std::shared_ptr<wiikit::DeviceManager> m;
    {
        std::lock_guard guard(libraryLock_);
        if (remote) r.swap(mote_);
        if (discovery) d.swap(discovery_);
        if (manager) m.swap(hidManager_);
    }
    // Released here, outside the lock: a backend object's threads end as it goes.
    if (m) m->close();
}

// True from the moment deviceFound stores a remote, before remoteConnected has confirmed it. A
// click on Detect in that interval therefore disconnects.
bool WiiMote::hasRemote() const {
    std::lock_guard guard(libraryLock_);
    return mote_ != nullptr;
}

// The gone_ flag is tested twice, since teardown may come between queuing and running. The block
// holds the plug-in weakly, so waiting work doesn't prolong its life.
void WiiMote::onMain(std::function<void(WiiMote&)> fn) {
    if (gone_.load()) return;
    WeakRef<WiiMote> weak = selfRef<WiiMote>();
    dispatch::asyncMainOrNow([weak, fn = std::move(fn)] {
        if (auto p = weak.lock(); p && !p->gone_.load()) fn(*p);
    });
}

// ---- names, panel and inspector

void WiiMote::setPluginName(const std::string& name) {
    if (gone_.load()) return;
    // The nodes move first, because refreshNodeReferences looks them up under the new name.
    setPluginNameMovingNodes(name);
    refreshNodeReferences();
}

void WiiMote::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    // The shared inspector is given the options controller, from which it finds its way back to
    // this plug-in.
    if (!options_) return;
    if (inspected)
        WMOptionsInspector::shared()->inspectThisObject(options_);
    else
        WMOptionsInspector::shared()->uninspectThisObject(options_);
}

void WiiMote::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (detectButton_) detectButton_->setUIItemDescription(description);
}

void WiiMote::setViews(const Ref<ButtonUIObjectControl>& detect, const Ref<ui::TextField>& status,
                       const Ref<ColorChangePanel>& battery) {
    detectView_ = detect;
    statusView_ = status;
    batteryView_ = battery;
    syncViews();
}

std::string WiiMote::statusText() const {
    std::lock_guard guard(statusLock_);
    return status_;
}

// May be called off the main thread, as retryBusyClose does. The text is stored under its lock,
// and the lock is released before syncViews, whose block takes it again through statusText.
void WiiMote::setStatus(const std::string& text) {
    {
        std::lock_guard guard(statusLock_);
        status_ = text;
    }
    syncViews();
}

void WiiMote::setBatteryShown(bool shown) {
    batteryShown_.store(shown);
    syncViews();
}

void WiiMote::batteryLevelChanged(double level) {
    batteryLevel_.store(level);
    syncViews();
}

// The status line and the battery indicator follow the plug-in on the main thread.
void WiiMote::syncViews() {
    // Requests made while a block is waiting fold into that one, so a burst of status and battery
    // changes costs a single update.
    if (viewSyncPending_.exchange(true)) return;
    WeakRef<WiiMote> weak = selfRef<WiiMote>();
    dispatch::asyncMainOrNow([weak] {
        auto p = weak.lock();
        if (!p) return;
        // Cleared before the values are read: a change that arrives during the update then queues
        // another pass and isn't lost.
        p->viewSyncPending_.store(false);
        if (p->statusView_) p->statusView_->setStringValue(p->statusText());
        if (p->batteryView_) {
            p->batteryView_->setHidden(!p->batteryShown());
            p->batteryView_->setVal(p->batteryLevel());
        }
    });
}

// ---- node trees

void WiiMote::createBaseNodes() { createTree(0); }
void WiiMote::createNunchukNodes() { createTree(1); }
void WiiMote::createClassicNodes() { createTree(2); }
void WiiMote::destroyBaseNodes() { destroyTree(0); }
void WiiMote::destroyNunchukNodes() { destroyTree(1); }
void WiiMote::destroyClassicNodes() { destroyTree(2); }

void WiiMote::createTree(int tree) {
    const std::string name = pluginName();
    // Without a name there is no address to build, and after teardown no node may come back.
    if (name.empty() || gone_.load()) return;
    const TreeDef& def = kTreeDefs[tree];
    const std::string base = "/" + name + "/" + def.root;
    std::vector<WeakRef<OSCNode>> refs;
    for (const char* leaf : def.leaves) {
        // For a plug-in named Pad the first leaf is /Pad/WiiMote/Accel/X. A failed lookup is still
        // pushed as an empty reference, since the position in the list is the leaf's index.
        Ref<OSCNode> node = space()->findNodeForAddress(base + "/" + leaf, true);
        if (node) node->setNodeType(kOSCNodeTypeNumber);
        refs.push_back(node);
    }
    // The points and directories are parents of the leaves just made, so they are typed after that
    // loop.
    for (const char* point : def.points)
        if (Ref<OSCNode> node = space()->findNodeForAddress(base + "/" + point)) node->setNodeType(kOSCNodeType2DPoint);
    if (def.hiddenButtons)
        if (Ref<OSCNode> node = space()->findNodeForAddress(base + "/Button")) node->setHiddenInMenu(true);
    std::vector<std::string> directories{base, base + "/Button"};
    if (tree == 0) directories.insert(directories.begin(), "/" + name);
    for (const std::string& address : directories)
        if (Ref<OSCNode> node = space()->findNodeForAddress(address)) node->setNodeType(kOSCNodeTypeUntyped);
    // The list is built without the lock and put in place in one step. The backend's thread finds
    // either the old references or the complete new ones, and the lock isn't held during address
    // space calls.
    std::lock_guard guard(nodesLock_);
    nodes_[size_t(tree)] = std::move(refs);
}

void WiiMote::destroyTree(int tree) {
    {
        // References go before the nodes, so new events find nothing to publish to. The empty list
        // also tells refreshNodeReferences that this tree isn't held.
        std::lock_guard guard(nodesLock_);
        nodes_[size_t(tree)].clear();
    }
    const std::string name = pluginName();
    if (!name.empty()) space()->setNode(nullptr, "/" + name + "/" + kTreeDefs[tree].root);
}

void WiiMote::destroyAllNodes() {
    {
        std::lock_guard guard(nodesLock_);
        for (auto& refs : nodes_) refs.clear();
    }
    const std::string name = pluginName();
    // Removing the plug-in's own node takes the trees below it along. The check for an empty name
    // is needed because the address would then be "/", the root of the address space.
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
}

// After a rename the trees stand at the new name: each held tree is looked up there again.
void WiiMote::refreshNodeReferences() {
    const std::string name = pluginName();
    if (name.empty()) return;
    for (int tree = 0; tree < kTrees; ++tree) {
        {
            std::lock_guard guard(nodesLock_);
            // An empty list marks a tree that isn't there, such as the Nunchuk's with nothing
            // plugged in; it stays empty after the rename.
            if (nodes_[size_t(tree)].empty()) continue;
        }
        const TreeDef& def = kTreeDefs[tree];
        std::vector<WeakRef<OSCNode>> refs;
        for (const char* leaf : def.leaves)
            refs.push_back(space()->findNodeForAddress("/" + name + "/" + def.root + "/" + leaf));
        std::lock_guard guard(nodesLock_);
        nodes_[size_t(tree)] = std::move(refs);
    }
}

// The range check covers both leafIndex's -1 and the empty list of an absent tree. The result is a
// strong reference, so the node stays alive while the caller uses it, even if its tree is
// destroyed meanwhile.
Ref<OSCNode> WiiMote::node(int tree, int leaf) const {
    std::lock_guard guard(nodesLock_);
    const auto& refs = nodes_[size_t(tree)];
    return leaf >= 0 && size_t(leaf) < refs.size() ? refs[size_t(leaf)].lock() : nullptr;
}

// Takes an address without the plug-in's name: Nunchuk/Joystick/X splits at the first slash into
// tree 1 and leaf Joystick/X, index 6. With a leading slash the root is empty and matches no tree.
Ref<OSCNode> WiiMote::heldNode(const std::string& relativeAddress) const {
    const size_t slash = relativeAddress.find('/');
    if (slash == std::string::npos) return nullptr;
    const std::string root = relativeAddress.substr(0, slash);
    for (int tree = 0; tree < kTrees; ++tree)
        if (root == kTreeDefs[tree].root) return node(tree, leafIndex(tree, relativeAddress.substr(slash + 1)));
    return nullptr;
}

void WiiMote::publish(const Ref<OSCNode>& node, double value) {
    // Callers pass the result of node() unchecked, so values for a tree that isn't there end here.
    if (!node) return;
    if (Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName())) {
        msg->addFloat(float(value));
        node->dispatchMessage(msg);
    }
}

// ---- settings

WiiMote::AxisSettings& WiiMote::settings(Source source, Axis axis) {
    // A source other than the Nunchuk gets the remote's settings, the Classic included.
    return (source == Source::Nunchuk ? chukSettings_ : wiiSettings_)[size_t(axis)];
}

const WiiMote::AxisSettings& WiiMote::settings(Source source, Axis axis) const {
    return (source == Source::Nunchuk ? chukSettings_ : wiiSettings_)[size_t(axis)];
}

// The mask is kept even with no remote connected, and remoteConnected sends it later. The pointer
// is copied under the lock and used outside it, so the remote can't vanish during the call and the
// lock isn't held over it.
void WiiMote::setLedState(int32_t mask) {
    if (gone_.load()) return;
    ledState_.store(mask);
    std::shared_ptr<wiikit::Remote> remote;
    {
        std::lock_guard guard(libraryLock_);
        remote = mote_;
    }
    if (remote) remote->setLEDMask(uint8_t(mask & 0xff));
}

// ---- values (the backend's thread)

double WiiMote::normalisedAngle(double angle, double offset, double lo, double hi, bool invert) {
    // Works in whole turns. An angle of 270 with offset 0.5 gives 1.25, which wraps to 0.25;
    // between bounds 0 and 0.5 that comes out as 0.5. Inverted, it is 0.75, is held at 0.5 and
    // gives 1. The test on the bounds is written as a negation so that a NaN bound fails it too.
    double v = angle / 360 + offset;
    if (v > 1) v -= 1;
    if (invert) v = 1 - v;
    // Equal or crossed bounds leave no range to scale into.
    if (!(hi > lo)) return 0;
    // An infinite lower bound would make this infinity over infinity, and the NaN is returned as
    // 0.
    const double c = (std::max(lo, std::min(hi, v)) - lo) / (hi - lo);
    return std::isfinite(c) ? c : 0;
}

void WiiMote::accelerationChanged(int32_t source, double x, double y, double z) {
    // Sources 0 and 1 serve below as tree numbers and as offsets into the smoothing lists. The
    // Classic has no acceleration leaves and no lists, so it is turned away.
    if (source != int32_t(Source::Remote) && source != int32_t(Source::Nunchuk)) return;
    const int tree = source;
    publish(node(tree, kAccX), x);
    publish(node(tree, kAccX + 1), y);
    publish(node(tree, kAccX + 2), z);
    // Moves the reading from 0 to 1 with rest at 0.5 onto -1 to 1, since the signs choose the
    // quadrant below.
    const double xr = (x - 0.5) * 2, yr = (y - 0.5) * 2, zr = (z - 0.5) * 2;
    // The arctangent covers half a turn, so the signs supply the rest. With y and z both 1 the
    // ratio is 1, about 45 degrees, and the pitch is 135. With both 0 the ratio is again 1, but
    // the pitch is 315. Yaw does the same with x in place of z.
    double pitch = degrees(zr / yr);
    pitch = yr >= 0 ? 180 - pitch : (zr < 0 ? 360 - pitch : -pitch);
    double yaw = degrees(xr / yr);
    yaw = yr >= 0 ? 180 - yaw : (xr < 0 ? 360 - yaw : -yaw);
    // Roll divides by x, so x chooses between the halves around 90 and 270: x at 1 and z at rest
    // give 90, x at 0 gives 270.
    double roll = degrees(zr / xr);
    roll = xr >= 0 ? 90 - roll : 270 - roll;
    const double angles[3] = {pitch, roll, yaw};
    double values[3];
    {
        std::lock_guard guard(smoothLock_);
        for (int a = 0; a < 3; ++a) {
            const AxisSettings& s = settings(Source(source), Axis(a));
            const double c =
                normalisedAngle(angles[a], s.offset.load(), s.clipLow.load(), s.clipHigh.load(), s.invert.load());
            // Three lists for each source: the Nunchuk's roll uses 1 * 3 + 1 = 4. They hold the
            // latest scaled values, and the mean is taken over those present, so the first event
            // passes through unaveraged.
            std::deque<float>& list = smooth_[size_t(source * 3 + a)];
            list.push_back(float(c));
            while (list.size() > size_t(kOrientationSmoothingCount)) list.pop_front();
            double sum = 0;
            for (float f : list) sum += double(f);
            values[a] = sum / double(list.size());
        }
    }
    // Published after smoothLock_ is released, because dispatching a message runs receivers that
    // shouldn't hold up or re-enter the smoothing.
    for (int a = 0; a < 3; ++a) publish(node(tree, kPitch + a), values[a]);
}

void WiiMote::irPointMovedX(double x, double y) {
    // A point beyond the edge is held there: remoteEvent's mapping turns -2 into about -0.41,
    // which is published as 0.
    auto limit = [](double v) {
        if (v > 1) v = 1;
        if (v < 0) v = 0;
        return v;
    };
    publish(node(0, kIRx), limit(x));
    publish(node(0, kIRx + 1), limit(y));
}

void WiiMote::parseButtonEvent(const wiikit::Event& event, bool pressed) {
    const char* leaf = buttonLeaf(event.source, event.button);
    if (!leaf) return;
    // The Source values double as tree numbers, so their order must stay that of kTreeDefs.
    const int tree = int(event.source);
    Ref<OSCNode> n = node(tree, leafIndex(tree, leaf));
    if (!n) return;
    publish(n, pressed ? 1.0 : 0.0);
    // Posted for presses and releases alike, and after the value has gone out.
    controlnotes::postDetect(KXButtonDetectNotification, n);
}

// The Nunchuk's one stick is known by its source, the Classic's two by subkind as well. The Y leaf
// directly follows X in the lists, hence leaf + 1. The values go out as they come, without limits.
void WiiMote::parseJoystickEvent(const wiikit::Event& event) {
    int tree, leaf;
    if (event.source == Source::Nunchuk) {
        tree = 1, leaf = kJoyX;
    } else if (event.source == Source::Classic && event.subkind == wiikit::kStickLeft) {
        tree = 2, leaf = kLJoyX;
    } else if (event.source == Source::Classic && event.subkind == wiikit::kStickRight) {
        tree = 2, leaf = kRJoyX;
    } else {
        return;
    }
    publish(node(tree, leaf), event.x);
    publish(node(tree, leaf + 1), event.y);
}

void WiiMote::remoteEvent(wiikit::Remote&, const wiikit::Event& event) {
    if (gone_.load() || restoringPreset_.load()) return;
    switch (event.kind) {
        case wiikit::EventKind::Button: parseButtonEvent(event, !event.buttonUp); break;
        case wiikit::EventKind::Accelerometer:
            accelerationChanged(int32_t(event.source), event.x, event.y, event.z);
            break;
        // Maps -1.1 to 1.1 onto 0 to 1, so the centre, 0, becomes 0.5.
        case wiikit::EventKind::IR: irPointMovedX((event.x + 1.1) / 2.2, (event.y + 1.1) / 2.2); break;
        case wiikit::EventKind::Stick: parseJoystickEvent(event); break;
        // An extension change creates and removes nodes, so it moves to the main thread. The
        // battery level is just stored here and shown by syncViews; a raw value of half
        // kBatteryFull gives 0.5, and larger ones stop at 1.
        case wiikit::EventKind::Status:
            if (event.subkind == wiikit::kStatusExtensionChanged)
                onMain([](WiiMote& p) { p.wiiRemoteExpansionPortChanged(); });
            else if (event.subkind == wiikit::kStatusBattery)
                batteryLevelChanged(std::min(100.0, double(event.rawStatus) * 100 / wiikit::kBatteryFull) / 100);
            break;
    }
}

// ---- connection (main thread)

void WiiMote::detectButtonUsed() {
    if (gone_.load()) return;
    // A busy device waiting for its next close is let go.
    busyGeneration_.fetch_add(1);
    // The button works as a switch: with a remote held it ends the connection and the search,
    // otherwise it starts a new search.
    if (hasRemote()) {
        setStatus("Manually Disconnected");
        setBatteryShown(false);
        dropLibraryObjects(true, true, true);
        return;
    }
    setStatus("Detect clicked!");
    dropLibraryObjects(false, true, false);
    std::shared_ptr<wiikit::Discovery> discovery = backend_->makeDiscovery();
    {
        std::lock_guard guard(libraryLock_);
        discovery_ = discovery;
    }
    // A discovery that can't start changes the status but doesn't end the search, as the device
    // manager is opened below either way.
    if (discovery && discovery->canStart()) {
        discovery->setDelegate(WeakRef<wiikit::Delegate>(selfRef<WiiMote>()));
        discovery->start(0);
    } else {
        setStatus("No bluetooth hardware powered on/connected");
    }
    dropLibraryObjects(false, false, true);
    std::shared_ptr<wiikit::DeviceManager> manager = backend_->makeDeviceManager();
    if (!manager) return;
    {
        std::lock_guard guard(libraryLock_);
        hidManager_ = manager;
    }
    // The manager is already stored and has its delegate before it opens, because deviceFound
    // refuses a device whose manager isn't the held one.
    manager->setDelegate(WeakRef<wiikit::Delegate>(selfRef<WiiMote>()));
    manager->open();
}

void WiiMote::deviceFound(wiikit::DeviceManager& manager, const std::shared_ptr<wiikit::Device>& device) {
    // The pointer serves for comparison and isn't followed later, as the manager may be gone by
    // then. A device reported by a manager that has since been replaced is ignored.
    const wiikit::DeviceManager* from = &manager;
    onMain([from, device](WiiMote& p) {
        {
            std::lock_guard guard(p.libraryLock_);
            if (p.hidManager_.get() != from || !device) return;
        }
        // The previous remote is let go before a new one is made. The new one is stored before
        // connect(), since remoteConnected compares its sender with mote_.
        p.dropLibraryObjects(true, false, false);
        if (std::shared_ptr<wiikit::Remote> remote = p.backend_->makeRemote(device)) {
            {
                std::lock_guard guard(p.libraryLock_);
                p.mote_ = remote;
            }
            remote->setDelegate(WeakRef<wiikit::Delegate>(p.selfRef<WiiMote>()));
            remote->connect();
            return;
        }
        // Reached when the backend makes no remote from the device. A busy answer starts the
        // retries, tied to the present generation.
        if (device->close() == wiikit::kCloseBusy) {
            p.setStatus("Device busy");
            p.retryBusyClose(device, p.busyGeneration_.load(), 1);
        }
    });
}

// The next close of a busy device, off the main thread, unless detect or teardown came between.
void WiiMote::retryBusyClose(const std::shared_ptr<wiikit::Device>& device, uint64_t generation, int tries) {
    // The close in deviceFound counts as the first try, so kBusyRetries is the number of closes in
    // all: a limit of 3 would mean that one and two delayed ones.
    if (tries >= kBusyRetries) {
        KXLog("err: %s, the Wii remote device stays busy, given up", "-[WiiMote deviceFound:]");
        return;
    }
    busyRetriesInFlight_.fetch_add(1);
    WeakRef<WiiMote> weak = selfRef<WiiMote>();
    dispatch::after(kBusyRetryInterval, dispatch::global(), [weak, device, generation, tries] {
        Ref<WiiMote> p = weak.lock();
        if (!p) return;
        // The flag and generation are tested before close(), so after a new detect or teardown the
        // device isn't touched again by this chain.
        if (!p->gone_.load() && p->busyGeneration_.load() == generation && device->close() == wiikit::kCloseBusy) {
            p->setStatus("Device busy");
            p->retryBusyClose(device, generation, tries + 1);
        }
        // The next retry has already been counted when this one is taken off, so the count doesn't
        // reach zero in the middle of a chain.
        p->busyRetriesInFlight_.fetch_sub(1);
        // The plug-in goes on the main thread, with its library objects.
        dispatch::async(dispatch::main(), [p = std::move(p)]() mutable { p.reset(); });
    });
}

// Lets go of the remote alone; the manager stays open and the discovery is kept.
void WiiMote::deviceLost(wiikit::DeviceManager&, const std::shared_ptr<wiikit::Device>&) {
    onMain([](WiiMote& p) {
        p.dropLibraryObjects(true, false, false);
        p.setStatus("Wiimote Disconnected");
        p.setBatteryShown(false);
    });
}

void WiiMote::discoveryStateChanged(wiikit::Discovery& discovery) {
    if (!discovery.isRunning()) return;
    onMain([](WiiMote& p) { p.setStatus("Searching..."); });
}

void WiiMote::discoveryStopped(wiikit::Discovery&, int32_t code) {
    // Other stop codes leave the status line as it is.
    if (code != wiikit::kDiscoveryNoRemoteFound) return;
    onMain([](WiiMote& p) { p.setStatus("No remote found, detect halted"); });
}

void WiiMote::remoteConnected(wiikit::Remote& remote) {
    const wiikit::Remote* from = &remote;
    onMain([from](WiiMote& p) {
        std::shared_ptr<wiikit::Remote> r;
        {
            std::lock_guard guard(p.libraryLock_);
            // A late report from a remote that has been replaced or dropped is ignored. The copy
            // keeps the remote alive once the lock is released.
            if (p.mote_.get() != from) return;
            r = p.mote_;
        }
        r->enableReports(true, true, true);
        p.setStatus("Wiimote connected: " + r->address());
        p.setBatteryShown(true);
        // Sends the mask set or loaded before the connection. The extension check after it gives
        // nodes to an extension that was already plugged in.
        r->setLEDMask(uint8_t(p.ledState() & 0xff));
        p.wiiRemoteExpansionPortChanged();
    });
}

void WiiMote::remoteDisconnected(wiikit::Remote& remote) {
    const wiikit::Remote* from = &remote;
    onMain([from](WiiMote& p) {
        {
            std::lock_guard guard(p.libraryLock_);
            // After a manual disconnect mote_ is already null, so this late report doesn't
            // overwrite the status "Manually Disconnected".
            if (p.mote_.get() != from) return;
        }
        // Unlike deviceLost, this ends the manager and discovery too, so a new search takes
        // another click on Detect.
        p.dropLibraryObjects(true, true, true);
        p.setStatus("Wiimote Disconnected");
        p.setBatteryShown(false);
    });
}

// Compares the remote's extension with the one the trees stand for. From Nunchuk to Classic, the
// Nunchuk tree is removed before the Classic one is made. With no remote it returns early, so the
// trees outlast a disconnect, and a remote that comes back with the same extension keeps them.
void WiiMote::wiiRemoteExpansionPortChanged() {
    std::shared_ptr<wiikit::Remote> remote;
    {
        std::lock_guard guard(libraryLock_);
        remote = mote_;
    }
    if (!remote || gone_.load()) return;
    const wiikit::Extension k = remote->extension();
    const wiikit::Extension old = currentExpPort_.load();
    if (k == old) return;
    if (old == wiikit::Extension::Nunchuk) destroyNunchukNodes();
    if (old == wiikit::Extension::Classic) destroyClassicNodes();
    currentExpPort_.store(k);
    if (k == wiikit::Extension::Nunchuk) createNunchukNodes();
    if (k == wiikit::Extension::Classic) createClassicNodes();
}

// ---- snapshots

Value WiiMote::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    // The base class may have nothing to store; the entries below still need a dictionary to go
    // into.
    if (snap.isNull()) snap = Value::dictionary();
    if (Value detect = detectButton_->createSnapshot(); !detect.isNull()) snap.set("detect", std::move(detect));
    snap.set("LED", Value(int64_t(ledState())));
    for (auto [source, key] : {std::pair{Source::Remote, "wiiOptions"}, {Source::Nunchuk, "chukOptions"}}) {
        Value options = Value::dictionary();
        for (int a = 0; a < 3; ++a) {
            const AxisSettings& s = settings(source, Axis(a));
            // Stored as 32-bit floats.
            const double numbers[3] = {s.offset.load(), s.clipLow.load(), s.clipHigh.load()};
            for (int i = 0; i < 3; ++i) options.set(kOptionKeys[a][i], Value(double(float(numbers[i]))));
            options.set(kInvertKeys[a], Value(s.invert.load()));
        }
        snap.set(key, options);
    }
    return snap;
}

void WiiMote::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    // When content isn't to be restored, what the base class loaded stands and the detect button,
    // LEDs and axis settings stay untouched.
    if (!restoreContent()) return;
    if (snap["detect"].isDictionary()) detectButton_->loadSnapshotAndOutput(snap["detect"], false);
    // Clamped as 64 bits before the cast: 4294967297 becomes the largest 32-bit value instead of
    // wrapping to 1. setLedState also passes the mask to a connected remote.
    if (snap.has("LED")) setLedState(int32_t(std::clamp<int64_t>(snap["LED"].toInt(ledState()), INT32_MIN, INT32_MAX)));
    for (auto [source, key] : {std::pair{Source::Remote, "wiiOptions"}, {Source::Nunchuk, "chukOptions"}}) {
        const Value& options = snap[key];
        if (!options.isDictionary()) continue;
        for (int a = 0; a < 3; ++a) {
            // Fields are restored one by one, and a missing key leaves its setting as it was, so
            // partial snapshots load.
            AxisSettings& s = settings(source, Axis(a));
            std::atomic<double>* fields[3] = {&s.offset, &s.clipLow, &s.clipHigh};
            for (int i = 0; i < 3; ++i)
                if (options.has(kOptionKeys[a][i])) fields[i]->store(options[kOptionKeys[a][i]].toDouble(0));
            if (options.has(kInvertKeys[a])) s.invert.store(options[kInvertKeys[a]].toBool(false));
        }
    }
    // The stores above bypass the controls, so an inspector showing these options has to read them
    // again.
    if (options_ && options_->inspected()) WMOptionsInspector::shared()->setNeedsRefresh(true);
}
