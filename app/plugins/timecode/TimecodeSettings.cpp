/*
 * Builds and runs the inspector of the timecode plug-in, with one tab for the source, one for the
 * outputs and one for the reference times. The shared inspector is given a settings proxy, reaches
 * the plug-in through it, and on refresh hands the receiver to the source controls and the sender
 * of the selected row to the output controls. Both sets of controls keep weak references, copy the
 * model's state into their views in refresh(), and write to the model from their actions. Changes
 * in MIDI, audio or OSC devices arrive as notifications and are moved to the main queue before the
 * menus are refilled.
 */
#include "app/plugins/timecode/TimecodeSettings.h"

#include <cmath>

#include "app/audio/KXAudioManager.h"
#include "app/control/senders/SenderOutputs.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/clocks/ClockSettings.h"
#include "app/plugins/timecode/TimecodePlugin.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
constexpr double kWidth = 320;
constexpr const char* kMIDISetup = "JEXO5MIDISetupChangedNotification";
// The order follows TimecodePluginReceiver::Type without kNone: a menu index plus one is the type,
// so "Data Source" at index 2 is kDataSource (3).
const std::vector<std::string> kSourceKinds = {"MTC", "LTC", "Data Source", "Generated"};
// Index plus one is the TimecodePluginSender::Type; the table of outputs also takes its row titles
// from here.
const std::vector<std::string> kOutputKinds = {"MTC", "LTC", "OSC"};
// The index itself is the stored format, 0 to 5, which is the range setMTCSMPTEFormat accepts.
// Reordering the titles would change what existing snapshots select.
const std::vector<std::string> kMTCFormats = {"24", "25", "30 Drop", "30", "29.97", "29.97 Drop"};
// The index is passed to LTCSender::setFormat and read back from format(), so the order is part of
// the stored setting.
const std::vector<std::string> kLTCFormats = {"24", "25", "29.97", "30"};
// Rates the menu offers. The receiver accepts others from 1 to 240, and such a rate is shown as no
// selection.
const int64_t kDisplayRates[] = {24, 25, 30, 48, 50, 60};

// Infinite or NaN seconds give empty text, so they do not reach the SMPTE formatter.
std::string smpteText(double seconds, int64_t fps) {
    return std::isfinite(seconds) ? strings::smpteStringForTimeInSeconds(seconds, double(fps)) : std::string();
}

// A notification whose handler runs on the main queue for a holder that still lives.
template <class T>
NotificationToken observeOnMain(const char* name, const Ref<T>& holder, void (T::*handler)()) {
    WeakRef<T> weak = holder;
    return NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, handler](const Notification&) {
        // The poster may be on another thread while the handlers touch views, hence the hop to the
        // main queue. The holder is locked inside the queued block, so one that dies while the
        // block waits is skipped.
        dispatch::async(dispatch::main(), [weak, handler] {
            if (Ref<T> self = weak.lock()) ((*self).*handler)();
        });
    });
}

// Creates controls and adds them to `in`, with positions relative to that view. Groups start
// hidden; the owners later reveal the one that suits the chosen kind.
struct PaneBuilder {
    Ref<ui::View> in;
    Ref<ui::TextField> label(const std::string& text, double x, double y, double w = 90) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, y, w, 20));
        in->addSubview(l);
        return l;
    }
    Ref<ui::PopUpButton> popUp(double x, double y, double w, ui::Action action) {
        Ref<ui::PopUpButton> p = ui::PopUpButton::initWithFrame(gfx::Rect(x, y, w, 22));
        p->setAction(std::move(action));
        in->addSubview(p);
        return p;
    }
    Ref<ui::TextField> field(double x, double y, double w, ui::Action action) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, y, w, 22));
        f->setEditable(true);
        f->setAction(std::move(action));
        in->addSubview(f);
        return f;
    }
    Ref<ui::View> group(const gfx::Rect& frame) {
        Ref<ui::View> g = ui::View::initWithFrame(frame);
        g->setHidden(true);
        in->addSubview(g);
        return g;
    }
};

// Wraps a member action for a control. The owner holds the control and the control holds its
// action, so a strong capture would form a cycle that keeps both alive; the weak one is locked for
// the length of the call.
template <class T>
ui::Action act(const Ref<T>& owner, std::function<void(T&)> fn) {
    WeakRef<T> weak = owner;
    return ui::Action([weak, fn](Object*) {
        if (Ref<T> self = weak.lock()) fn(*self);
    });
}

// Copies the device names into a vector, so the menus are filled after the walk over the manager's
// list has ended.
std::vector<std::string> audioNames(bool inputs) {
    std::vector<std::string> names;
    const auto& list =
        inputs ? KXAudioManager::defaultManager()->inputs() : KXAudioManager::defaultManager()->outputs();
    list->lockForEach([&](const Ref<KXAudioDevice>& d) {
        names.push_back(d->deviceName());
        return true;
    });
    return names;
}
}  // namespace

// Runs the work at once on the main thread and otherwise queues it, so a caller on another thread
// cannot rely on it being done on return. Queued work is dropped if the holder has gone by then.
void onMainThread(const Ref<Object>& holder, std::function<void()> work) {
    if (dispatch::isMainThread()) return work();
    WeakRef<Object> weak = holder;
    dispatch::async(dispatch::main(), [weak, work] {
        if (weak.lock()) work();
    });
}

// ---- proxy

Ref<TimecodePluginSettings> TimecodePluginSettings::make(const Ref<TimecodePlugin>& plugin) {
    return makeObject<TimecodePluginSettings>(plugin);
}

Ref<InspectorObject> TimecodePluginSettings::inspectorInstance() const {
    return TimecodePluginSettingsInspector::shared();
}

// ---- source controls

Ref<TimecodePluginReceiverUICtrlr> TimecodePluginReceiverUICtrlr::make() {
    Ref<TimecodePluginReceiverUICtrlr> c = makeObject<TimecodePluginReceiverUICtrlr>();
    // build() needs selfRef for the actions, so it runs on the finished object. The observers come
    // after it because their handlers refill menus that build() creates.
    c->build();
    c->observers_.push_back(observeOnMain(kMIDISetup, c, &TimecodePluginReceiverUICtrlr::populateMIDIPUB));
    c->observers_.push_back(
        observeOnMain(KXAudioDevicesChangedNotification, c, &TimecodePluginReceiverUICtrlr::populateAudioPUB));
    return c;
}

void TimecodePluginReceiverUICtrlr::build() {
    Ref<TimecodePluginReceiverUICtrlr> self = selfRef<TimecodePluginReceiverUICtrlr>();
    using C = TimecodePluginReceiverUICtrlr;
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, 200));
    PaneBuilder pane{view_};
    pane.label("Source:", 4, 4, 60);
    typePUB_ = pane.popUp(70, 4, 160, act<C>(self, [](C& c) { c.typePUBUsed(); }));
    typePUB_->addItemsWithTitles(kSourceKinds);
    pane.label("Offset:", 4, 32, 60);
    offsetTimeField_ = pane.field(70, 32, 120, act<C>(self, [](C& c) { c.offsetTimeFieldUsed(); }));

    const gfx::Rect area(0, 60, kWidth, 110);
    // MTC
    Ref<ui::View> mtc = pane.group(area);
    PaneBuilder m{mtc};
    m.label("MIDI:", 4, 0, 60);
    midiPUB_ = m.popUp(70, 0, 240, act<C>(self, [](C& c) { c.midiPUBUsed(); }));
    // LTC
    Ref<ui::View> ltc = pane.group(area);
    PaneBuilder l{ltc};
    l.label("Input:", 4, 0, 60);
    audioPUB_ = l.popUp(70, 0, 240, act<C>(self, [](C& c) { c.audioPUBUsed(false); }));
    l.label("Channel:", 4, 28, 60);
    audioChannelPUB_ = l.popUp(70, 28, 80, act<C>(self, [](C& c) { c.audioPUBUsed(true); }));
    // Keeping this label as a member lets refresh() replace the waiting text with the detected
    // rate.
    audioStatusLabel_ = l.label("Waiting for LTC signal", 4, 56, 300);
    // data source
    Ref<ui::View> ds = pane.group(area);
    PaneBuilder d{ds};
    d.label("Node:", 4, 0, 60);
    dsField_ = d.field(70, 0, 180, ui::Action());
    WeakRef<C> weak = self;
    dsField_->setAction(ui::Action([weak](Object*) {
        if (Ref<C> c = weak.lock()) c->oscNodeChosen(c->dsField_->stringValue());
    }));
    inspectReceiverButton_ =
        ui::Button::buttonWithTitle("Inspect", act<C>(self, [](C& c) { c.inspectReceiverButtonUsed(); }));
    inspectReceiverButton_->setFrame(gfx::Rect(254, 0, 60, 22));
    ds->addSubview(inspectReceiverButton_);
    dsPUB_ = OSCNSPopUpButton::initWithFrame(gfx::Rect(70, 28, 120, 22));
    dsPUB_->setDelegate(self);
    ds->addSubview(dsPUB_);
    // generated
    Ref<ui::View> gen = pane.group(area);
    PaneBuilder g{gen};
    g.label("Start:", 4, 0, 60);
    startTimeField_ = g.field(70, 0, 120, act<C>(self, [](C& c) { c.startTimeFieldUsed(); }));
    // The order must match the tab numbers: showTab reveals groups_[i] for tab i + 1.
    groups_ = {mtc, ltc, ds, gen};

    jamSyncButton_ = ui::Button::checkboxWithTitle("Jam Sync", act<C>(self, [](C& c) { c.jamSyncButtonUsed(); }));
    jamSyncButton_->setFrame(gfx::Rect(4, 172, 120, 20));
    view_->addSubview(jamSyncButton_);
    displayGroup_ = pane.group(gfx::Rect(130, 170, 190, 24));
    PaneBuilder r{displayGroup_};
    r.label("Display:", 0, 0, 60);
    smpteDisplayPUB_ = r.popUp(64, 0, 80, act<C>(self, [](C& c) { c.smpteDisplayPUBUsed(); }));
    for (int64_t rate : kDisplayRates) {
        smpteDisplayPUB_->addItemWithTitle(std::to_string(rate));
        // The rate travels as the item's represented value, so refresh() and smpteDisplayPUBUsed
        // compare numbers and do not parse titles.
        smpteDisplayPUB_->lastItem()->setRepresentedValue(Value(rate));
    }
    // The menus are filled last, when the controls they touch exist. No receiver has been set yet,
    // so the refresh at the end of each fill returns early.
    populateMIDIPUB();
    populateAudioPUB();
}

void TimecodePluginReceiverUICtrlr::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    // Clearing the tokens ends the observation. A handler already queued can still run; the
    // deleted_ checks then keep it from refreshing.
    observers_.clear();
    Object::prepareToBeDeleted();
}

// Gives a strong reference that keeps the receiver alive while the caller works with it, or null
// once the receiver has gone. Callers take it once and test it instead of asking twice.
Ref<TimecodePluginReceiver> TimecodePluginReceiverUICtrlr::rxr() const {
    std::lock_guard guard(rxrLock_);
    return rxr_.lock();
}

void TimecodePluginReceiverUICtrlr::refreshWithRxr(const Ref<TimecodePluginReceiver>& rxr) {
    if (deleted_ || !rxr) return;
    {
        // The lock covers just the assignment: refresh() calls rxr(), which takes the same
        // non-recursive mutex, so holding it longer would deadlock.
        std::lock_guard guard(rxrLock_);
        rxr_ = rxr;
    }
    refresh();
}

// Tabs 1 to 4 are the receiver types and 0 hides every group. Tab 2 reveals the LTC group,
// groups_[1], with the jam sync box, which applies to the two external timecode kinds; tabs 3 and
// 4 show the display rate menu instead.
void TimecodePluginReceiverUICtrlr::showTab(int tab) {
    sourceTab_ = tab;
    for (size_t i = 0; i < groups_.size(); ++i) groups_[i]->setHidden(int(i) + 1 != tab);
    jamSyncButton_->setHidden(tab != 1 && tab != 2);
    displayGroup_->setHidden(tab != 3 && tab != 4);
}

bool TimecodePluginReceiverUICtrlr::displayRateShown() const { return displayGroup_ && !displayGroup_->isHidden(); }

// Copies the receiver's state into the controls; the actions call it again after a change, so the
// fields show what the receiver accepted and not what was typed.
void TimecodePluginReceiverUICtrlr::refresh() {
    Ref<TimecodePluginReceiver> r = rxr();
    if (deleted_ || !r) return;
    const int64_t fps = r->displayFPS();
    offsetTimeField_->setStringValue(smpteText(r->offsetTimeInSeconds(), fps));
    const int64_t type = r->type();
    const bool jam = r->jamSync();
    jamSyncButton_->setState(jam ? ui::ControlState::On : ui::ControlState::Off);
    // Looks for the item carrying the current rate and clears the selection if there is none, as
    // with 120, so that the menu does not show a wrong rate.
    auto selectRate = [&] {
        for (long i = 0; i < smpteDisplayPUB_->numberOfItems(); ++i)
            if (smpteDisplayPUB_->itemAtIndex(i)->representedValue().toInt() == fps)
                return smpteDisplayPUB_->selectItemAtIndex(i);
        smpteDisplayPUB_->selectItemAtIndex(-1);
    };
    switch (type) {
        case TimecodePluginReceiver::kMTC:
            typePUB_->selectItemAtIndex(0);
            showTab(1);
            // A device that is not in the menu at present, such as one unplugged, clears the
            // selection; the receiver's own choice is left alone.
            if (!midiPUB_->selectItemWithTitle(r->midiDeviceName())) midiPUB_->selectItemAtIndex(-1);
            break;
        case TimecodePluginReceiver::kLTC: {
            typePUB_->selectItemAtIndex(1);
            showTab(2);
            Ref<LTCResultsReceiver> ltc = r->ltcRxr();
            if (!audioPUB_->selectItemWithTitle(r->ltcDeviceName())) audioPUB_->selectItemAtIndex(-1);
            // The channel menu depends on the chosen device, so it is rebuilt before a channel is
            // selected. Channels count from 0 and titles from 1: channel 0 selects the item "1".
            populateAudioChannelPUB();
            if (ltc) audioChannelPUB_->selectItemAtIndex(ltc->targetAudioChannel());
            const double rate = ltc ? ltc->sampleRate() : 0, detected = ltc ? ltc->fps() : 0;
            char buf[64];
            // With a signal at 48000 Hz and 29.97 frames this reads "48 khz - 29.97 fps". The rate
            // is cut to whole kilohertz, so 44100 shows as 44. Without a signal, a known sample
            // rate is still shown.
            if (ltc && detected > 0 && ltc->signalDetected())
                std::snprintf(buf, sizeof buf, "%d khz - %0.2f fps", int(rate / 1000), detected);
            else if (rate > 0)
                std::snprintf(buf, sizeof buf, "Waiting for LTC at %d khz", int(rate / 1000));
            else
                std::snprintf(buf, sizeof buf, "Waiting for LTC signal");
            audioStatusLabel_->setStringValue(buf);
            break;
        }
        case TimecodePluginReceiver::kDataSource:
            typePUB_->selectItemAtIndex(2);
            showTab(3);
            if (Ref<FloatNodeReceiver> f = r->floatRxr()) {
                // The marker for "no source" is shown as an empty field, which oscNodeChosen
                // ignores if it is committed unchanged.
                const std::string src = f->srcString();
                dsField_->setStringValue(src == kNoSrcChosen ? std::string() : src);
            }
            selectRate();
            break;
        case TimecodePluginReceiver::kGenerated:
            typePUB_->selectItemAtIndex(3);
            showTab(4);
            startTimeField_->setStringValue(smpteText(r->startTimeInSeconds(), fps));
            selectRate();
            break;
        default:
            typePUB_->selectItemAtIndex(-1);
            showTab(0);
            break;
    }
    view_->setNeedsDisplay(true);
}

void TimecodePluginReceiverUICtrlr::typePUBUsed() {
    Ref<TimecodePluginReceiver> r = rxr();
    if (!r) return;
    const long index = typePUB_->indexOfSelectedItem();
    // The four rows map to types 1 to 4, and no selection (-1) becomes 0, kNone.
    r->setType(index >= 0 && index <= 3 ? index + 1 : 0);
    WeakRef<TimecodePluginReceiverUICtrlr> weak = selfRef<TimecodePluginReceiverUICtrlr>();
    // The refresh waits for a later turn of the main queue, after this menu action has returned,
    // and the weak reference covers the controls going away in between.
    dispatch::async(dispatch::main(), [weak] {
        if (auto self = weak.lock()) self->refresh();
    });
}

// MIDI timecode is read as a node of the address space: a source titled "Keys" gives
// "/MIDI/Keys/MTC". The type is checked because the same node receiver also serves the data source
// kind, whose address this menu must not overwrite.
void TimecodePluginReceiverUICtrlr::midiPUBUsed() {
    Ref<TimecodePluginReceiver> r = rxr();
    if (!r || r->type() != TimecodePluginReceiver::kMTC || midiPUB_->indexOfSelectedItem() < 0) return;
    if (Ref<FloatNodeReceiver> f = r->floatRxr()) {
        f->setSrcString("/MIDI/" + midiPUB_->titleOfSelectedItem() + "/MTC");
        f->setEnabled(true);
    }
}

// Serves both LTC menus; the flag says that the channel menu was used. A new device can have
// another number of channels, so choosing one rebuilds that menu.
void TimecodePluginReceiverUICtrlr::audioPUBUsed(bool channel) {
    Ref<TimecodePluginReceiver> r = rxr();
    if (!r || r->type() != TimecodePluginReceiver::kLTC) return;
    Ref<LTCResultsReceiver> ltc = r->ltcRxr();
    if (!ltc) return;
    if (channel) {
        const long index = audioChannelPUB_->indexOfSelectedItem();
        if (index >= 0) ltc->setTargetAudioChannel(int(index));
    } else if (audioPUB_->indexOfSelectedItem() >= 0) {
        ltc->setInputDeviceByName(audioPUB_->titleOfSelectedItem());
        populateAudioChannelPUB();
    }
    // What the label said belonged to the former input, so it goes back to waiting until the next
    // refresh reads the signal again.
    audioStatusLabel_->setStringValue("Waiting for LTC signal");
}

// Takes a node address for the data source kind and enables the receiver on it. An empty address
// is ignored, so clearing the field leaves the current node in place.
void TimecodePluginReceiverUICtrlr::oscNodeChosen(const std::string& address) {
    Ref<TimecodePluginReceiver> r = rxr();
    if (!r || r->type() != TimecodePluginReceiver::kDataSource || address.empty()) return;
    if (Ref<FloatNodeReceiver> f = r->floatRxr()) {
        f->setSrcString(address);
        f->setEnabled(true);
    }
}

void TimecodePluginReceiverUICtrlr::inspectReceiverButtonUsed() {
    Ref<TimecodePluginReceiver> r = rxr();
    if (!r || r->type() != TimecodePluginReceiver::kDataSource) return;
    if (Ref<FloatNodeReceiver> f = r->floatRxr()) FloatNodeReceiver::inspectorInstance().inspectThisObject(f);
}

void TimecodePluginReceiverUICtrlr::startTimeFieldUsed() {
    Ref<TimecodePluginReceiver> r = rxr();
    const std::string text = startTimeField_->stringValue();
    if (!r || r->type() != TimecodePluginReceiver::kGenerated || text.empty()) return;
    // The text is read at the display rate, the one used to show it: at 30 fps "1:00:15" is one
    // minute and 15 frames, 60.5 s. Refused text changes nothing, and the refresh below puts the
    // stored time back in the field.
    if (auto t = TimecodePluginReceiver::secondsForSMPTEText(text, double(r->displayFPS()), __func__))
        r->setStartTimeInSeconds(*t);
    refresh();
}

// Unlike the start time, the offset applies to whatever type is chosen, so there is no type check.
// A leading '-' is accepted: "-0:02:00" moves the time back by two seconds.
void TimecodePluginReceiverUICtrlr::offsetTimeFieldUsed() {
    Ref<TimecodePluginReceiver> r = rxr();
    const std::string text = offsetTimeField_->stringValue();
    if (!r || text.empty()) return;
    if (auto t = TimecodePluginReceiver::secondsForSMPTEText(text, double(r->displayFPS()), __func__))
        r->setOffsetTimeInSeconds(*t);
    refresh();
}

void TimecodePluginReceiverUICtrlr::jamSyncButtonUsed() {
    if (Ref<TimecodePluginReceiver> r = rxr()) r->setJamSync(jamSyncButton_->state() == ui::ControlState::On);
}

void TimecodePluginReceiverUICtrlr::smpteDisplayPUBUsed() {
    Ref<TimecodePluginReceiver> r = rxr();
    if (!r) return;
    const int64_t type = r->type();
    // The rate menu is shown for these two types alone, so an action arriving under another type
    // is ignored.
    if (type != TimecodePluginReceiver::kDataSource && type != TimecodePluginReceiver::kGenerated) return;
    Ref<ui::MenuItem> item = smpteDisplayPUB_->selectedItem();
    if (!item || !item->representedValue().isNumber()) return;
    r->setDisplayFPS(item->representedValue().toInt());
    // The start and offset fields are written in frames of the display rate, so they must be
    // redrawn: half a second is 15 frames at 30 but 30 frames at 60.
    refresh();
}

void TimecodePluginReceiverUICtrlr::populateMIDIPUB() {
    // Emptying the menu loses the selection, so the title is kept and looked up again afterwards;
    // an index would point to another source if the list had changed. The menu holds full names
    // because they form the node address and are compared with midiDeviceName().
    const std::string selected = midiPUB_->titleOfSelectedItem();
    midiPUB_->removeAllItems();
    for (const auto& [name, fullName] : ClockSettingsInspector::midiSources()) midiPUB_->addItemWithTitle(fullName);
    if (!midiPUB_->selectItemWithTitle(selected)) midiPUB_->selectItemAtIndex(-1);
    if (!deleted_) refresh();
}

void TimecodePluginReceiverUICtrlr::populateAudioPUB() {
    audioPUB_->removeAllItems();
    const std::vector<std::string> names = audioNames(true);
    if (names.empty()) {
        audioPUB_->addItemWithTitle("No audio inputs available!");
    } else {
        audioPUB_->addItemWithTitle(LTCReceiver::kDefaultDevice);
        audioPUB_->addItemsWithTitles(names);
    }
    // The channels are refilled even when refresh() will return early for want of a receiver; the
    // menu is then simply empty.
    populateAudioChannelPUB();
    if (!deleted_) refresh();
}

void TimecodePluginReceiverUICtrlr::populateAudioChannelPUB() {
    if (deleted_) return;
    audioChannelPUB_->removeAllItems();
    Ref<TimecodePluginReceiver> r = rxr();
    Ref<LTCResultsReceiver> ltc = r ? r->ltcRxr() : nullptr;
    const int channels = ltc ? ltc->numberOfAvailableInputChannels() : 0;
    // Titles start at 1 while the item index stays the channel number from 0: two channels give
    // "1" and "2" at indexes 0 and 1. Without an LTC receiver the menu stays empty.
    for (int i = 1; i <= channels; ++i) audioChannelPUB_->addItemWithTitle(std::to_string(i));
}

// ---- output controls

Ref<TimecodePluginSenderCellView> TimecodePluginSenderCellView::make() {
    Ref<TimecodePluginSenderCellView> c = makeObject<TimecodePluginSenderCellView>();
    c->build();
    using C = TimecodePluginSenderCellView;
    c->observers_.push_back(observeOnMain(kMIDISetup, c, &C::populateMIDIPUB));
    // Port changes on either side and port deletions lead to the same refill, since the whole OSC
    // menu is rebuilt from the current outputs.
    c->observers_.push_back(observeOnMain("OSCOutPortsChangedNotification", c, &C::populateOSCPUB));
    c->observers_.push_back(observeOnMain("OSCInPortsChangedNotification", c, &C::populateOSCPUB));
    c->observers_.push_back(observeOnMain("KXOSCOutPortDeletionNotification", c, &C::populateOSCPUB));
    c->observers_.push_back(observeOnMain(KXAudioDevicesChangedNotification, c, &C::populateAudioPUB));
    return c;
}

void TimecodePluginSenderCellView::build() {
    using C = TimecodePluginSenderCellView;
    Ref<C> self = selfRef<C>();
    view_ = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, 120));
    PaneBuilder pane{view_};
    pane.label("Output:", 4, 4, 60);
    typePUB_ = pane.popUp(70, 4, 100, act<C>(self, [](C& c) { c.typePUBUsed(); }));
    typePUB_->addItemsWithTitles(kOutputKinds);
    pane.label("Offset:", 176, 4, 50);
    offsetTimeField_ = pane.field(226, 4, 90, act<C>(self, [](C& c) { c.offsetTimeFieldUsed(); }));
    const gfx::Rect area(0, 32, kWidth, 84);
    Ref<ui::View> mtc = pane.group(area);
    PaneBuilder m{mtc};
    midiDstPUB_ = m.popUp(4, 0, 220, act<C>(self, [](C& c) { c.midiPUBUsed(false); }));
    midiSMPTEPUB_ = m.popUp(228, 0, 88, act<C>(self, [](C& c) { c.midiPUBUsed(true); }));
    midiSMPTEPUB_->addItemsWithTitles(kMTCFormats);
    Ref<ui::View> ltc = pane.group(area);
    PaneBuilder l{ltc};
    // The argument of audioPUBUsed names the menu that was used: 0 the device, 1 the channel, 2
    // the frame format.
    audioPUB_ = l.popUp(4, 0, 220, act<C>(self, [](C& c) { c.audioPUBUsed(0); }));
    audioChannelPUB_ = l.popUp(4, 28, 80, act<C>(self, [](C& c) { c.audioPUBUsed(1); }));
    audioSMPTEPUB_ = l.popUp(228, 0, 88, act<C>(self, [](C& c) { c.audioPUBUsed(2); }));
    audioSMPTEPUB_->addItemsWithTitles(kLTCFormats);
    Ref<ui::View> osc = pane.group(area);
    PaneBuilder o{osc};
    oscPUB_ = o.popUp(4, 0, 220, act<C>(self, [](C& c) { c.oscPUBUsed(); }));
    oscAddressField_ = o.field(4, 28, 220, act<C>(self, [](C& c) { c.oscAddressFieldUsed(); }));
    // Index i belongs to sender type i + 1 and is compared with kindTab_ in refresh(), so the
    // order must follow kOutputKinds.
    groups_ = {mtc, ltc, osc};
    // No sender is set at this point, so the refresh ending each fill just hides the view.
    populateMIDIPUB();
    populateAudioPUB();
    populateOSCPUB();
}

void TimecodePluginSenderCellView::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    observers_.clear();
    Object::prepareToBeDeleted();
}

Ref<TimecodePluginSender> TimecodePluginSenderCellView::sender() const {
    std::lock_guard guard(senderLock_);
    return sender_.lock();
}

// An output has no display rate of its own: the rate comes from the receiver of the plug-in that
// owns the sender. If a link of that chain is missing it is 30, the receiver's own default.
int64_t TimecodePluginSenderCellView::displayFPS() const {
    Ref<TimecodePluginSender> s = sender();
    Ref<TimecodePlugin> p = s ? s->plugin() : nullptr;
    return p && p->rxr() ? p->rxr()->displayFPS() : 30;
}

// A null sender is accepted here, unlike in the source controls, and hides the view; this is how
// the inspector clears it when no row is selected. The lock ends before refresh() because sender()
// takes it again.
void TimecodePluginSenderCellView::refreshWithSender(const Ref<TimecodePluginSender>& sender) {
    if (deleted_) return;
    {
        std::lock_guard guard(senderLock_);
        sender_ = sender;
    }
    refresh();
}

void TimecodePluginSenderCellView::refresh() {
    Ref<TimecodePluginSender> s = sender();
    view_->setHidden(!s);
    kindTab_ = -1;
    if (!s) return;
    offsetTimeField_->setStringValue(smpteText(s->offsetTimeInSeconds(), displayFPS()));
    const int64_t type = s->type();
    // Type 2 (LTC) gives tab 1, and a type outside 1 to 3 gives -1, which clears the menu and
    // leaves each group hidden.
    kindTab_ = type >= 1 && type <= 3 ? int(type - 1) : -1;
    typePUB_->selectItemAtIndex(kindTab_);
    for (size_t i = 0; i < groups_.size(); ++i) groups_[i]->setHidden(int(i) != kindTab_);
    if (type == TimecodePluginSender::kMTC) {
        Ref<MIDISender> midi = s->midiSender();
        if (!midi || !midiDstPUB_->selectItemWithTitle(midi->outputLabel())) midiDstPUB_->selectItemAtIndex(-1);
        midiSMPTEPUB_->selectItemAtIndex(long(s->mtcSMPTEFormat()));
    } else if (type == TimecodePluginSender::kLTC) {
        if (Ref<LTCSender> ltc = s->ltcSender()) {
            if (!audioPUB_->selectItemWithTitle(ltc->outputDeviceName())) audioPUB_->selectItemAtIndex(-1);
            // The device must be settled first, as it decides how many channel items there are to
            // select from.
            populateAudioChannelPUB();
            audioChannelPUB_->selectItemAtIndex(ltc->targetAudioChannel());
            audioSMPTEPUB_->selectItemAtIndex(long(ltc->format()));
        }
    } else if (type == TimecodePluginSender::kOSC) {
        if (Ref<OSCSender> osc = s->oscSender()) {
            if (!oscPUB_->selectItemWithTitle(osc->outputLabel())) oscPUB_->selectItemAtIndex(-1);
            oscAddressField_->setStringValue(osc->msgAddress());
        }
    }
    view_->setNeedsDisplay(true);
}

void TimecodePluginSenderCellView::typePUBUsed() {
    Ref<TimecodePluginSender> s = sender();
    if (!s) return;
    const long index = typePUB_->indexOfSelectedItem();
    // The menu rows 0 to 2 map to types 1 to 3. The refresh then reads the type back from the
    // sender and shows the group that belongs to it.
    s->setType(index >= 0 && index <= 2 ? index + 1 : 0);
    refresh();
}

void TimecodePluginSenderCellView::midiPUBUsed(bool format) {
    Ref<TimecodePluginSender> s = sender();
    if (!s) return;
    if (format) {
        s->setMTCSMPTEFormat(midiSMPTEPUB_->indexOfSelectedItem());
    } else if (Ref<MIDISender> midi = s->midiSender()) {
        // With no row selected the index is -1, which is raised to 0. Switching the port does not
        // touch a running MTC clock, which stays on the destination it was made with;
        // midiSetupChanged replaces it with one on the new destination.
        midi->switchToOutPortAtIndex(std::max(0L, midiDstPUB_->indexOfSelectedItem()));
        s->midiSetupChanged();
    }
}

// Needs an existing LTC sender, so it does nothing when the output is of another kind. The channel
// and format menus are ignored without a selection.
void TimecodePluginSenderCellView::audioPUBUsed(int which) {
    Ref<TimecodePluginSender> s = sender();
    Ref<LTCSender> ltc = s ? s->ltcSender() : nullptr;
    if (!ltc) return;
    if (which == 0) {
        ltc->setOutputDeviceByName(audioPUB_->titleOfSelectedItem());
        populateAudioChannelPUB();
    } else if (which == 1) {
        if (audioChannelPUB_->indexOfSelectedItem() >= 0)
            ltc->setTargetAudioChannel(int(audioChannelPUB_->indexOfSelectedItem()));
    } else if (audioSMPTEPUB_->indexOfSelectedItem() >= 0) {
        ltc->setFormat(audioSMPTEPUB_->indexOfSelectedItem());
    }
}

void TimecodePluginSenderCellView::oscPUBUsed() {
    Ref<TimecodePluginSender> s = sender();
    if (Ref<OSCSender> osc = s ? s->oscSender() : nullptr)
        osc->switchToOutPortAtIndex(std::max(0L, oscPUB_->indexOfSelectedItem()));
}

void TimecodePluginSenderCellView::oscAddressFieldUsed() {
    const std::string text = oscAddressField_->stringValue();
    if (text.empty()) return;
    // The text is cleaned before it becomes a message address. If nothing is left the old address
    // stays; if something changed, the field is rewritten so that it shows what is really sent.
    const std::string clean = strings::stringBySanitizingForOSCPath(text);
    if (clean.empty()) return;
    if (clean != text) oscAddressField_->setStringValue(clean);
    Ref<TimecodePluginSender> s = sender();
    if (Ref<OSCSender> osc = s ? s->oscSender() : nullptr) osc->setMsgAddress(clean);
}

void TimecodePluginSenderCellView::offsetTimeFieldUsed() {
    KXLog("%s", __func__);
    Ref<TimecodePluginSender> s = sender();
    const std::string text = offsetTimeField_->stringValue();
    if (!s || text.empty()) return;
    // The rate is read once, so the text is parsed and written back at the same rate even if the
    // receiver's rate changes meanwhile.
    const int64_t fps = displayFPS();
    if (auto t = TimecodePluginReceiver::secondsForSMPTEText(text, double(fps), __func__))
        s->setOffsetTimeInSeconds(*t);
    // Written from the sender and not from the typed text, so refused input is replaced by the
    // offset still in force.
    offsetTimeField_->setStringValue(smpteText(s->offsetTimeInSeconds(), fps));
}

void TimecodePluginSenderCellView::populateMIDIPUB() {
    midiDstPUB_->removeAllItems();
    Ref<SenderOutputs> outputs = SenderOutputs::shared();
    if (outputs)
        for (const Ref<MIDIOutput>& d : outputs->midiDestinations()) midiDstPUB_->addItemWithTitle(d->fullName());
    // The placeholder tells the user why the menu has no outputs. The refresh that follows selects
    // the sender's own destination again, or nothing if it is not listed.
    if (midiDstPUB_->numberOfItems() == 0) midiDstPUB_->addItemWithTitle("No MIDI outputs available!");
    if (!deleted_) refresh();
}

void TimecodePluginSenderCellView::populateAudioPUB() {
    audioPUB_->removeAllItems();
    const std::vector<std::string> names = audioNames(false);
    if (names.empty()) {
        audioPUB_->addItemWithTitle("No audio outputs available!");
    } else {
        audioPUB_->addItemWithTitle("<Default Output>");
        audioPUB_->addItemsWithTitles(names);
    }
    // The channel items come from the sender's current device, not from the row shown in the menu,
    // so they are right before refresh() has selected a device.
    populateAudioChannelPUB();
    if (!deleted_) refresh();
}

void TimecodePluginSenderCellView::populateAudioChannelPUB() {
    audioChannelPUB_->removeAllItems();
    Ref<TimecodePluginSender> s = sender();
    Ref<LTCSender> ltc = s ? s->ltcSender() : nullptr;
    const int channels = ltc ? ltc->numberOfAvailableOutputChannels() : 0;
    for (int i = 1; i <= channels; ++i) audioChannelPUB_->addItemWithTitle(std::to_string(i));
}

void TimecodePluginSenderCellView::populateOSCPUB() {
    oscPUB_->removeAllItems();
    Ref<SenderOutputs> outputs = SenderOutputs::shared();
    if (outputs)
        for (const Ref<OSCOutPort>& p : outputs->oscOutputs()) oscPUB_->addItemWithTitle(p->portLabel());
    if (oscPUB_->numberOfItems() == 0) oscPUB_->addItemWithTitle("No OSC outputs- use the OSC prefs!");
    // Rebuilding the menu loses its selection; the refresh restores it by port label, which still
    // works when ports have moved to other rows.
    if (!deleted_) refresh();
}

// ---- inspector

Ref<TimecodePluginSettingsInspector> TimecodePluginSettingsInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<TimecodePluginSettingsInspector>([] {
        // The initialiser of a local static runs once even with several callers. The views are
        // built after makeObject, because buildViews needs selfRef, and before the inspector is
        // registered, so the chain manager gets a complete one.
        Ref<TimecodePluginSettingsInspector> i = makeObject<TimecodePluginSettingsInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Timecode Settings");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void TimecodePluginSettingsInspector::buildViews() {
    Ref<TimecodePluginSettingsInspector> self = selfRef<TimecodePluginSettingsInspector>();
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 260));
    rxrCtrlr_ = TimecodePluginReceiverUICtrlr::make();

    // Makes a table in a scroll view with a plus/minus bar beneath it. The table and the bar go
    // into members passed by reference, since the callbacks below tell the two lists apart by
    // comparing those pointers.
    auto listPane = [&](Ref<ui::TableView>& table, Ref<BottomBarPlusMinus>& bar, double listHeight,
                        std::initializer_list<std::tuple<const char*, const char*, double, bool>> columns) {
        Ref<ui::View> v = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, 230));
        auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, kWidth, listHeight));
        scroll->setHasVerticalScroller(true);
        table = ui::TableView::initWithFrame(gfx::Rect(0, 0, kWidth, listHeight));
        for (const auto& [id, title, width, editable] : columns) {
            auto c = ui::TableColumn::initWithIdentifier(id);
            c->setTitle(title);
            c->setWidth(width);
            c->setEditable(editable);
            table->addTableColumn(c);
        }
        table->setDataSource(self);
        table->setDelegate(self);
        scroll->setDocumentView(table);
        v->addSubview(scroll);
        bar = BottomBarPlusMinus::initWithFrame(gfx::Rect(0, listHeight, kWidth, 20));
        bar->setDelegate(self);
        v->addSubview(bar);
        return v;
    };
    Ref<ui::View> outputs = listPane(senderTV_, senderBottomBar_, 80, {{"output", "Output", kWidth - 20, false}});
    senderCell_ = TimecodePluginSenderCellView::make();
    // The list takes 80 and its bar 20, so the controls for the selected output start at 104, with
    // a gap of 4.
    senderCell_->view()->setFrameOrigin(gfx::Point(0, 104));
    outputs->addSubview(senderCell_->view());
    // The identifiers "time" and "name" are what objectValueForTableColumn and setObjectValue
    // test, so they must change together with those methods.
    Ref<ui::View> refs =
        listPane(refTimesTV_, refTimesBottomBar_, 180, {{"time", "Time", 110, true}, {"name", "Name", 190, true}});
    tabView_ = KXNSTabView::initWithFrame(gfx::Rect(0, 0, kWidth, 260),
                                          {KXNSTabViewItem::initWithIdentifier("Source", "Source", rxrCtrlr_->view()),
                                           KXNSTabViewItem::initWithIdentifier("Outputs", "Outputs", outputs),
                                           KXNSTabViewItem::initWithIdentifier("Ref Times", "Ref Times", refs)});
    pane->addSubview(tabView_);
    tabView_->selectTabViewItemAtIndex(0);
    pane->setObject(self);
    setObjectView(pane);
}

// Gives null when nothing is inspected or the first inspected object is not a timecode proxy;
// callers treat that as an empty inspector.
Ref<TimecodePlugin> TimecodePluginSettingsInspector::plugin() const {
    auto proxy = std::dynamic_pointer_cast<TimecodePluginSettings>(firstInspectedObject());
    return proxy ? proxy->plugin() : nullptr;
}

void TimecodePluginSettingsInspector::inspectThisObject(const Ref<Object>& object) {
    auto proxy = std::dynamic_pointer_cast<TimecodePluginSettings>(object);
    if (!proxy || deleted()) return;
    // The former proxy is unmarked while firstInspectedObject() still returns it. When the same
    // proxy is inspected again its flag goes off here and on again below, so it ends up marked.
    if (auto old = std::dynamic_pointer_cast<TimecodePluginSettings>(firstInspectedObject())) old->setInspected(false);
    InspectorObject::inspectThisObject(object);
    proxy->setInspected(true);
    setNeedsRefresh(true);
}

void TimecodePluginSettingsInspector::uninspectThisObject(const Ref<Object>& object) {
    auto proxy = std::dynamic_pointer_cast<TimecodePluginSettings>(object);
    if (!proxy || deleted()) return;
    proxy->setInspected(false);
    InspectorObject::uninspectThisObject(object);
    setNeedsRefresh(true);
}

void TimecodePluginSettingsInspector::uninspectAll() {
    if (deleted()) return;
    // This comes before the base call, which clears the inspected objects and with them the way to
    // the proxy.
    if (auto p = std::dynamic_pointer_cast<TimecodePluginSettings>(firstInspectedObject())) p->setInspected(false);
    InspectorObject::uninspectAll();
    setNeedsRefresh(true);
}

bool TimecodePluginSettingsInspector::refresh() {
    const bool result = InspectorObject::refresh();
    // Without a plug-in the source controls keep their last contents, while both tables report no
    // rows.
    if (Ref<TimecodePlugin> p = plugin()) rxrCtrlr_->refreshWithRxr(p->rxr());
    senderTV_->reloadData();
    refTimesTV_->reloadData();
    // The tables are reloaded first, so that the selected row is looked up against the current
    // list of senders.
    showSelectedSender();
    return result;
}

void TimecodePluginSettingsInspector::showSelectedSender() {
    Ref<TimecodePlugin> p = plugin();
    const long row = senderTV_->selectedRow();
    // No selection is row -1 and gives a null sender, which hides the output controls.
    Ref<TimecodePluginSender> s = p && row >= 0 ? p->senders()->lockObjectAtIndex(row) : nullptr;
    senderCell_->refreshWithSender(s);
}

void TimecodePluginSettingsInspector::barPlusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {
    Ref<TimecodePlugin> p = plugin();
    // Acts on the press alone, so the other mouse events of one click do not add further items.
    if (!p || !sprite || sprite->lastActionType() != kKXSpriteMouseDown) return;
    if (bar == senderBottomBar_.get()) {
        p->createSender();
        senderTV_->reloadData();
        // Selects the last row and shows its controls directly, so the output can be edited
        // without another click.
        senderTV_->selectRowIndex(senderTV_->numberOfRows() - 1);
        showSelectedSender();
    } else if (bar == refTimesBottomBar_.get()) {
        p->createRefTime();
        refTimesTV_->reloadData();
    }
}

void TimecodePluginSettingsInspector::barMinusSpriteAction(BottomBarPlusMinus* bar, const Ref<KXSprite>& sprite) {
    Ref<TimecodePlugin> p = plugin();
    if (!p || !sprite || sprite->lastActionType() != kKXSpriteMouseDown) return;
    if (bar == senderBottomBar_.get()) {
        p->deleteSenderAtIndex(senderTV_->selectedRow());
        senderTV_->reloadData();
        // The controls must move to whatever is selected now, or they would go on showing the
        // sender just removed.
        showSelectedSender();
    } else if (bar == refTimesBottomBar_.get()) {
        p->deleteRefTimeAtIndex(refTimesTV_->selectedRow());
        refTimesTV_->reloadData();
    }
}

long TimecodePluginSettingsInspector::numberOfRowsInTableView(ui::TableView* table) {
    Ref<TimecodePlugin> p = plugin();
    if (!p) return 0;
    if (table == senderTV_.get()) return long(p->senders()->lockCount());
    if (table == refTimesTV_.get()) return long(p->refTimes()->lockCount());
    return 0;
}

Value TimecodePluginSettingsInspector::objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column,
                                                                 long row) {
    Ref<TimecodePlugin> p = plugin();
    if (!p || !column) return {};
    if (table == senderTV_.get()) {
        Ref<TimecodePluginSender> s = p->senders()->lockObjectAtIndex(row);
        if (!s) return {};
        const int64_t type = s->type();
        // Type 3 takes kOutputKinds[2], "OSC"; a sender without a kind shows "-", so its row can
        // still be seen and selected.
        return Value(type >= 1 && type <= 3 ? kOutputKinds[size_t(type - 1)] : std::string("-"));
    }
    Ref<TimecodePluginRefTime> r = p->refTimes()->lockObjectAtIndex(row);
    if (!r) return {};
    // Times are shown at the source's frame rate, and setObjectValue parses at the same one, so
    // the frames typed by the user mean what the table displays.
    if (column->identifier() == "time")
        return Value(strings::smpteStringForTimeInSeconds(r->time(), p->rxr()->sourceSMPTEFPS()));
    return Value(r->name());
}

void TimecodePluginSettingsInspector::setObjectValue(ui::TableView* table, ui::TableColumn* column, long row,
                                                     const Value& value) {
    Ref<TimecodePlugin> p = plugin();
    // The outputs table is read-only, so edits are taken from the reference times alone.
    if (!p || !column || table != refTimesTV_.get()) return;
    Ref<TimecodePluginRefTime> r = p->refTimes()->lockObjectAtIndex(row);
    if (!r) return;
    if (column->identifier() == "time") {
        const auto t =
            TimecodePluginReceiver::secondsForSMPTEText(value.toString(), p->rxr()->sourceSMPTEFPS(), __func__);
        if (t) r->setTime(*t);
        // Sorting can move the edited row, so the entry is found again by pointer and selected at
        // its new index. Refused text leaves the time as it was, and the reload restores its
        // display.
        p->sortRefTimes();
        refTimesTV_->reloadData();
        refTimesTV_->selectRowIndex(p->refTimes()->lockIndexOfIdenticalPtr(r.get()));
    } else if (p->isRefTimeNameUnique(value.toString())) {
        r->setName(value.toString());
        refTimesTV_->reloadData();
    }
    // The plug-in's menu of reference times lists what was just edited, so it is refilled for
    // either column.
    p->populateRefTimesPUB();
}

void TimecodePluginSettingsInspector::tableViewSelectionDidChange(ui::TableView* table) {
    // The reference times have no detail controls, so a selection there needs no work.
    if (table == senderTV_.get()) showSelectedSender();
}
