/*
 * Lets a pop-up choose which plug-in to follow and passes that plug-in's values on to a delegate.
 * The chosen title becomes OSC paths for two receivers: the first carries BPM or frame rate, the
 * second time. Notifications about changed plug-ins rebuild the menu on the main thread and bring
 * the shown title, the remembered name and the bound path back into line. Receivers are made once,
 * when first needed, and rebound afterwards.
 */
#include "app/plugins/clocks/ClockReceivers.h"

#include "app/plugins/clocks/ClockPlugin.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

// Gives the name and frame rate of each timecode plug-in. The names fill the picker, and the rate
// is reported when one is chosen.
Hook<std::vector<std::pair<std::string, double>>()> TimeCodeClockReceiver::timecodePlugins(
    "TimeCodeClockReceiver::timecodePlugins", {});

namespace {
// These mark rows that are not sources and share the tag field with kClock, kTimecode and kNone,
// so the values must stay distinct.
constexpr long kSeparator = -1, kHeader = -2;
constexpr const char* kNoSource = "-";

// The plug-in name in an OSC path: "/Main/BPM" gives "Main", "Main" alone gives "Main", and an
// empty path or one of only slashes gives an empty string.
std::string firstComponent(const std::string& path) {
    size_t start = path.find_first_not_of('/');
    if (start == std::string::npos) return {};
    size_t end = path.find('/', start);
    return path.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool nodeExists(const std::string& path) {
    return OSCAddressSpace::mainAddressSpace()->findNodeForAddress(path) != nullptr;
}

std::vector<std::string> clockNames() {
    std::vector<std::string> names;
    ClockPlugin::clockList()->lockForEach([&](const Ref<ClockPlugin>& clock) {
        names.push_back(clock->pluginName());
        return true;
    });
    return names;
}

// Shows the item of that title, quietly; false when there is none.
bool showTitle(PopUpButtonUIObject& popUp, const std::string& title) {
    if (popUp.indexOfItemWithTitle(title) < 0) return false;
    popUp.selectItemWithTitle(title, false);
    return true;
}
}  // namespace

// ---- shared

void SourceFollower::prepareToBeDeleted() {
    // exchange lets teardown run once even if two threads ask. popUpButton returns null from here
    // on, so work already queued finds no pop-up to change.
    if (deleted_.exchange(true)) return;
    observers_.clear();
    popUp_.reset();
    for (auto* r : {&first_, &second_})
        if (*r) (*r)->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

Ref<PopUpButtonUIObject> SourceFollower::popUpButton() const { return deleted() ? nullptr : popUp_.lock(); }

std::string SourceFollower::desiredName() const {
    std::lock_guard guard(nameLock_);
    return desiredName_;
}

void SourceFollower::setDesiredName(const std::string& name) {
    std::lock_guard guard(nameLock_);
    desiredName_ = name;
}

void SourceFollower::describeReceivers(const std::string& first, const std::string& second) {
    if (first_) first_->setReceiverDescription(first);
    if (second_) second_->setReceiverDescription(second);
}

void SourceFollower::makeReceiversIfMissing() {
    // Fills only the empty slots, so it may be called before every bind. Normalizing is off
    // because BPM and time are not values between 0 and 1.
    for (auto* r : {&first_, &second_}) {
        if (*r) continue;
        *r = FloatNodeReceiver::createWithSrc(kNoSrcChosen, false);
        (*r)->setNormalizedFlag(false);
        (*r)->setEchoAllowed(false);
        (*r)->setDelegate(selfRef<Object>());
    }
}

void SourceFollower::adoptPopUp(const Ref<PopUpButtonUIObject>& popUp) {
    popUp_ = popUp;
    if (!popUp) return;
    popUp->setTriggerOnMain(true);
    bindModelAction(popUp, selfRef<SourceFollower>(), [](SourceFollower& follower, PopUpButtonUIObject&) {
        if (!follower.deleted()) follower.popUpButtonUsed();
    });
}

void SourceFollower::fillPicker(const std::vector<std::pair<std::string, long>>& items) {
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (!popUp) return;
    // Items that stay keep their receivers.
    Ref<KXMenuRep> menu = KXMenuRep::make();
    for (const auto& [title, tag] : items) {
        Ref<KXMenuItemRep> item =
            tag == kSeparator ? KXMenuItemRep::createSeparatorItem() : KXMenuItemRep::createWithTitle(title);
        item->setTag(tag);
        if (tag == kHeader) item->setEnabled(false);
        menu->addItem(item);
    }
    popUp->updateButtonMenuRepWithContentsOfMenuRep(menu);
}

bool SourceFollower::bind(const Ref<FloatNodeReceiver>& receiver, const std::string& path, bool onlyWhenPresent) {
    const bool present = nodeExists(path);
    // A missing node turns the receiver off before its path changes. It then stays off if
    // onlyWhenPresent is set; otherwise it is turned on again with the path in place and no node
    // there yet. The result tells whether the node existed.
    if (!present) receiver->setEnabled(false);
    receiver->setSrcString(path);
    receiver->setEnabled(present || !onlyWhenPresent);
    return present;
}

std::string SourceFollower::boundName(const Ref<FloatNodeReceiver>& receiver) {
    // A receiver that is off counts as following nothing, even though it may still hold its last
    // path.
    return receiver && receiver->enabled() ? firstComponent(receiver->srcString()) : std::string();
}

void SourceFollower::observe(const char* notification) {
    WeakRef<SourceFollower> weak = selfRef<SourceFollower>();
    // Plug-ins are made, renamed and deleted on any thread; the picker is rebuilt on the main one.
    observers_.push_back(
        NotificationCenter::defaultCenter().addObserver(notification, nullptr, [weak](const Notification&) {
            // Weak at both steps: neither the observer nor the queued block keeps the follower
            // alive, and the block tests again for deletion.
            dispatch::asyncMainOrNow([weak] {
                if (auto self = weak.lock(); self && !self->deleted()) self->pluginsChanged();
            });
        }));
}

void SourceFollower::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) {
    if (deleted() || receiver != decidingReceiver().get() || !receiver->enabled()) return;
    if (const std::string name = firstComponent(receiver->srcString()); !name.empty()) {
        WeakRef<PopUpButtonUIObject> weakPopUp = popUp_;
        dispatch::asyncMainOrNow([weakPopUp, name] {
            if (Ref<PopUpButtonUIObject> popUp = weakPopUp.lock()) showTitle(*popUp, name);
        });
    }
    receiver->bang();
}

// ---- clock follower

Ref<ClockReceiver> ClockReceiver::make() {
    auto r = makeObject<ClockReceiver>();
    r->observe(KXClockPluginsChangedNotification);
    return r;
}

void ClockReceiver::setPopUpButton(const Ref<PopUpButtonUIObject>& popUp) {
    if (deleted()) return;
    adoptPopUp(popUp);
    // A later pop-up only gets the menu and the present choice. The first one goes on to choose a
    // clock below, and as that selection is quiet, popUpButtonUsed has to be called by hand to
    // bind it.
    if (first_) return pluginsChanged();
    makeReceiversIfMissing();
    pluginsChanged();
    if (!popUp) return;
    popUp->selectItemAtIndex(popUp->menuItemCount() > 1 ? 1 : 0, false);
    popUpButtonUsed();
}

void ClockReceiver::pluginsChanged() {
    if (deleted()) return;
    if (Ref<PopUpButtonUIObject> popUp = popUpButton()) {
        std::vector<std::pair<std::string, long>> items;
        for (const auto& item : ClockPlugin::menuRepOfClockPlugins()->itemArray()->lockCreateArrayCopy())
            items.push_back({item->title().value_or(""), 0});
        fillPicker(items);
        // A wanted title still in the menu is shown. If it is gone but a receiver is bound, the
        // clock was renamed: following "A", now "B", shows "B" and remembers it. With nothing
        // bound, the wanted title is only shown, not bound.
        const std::string bound = boundName(first_), wanted = desiredName();
        if (!bound.empty()) {
            if (bound == wanted || !showTitle(*popUp, wanted))
                if (showTitle(*popUp, bound)) setDesiredName(bound);
        } else if (!wanted.empty()) {
            showTitle(*popUp, wanted);
        }
    }
    if (auto d = delegate()) d->clockReceiverClockChanged(this);
}

void ClockReceiver::setUIItemDescription(const std::string& description) {
    const std::string text = description + " -> Internal receiver for transport controls";
    describeReceivers(text, text);
}

void ClockReceiver::popUpButtonUsed() {
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (deleted() || !popUp) return;
    makeReceiversIfMissing();
    const std::string title = popUp->titleOfSelectedItem();
    if (title.empty()) return;
    setDesiredName(title);
    // Both receivers are left on even when their nodes are missing, so boundName reports this
    // clock from then on.
    bind(first_, "/" + title + "/BPM", false);
    if (!bind(second_, "/" + title + "/Time", false))
        KXLog("\t\terr, couldn't find node at path %s in %s", ("/" + title + "/Time").c_str(),
              "-[ClockReceiver popUpButtonUsed:]");
    if (auto d = delegate()) d->clockReceiverClockChanged(this);
}

void ClockReceiver::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) {
    auto d = delegate();
    if (!d) return;
    if (receiver == first_.get())
        d->clockReceiverBpmUpdated(this, value);
    else if (receiver == second_.get())
        d->clockReceiverTimeUpdated(this, value);
}

// ---- clock or timecode follower

Ref<TimeCodeClockReceiver> TimeCodeClockReceiver::make() {
    auto r = makeObject<TimeCodeClockReceiver>();
    r->observe(KXClockPluginsChangedNotification);
    r->observe(KXTimecodePluginsChangedNotification);
    return r;
}

void TimeCodeClockReceiver::setPopUpButton(const Ref<PopUpButtonUIObject>& popUp) {
    if (deleted()) return;
    adoptPopUp(popUp);
    pluginsChanged();
    // Once receivers exist, a new pop-up keeps the present source; the first one starts at "-",
    // with both receivers off.
    if (first_ || !popUp) return;
    popUp->selectItemAtIndex(0, false);
    popUpButtonUsed();
}

void TimeCodeClockReceiver::pluginsChanged() {
    if (deleted()) return;
    refreshPopUpButton();
    if (auto d = delegate()) d->timeCodeClockReceiverChanged(this);
}

void TimeCodeClockReceiver::refreshPopUpButton() {
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (deleted() || !popUp) return;
    std::vector<std::pair<std::string, long>> items = {{kNoSource, 0}, {"", kSeparator}, {"Clock Plugins", kHeader}};
    for (const auto& name : clockNames()) items.push_back({name, kClock});
    items.push_back({"", kSeparator});
    items.push_back({"Timecode Plugins", kHeader});
    for (const auto& [name, fps] : timecodePlugins()) items.push_back({name, kTimecode});
    fillPicker(items);
    // Judged by second_, which popUpButtonUsed turns on only if its node exists; first_ is turned
    // on even without one.
    const std::string bound = boundName(second_), wanted = desiredName();
    if (!bound.empty()) {
        if (bound == wanted || !showTitle(*popUp, wanted)) {
            // The followed plug-in was renamed (its nodes moved): its new name is the one to keep.
            if (showTitle(*popUp, bound)) setDesiredName(bound);
        }
    } else if (!wanted.empty()) {
        // The source has come back, so it is bound again in full. If it is still missing, "-" is
        // shown without calling popUpButtonUsed, which would clear the wanted name and stop it
        // from being picked up later.
        if (showTitle(*popUp, wanted))
            popUpButtonUsed();
        else
            popUp->selectItemAtIndex(0, false);
    } else {
        popUp->selectItemAtIndex(0, false);
    }
}

void TimeCodeClockReceiver::selectFirstClock() {
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (deleted() || !popUp) return;
    // The first clock follows the "-", a separator and the clocks' header.
    const std::vector<std::string> clocks = clockNames();
    // Position 3 is tested as well as the title, so a clock that the menu does not yet list falls
    // back to "-".
    if (clocks.empty() || popUp->indexOfItemWithTitle(clocks.front()) != 3 || !showTitle(*popUp, clocks.front()))
        popUp->selectItemAtIndex(0, false);
    popUpButtonUsed();
}

void TimeCodeClockReceiver::setUIItemDescription(const std::string& description) {
    describeReceivers(description + " -> Receiver for timecode metadata", description + " -> Receiver for timecode");
}

void TimeCodeClockReceiver::popUpButtonUsed() {
    Ref<PopUpButtonUIObject> popUp = popUpButton();
    if (deleted() || !popUp) return;
    makeReceiversIfMissing();
    PopUpButtonUIObject::Item item = popUp->selectedItem();
    // With no selection the receivers and the wanted name stay as they are; only the mode is
    // cleared, so values from first_ are then ignored.
    if (!item || !item->title()) {
        timeMode_ = kNone;
        return;
    }
    const std::string title = *item->title();
    setDesiredName(title == kNoSource ? std::string() : title);
    const long tag = item->tag() == kTimecode || item->tag() == kClock ? item->tag() : kNone;
    timeMode_ = tag;
    if (tag == kTimecode) {
        bind(first_, "/" + title + "/FPS", false);
        if (!bind(second_, "/" + title + "/Timecode", true))
            KXLog("\t\terr, couldn't find node at path %s in %s", ("/" + title + "/Timecode").c_str(),
                  "-[TimeCodeClockReceiver popUpButtonUsed:]");
    } else if (tag == kClock) {
        bind(first_, "/" + title + "/BPM", false);
        bind(second_, "/" + title + "/Time", true);
    } else {
        first_->setEnabled(false);
        second_->setEnabled(false);
    }
    auto d = delegate();
    if (!d) return;
    d->timeCodeClockReceiverChanged(this);
    // The rate or tempo is reported at once, so the delegate need not wait for first_ to send a
    // value. The plug-in is looked up again by name, as it may have gone since the menu was built.
    if (tag == kTimecode) {
        for (const auto& [name, fps] : timecodePlugins())
            if (name == title) d->timeCodeClockReceiverFpsUpdated(this, fps);
    } else if (tag == kClock) {
        if (Ref<ClockPlugin> clock = ClockPlugin::findClockNamed(title); clock && clock->clockDS())
            d->timeCodeClockReceiverBpmUpdated(this, clock->clockDS()->bpm());
    }
}

void TimeCodeClockReceiver::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) {
    auto d = delegate();
    if (!d) return;
    // first_ carries BPM or frame rate depending on the mode and is ignored in kNone; second_ is
    // time in both modes.
    if (receiver == first_.get()) {
        if (timeMode() == kClock)
            d->timeCodeClockReceiverBpmUpdated(this, value);
        else if (timeMode() == kTimecode)
            d->timeCodeClockReceiverFpsUpdated(this, value);
    } else if (receiver == second_.get()) {
        d->timeCodeClockReceiverTimeUpdated(this, value);
    }
}
