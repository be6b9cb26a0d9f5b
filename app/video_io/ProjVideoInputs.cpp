/*
 * Holds the live inputs of every kind and the section of the interface that lists them. One locked
 * list per kind is shared by the whole process, while a single ProjVideoInputs object watches for
 * device, screen and window changes and brings the lists into line. Reloads follow one pattern:
 * add what is new, drop what is absent, sort, then notify and reload the table. Inputs are stopped
 * and torn down only after the list lock is released, since observers may look inputs up.
 * Snapshots are keyed by input ID, and entries without a matching input are kept for the next
 * save.
 */
#include "app/video_io/ProjVideoInputs.h"

#include <algorithm>
#include <array>
#include <set>

#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/RenderServices.h"
#include "app/video_io/BMVidInputsCtrlr.h"
#include "app/video_io/CaptureInput.h"
#include "app/video_io/DisplayInput.h"
#include "app/video_io/DisplayInputController.h"
#include "app/video_io/NDIVidInputsCtrlr.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "app/video_io/WindowInput.h"
#include "app/video_io/WindowVidInputsCtrlr.h"
#include "platform/foundation/Log.h"

namespace {
// Recursive: building the list posts notices whose observers ask for the list on the same thread.
std::recursive_mutex instanceLock;
// The lists are made first, so that they outlive a singleton left to static destruction.
Ref<ProjVideoInputs>& instanceSlot() {
    static const bool listsMade = (ProjVideoInputs::listOfKind(LiveInputKind::Capture), true);
    static Ref<ProjVideoInputs> instance;
    (void)listsMade;
    return instance;
}
// These keys sit in the same dictionary as the input IDs, so saving and loading both use this test
// to keep an input's entry apart from a switch.
bool isFlagKey(const std::string& key) {
    return key == ProjVideoInputs::kRestoreFlagKey || key == ProjVideoInputs::kWindowsRunningKey ||
           key == ProjVideoInputs::kInputTypeKey;
}
// The order in which names are checked and snapshot entries looked up.
constexpr LiveInputKind kSearchOrder[] = {LiveInputKind::Capture, LiveInputKind::Window, LiveInputKind::Blackmagic,
                                          LiveInputKind::Display, LiveInputKind::NDI};
}  // namespace

// The order must match the values of LiveInputKind, because the selected row's index is used
// directly as the kind.
const std::vector<std::string>& ProjVideoInputs::inputTypeTitles() {
    static const std::vector<std::string> titles{"AVFoundation-compatible digitizers", "Windows in other Applications",
                                                 "BlackMagic capture devices", "Displays", "NDI®"};
    return titles;
}

const Ref<MutLockArray<LiveInput>>& ProjVideoInputs::listOfKind(LiveInputKind kind) {
    // Never destroyed: the media library's loader threads list inputs while the process exits.
    static const auto* lists = new std::array<Ref<MutLockArray<LiveInput>>, kLiveInputKindCount>{
        MutLockArray<LiveInput>::make(), MutLockArray<LiveInput>::make(), MutLockArray<LiveInput>::make(),
        MutLockArray<LiveInput>::make(), MutLockArray<LiveInput>::make()};
    // A kind outside the range is clamped to the first or last list, so the index stays inside the
    // array.
    return (*lists)[size_t(std::clamp(int(kind), 0, kLiveInputKindCount - 1))];
}

std::vector<Ref<LiveInput>> ProjVideoInputs::inputsOfKind(LiveInputKind kind) {
    // Callers walk a copy without holding the lock. Its references keep each input alive even if
    // another thread removes it from the list meanwhile.
    return listOfKind(kind)->lockCreateArrayCopy();
}

Ref<ProjVideoInputs> ProjVideoInputs::make() {
    std::lock_guard guard(instanceLock);
    Ref<ProjVideoInputs>& slot = instanceSlot();
    // A second call returns the existing object without building or scanning again.
    if (slot) return slot;
    // The slot is filled before build() runs, because observers called during the build ask
    // mainInstance() for the list and must find this object.
    slot = makeObject<ProjVideoInputs>();
    renderservices::captureInputsToTaps.install([] { ProjVideoInputs::pushCaptureBuffersToTaps(); });
    renderservices::windowInputs.install([] {
        if (Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance()) inputs->queueWindowGrabs();
    });
    // Serial, so window grab passes run one after another and do not overlap.
    slot->windowQueue_ = dispatch::Queue::createSerial("WindowInputRender");
    Ref<ProjVideoInputs> list = slot;
    list->build();
    // The watcher's thread never holds the list (its last owner would join that thread): it asks
    // for one reload on the main thread for the changes until that runs.
    WeakRef<ProjVideoInputs> weak = list->weakSelf<ProjVideoInputs>();
    auto pending = std::make_shared<std::atomic<bool>>(false);
    list->deviceWatcher_ = std::make_unique<capturedevices::DeviceWatcher>([weak, pending] {
        // exchange returns the former value: the first change finds false and queues a reload, and
        // further changes find true and leave it to that one.
        if (pending->exchange(true)) return;
        dispatch::main()->async([weak, pending] {
            // Cleared before the reload, so a change that arrives while the devices are being read
            // queues another pass and is not lost.
            pending->store(false);
            Ref<ProjVideoInputs> self = weak.lock();
            if (!self || self->objectDeleted()) return;
            self->reloadCaptureDevices();
            if (Ref<VidInputsListCtrlr> c = self->listController(LiveInputKind::Capture)) c->madeCurrent();
        });
    });
    // Screens plugged in, unplugged or rearranged: display inputs follow their screens.
    list->screensToken_ = NotificationCenter::defaultCenter().addObserver(
        kApplicationDidChangeScreenParametersNotification, nullptr, [weak](const Notification&) {
            Ref<ProjVideoInputs> self = weak.lock();
            if (!self || self->objectDeleted()) return;
            // One query of the screens for the list and every tab.
            const std::vector<gl::ScreenInfo> screens = DisplayInput::screens();
            self->reloadDisplays(screens);
            for (const Ref<LiveInput>& input : displayInputs())
                if (auto tab = std::dynamic_pointer_cast<DisplayInputController>(input->existingController()))
                    tab->screensChanged(screens);
            // The table was reloaded with the list: the selection is shown again.
            if (Ref<VidInputsListCtrlr> c = self->listController(LiveInputKind::Display))
                c->tableViewSelectionDidChange(c->tableView().get());
        });
    // The first scans come after build(), when the list controllers exist and can reload their
    // tables.
    list->reloadCaptureDevices();
    list->reloadDisplays();
    return list;
}

// Does not create the object: it is null before make() and after tearDown(), so callers have to
// test it.
Ref<ProjVideoInputs> ProjVideoInputs::mainInstance() {
    std::lock_guard guard(instanceLock);
    return instanceSlot();
}

void ProjVideoInputs::tearDown() {
    Ref<ProjVideoInputs> list;
    {
        std::lock_guard guard(instanceLock);
        // Moving the reference out empties the slot under the lock, so later look-ups get null.
        // The teardown itself then runs without the lock.
        list = std::move(instanceSlot());
    }
    if (list) list->prepareToBeDeleted();
}

void ProjVideoInputs::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Whatever could bring in new work goes first: the watchers, the screen observer and the
    // render hooks. Only then are the lists emptied, so these can no longer refill them.
    deviceWatcher_.reset();
    windowWatcher_.reset();
    screensToken_ = NotificationToken();
    renderservices::captureInputsToTaps.reset();
    renderservices::windowInputs.reset();
    // A window rescan that is still waiting compares its generation with this one, finds it
    // changed and ends its chain.
    rescanGeneration_.fetch_add(1);
    windowsRunning_.store(false);
    // Empty the lists under their locks, then stop and tear down with no lock held (stopping
    // posts notifications whose observers look inputs up).
    std::vector<Ref<LiveInput>> all;
    for (LiveInputKind kind : kSearchOrder) {
        const auto& list = listOfKind(kind);
        list->wrlock();
        for (const Ref<LiveInput>& input : list->array()) all.push_back(input);
        list->removeAllObjects();
        list->unlock();
    }
    // Every input is stopped before the first one is torn down, so a notice posted by stopping
    // does not reach an input that is already half gone.
    for (const Ref<LiveInput>& input : all) input->stop();
    for (const Ref<LiveInput>& input : all) input->prepareToBeDeleted();
    // The window inputs' margins and limits, for the next launch.
    WindowInput::saveToAppSupport();
    {
        std::lock_guard guard(ctrlrLock_);
        for (Ref<VidInputsListCtrlr>& c : ctrlrs_) {
            if (c) c->prepareToBeDeleted();
            c = nullptr;
        }
    }
    if (typeButton_) typeButton_->prepareToBeDeleted();
    if (typeModel_) typeModel_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// ----- names

std::string ProjVideoInputs::cleanedDeviceName(const std::string& name) {
    std::string clean = name;
    // Slashes and embedded zero bytes become dashes, so "Cam/1" gives "Cam-1". An empty name
    // becomes "Video Input", which means the result has at least one character.
    std::replace(clean.begin(), clean.end(), '/', '-');
    std::replace(clean.begin(), clean.end(), '\0', '-');
    return clean.empty() ? "Video Input" : clean;
}

bool ProjVideoInputs::isThisDeviceNameUnique(const std::string& name) {
    // An empty name counts as taken, so it can't be accepted as an input's name.
    if (name.empty()) return false;
    for (LiveInputKind kind : kSearchOrder) {
        const auto& list = listOfKind(kind);
        // The lock is taken and released by hand, so the walk records its finding and breaks;
        // returning from inside the loop would leave the list locked.
        list->rdlock();
        bool taken = false;
        for (const Ref<LiveInput>& input : list->array())
            if (input->JEXOName() == name) {
                taken = true;
                break;
            }
        list->unlock();
        if (taken) return false;
    }
    return true;
}

std::string ProjVideoInputs::createUniqueNameForDeviceName(const std::string& name) {
    const std::string base = cleanedDeviceName(name);
    if (isThisDeviceNameUnique(base)) return base;
    // Numbering starts at 2, as the plain name counts as the first. With "Cam" and "Cam 2" in use
    // the result is "Cam 3". Nothing is reserved: a name is taken only once its input is in a
    // list, so add each input before naming the next.
    for (int n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (isThisDeviceNameUnique(candidate)) return candidate;
    }
}

// ----- look-ups

Ref<LiveInput> ProjVideoInputs::inputWithUniqueID(LiveInputKind kind, const std::string& uniqueID) const {
    // An empty ID finds nothing, even if some input's own ID were empty.
    if (uniqueID.empty()) return nullptr;
    for (const Ref<LiveInput>& input : inputsOfKind(kind))
        if (input->uniqueID() == uniqueID) return input;
    return nullptr;
}

Ref<LiveInput> ProjVideoInputs::inputWithJEXOName(LiveInputKind kind, const std::string& name) const {
    if (name.empty()) return nullptr;
    for (const Ref<LiveInput>& input : inputsOfKind(kind))
        if (input->JEXOName() == name) return input;
    return nullptr;
}

// ----- capture devices

size_t ProjVideoInputs::dropInputsNotIn(LiveInputKind kind, const std::set<std::string>& present) {
    // Drops the inputs whose unique ID is not in the set and returns how many went. An empty set
    // clears the whole kind, which is how switching window inputs off empties their list.
    const auto& list = listOfKind(kind);
    std::vector<Ref<LiveInput>> removed;
    // The write lock covers both the search and the removal, so no other holder of the lock sees
    // or changes the list in between.
    list->wrlock();
    for (const Ref<LiveInput>& input : list->array())
        if (!present.count(input->uniqueID())) removed.push_back(input);
    for (const Ref<LiveInput>& input : removed) list->removeObject(input);
    list->unlock();
    // Stopped and torn down with no lock held: stopping posts notifications, and a tap's
    // receivers may look inputs up. Teardown lets go of what the input registered elsewhere (its
    // audio device, its tab).
    for (const Ref<LiveInput>& input : removed) input->stop();
    // A separate pass after the stopping, so all the removed inputs have stopped before any is
    // torn down.
    for (const Ref<LiveInput>& input : removed) input->prepareToBeDeleted();
    return removed.size();
}

void ProjVideoInputs::reloadCaptureDevices() {
    const auto& list = listOfKind(LiveInputKind::Capture);
    const auto devices = capturedevices::videoDevices();
    std::set<std::string> present;
    for (const capturedevices::Device& device : devices) {
        if (!present.insert(device.uniqueID).second) continue;  // listed twice: one input
        // A device that already has an input keeps it, along with its running state and settings;
        // only new devices get one.
        if (captureInputWithUniqueID(device.uniqueID)) continue;
        if (Ref<CaptureInput> input = CaptureInput::initWithDevice(device)) list->lockAddObject(input);
    }
    // Runs after the additions with the IDs of all devices seen in this pass, so only inputs whose
    // device has gone are dropped.
    dropInputsNotIn(LiveInputKind::Capture, present);
    list->lockSortUsingComparator(LiveInput::JEXONameCompare);
    NotificationCenter::defaultCenter().post(kVideoInputDevicesReloadedNotification, selfRef<Object>());
    if (Ref<VidInputsListCtrlr> c = listController(LiveInputKind::Capture)) c->reloadData();
}

void ProjVideoInputs::reloadDisplays() { reloadDisplays(DisplayInput::screens()); }

void ProjVideoInputs::reloadDisplays(const std::vector<gl::ScreenInfo>& screens) {
    const auto& list = listOfKind(LiveInputKind::Display);
    // Positions first: an input keeps its screen wherever that screen now stands in the list.
    for (const Ref<LiveInput>& input : displayInputs())
        if (auto* display = dynamic_cast<DisplayInput*>(input.get())) display->updatePosition(screens);
    std::set<std::string> present;
    for (size_t i = 0; i < screens.size(); ++i) {
        // The ID is the screen's position in the list: two screens give "Display 0" and "Display
        // 1". If one is unplugged, only "Display 0" is present and the input left with the other
        // ID is dropped.
        const std::string id = "Display " + std::to_string(i);
        present.insert(id);
        if (!inputWithUniqueID(LiveInputKind::Display, id))
            if (Ref<DisplayInput> input = DisplayInput::initWithDisplayID(screens[i].displayID))
                list->lockAddObject(input);
    }
    dropInputsNotIn(LiveInputKind::Display, present);
    list->lockSortUsingComparator(LiveInput::JEXONameCompare);
    NotificationCenter::defaultCenter().post("DisplayInputDevicesReloaded", selfRef<Object>());
    if (Ref<VidInputsListCtrlr> c = listController(LiveInputKind::Display)) c->reloadData();
}

void ProjVideoInputs::pushCaptureBuffersToTaps() {
    for (const Ref<LiveInput>& input : captureInputs())
        if (auto* capture = dynamic_cast<CaptureInput*>(input.get())) capture->pushBufferToTap();
}

// ----- snapshot

Value ProjVideoInputs::createSnapshot() const {
    Value snap = Value::dictionary();
    // Guards the shared dictionary: an entry without a key is skipped, and one whose key equals a
    // switch's is logged and left out, since it would be mistaken for the switch on loading.
    auto add = [&](const std::string& key, const Value& entry) {
        if (key.empty()) return;
        if (isFlagKey(key)) {
            KXLog("\t\terr: %s, an input's key \"%s\" is a flag's: left out", "-[ProjVideoInputs createSnapshot]",
                  key.c_str());
            return;
        }
        snap.set(key, entry);
    };
    for (const Ref<LiveInput>& input : captureInputs()) add(input->uniqueID(), input->createSnapshot());
    // Written only when restoring is on. loadSnapshot ignores a whole snapshot that lacks it, so
    // this key decides whether the entries beside it are used at all.
    if (restoreVidIn()) snap.set(kRestoreFlagKey, int64_t(1));
    // For windows only the switch is saved. The loops here skip that kind, and its inputs are made
    // again from the windows open at the time.
    snap.set(kWindowsRunningKey, windowInputsRunning());
    if (typeModel_)
        if (Value type = typeModel_->createSnapshot(); type.isDictionary()) snap.set(kInputTypeKey, type);
    for (LiveInputKind kind : {LiveInputKind::Blackmagic, LiveInputKind::Display, LiveInputKind::NDI})
        for (const Ref<LiveInput>& input : inputsOfKind(kind)) add(input->uniqueID(), input->createSnapshot());
    // Kept entries are added last and only under keys still free, so a device that has come back
    // since loading is saved with its present state, not the old one.
    std::lock_guard guard(keptLock_);
    for (const auto& [key, entry] : kept_.asDictionary())
        if (!snap.has(key)) snap.set(key, entry);
    return snap;
}

void ProjVideoInputs::loadSnapshot(const Value& snapshot) {
    if (!snapshot.isDictionary()) return;
    const Value& flag = snapshot[kRestoreFlagKey];
    // Anything but the number 1 ends the load here, before the inputs, the switches or the kept
    // entries are changed.
    if (!flag.isNumber() || flag.toInt(0) != 1) return;
    Value kept = Value::dictionary();
    for (const auto& [key, value] : snapshot.asDictionary()) {
        if (isFlagKey(key)) continue;
        Ref<LiveInput> target;
        // Windows are not searched, as createSnapshot writes no entries for them. The first kind
        // with a matching ID takes the entry.
        for (LiveInputKind kind :
             {LiveInputKind::Capture, LiveInputKind::Blackmagic, LiveInputKind::Display, LiveInputKind::NDI})
            if ((target = inputWithUniqueID(kind, key))) break;
        if (!target) {  // a device of another machine: kept for the next save
            kept.set(key, value);
            continue;
        }
        // The device is present but its entry is malformed, so it is logged and dropped; it is not
        // kept, and the input stays as it was.
        if (!value.isDictionary()) {
            KXLog("\t\terr: %s, the entry of %s is no dictionary", "-[ProjVideoInputs loadSnapshot:]", key.c_str());
            continue;
        }
        target->loadSnapshot(value);
    }
    {
        // Replaces the earlier kept entries as a whole, so none from a previously loaded project
        // reach the next save.
        std::lock_guard guard(keptLock_);
        kept_ = kept;
    }
    const Value& wins = snapshot[kWindowsRunningKey];
    // A missing entry, or one of another type, switches the window inputs off.
    setWindowInputsRunning((wins.isBool() || wins.isNumber()) && wins.toBool(false));
    // Older saves have no pop-up entry and keep the shown kind.
    if (const Value& type = snapshot[kInputTypeKey]; type.isDictionary() && typeModel_) typeModel_->loadSnapshot(type);
    reloadLists();
}

void ProjVideoInputs::newProject() {
    {
        std::lock_guard guard(keptLock_);
        // Otherwise the last project's entries for absent devices would be written into the new
        // one.
        kept_ = Value::dictionary();
    }
    std::vector<Ref<VidInputsListCtrlr>> ctrlrs;
    {
        // The controllers are copied out under the lock and called without it, so that their code
        // can use listController(), which takes the same lock.
        std::lock_guard guard(ctrlrLock_);
        for (const Ref<VidInputsListCtrlr>& c : ctrlrs_)
            if (c) ctrlrs.push_back(c);
    }
    for (const Ref<VidInputsListCtrlr>& c : ctrlrs) c->newProject();
}

// When installed, this replaces the normal walk over the window inputs in queueWindowGrabs().
Hook<void()> ProjVideoInputs::windowGrabPass{"ProjVideoInputs::windowGrabPass"};
// The wait between two rescans, handed to dispatch::after; 1.0 applies unless another function is
// installed.
Hook<double()> ProjVideoInputs::windowRescanPeriod{"ProjVideoInputs::windowRescanPeriod", 1.0};

void ProjVideoInputs::setWindowInputsRunning(bool on) {
    // exchange gives the former state, so a call that changes nothing returns before it starts a
    // second chain of rescans or posts notices.
    if (windowsRunning_.exchange(on) == on) return;
    // Each switch takes a new number. If switching on, off and on again gives 1, 2 and 3, a rescan
    // still waiting from the first finds 3 instead of 1 and ends.
    const uint64_t generation = ++rescanGeneration_;
    if (!on) {
        // The watcher goes before the list is emptied, so it queues no further rescans; one
        // already queued sees that the switch is off and does nothing.
        windowWatcher_.reset();
        rescanWindows({});
        // Stopping reports every kind of change, as the list empties.
        NotificationCenter::defaultCenter().post(kWinVidInputPropertyChangedNotification, nullptr);
        NotificationCenter::defaultCenter().post(kWinVidInputNameChangedNotification, nullptr);
        return;
    }
    // The first scan is made at once, so the list is filled without waiting for the timer or for a
    // change on the screen.
    rescanWindows(x11windows::topLevelWindows());
    scheduleWindowRescan(generation);
    // The watcher's thread only queues one rescan at a time; it never holds the list itself.
    WeakRef<ProjVideoInputs> weak = weakSelf<ProjVideoInputs>();
    auto pending = std::make_shared<std::atomic<bool>>(false);
    windowWatcher_ = std::make_unique<x11capture::ScreenWatcher>(
        [weak, pending] {
            if (pending->exchange(true)) return;
            dispatch::async(dispatch::main(), [weak, pending] {
                pending->store(false);
                Ref<ProjVideoInputs> self = weak.lock();
                // The switch may have been turned off after this was queued; without this test the
                // rescan would fill the list again.
                if (self && !self->objectDeleted() && self->windowsRunning_.load())
                    self->rescanWindows(x11windows::topLevelWindows());
            });
        },
        x11capture::ScreenWatcher::Follow::TopWindows);
}

// Every period while on; a later switch (a new generation) ends the chain.
void ProjVideoInputs::scheduleWindowRescan(uint64_t generation) {
    WeakRef<ProjVideoInputs> weak = weakSelf<ProjVideoInputs>();
    dispatch::after(windowRescanPeriod(), dispatch::main(), [weak, generation] {
        Ref<ProjVideoInputs> self = weak.lock();
        // Checked when the timer fires, not when it is set, so a deleted list or a later switch
        // ends the chain without any timer being cancelled.
        if (!self || self->objectDeleted() || self->rescanGeneration_.load() != generation) return;
        self->rescanWindows(x11windows::topLevelWindows());
        // Each round sets the next one only after its own scan, so scans in a chain do not pile
        // up, and the period is read anew each time.
        self->scheduleWindowRescan(generation);
    });
}

void ProjVideoInputs::rescanWindows(const std::vector<x11windows::TopWindow>& windows) {
    const auto& list = listOfKind(LiveInputKind::Window);
    std::set<std::string> present;
    bool changed = false, moved = false;
    std::vector<Ref<LiveInput>> renamed;
    for (const x11windows::TopWindow& w : windows) {
        // The window number as text has to equal the input's unique ID, because both the look-up
        // here and dropInputsNotIn compare by it.
        const std::string key = std::to_string(w.number);
        // A window that is listed twice is handled once.
        if (!present.insert(key).second) continue;
        if (Ref<LiveInput> input = inputWithUniqueID(LiveInputKind::Window, key)) {
            auto* window = dynamic_cast<WindowInput*>(input.get());
            if (!window) continue;
            // A new title also counts as a move, so it triggers the general property notice and a
            // table reload besides its own name notice.
            if (window->titleChanged(w.title)) {
                renamed.push_back(input);
                moved = true;
            }
            if (window->takeFrame({w.x, w.y, w.width, w.height, w.visible})) moved = true;
            continue;
        }
        // Added at once, so that the next new window of this pass is named against it.
        Ref<WindowInput> input = WindowInput::initWithWindow(w);
        list->lockAddObject(input);
        changed = true;
    }
    const size_t removed = dropInputsNotIn(LiveInputKind::Window, present);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The list notice is for inputs that came or went. A window that only moved or changed its
    // title is reported by the notices below.
    if (changed || removed) {
        list->lockSortUsingComparator(LiveInput::JEXONameCompare);
        center.post(kWinVidInputListChangedNotification, selfRef<Object>());
    }
    // One property notice covers the whole pass, while the name notice goes out once per renamed
    // input and carries that input.
    if (moved) center.post(kWinVidInputPropertyChangedNotification, nullptr);
    for (const Ref<LiveInput>& input : renamed) center.post(kWinVidInputNameChangedNotification, input);
    // A pass that found nothing new leaves the table alone, which matters because passes repeat
    // for as long as window inputs are on.
    if (!changed && !removed && !moved) return;
    if (Ref<VidInputsListCtrlr> c = listController(LiveInputKind::Window)) {
        dispatch::asyncMainOrNow([c] { c->reloadData(); });
    }
}

void ProjVideoInputs::queueWindowGrabs() {
    if (!windowsRunning_.load() || !windowQueue_) return;
    int none = 0;
    // Goes from 0 to 1 only if no pass is waiting. When grabbing is slower than the calls, the
    // extra calls are dropped and no backlog forms.
    if (!pendingGrabs_.compare_exchange_strong(none, 1)) return;  // one is still waiting
    WeakRef<ProjVideoInputs> weak = weakSelf<ProjVideoInputs>();
    windowQueue_->async([weak] {
        Ref<ProjVideoInputs> self = weak.lock();
        if (!self) return;
        // Cleared as the pass begins, not when it ends, so one more can queue up meanwhile: at
        // most one pass runs and one waits.
        self->pendingGrabs_.store(0);
        if (windowGrabPass.installed()) {
            windowGrabPass();
            return;
        }
        // One grabber per thread, kept from pass to pass, so it is not made anew each time and is
        // not shared between threads.
        thread_local x11windows::WindowGrabber grabber;
        for (const Ref<LiveInput>& input : inputsOfKind(LiveInputKind::Window))
            if (auto* window = dynamic_cast<WindowInput*>(input.get())) window->grabOnRenderThread(grabber);
    });
}

// ----- the section

Ref<VidInputsListCtrlr> ProjVideoInputs::listController(LiveInputKind kind) const {
    std::lock_guard guard(ctrlrLock_);
    // Returns a counted copy, so the controller stays alive for the caller after the lock is
    // released. The result is null for a kind whose controller is not set.
    return ctrlrs_[std::clamp(int(kind), 0, kLiveInputKindCount - 1)];
}

void ProjVideoInputs::setListController(LiveInputKind kind, const Ref<VidInputsListCtrlr>& controller) {
    Ref<VidInputsListCtrlr> old;
    {
        std::lock_guard guard(ctrlrLock_);
        std::swap(ctrlrs_[std::clamp(int(kind), 0, kLiveInputKindCount - 1)], old);
        ctrlrs_[int(kind)] = controller;
    }
    // If the replaced controller was on show, its view is taken out and the current one cleared,
    // so that showKind() puts up the new one. The old controller is torn down last, once nothing
    // displays it.
    if (old && old == currentCtrlr()) {
        old->view()->removeFromSuperview();
        current_.reset();
        showKind(int(kind));
    }
    if (old) old->prepareToBeDeleted();
}

void ProjVideoInputs::build() {
    const double w = 316, h = 380;
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, w, h));
    view_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    typeModel_ = PopUpButtonUIObject::make();
    typeModel_->setTriggerOnMain(true);
    typeModel_->addItemsWithTitles(inputTypeTitles());
    // Bound before the first selection below. That selection is made without running the action,
    // so the list is shown by the explicit call to showKind().
    bindModelAction(typeModel_, selfRef<ProjVideoInputs>(),
                    [](ProjVideoInputs& self, PopUpButtonUIObject&) { self.inputTypeChanged(); });
    setUIItemDescription("Workspace Inspector");
    // Heights fit together: with h = 380 the button stands at 354 and ends at 376, while the list
    // area below takes 0 to 350, which leaves a gap of 4 between them.
    typeButton_ = KXPopUpButton::initShowing(gfx::Rect(4, h - 26, w - 8, 22), typeModel_);
    typeButton_->setPreventClickInspect(true);
    typeButton_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    view_->addSubview(typeButton_);
    vidInView_ = ui::View::initWithFrame(gfx::Rect(0, 0, w, h - 30));
    vidInView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    view_->addSubview(vidInView_);
    // One list per kind; the kinds that have no inputs here yet show an empty list.
    ctrlrs_[int(LiveInputKind::Capture)] =
        VidInputsListCtrlr::initWithKind(LiveInputKind::Capture, kCaptureInputRunningChangedNotification);
    ctrlrs_[int(LiveInputKind::Display)] =
        VidInputsListCtrlr::initWithKind(LiveInputKind::Display, kDisplayInputRunningChangedNotification);
    ctrlrs_[int(LiveInputKind::Window)] = WindowVidInputsCtrlr::make();
    ctrlrs_[int(LiveInputKind::Blackmagic)] = BMVidInputsCtrlr::make();
    ctrlrs_[int(LiveInputKind::NDI)] = NDIVidInputsCtrlr::make();
    typeModel_->selectItemAtIndex(0, false);
    showKind(0);
}

void ProjVideoInputs::setUIItemDescription(const std::string& description) {
    // The caller's text becomes a prefix, so "Workspace Inspector" gives "Workspace Inspector ->
    // Video Input type".
    if (typeModel_) typeModel_->setUIItemDescription(description + " -> Video Input type");
}

void ProjVideoInputs::inputTypeChanged() { showKind(int(typeModel_->indexOfSelectedItem())); }

void ProjVideoInputs::showKind(int index) {
    // A row below 0, as when nothing is selected, is refused here, so callers can pass the
    // pop-up's index straight in. The view test covers a call before build().
    if (index < 0 || index >= kLiveInputKindCount || !vidInView_) return;
    Ref<VidInputsListCtrlr> next = listController(LiveInputKind(index));
    Ref<VidInputsListCtrlr> current = currentCtrlr();
    // Showing the kind already on display does nothing, so its view is not removed and added
    // again, and madeCurrent() is not called.
    if (!next || next == current) return;
    if (current) current->view()->removeFromSuperview();
    current_ = next;
    const gfx::Rect bounds = vidInView_->bounds();
    // Leaves a margin of 2 on each side: an area of 316 by 350 gives the list 312 by 346. The size
    // is taken afresh on each switch, as the area may have been resized meanwhile.
    next->view()->setFrame(gfx::Rect(2, 2, bounds.width() - 4, bounds.height() - 4));
    vidInView_->addSubview(next->view());
    next->madeCurrent();
}

// Only capture devices and displays are searched for again; for the other kinds the tables are
// brought up to date with the lists as they stand.
void ProjVideoInputs::refresh() {
    reloadCaptureDevices();
    reloadDisplays();
    reloadLists();
}

void ProjVideoInputs::reloadLists() {
    for (int k = 0; k < kLiveInputKindCount; ++k)
        if (Ref<VidInputsListCtrlr> c = listController(LiveInputKind(k))) c->madeCurrent();
}

void ProjVideoInputs::showAndInspectInputNamed(LiveInputKind kind, const std::string& name) {
    if (name.empty()) return;
    // Checked before anything on screen changes, so a name that is not found leaves the shown kind
    // and the selection alone.
    if (!inputWithJEXOName(kind, name)) {
        // Each kind's own operation and wording.
        static constexpr const char* kMissing[kLiveInputKindCount][2] = {
            {"showAndInspectCaptureInputNamed:", "capture input"},
            {"showAndInspectWindowInputNamed:", "window input"},
            {"showAndInspectBMInputNamed:", "bm input"},
            {"showAndInspectDisplayInputNamed:", "the display input"},
            {"showAndInspectNDIInputNamed:", "the NDI input"}};
        // Indexed by the kind, so the rows of the table above must stay in the order of
        // LiveInputKind.
        const auto& [operation, what] = kMissing[int(kind)];
        KXLog("\t\terr: -[ProjVideoInputs %s], can't find %s for name %s", operation, what, name.c_str());
        return;
    }
    // The pop-up is set without its action, so the kind is shown by the next call. The kind must
    // be on show before its controller selects the input.
    typeModel_->selectItemAtIndex(int(kind), false);
    showKind(int(kind));
    if (Ref<VidInputsListCtrlr> c = listController(kind)) c->showAndInspectInputNamed(name);
}
