/*
 * Drives the control tab of one capture input: it fills the format, sound and page menus, passes
 * the user's choices on to the input, and brings the controls back into line with the input's
 * state. Each menu is refilled next to a parallel list (formats or device UIDs), and the action
 * methods use the selected index to look up that list, so menu and list have to be rebuilt
 * together. Notifications about devices and pages are merged into single main-thread updates
 * through pending flags. The page choice is mirrored into a value of its own, and a saved page
 * that is not listed yet waits in pendingPage_. While a snapshot loads, loadingSnap_ keeps
 * restored buttons from acting as clicks. The anonymous functions at the end build the view and
 * its controls, which must exist before the menus can be filled.
 */
#include "app/video_io/CaptureInputController.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/audio/KXAudioManager.h"
#include "app/audio/KXLiveAudioDevices.h"
#include "app/video_io/CaptureInput.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(CaptureInputInspector)

Hook<std::vector<std::string>()> CaptureInputController::mediaPageNames{"CaptureInputController::mediaPageNames"};

namespace {
// The comma expression registers the inspector while the program's static objects are constructed
// and yields true, so the constant exists for that side effect.
const bool registered =
    (LiveInputTab::registerKindInspector(LiveInputKind::Capture, &CaptureInputInspector::sharedInspector), true);

// The first character lands in the lowest byte: 'U','Y','V','Y' (0x55, 0x59, 0x56, 0x59) gives
// 0x59565955. The casts through uint8_t stop a negative char from spreading its sign bits into the
// other bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// 4:2:2 "UYVY" 2, 32-bit RGB 1, others 0.
int grade(uint32_t pixelFormat) {
    if (pixelFormat == fourcc('U', 'Y', 'V', 'Y')) return 2;
    for (uint32_t rgb : {fourcc('B', 'G', 'R', '4'), fourcc('R', 'G', 'B', '4'), fourcc('A', 'R', '2', '4'),
                         fourcc('X', 'R', '2', '4'), fourcc('A', 'B', '2', '4'), fourcc('X', 'B', '2', '4'),
                         fourcc('B', 'A', '2', '4'), fourcc('R', 'A', '2', '4')})
        if (pixelFormat == rgb) return 1;
    return 0;
}
}  // namespace

// Returns null for a null input. The menus are filled after makePanel rather than in the
// constructor, because the update methods return early while their pop-ups do not exist, and weak
// references need a finished shared object.
Ref<CaptureInputController> CaptureInputController::initWithCaptureInput(const Ref<CaptureInput>& input) {
    (void)registered;
    if (!input) return nullptr;
    Ref<CaptureInputController> tab = makePanel<CaptureInputController>(input);
    tab->updateFormatMenu();
    tab->updateAudioSourcesMenu();
    tab->updateAudioOutputsMenu();
    tab->updatePagesMenu();
    // Sound devices that come and go rebuild both sound menus (the choice stays while its device does).
    WeakRef<CaptureInputController> weak = tab;
    // The callbacks hold the tab weakly, so a registered observer does not keep it alive; a
    // notification that arrives after its end finds nothing to lock.
    tab->devicesObserver_ = NotificationCenter::defaultCenter().addObserver(
        KXAudioDevicesChangedNotification, nullptr, [weak](const Notification&) {
            if (Ref<CaptureInputController> t = weak.lock()) t->captureDevicesDidChange();
        });
    tab->pagesObserver_ = NotificationCenter::defaultCenter().addObserver(
        "KXPageListDidChangeNotification", nullptr, [weak](const Notification&) {
            if (Ref<CaptureInputController> t = weak.lock()) t->pageListDidChange();
        });
    return tab;
}

// Pages and sound devices have separate pending flags, so a queued update of one kind does not
// swallow a change of the other.
void CaptureInputController::pageListDidChange() {
    updateOnMainOnce(&CaptureInputController::pagesPending_, &CaptureInputController::updatePagesMenu);
}

void CaptureInputController::captureDevicesDidChange() {
    updateOnMainOnce(&CaptureInputController::menusPending_, &CaptureInputController::updateSoundMenus);
}

void CaptureInputController::updateSoundMenus() {
    updateAudioSourcesMenu();
    updateAudioOutputsMenu();
}

// Merges a burst of changes into one update: the first caller sets the flag and queues the work,
// later callers see it set and return. Five notifications before the queued block runs give one
// rebuild. The block clears the flag before it updates, so a change that arrives during the update
// queues another one instead of being lost.
void CaptureInputController::updateOnMainOnce(std::atomic<bool> CaptureInputController::*pending,
                                              void (CaptureInputController::*update)()) {
    if (deleted() || (this->*pending).exchange(true)) return;
    WeakRef<CaptureInputController> weak = weakSelf<CaptureInputController>();
    dispatch::asyncMainOrNow([weak, pending, update] {
        Ref<CaptureInputController> self = weak.lock();
        if (!self) return;
        ((*self).*pending).store(false);
        ((*self).*update)();
    });
}

// The last reference to the tab may go away on any thread, while its controls are to be released
// on the main thread, so they are handed over here.
CaptureInputController::~CaptureInputController() {
    releaseOnMain(recordButton, stillImageButton, audioOutputMuteButton, audioSourcesPopUpButton,
                  audioOutputsPopUpButton, pagesPopUpButton, formatPUB, audioOutputVolumeSlider, smoothFPSToggle,
                  smpteView);
}

CaptureInputController::CaptureInputController(const Ref<CaptureInput>& input)
    : LiveInputTab(input, "Unknown Capture Input") {}

// Null when the tab's input is gone or is not a CaptureInput, which is why the callers test the
// result.
Ref<CaptureInput> CaptureInputController::captureInput() const {
    return std::dynamic_pointer_cast<CaptureInput>(videoInput());
}

// Reduces the device's list to one format per size, largest first. Entries without a positive size
// are dropped. Of two formats with the same size the one with the lower grade stays, and on equal
// grades the first one listed. Sizes 640x480, 1920x1080, 1280x720 and a second 1280x720 become
// 1920x1080, 1280x720, 640x480.
std::vector<capture::Format> CaptureInputController::menuFormats(const std::vector<capture::Format>& formats) {
    std::vector<capture::Format> kept;
    for (const capture::Format& f : formats) {
        if (f.width <= 0 || f.height <= 0) continue;
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&](const capture::Format& k) { return k.width == f.width && k.height == f.height; });
        if (same == kept.end())
            kept.push_back(f);
        else if (grade(same->pixelFormat) > grade(f.pixelFormat))
            *same = f;
    }
    // Width decides and height breaks ties: 1280x960 comes before 1280x720, and both come after
    // 1920x1080.
    std::stable_sort(kept.begin(), kept.end(), [](const capture::Format& a, const capture::Format& b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    return kept;
}

// menuFormats leaves one format per size, so these titles are unique within the menu and can be
// used to select an entry.
std::string CaptureInputController::formatTitle(const capture::Format& format) {
    return std::to_string(format.width) + " x " + std::to_string(format.height);
}

std::string CaptureInputController::smpteText(double t) {
    return CaptureInputControllerSMPTEView::textOf(CaptureInputControllerSMPTEView::fieldsOf(t));
}

// Rebuilds menuFormats_ and the pop-up in the same order, since formatPUBUsed takes the selected
// index as an index into menuFormats_.
void CaptureInputController::updateFormatMenu() {
    Ref<CaptureInput> input = captureInput();
    if (deleted() || !input || !formatPUB) return;
    menuFormats_ = menuFormats(input->formats());
    formatPUB->removeAllItems();
    for (const capture::Format& f : menuFormats_) formatPUB->addItemWithTitle(formatTitle(f));
    // The device's own format is shown, not applied: building the tab changes nothing.
    const capture::Format active = input->activeFormat();
    // Matches by size alone, because the active format may differ in rate or pixel format from the
    // one kept for that size. Without a match nothing is selected here.
    for (size_t i = 0; i < menuFormats_.size(); ++i)
        if (menuFormats_[i].width == active.width && menuFormats_[i].height == active.height)
            formatPUB->selectItemWithTitle(formatTitle(menuFormats_[i]), false);
}

namespace {
// Refills a sound menu with "none" and the devices (names, UIDs beside), without firing: it shows
// `shown`'s device (or "none" for ""), else the choice by title while its device is still listed.
// A shown device that is gone falls back to "none" and applies it.
template <class D>
void fillSoundMenu(KXPopUpButton& popUp, const char* none, const std::vector<Ref<D>>& devices,
                   std::vector<std::string>& uids, const std::optional<std::string>& shown = std::nullopt) {
    // Read before the items are removed, as the title is lost with them.
    const std::string chosen = popUp.titleOfSelectedItem();
    popUp.removeAllItems();
    // The empty UID stands for "none" at index 0, so menu indexes and UID indexes agree: with
    // devices "a" and "b" the list is "", "a", "b", and a shown "b" selects item 2. A shown ""
    // finds index 0 in the same way.
    uids = {""};
    popUp.addItemWithTitle(none);
    for (const Ref<D>& d : devices) {
        popUp.addItemWithTitle(d->deviceName());
        uids.push_back(d->UIDString());
    }
    if (shown) {
        const auto it = std::find(uids.begin(), uids.end(), *shown);
        if (it != uids.end())
            popUp.selectItemAtIndex(int32_t(it - uids.begin()), false);
        else
            popUp.setSelectedItemIndex(0);
    } else if (popUp.indexOfItemWithTitle(chosen) >= 0) {
        popUp.selectItemWithTitle(chosen, false);
    } else {
        popUp.setSelectedItemIndex(0);
    }
}
}  // namespace

// The menu follows the input's own source UID rather than its previous title, since the input can
// have a source that was not picked here, such as the camera's own sound card.
void CaptureInputController::updateAudioSourcesMenu() {
    if (deleted() || !audioSourcesPopUpButton) return;
    std::vector<Ref<KXAudioDevice>> sources;
    for (const Ref<KXAudioHardwareDevice>& d : KXBuiltInAudioDevicesController::defaultController()->inputDevices())
        sources.push_back(d);
    // Capture devices that carry their own sound.
    for (const Ref<KXAudioDevice>& d : KXAudioManager::defaultManager()->inputs()->lockCreateArrayCopy())
        if (std::dynamic_pointer_cast<KXAVFAudioDevice>(d)) sources.push_back(d);
    // Without an input there is no UID to show, and the menu keeps its earlier title if that is
    // still listed.
    Ref<CaptureInput> input = captureInput();
    fillSoundMenu(*audioSourcesPopUpButton, kNoSound, sources, sourceUIDs_,
                  input ? std::optional<std::string>(input->audioInputUID()) : std::nullopt);
}

// No UID is passed, so the output stays chosen by its title, and an output that has disappeared
// falls back to no play-through.
void CaptureInputController::updateAudioOutputsMenu() {
    if (deleted() || !audioOutputsPopUpButton) return;
    fillSoundMenu(*audioOutputsPopUpButton, kNoPlayThru,
                  KXBuiltInAudioDevicesController::defaultController()->outputDevices(), outputUIDs_);
}

// Picks the page in this order: the waiting page, the one shown, the first one. With "Clips"
// waiting and only "Media" listed, "Media" is shown and "Clips" keeps waiting; once "Clips" is
// listed it is selected and the wait ends.
void CaptureInputController::updatePagesMenu() {
    if (deleted() || !pagesPopUpButton) return;
    const std::string shown = pagesPopUpButton->titleOfSelectedItem(), pending = pendingPage_.get();
    const std::vector<std::string> pages = mediaPageNames();
    auto listed = [&](const std::string& t) {
        return !t.empty() && std::find(pages.begin(), pages.end(), t) != pages.end();
    };
    // A project restores its inputs before its pages: the page it chose waits for them.
    const std::string wanted = listed(pending) ? pending : listed(shown) ? shown : pages.empty() ? "" : pages.front();
    // An unchanged list is left alone, so its items and selection are not torn down at every
    // refresh.
    if (pagesPopUpButton->allItemNames() != pages) {
        pagesPopUpButton->removeAllItems();
        pagesPopUpButton->addItemsWithTitles(pages);
    }
    if (!wanted.empty() && pagesPopUpButton->titleOfSelectedItem() != wanted)
        pagesPopUpButton->selectItemWithTitle(wanted, false);
    // Cleared once it has been applied; otherwise the saved page would override whatever is chosen
    // later.
    if (listed(pending)) pendingPage_.set({});
    // Runs even when nothing was reselected, because the first fill or a removed page can change
    // the title without an action from the menu.
    pageChosen();
}

// Copies the title into a value of its own, so that reading the chosen page does not need the
// pop-up.
void CaptureInputController::pageChosen() {
    if (pagesPopUpButton) chosenPage_.set(pagesPopUpButton->titleOfSelectedItem());
}

// A choice by the user ends the wait for a saved page. During a load the menu may fire as its
// control is restored, and that must not count as a choice.
void CaptureInputController::pagesMenuUsed() {
    if (!loadingSnap_) pendingPage_.set({});
    pageChosen();
}

// Stores the start on the steady clock, so a change of the system time does not disturb the
// counter. Zero is kept for "no start known".
void CaptureInputController::recordingStarted() {
    recordStartNanos_.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Can be called more often than the main thread draws: while one update is queued, further calls
// return at once. The time is computed inside the block, so it is current when shown and not when
// requested.
void CaptureInputController::updateSMPTECounter() {
    if (counterPending_.exchange(true)) return;
    WeakRef<CaptureInputController> weak = weakSelf<CaptureInputController>();
    dispatch::asyncMainOrNow([weak] {
        Ref<CaptureInputController> self = weak.lock();
        if (!self) return;
        self->counterPending_.store(false);
        Ref<CaptureInput> input = self->captureInput();
        const int64_t start = self->recordStartNanos_.load();
        // Stays 0 when the input is not recording or no start has been stored. A start
        // 2,500,000,000 ns ago gives 2.5 seconds.
        double t = 0;
        if (input && input->isRecording() && start != 0)
            t = double(std::chrono::steady_clock::now().time_since_epoch().count() - start) / 1e9;
        if (self->smpteView && !self->deleted()) self->smpteView->setSMPTECounter(t);
    });
}

// Brings the controls into line with the input, which can also change without them: a rename or a
// format change ends a recording, and the button has to go off then. The sound menus are locked
// while recording.
void CaptureInputController::refreshControls() {
    Ref<CaptureInput> input = captureInput();
    if (!input) return;
    const bool recording = input->isRecording();
    if (audioSourcesPopUpButton) audioSourcesPopUpButton->setEnabled(!recording);
    if (audioOutputsPopUpButton) audioOutputsPopUpButton->setEnabled(!recording);
    if (smoothFPSToggle) smoothFPSToggle->setState(input->smoothFPS() ? ui::ControlState::On : ui::ControlState::Off);
    // Set without output, so that following the input does not run recordButtonUsed and start or
    // stop a recording.
    if (recordButton && recordButton->boolValue() != recording) recordButton->setBoolValueAndOutput(recording, false);
    if (stillImageButton) stillImageButton->setEnabled(input->isRunning());
    if (!recording) {
        // Forgets the old start, so the next recording does not briefly count from the previous
        // one.
        recordStartNanos_.store(0);
        if (smpteView) smpteView->setSMPTECounter(0);
    }
    updatePagesMenu();
}

// By the time this runs the button already has its new value, so on means start and off means
// stop. Clicks are ignored while a snapshot loads.
void CaptureInputController::recordButtonUsed() {
    Ref<CaptureInput> input = captureInput();
    if (!input || !recordButton || loadingSnap_) return;
    const bool on = recordButton->boolValue();
    if (input->status() != LiveInputStatus::Running) {
        // Not running: the click is undone.
        recordButton->setBoolValueAndOutput(!on, false);
        return;
    }
    if (on) {
        // A movie that cannot be started leaves the button off (the counter stays).
        if (input->startRecording())
            recordingStarted();
        else
            recordButton->setBoolValueAndOutput(false, false);
    } else {
        input->stopRecording();
    }
    refresh();
}

void CaptureInputController::grabStillButtonUsed() {
    Ref<CaptureInput> input = captureInput();
    if (!input || loadingSnap_ || input->status() != LiveInputStatus::Running) return;
    input->captureStillImage();
}

// Index 0 carries the empty UID, so choosing "none" takes the source away. The range check covers
// a missing pop-up and an index that the list does not reach.
void CaptureInputController::audioSourcesMenuUsed() {
    Ref<CaptureInput> input = captureInput();
    const int32_t i = audioSourcesPopUpButton ? audioSourcesPopUpButton->selectedItemIndex() : -1;
    if (!input || i < 0 || size_t(i) >= sourceUIDs_.size()) return;
    input->setAudioInputDevice(sourceUIDs_[size_t(i)]);
    refresh();
}

void CaptureInputController::audioOutputMenuUsed() {
    Ref<CaptureInput> input = captureInput();
    const int32_t i = audioOutputsPopUpButton ? audioOutputsPopUpButton->selectedItemIndex() : -1;
    if (!input || i < 0 || size_t(i) >= outputUIDs_.size()) return;
    input->setAudioOutputUID(outputUIDs_[size_t(i)]);
    refresh();
    // Sends the volume again after the output has changed, so the slider and the mute button hold
    // for the new choice as well.
    volumeSliderUsed();
}

// Action of both the slider and the mute button. Muting sends 0 and leaves the slider where it is:
// at 0.7 the input gets 0 while muted and 0.7 again afterwards.
void CaptureInputController::volumeSliderUsed() {
    Ref<CaptureInput> input = captureInput();
    if (!input || !audioOutputVolumeSlider) return;
    const bool muted = audioOutputMuteButton && audioOutputMuteButton->boolValue();
    input->setVolume(muted ? 0.0 : audioOutputVolumeSlider->doubleValue());
}

// Passes the whole kept format, with its pixel format and rate, although the menu shows just the
// size.
void CaptureInputController::formatPUBUsed() {
    Ref<CaptureInput> input = captureInput();
    const int32_t i = formatPUB ? formatPUB->selectedItemIndex() : -1;
    if (deleted() || !input || i < 0 || size_t(i) >= menuFormats_.size()) return;
    input->setVideoDeviceFormat(menuFormats_[size_t(i)]);
}

void CaptureInputController::smoothFPSToggleUsed() {
    Ref<CaptureInput> input = captureInput();
    if (deleted() || !input || !smoothFPSToggle) return;
    input->setSmoothFPS(smoothFPSToggle->state() == ui::ControlState::On);
}

// The suffixes tell the pop-ups apart, while the buttons and the slider carry the plain
// description.
void CaptureInputController::setUIItemDescription(const std::string& description) {
    if (recordButton) recordButton->setUIItemDescription(description);
    if (stillImageButton) stillImageButton->setUIItemDescription(description);
    if (audioOutputVolumeSlider) audioOutputVolumeSlider->setUIItemDescription(description);
    if (audioOutputMuteButton) audioOutputMuteButton->setUIItemDescription(description);
    if (audioSourcesPopUpButton) audioSourcesPopUpButton->setUIItemDescription(description + " -> Audio Source");
    if (audioOutputsPopUpButton) audioOutputsPopUpButton->setUIItemDescription(description + " -> Play-Thru");
    if (pagesPopUpButton) pagesPopUpButton->setUIItemDescription(description + " -> Pages");
    if (formatPUB) formatPUB->setUIItemDescription(description + " -> Resolution");
}

namespace {
// Saving and loading share this list, so their keys cannot drift apart; renaming a key loses that
// control's state in saved projects. The order is also the order of loading: output, then slider,
// then mute. A missing control arrives as null and is skipped by the callers. The smoothing
// checkbox is absent, as the input saves that setting itself.
template <class F>
void forEachSavedControl(CaptureInputController& t, F f) {
    f("recordButton", static_cast<KXSnapshotProtocol*>(t.recordButton.get()));
    f("stillImageButton", static_cast<KXSnapshotProtocol*>(t.stillImageButton.get()));
    f("audioSourcesPopUpButton", static_cast<KXSnapshotProtocol*>(t.audioSourcesPopUpButton.get()));
    f("audioOutputsPopUpButton", static_cast<KXSnapshotProtocol*>(t.audioOutputsPopUpButton.get()));
    f("audioOutputVolumeSlider", static_cast<KXSnapshotProtocol*>(t.audioOutputVolumeSlider.get()));
    f("audioOutputMuteButton", static_cast<KXSnapshotProtocol*>(t.audioOutputMuteButton.get()));
    f("pagesPopUpButton", static_cast<KXSnapshotProtocol*>(t.pagesPopUpButton.get()));
    f("formatPUB", static_cast<KXSnapshotProtocol*>(t.formatPUB.get()));
}
}  // namespace

// Controls that do not exist or return a null snapshot leave no key behind.
Value CaptureInputController::createSnapshot() {
    Value snap = Value::dictionary();
    forEachSavedControl(*this, [&](const char* key, KXSnapshotProtocol* control) {
        if (!control) return;
        if (Value v = control->createSnapshot(); !v.isNull()) snap.set(key, std::move(v));
    });
    // While a saved page still waits, the menu shows a substitute. Saving the waiting name keeps a
    // project that is saved again at that moment from losing its page.
    if (const std::string pending = pendingPage_.get(); !pending.empty() && snap.has("pagesPopUpButton"))
        snap["pagesPopUpButton"].set("selectedItemName", pending);
    return snap;
}

// Restores the controls, then the page. Loading a control may run its action, so the flag is set
// first and cleared before the final refresh.
void CaptureInputController::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    loadingSnap_ = true;
    // Fills the menu first, so that a saved page which already exists can be selected when its
    // control loads.
    updatePagesMenu();
    forEachSavedControl(*this, [&](const char* key, KXSnapshotProtocol* control) {
        const Value& v = snap[key];
        if (!control || v.isNull()) return;
        if (control == recordButton.get()) {
            // A project never starts a recording.
            recordButton->loadSnapshotAndOutput(v, false);
            if (recordButton->boolValue()) recordButton->setBoolValueAndOutput(false, false);
            return;
        }
        if (control == formatPUB.get()) {
            // The input's own snapshot sets the exact device format (rate and pixels too); the
            // pop-up brings back its receivers and shows the size.
            formatPUB->loadSnapshotAndOutput(v, false);
            return;
        }
        control->loadSnapshot(v);
    });
    const Value& page = snap["pagesPopUpButton"]["selectedItemName"];
    // Set after the controls have loaded and taken from the snapshot itself, because the menu
    // cannot show a page that is not listed yet. Without a saved name an earlier waiting page is
    // dropped.
    pendingPage_.set(page.isString() ? page.asString() : std::string());
    updatePagesMenu();
    loadingSnap_ = false;
    refresh();
}

// Does nothing on a second call. The observers go first, so that no further notification reaches a
// tab that is being taken apart.
void CaptureInputController::prepareToBeDeleted() {
    if (deleted()) return;
    for (NotificationToken* token : {&devicesObserver_, &pagesObserver_}) {
        NotificationCenter::defaultCenter().removeObserver(*token);
        *token = NotificationToken();
    }
    LiveInputTab::prepareToBeDeleted();
    for (KXUIObjectControl* c : std::initializer_list<KXUIObjectControl*>{
             recordButton.get(), stillImageButton.get(), audioOutputMuteButton.get(), audioSourcesPopUpButton.get(),
             audioOutputsPopUpButton.get(), pagesPopUpButton.get(), formatPUB.get(), audioOutputVolumeSlider.get()})
        if (c) c->prepareToBeDeleted();
    if (smpteView) smpteView->prepareToBeDeleted();
}

// ----- the interface

namespace {
// Seven rows of 28 and a margin of 4 above and below make a height of 204.
constexpr double kWidth = 320, kRow = 28, kHeight = 7 * kRow + 8, kLabel = 76;

// Both titles are the same, so a toggle button keeps its label when it is on.
Ref<KXButton> nibButton(const char* title, bool toggle, const gfx::Rect& frame) {
    return KXButton::initWithCoder(
        frame, Value(Value::Dictionary{
                   {"title", Value(title)}, {"title2", Value(title)}, {"buttonType", Value(int64_t(toggle ? 1 : 0))}}));
}

// Creates the controls and stores them in the tab's members, where the update and action methods
// look for them. An owner of another class gets an empty list.
std::vector<Ref<Object>> buildCaptureTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<CaptureInputController>(owner);
    if (!tab) return {};
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    auto run = [tab](void (CaptureInputController::*fn)()) { return LiveInputTab::mainThreadAction(tab, fn); };
    // Rows count from the top while y grows upward: row 0 lies at 204 - 4 - 28 = 172 and row 6 at
    // 4. The flexible bottom margin keeps the rows at the top when the view grows taller.
    auto rowY = [](int row) { return kHeight - 4 - kRow * (row + 1); };
    auto label = [&](const char* text, int row) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(4, rowY(row) + 2, kLabel, 20));
        content->addSubview(l);
    };
    auto popUp = [&](const char* text, int row, void (CaptureInputController::*fn)()) {
        label(text, row);
        // Starts at 84 and is 232 wide, so it ends at 316 and leaves a margin of 4 on the right.
        Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(gfx::Rect(kLabel + 8, rowY(row), kWidth - kLabel - 12, 24));
        p->setPreventClickInspect(true);
        if (fn) p->setAction(run(fn));
        p->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
        content->addSubview(p);
        return p;
    };
    tab->recordButton = nibButton("Record", true, gfx::Rect(4, rowY(0), 80, 24));
    tab->recordButton->setAction(run(&CaptureInputController::recordButtonUsed));
    tab->stillImageButton = nibButton("Still", false, gfx::Rect(88, rowY(0), 60, 24));
    tab->stillImageButton->setAction(run(&CaptureInputController::grabStillButtonUsed));
    for (const Ref<KXButton>& b : {tab->recordButton, tab->stillImageButton}) {
        b->setPreventClickInspect(true);
        b->setAutoresizingMask(ui::kViewMinYMargin);
        content->addSubview(b);
    }
    tab->smpteView = CaptureInputControllerSMPTEView::initWithFrame(gfx::Rect(156, rowY(0) + 2, kWidth - 160, 20));
    tab->smpteView->setAutoresizingMask(ui::kViewMinYMargin);
    content->addSubview(tab->smpteView);
    tab->formatPUB = popUp("Format", 1, &CaptureInputController::formatPUBUsed);
    tab->smoothFPSToggle =
        ui::Button::checkboxWithTitle("Smooth FPS", run(&CaptureInputController::smoothFPSToggleUsed));
    tab->smoothFPSToggle->setFrame(gfx::Rect(kLabel + 8, rowY(2), 160, 22));
    tab->smoothFPSToggle->setAutoresizingMask(ui::kViewMinYMargin);
    content->addSubview(tab->smoothFPSToggle);
    tab->audioSourcesPopUpButton = popUp("Audio", 3, &CaptureInputController::audioSourcesMenuUsed);
    tab->audioOutputsPopUpButton = popUp("Play-Thru", 4, &CaptureInputController::audioOutputMenuUsed);
    label("Volume", 5);
    // Runs from 84 to 244, and the mute button takes 248 to 316. As the view widens the slider
    // grows and the button moves along with the right edge.
    tab->audioOutputVolumeSlider = KXSliderControl::make(gfx::Rect(kLabel + 8, rowY(5), kWidth - kLabel - 84, 24));
    // Matches the volume of 1 a new input starts with, and is set without output because nothing
    // has been chosen yet.
    tab->audioOutputVolumeSlider->setDoubleValue(1, false);
    tab->audioOutputVolumeSlider->setTarget(tab);
    // The slider's action takes target and sender, so this wrapper passes the sender on to the
    // same kind of main-thread action the other controls use.
    tab->audioOutputVolumeSlider->setAction(
        [volume = run(&CaptureInputController::volumeSliderUsed)](const Ref<Object>&, const Ref<Object>& sender) {
            volume.perform(sender.get());
        });
    tab->audioOutputVolumeSlider->setPreventClickInspect(true);
    tab->audioOutputVolumeSlider->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    content->addSubview(tab->audioOutputVolumeSlider);
    tab->audioOutputMuteButton = nibButton("Mute", true, gfx::Rect(kWidth - 72, rowY(5), 68, 24));
    tab->audioOutputMuteButton->setAction(run(&CaptureInputController::volumeSliderUsed));
    tab->audioOutputMuteButton->setPreventClickInspect(true);
    tab->audioOutputMuteButton->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    content->addSubview(tab->audioOutputMuteButton);
    tab->pagesPopUpButton = popUp("Page", 6, &CaptureInputController::pagesMenuUsed);
    tab->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(CaptureInputController, buildCaptureTab)
