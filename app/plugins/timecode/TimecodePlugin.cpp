/*
 * Connects a time receiver to OSC nodes, timecode senders, a list of reference times and the
 * panel. The clock's follower pass calls threadProc() on each registered plugin; the receiver then
 * hands its time back through receiverGotNewValue(), which feeds the senders, publishes the nodes
 * and finds the reference time in force. That search is binary, so the reference times have to be
 * sorted after a change, and the pop-up rebuilt to match, since its item indexes are used as list
 * indexes. The node holders are shared between threads under propLock_ and are turned into strong
 * references before use.
 */
#include "app/plugins/timecode/TimecodePlugin.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/clocks/ClockReceivers.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/timecode/TimecodeSettings.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

JEXO_REGISTER_KIND(
    TimecodePlugin, "KXPlugin", [] { return TimecodePlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 220, PluginKind{{{220, "Timecode"}}}}))

namespace {
const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// Does nothing without a node, which is normal: the holders are weak and are emptied on teardown.
// The address is read from the node at each send, so a renamed plugin publishes under its present
// name.
template <class Fn>
void sendTo(const Ref<OSCNode>& node, Fn add) {
    if (!node) return;
    if (Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName())) {
        add(*msg);
        node->dispatchMessage(msg);
    }
}
}  // namespace

// ---- reference times

Ref<TimecodePluginRefTime> TimecodePluginRefTime::make(const std::string& name, double time) {
    Ref<TimecodePluginRefTime> r = makeObject<TimecodePluginRefTime>();
    r->name_ = name;
    r->time_ = time;
    return r;
}

std::string TimecodePluginRefTime::name() const {
    std::lock_guard guard(lock_);
    return name_;
}
void TimecodePluginRefTime::setName(const std::string& name) {
    std::lock_guard guard(lock_);
    name_ = name;
}
double TimecodePluginRefTime::time() const {
    std::lock_guard guard(lock_);
    return time_;
}
void TimecodePluginRefTime::setTime(double seconds) {
    // A NaN would break the ordering that sorting and the binary search depend on, so the old time
    // stays.
    if (!std::isfinite(seconds)) return;
    std::lock_guard guard(lock_);
    time_ = seconds;
}

Value TimecodePluginRefTime::createSnapshot() const {
    std::lock_guard guard(lock_);
    return Value::dictionary({{"n", Value(name_)}, {"t", Value(time_)}});
}

void TimecodePluginRefTime::loadSnapshot(const Value& snap) {
    // A key that is absent leaves the present value alone, so a partial dictionary is accepted.
    if (!snap.isDictionary()) return;
    if (snap.has("n")) setName(snap["n"].toString());
    if (snap.has("t")) setTime(snap["t"].toDouble());
}

// Entries under the older key are one frame short of the times kept now: 10 s at 25 fps loads as
// 10.04 s. The test is written as !(fps > 0) so that NaN is refused along with zero, before the
// division.
void TimecodePluginRefTime::loadLegacySnapshot(const Value& snap, double fps) {
    if (!snap.isDictionary() || !(fps > 0)) return;
    if (snap.has("n")) setName(snap["n"].toString());
    if (snap.has("t")) setTime(snap["t"].toDouble() + 1.0 / fps);
}

// ---- class side

void TimecodePlugin::installServices() {
    // make() comes through here for each plugin, while one pass already serves the whole registry;
    // adding it again would run every plugin repeatedly per pass.
    static std::once_flag pass;
    std::call_once(pass, [] { ClockPlugin::addFollowerPass([] { threadedTPDSCallback(); }); });
    TimeCodeClockReceiver::timecodePlugins.install([] {
        std::vector<std::pair<std::string, double>> plugins;
        registry()->lockForEach([&](const Ref<TimecodePlugin>& p) {
            plugins.push_back({p->pluginName(), p->fps()});
            return true;
        });
        return plugins;
    });
}

const Ref<MutNRLockArray<TimecodePlugin>>& TimecodePlugin::registry() {
    static const auto* plugins = weakregistry::make<TimecodePlugin>();
    return *plugins;
}

// Without plugins the menu holds just the hint. Otherwise a "-" entry comes first, so the plugin
// names start at index 1.
Ref<KXMenuRep> TimecodePlugin::menuRepOfTimecodePlugins() {
    auto menu = KXMenuRep::initWithTitle(std::string("QWER"));
    menu->setAutoenablesItems(false);
    std::vector<std::string> names;
    registry()->lockForEach([&](const Ref<TimecodePlugin>& p) {
        names.push_back(p->pluginName());
        return true;
    });
    if (names.empty()) {
        menu->addItem(
            KXMenuItemRep::initWithTitle(std::string("No timecode- Add one in Workspace Inspector / Plugins.")));
        return menu;
    }
    menu->addItem(KXMenuItemRep::initWithTitle(std::string("-")));
    for (const auto& name : names) menu->addItem(KXMenuItemRep::initWithTitle(name));
    return menu;
}

// Takes the first exact match in registry order; returning false from the callback ends the walk.
// No name finds nothing.
Ref<TimecodePlugin> TimecodePlugin::findTimecodeNamed(const std::optional<std::string>& name) {
    Ref<TimecodePlugin> found;
    if (!name) return found;
    registry()->lockForEach([&](const Ref<TimecodePlugin>& p) {
        if (p->pluginName() != *name) return true;
        found = p;
        return false;
    });
    return found;
}

Ref<TimecodePlugin> TimecodePlugin::firstTimecodePluginInstance() {
    Ref<TimecodePlugin> first;
    registry()->lockForEach([&](const Ref<TimecodePlugin>& p) {
        first = p;
        return false;
    });
    return first;
}

void TimecodePlugin::threadedTPDSCallback() {
    // The LTC buffers are processed ahead of the plugins, so the receivers are asked for their
    // time after this pass's audio has been handled.
    LTCGlobalController::shared()->processBufferQueues();
    // Strong references are copied out so that the plugins outlive the loop and the registry is
    // not locked while they publish, which can reach arbitrary node receivers.
    std::vector<Ref<TimecodePlugin>> plugins;
    registry()->lockForEach([&](const Ref<TimecodePlugin>& p) {
        plugins.push_back(p);
        return true;
    });
    // An exception is logged here instead of escaping into the clock's pass.
    try {
        for (const auto& p : plugins) p->threadProc();
    } catch (const std::exception& e) {
        KXLog("\t\terr in %s, caught exception %s", "+[TimecodePlugin threadedTPDSCallback]", e.what());
    } catch (...) {
        KXLog("\t\terr in %s, caught exception %s", "+[TimecodePlugin threadedTPDSCallback]", "unknown");
    }
}

// Needs ascending times. With {0, 10, 20}, 12 gives 1, exactly 10 also gives 1, and -1 gives -1,
// meaning no entry applies yet. Among equal times the last one wins. A time that is not finite
// gives -1 too.
long TimecodePlugin::indexOfValueLessThanOrEqualToTime(const std::vector<double>& times, double t) {
    if (!std::isfinite(t)) return -1;
    return long(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
}

// ---- life

Ref<TimecodePlugin> TimecodePlugin::make(const Ref<KXGLKitClock>& clock) {
    installServices();
    auto p = makePanel<TimecodePlugin>();
    p->inspectButtonVisibility_ = true;
    p->redrawThrottler_ = FPSThrottler::make();
    // Limits the text field to about five updates a second; values are still pushed on every pass.
    p->redrawThrottler_->setFPS(5);
    p->redrawThrottler_->start();
    p->rxr_ = TimecodePluginReceiver::make(clock);
    p->rxr_->setDelegate(p);
    p->rxr_->setPlugin(p);
    p->settings_ = TimecodePluginSettings::make(p);
    p->playPause_ = ButtonUIObject::make();
    p->playPause_->setButtonType(ButtonUIObject::kToggle);
    p->playPause_->setTitle("Play/Pause");
    bindModelAction(p->playPause_, p,
                    [](TimecodePlugin& self, ButtonUIObject& b) { self.playPauseButtonUsed(b.boolValue()); });
    p->reset_ = ButtonUIObject::make();
    p->reset_->setButtonType(ButtonUIObject::kMomentary);
    p->reset_->setTitle("Reset");
    bindModelAction(p->reset_, p, [](TimecodePlugin& self, ButtonUIObject& b) {
        // The momentary button reports its release as well, and only the press may reset.
        if (b.boolValue()) self.resetButtonUsed();
    });
    p->refTimesPUB_ = PopUpButtonUIObject::make();
    bindModelAction(p->refTimesPUB_, p, [](TimecodePlugin& self, PopUpButtonUIObject&) { self.refTimesPUBUsed(); });
    p->localPresets_ = LocalPresetUIObject::make();
    p->localPresets_->setPresetTypeString("TC");
    p->localPresets_->setTriggerOnMain(true);
    // The same key removes the target in prepareToBeDeleted().
    p->localPresets_->addPresetTarget(p, "timecodePlugin");
    p->nameFromBase("Timecode");
    // Joins the registry only after the receiver, the items and the name exist, since from here on
    // the pass may call threadProc() from another thread and reach all of them.
    registry()->lockAddObject(p);
    p->populateRefTimesPUB();
    // Called by hand once, so that the buttons match the receiver's initial type without waiting
    // for a change.
    p->receiverTypeChanged(*p->rxr_);
    // The observer holds the plugin weakly; a strong reference would keep it alive for as long as
    // it is registered.
    WeakRef<TimecodePlugin> weak = p;
    p->imagesToken_ = NotificationCenter::defaultCenter().addObserver(
        KXTransportControls::kReloadButtonImagesNotification, nullptr, [weak](const Notification&) {
            if (Ref<TimecodePlugin> self = weak.lock()) self->reloadTptButtonImagesNotification();
        });
    p->reloadTptButtonImagesNotification();
    NotificationCenter::defaultCenter().post(KXTimecodePluginsChangedNotification);
    return p;
}

void TimecodePlugin::prepareToBeDeleted() {
    if (deleted()) return;
    // Leaves the registry before anything is taken apart, so later walks no longer find this
    // plugin.
    weakregistry::leave(registry(), this);
    const std::string name = pluginName();
    // Removing the plugin's own node from its parent takes the published nodes below it along.
    if (!name.empty())
        if (Ref<OSCNode> own = space()->findNodeForAddress("/" + name))
            if (Ref<OSCNode> parent = own->parentNode()) parent->removeLocalNode(own);
    if (settings_ && settings_->inspected()) TimecodePluginSettingsInspector::shared()->uninspectThisObject(settings_);
    {
        // threadProc() and node() read these under the same lock; once emptied they yield null,
        // and publishing and redrawing fall silent.
        std::lock_guard guard(propLock_);
        timecodeDS_.reset();
        timeSinceLastRefDS_.reset();
        lastRefIndexDS_.reset();
        lastRefNameDS_.reset();
        fpsNode_.reset();
        redrawThrottler_.reset();
    }
    if (rxr_) rxr_->prepareToBeDeleted();
    std::vector<Ref<TimecodePluginSender>> senders;
    // The list is emptied under its lock, but the senders are torn down after it is released, so
    // their teardown cannot block or re-enter the list.
    senders_->writeLocked([&] {
        senders = senders_->createArrayCopy();
        senders_->removeAllObjects();
    });
    for (const auto& s : senders) s->prepareToBeDeleted();
    for (const Ref<KXUIObject>& m : std::initializer_list<Ref<KXUIObject>>{playPause_, reset_, refTimesPUB_})
        if (m) m->prepareToBeDeleted();
    if (localPresets_) {
        localPresets_->removePresetTargetForKey("timecodePlugin");
        localPresets_->prepareToBeDeleted();
    }
    if (imagesToken_) NotificationCenter::defaultCenter().removeObserver(imagesToken_);
    NotificationCenter::defaultCenter().post(KXTimecodePluginsChangedNotification);
    KXPlugin::prepareToBeDeleted();
}

void TimecodePlugin::setPluginName(const std::string& name) {
    // Read before the name changes: a plugin named for the first time has no nodes to move, a
    // renamed one takes its nodes with it.
    const bool hadName = !pluginName().empty();
    if (hadName) {
        setPluginNameMovingNodes(name);
    } else {
        KXPlugin::setPluginName(name);
    }
    createDataSources();
    NotificationCenter::defaultCenter().post(KXTimecodePluginsChangedNotification);
}

// May be called repeatedly, as each rename does. A holder whose node is still alive is kept, so
// only missing nodes are looked up again. Without a name there is no root address and nothing is
// made.
void TimecodePlugin::createDataSources() {
    if (deleted()) return;
    const std::string name = pluginName();
    if (name.empty()) return;
    const std::string root = "/" + name;
    if (Ref<OSCNode> own = space()->findNodeForAddress(root, true)) own->setNodeType(kOSCNodeTypeUntyped);
    std::lock_guard guard(propLock_);
    auto make = [&](WeakRef<OSCNode>& holder, const char* leaf, int32_t type, bool hidden) {
        if (holder.lock()) return;
        Ref<OSCNode> node = space()->findNodeForAddress(root + "/" + leaf, true);
        if (!node) return;
        node->setNodeType(type);
        if (hidden) node->setHiddenInMenu(true);
        holder = node;
    };
    make(timecodeDS_, "Timecode", kOSCNodeTypeNumber, false);
    make(timeSinceLastRefDS_, "Time since last ref", kOSCNodeTypeNumber, false);
    make(lastRefIndexDS_, "Last ref index", kOSCNodeTypeNumber, false);
    make(lastRefNameDS_, "Last ref name", kOSCNodeTypeString, false);
    make(fpsNode_, "FPS", kOSCNodeTypeNumber, true);
}

// Returns a strong reference taken under the lock, so the caller can dispatch to the node with the
// lock released.
Ref<OSCNode> TimecodePlugin::node(const WeakRef<OSCNode>& holder) const {
    std::lock_guard guard(propLock_);
    return holder.lock();
}

std::string TimecodePlugin::dataSourceAddressPath() const {
    if (deleted()) return {};
    Ref<OSCNode> n = node(timecodeDS_);
    return n ? n->fullName() : std::string();
}

Ref<TimecodePluginSettings> TimecodePlugin::pluginSettings() const { return deleted() ? nullptr : settings_; }

void TimecodePlugin::refreshSettingsIfInspected() {
    if (settings_ && settings_->inspected()) TimecodePluginSettingsInspector::shared()->setNeedsRefresh(true);
}

double TimecodePlugin::fps() const { return rxr_ ? rxr_->sourceSMPTEFPS() : 0; }

// ---- the pass and publishing

void TimecodePlugin::threadProc() {
    if (deleted()) return;
    bool due = false;
    Ref<TimecodePluginReceiver> rxr;
    Ref<FPSThrottler> throttler;
    {
        // Copies both references so that a teardown on another thread cannot free them in the
        // middle of the pass.
        std::lock_guard guard(propLock_);
        throttler = redrawThrottler_;
        rxr = rxr_;
    }
    due = throttler && throttler->isItTimeForAnotherFrame();
    if (!rxr) return;
    // Comes before the throttle test takes effect: values go out at the pass rate, and only the
    // formatting of the text is throttled.
    rxr->pushValToDelegateIfAppropriate();
    if (!due) return;
    const std::optional<std::string> text = rxr->smpteString();
    // Marked even when there is no text, so a receiver without a time is asked again at the next
    // redraw slot and not on every pass.
    throttler->lastFrameOccurredNow();
    if (!text) return;
    // The field belongs to the main thread. Text being typed is left alone, or the running time
    // would overwrite it.
    onMain([text = *text](TimecodePlugin& self) {
        if (self.outlets_.smpteField && !self.outlets_.smpteField->isEditing())
            self.outlets_.smpteField->setStringValue(text);
    });
}

std::vector<double> TimecodePlugin::refTimeValues() const {
    std::vector<double> times;
    refTimes_->lockForEach([&](const Ref<TimecodePluginRefTime>& r) {
        times.push_back(r->time());
        return true;
    });
    return times;
}

// Runs for each time the receiver delivers. The senders get it first, ahead of the node receivers.
// With reference times at 10 and 20, t = 12.5 publishes index 0 and 2.5 s since the reference;
// before 10 both are published as 0.
void TimecodePlugin::receiverGotNewValue(TimecodePluginReceiver&, double t) {
    if (deleted()) return;
    senders_->lockForEach([&](const Ref<TimecodePluginSender>& s) {
        s->gotNewValue(t);
        return true;
    });
    sendTo(node(timecodeDS_), [&](OSCMessage& m) { m.addDouble(t); });
    long index = -1;
    double refTime = 0;
    std::string refName;
    // Times and name are read under one lock, so the index, the time and the name belong to the
    // same entry even if the list is edited meanwhile.
    refTimes_->readLocked([&] {
        std::vector<double> times;
        for (size_t i = 0; i < refTimes_->count(); ++i) times.push_back(refTimes_->objectAtIndex(i)->time());
        index = indexOfValueLessThanOrEqualToTime(times, t);
        if (index >= 0) {
            refTime = times[size_t(index)];
            refName = refTimes_->objectAtIndex(size_t(index))->name();
        }
    });
    const bool inForce = index >= 0;
    sendTo(node(timeSinceLastRefDS_), [&](OSCMessage& m) { m.addDouble(inForce ? t - refTime : 0); });
    sendTo(node(lastRefIndexDS_), [&](OSCMessage& m) { m.addInt(inForce ? int32_t(index) : 0); });
    sendTo(node(lastRefNameDS_), [&](OSCMessage& m) { m.addString(inForce ? refName : std::string()); });
    // No entry is shown while no reference time is in force (a reset then goes to the start).
    if (refTimesPUB_->selectedItemIndex() != int32_t(index)) refTimesPUB_->selectItemAtIndex(int32_t(index), false);
}

void TimecodePlugin::receiverFPSChanged(TimecodePluginReceiver&, double fps) {
    sendTo(node(fpsNode_), [&](OSCMessage& m) { m.addFloat(float(fps)); });
}

void TimecodePlugin::receiverTypeChanged(TimecodePluginReceiver& receiver) {
    if (deleted()) return;
    // Only the generated clock can be paused or reset from here; other sources dictate their own
    // time.
    const bool generated = receiver.type() == TimecodePluginReceiver::kGenerated;
    playPause_->setEnabled(generated);
    reset_->setEnabled(generated);
    // The button's on state means paused, the sense playPauseButtonUsed() expects.
    playPause_->setBoolValueAndOutput(receiver.paused(), false);
    refTimesPUB_->setEnabled(refTimes_->lockCount() > 0);
    onMain([](TimecodePlugin& self) { self.showPanelState(); });
    refreshSettingsIfInspected();
}

// ---- senders and reference times

Ref<TimecodePluginSender> TimecodePlugin::createSender() {
    if (deleted()) return nullptr;
    Ref<TimecodePluginSender> s = TimecodePluginSender::make();
    s->setPlugin(selfRef<TimecodePlugin>());
    s->setType(TimecodePluginSender::kMTC);
    // Added only when its plugin and type are set, because receiverGotNewValue() may walk the list
    // at any moment.
    senders_->lockAddObject(s);
    return s;
}

void TimecodePlugin::deleteSenderAtIndex(long index) {
    if (deleted() || index < 0) return;
    Ref<TimecodePluginSender> gone;
    senders_->writeLocked([&] {
        // Taken out under the lock and torn down after it. An index beyond the end is ignored.
        if (size_t(index) < senders_->count()) gone = senders_->takeObjectAtIndex(size_t(index));
    });
    if (gone) gone->prepareToBeDeleted();
}

Ref<TimecodePluginRefTime> TimecodePlugin::createRefTime() {
    if (deleted()) return nullptr;
    Ref<TimecodePluginRefTime> r = TimecodePluginRefTime::make(createUniqueRefTimeName(), 0);
    refTimes_->lockAddObject(r);
    // The new entry has time 0 but was added at the end, so it has to be sorted into place before
    // the pop-up is rebuilt.
    sortRefTimes();
    populateRefTimesPUB();
    return r;
}

void TimecodePlugin::deleteRefTimeAtIndex(long index) {
    if (deleted() || index < 0) return;
    bool removed = false;
    refTimes_->writeLocked([&] {
        if (size_t(index) < refTimes_->count()) removed = refTimes_->takeObjectAtIndex(size_t(index)) != nullptr;
    });
    if (removed) populateRefTimesPUB();
}

// Finds the lowest free number: with "Ref Time 1" and "Ref Time 3" present it returns "Ref Time
// 2". The loop ends because the list is finite.
std::string TimecodePlugin::createUniqueRefTimeName() const {
    std::vector<std::string> names;
    refTimes_->lockForEach([&](const Ref<TimecodePluginRefTime>& r) {
        names.push_back(r->name());
        return true;
    });
    for (int n = 1;; ++n) {
        const std::string candidate = "Ref Time " + std::to_string(n);
        if (std::find(names.begin(), names.end(), candidate) == names.end()) return candidate;
    }
}

// A missing name counts as not unique. The walk stops at the first equal name.
bool TimecodePlugin::isRefTimeNameUnique(const std::optional<std::string>& name) const {
    if (!name) return false;
    bool unique = true;
    refTimes_->lockForEach([&](const Ref<TimecodePluginRefTime>& r) {
        if (r->name() == *name) unique = false;
        return unique;
    });
    return unique;
}

// Restores the ascending order that indexOfValueLessThanOrEqualToTime() needs. RefTime's setTime()
// does not sort, so whoever changes a time calls this and then populateRefTimesPUB().
void TimecodePlugin::sortRefTimes() {
    refTimes_->lockSortUsingComparator(
        [](const Ref<TimecodePluginRefTime>& a, const Ref<TimecodePluginRefTime>& b) { return a->time() < b->time(); });
}

// Item i of the pop-up stands for entry i of refTimes_, and the actions index the list that way,
// so this follows every change to the list's content or order.
void TimecodePlugin::populateRefTimesPUB() {
    if (deleted()) return;
    // The model keeps its receivers and settings while its items are rebuilt.
    refTimesPUB_->removeAllItems();
    std::vector<std::string> titles;
    const double fps = rxr_->sourceSMPTEFPS();
    refTimes_->lockForEach([&](const Ref<TimecodePluginRefTime>& r) {
        titles.push_back(r->name() + "- " + strings::smpteStringForTimeInSeconds(r->time(), fps));
        return true;
    });
    long index = -1;
    if (titles.empty()) {
        refTimesPUB_->setEnabled(false);
    } else {
        refTimesPUB_->addItemsWithTitles(titles);
        // Selects the entry in force at the last received time; -1, before the first reference,
        // leaves nothing selected.
        index = indexOfValueLessThanOrEqualToTime(refTimeValues(), rxr_->lastReceivedTimeInSeconds());
        refTimesPUB_->selectItemAtIndex(int32_t(index), false);
        refTimesPUB_->setEnabled(true);
    }
}

// ---- actions

void TimecodePlugin::playPauseButtonUsed(bool paused) {
    if (deleted()) return;
    if (paused)
        rxr_->pause();
    else
        rxr_->play();
}

void TimecodePlugin::resetButtonUsed() {
    if (deleted()) return;
    const int32_t index = refTimesPUB_->selectedItemIndex();
    Ref<TimecodePluginRefTime> ref;
    refTimes_->readLocked([&] {
        // Checked against the list under its lock, since the list may have shrunk since the pop-up
        // was filled.
        if (index >= 0 && size_t(index) < refTimes_->count()) ref = refTimes_->objectAtIndex(size_t(index));
    });
    // Goes back to the reference time in force, or to the receiver's start time if no entry is
    // selected.
    rxr_->seekToTime(ref ? ref->time() : rxr_->startTimeInSeconds());
}

// Text that parses at the source's frame rate seeks the generated clock. Text that does not is
// replaced by the current time, so the field never keeps an entry that had no effect.
void TimecodePlugin::smpteFieldUsed() {
    if (deleted() || !outlets_.smpteField || rxr_->type() != TimecodePluginReceiver::kGenerated) return;
    const std::string text = outlets_.smpteField->stringValue();
    if (text.empty()) return;
    if (auto t = TimecodePluginReceiver::secondsForSMPTEText(text, rxr_->sourceSMPTEFPS(), __func__))
        rxr_->seekToTimeInSeconds(*t);
    else if (auto shown = rxr_->smpteString())
        outlets_.smpteField->setStringValue(*shown);
}

void TimecodePlugin::refTimesPUBUsed() {
    if (deleted() || rxr_->type() != TimecodePluginReceiver::kGenerated) return;
    const int32_t index = refTimesPUB_->selectedItemIndex();
    Ref<TimecodePluginRefTime> ref;
    refTimes_->readLocked([&] {
        if (index >= 0 && size_t(index) < refTimes_->count()) ref = refTimes_->objectAtIndex(size_t(index));
    });
    // Unlike a reset, no selection means no seek.
    if (ref) rxr_->seekToTime(ref->time());
}

// ---- inspection and snapshots

void TimecodePlugin::setInspected(bool inspected) {
    // The panel has to exist before the base class shows it.
    if (inspected) ensurePanel();
    KXPlugin::setInspected(inspected);
    if (!settings_) return;
    // Asks for the resulting state instead of using the argument, so the settings inspector
    // follows what the base class settled on.
    if (this->inspected())
        TimecodePluginSettingsInspector::shared()->inspectThisObject(settings_);
    else
        TimecodePluginSettingsInspector::shared()->uninspectThisObject(settings_);
}

void TimecodePlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (rxr_)
        if (Ref<FloatNodeReceiver> f = rxr_->floatRxr()) f->setReceiverDescription(description + " (internal)");
    if (playPause_) playPause_->setUIItemDescription(description);
    if (reset_) reset_->setUIItemDescription(description);
    if (localPresets_) localPresets_->setUIItemDescription(description);
}

// The content a local preset stores; createSnapshot() nests the same dictionary under "state".
Value TimecodePlugin::createLocalPresetSnapshot() {
    Value snap = KXPlugin::createSnapshot();
    snap.set("rxr", rxr_->createSnapshot());
    Value refs = Value::array();
    refTimes_->lockForEach([&](const Ref<TimecodePluginRefTime>& r) {
        refs.push_back(r->createSnapshot());
        return true;
    });
    // This key marks times stored exactly as they are. Loading treats the older "refTimes" as
    // legacy entries and shifts them by a frame.
    snap.set("refTimes1", refs);
    Value senders = Value::array();
    senders_->lockForEach([&](const Ref<TimecodePluginSender>& s) {
        senders.push_back(s->createSnapshot());
        return true;
    });
    // Left out when empty; loading clears the old senders first, so an absent key still ends with
    // none.
    if (!senders.empty()) snap.set("senders", senders);
    snap.set("PPButton", playPause_->createSnapshot());
    snap.set("rsButton", reset_->createSnapshot());
    snap.set("rtPUB", refTimesPUB_->createSnapshot());
    return snap;
}

void TimecodePlugin::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    std::vector<Ref<TimecodePluginSender>> old;
    senders_->writeLocked([&] {
        old = senders_->createArrayCopy();
        senders_->removeAllObjects();
    });
    for (const auto& s : old) s->prepareToBeDeleted();
    // Loaded ahead of the reference times, because legacy entries and the pop-up titles both
    // depend on the receiver's frame rate.
    if (snap.has("rxr")) rxr_->loadSnapshot(snap["rxr"]);
    const bool current = snap.has("refTimes1");
    const Value refs = current ? snap["refTimes1"] : snap["refTimes"];
    const double fps = double(rxr_->displayFPS());
    refTimes_->writeLocked([&] {
        refTimes_->removeAllObjects();
        // The list is already cleared, so a snapshot without an array ends with no reference
        // times.
        if (!refs.isArray()) return;
        for (const Value& entry : refs.asArray()) {
            Ref<TimecodePluginRefTime> r = TimecodePluginRefTime::make();
            if (current)
                r->loadSnapshot(entry);
            else
                r->loadLegacySnapshot(entry, fps);
            refTimes_->addObject(r);
        }
    });
    sortRefTimes();
    populateRefTimesPUB();
    if (snap["senders"].isArray())
        for (const Value& entry : snap["senders"].asArray()) {
            Ref<TimecodePluginSender> s = createSender();
            if (!s) break;
            s->loadSnapshot(entry);
            s->setPlugin(selfRef<TimecodePlugin>());
        }
    // An item absent from the snapshot returns to its default, so nothing of the previous preset
    // lingers. Output is off; the saved pause is applied explicitly below.
    auto load = [&](const Ref<KXUIObject>& model, const char* key) {
        if (snap.has(key))
            model->loadSnapshotAndOutput(snap[key], false);
        else
            model->resetToDefaultAndOutput(false);
    };
    load(playPause_, "PPButton");
    load(reset_, "rsButton");
    // Has to come after populateRefTimesPUB(), which removes the items and with them any
    // selection.
    load(refTimesPUB_, "rtPUB");
    // A saved pause holds the generated clock again (other sources ignore it).
    if (snap.has("PPButton")) playPauseButtonUsed(playPause_->boolValue());
    // Brings the enabled states and the play button back in line with the receiver, whatever the
    // button snapshots held.
    receiverTypeChanged(*rxr_);
    refreshSettingsIfInspected();
}

Value TimecodePlugin::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXPlugin::createSnapshot();
    snap.set("state", createLocalPresetSnapshot());
    if (localPresets_) snap.set("lclPrsts", localPresets_->createSnapshot());
    return snap;
}

void TimecodePlugin::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    if (snap["RestContent"].toBool()) {
        // The old nodes are collected and the holders emptied under the lock, and the nodes leave
        // the tree after it. With the holders empty, createDataSources() below looks up nodes
        // under the name just loaded.
        std::vector<Ref<OSCNode>> nodes;
        {
            std::lock_guard guard(propLock_);
            for (WeakRef<OSCNode>* holder :
                 {&timecodeDS_, &timeSinceLastRefDS_, &lastRefIndexDS_, &lastRefNameDS_, &fpsNode_}) {
                if (Ref<OSCNode> n = holder->lock()) nodes.push_back(n);
                holder->reset();
            }
        }
        for (const auto& n : nodes)
            if (Ref<OSCNode> parent = n->parentNode()) parent->removeLocalNode(n);
    }
    KXPlugin::loadSnapshot(snap);
    // Stops here when the content is not to be restored; the base class's part has been loaded by
    // then.
    if (!restoreContent()) return;
    createDataSources();
    if (snap.has("state")) loadLocalPresetSnapshot(snap["state"]);
    if (snap["lclPrsts"].isDictionary() && localPresets_) localPresets_->loadSnapshotAndOutput(snap["lclPrsts"], false);
}
