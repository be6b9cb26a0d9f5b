/*
 * Passes a card's frames to the input's tap and its sound to an audio device, and drives the card
 * from a tab and from snapshots. The smoothing flag picks the way of a frame: receivedBuffer()
 * pushes each one as it comes, or fetchNewFrame() pulls the newest, and each returns at once when
 * it is the other's turn. liveTap_ is set by startSource() and cleared by stopSource(), so a frame
 * outside that span is dropped. Status changes hop from the kit's thread to followStatus() on the
 * main thread, which updates the tab and the list. The tab's actions change the input or its kit,
 * and refresh() sets the controls from these again.
 */
#include "app/video_io/BMVideoInput.h"

#include "app/audio/KXAudioManager.h"
#include "app/audio/KXLiveAudioDevices.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/video_io/ProjVideoInputs.h"
#include "app/video_io/VidInputsListCtrlr.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

namespace {
bool checked(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
void setChecked(const Ref<ui::Button>& b, bool on) {
    if (b) b->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}
// Only booleans and numbers count, so a missing entry or a string in a snapshot reads as false.
bool flag(const Value& v) { return (v.isBool() || v.isNumber()) && v.toBool(false); }

// The represented object of a mode item: the card's display-mode code.
class DisplayModeCode : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<DisplayModeCode> make(uint32_t code) { return makeObject<DisplayModeCode>(code); }
    uint32_t code() const { return code_; }
    std::string description() const override { return std::to_string(code_); }

protected:
    explicit DisplayModeCode(uint32_t code) : code_(code) {}

private:
    uint32_t code_;
};

// Fills the tab's outlets as it makes the controls; refresh() does nothing until inputPUB is
// there. An owner of another type gets no interface.
std::vector<Ref<Object>> buildTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<BMInputController>(owner);
    if (!tab) return {};
    auto act = [tab](void (BMInputController::*fn)()) { return LiveInputTab::mainThreadAction(tab, fn); };
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 104));
    tab->inputPUB = KXPopUpButton::initWithFrame(gfx::Rect(4, 76, 200, 24));
    tab->inputPUB->setAction(act(&BMInputController::inputPUBUsed));
    tab->inputPUB->setPreventClickInspect(true);
    content->addSubview(tab->inputPUB);
    tab->detectButton = KXButton::initWithFrame(gfx::Rect(208, 76, 88, 24));
    tab->detectButton->setTitle("Detect");
    tab->detectButton->setTitle2("Detect");
    tab->detectButton->setAction(act(&BMInputController::detectButtonUsed));
    tab->detectButton->setPreventClickInspect(true);
    content->addSubview(tab->detectButton);
    tab->hotSwapToggle = ui::Button::checkboxWithTitle("Hot-Swap", act(&BMInputController::hotSwapToggleUsed));
    tab->hotSwapToggle->setFrame(gfx::Rect(4, 50, 140, 22));
    content->addSubview(tab->hotSwapToggle);
    tab->smoothFPSToggle = ui::Button::checkboxWithTitle("Smooth FPS", act(&BMInputController::smoothFPSToggleUsed));
    tab->smoothFPSToggle->setFrame(gfx::Rect(150, 50, 146, 22));
    content->addSubview(tab->smoothFPSToggle);
    tab->statusLabel = ui::TextField::labelWithString("");
    tab->statusLabel->setFrame(gfx::Rect(4, 24, 292, 20));
    content->addSubview(tab->statusLabel);
    tab->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(BMInputController, buildTab)
JEXO_REGISTER_INTERFACE(BMInputInspector, DragTabViewControllerInspector::buildInterface)

namespace {
// The comma expression gives the constant its value, so the registration runs during static
// initialisation.
const bool registeredKind =
    (LiveInputTab::registerKindInspector(LiveInputKind::Blackmagic, &BMInputInspector::sharedInspector), true);
}  // namespace

// ----- input

Ref<BMVideoInput> BMVideoInput::initWithKXBMInput(const Ref<KXBMInput>& input) {
    if (!input) return nullptr;
    Ref<BMVideoInput> in = makeObject<BMVideoInput>(input);
    // The name comes first because the audio device below is created with it.
    in->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(input->uniqueName()));
    in->controller_.set(BMInputController::initWithInput(in));
    in->audioDevice_ = KXAVFAudioDevice::createWithName(in->JEXOName(), input->uniqueName(), liveaudio::sourceFace(in));
    if (in->audioDevice_) KXAudioManager::addDevice(in->audioDevice_);
    // Set last: the kit may call from its own thread as soon as it has a delegate, and must then
    // find the controller and the audio device in place.
    input->setDelegate(in.get());
    return in;
}

std::string BMVideoInput::listStatusText(KXBMStatus status) {
    switch (status) {
        case KXBMStatus::Error: return "Err";
        case KXBMStatus::NoHardware: return "No Hardware!";
        case KXBMStatus::Capturing: return "Capturing!";
        case KXBMStatus::Outputting: return "Outputting!";
        case KXBMStatus::Available: return "Ready...";
        case KXBMStatus::Detecting: return "Detecting!";
        case KXBMStatus::DetectFailed: return "Detect Failed- disabled";
    }
    // Reached only by a value outside the listed statuses. The switch has no default, so a
    // compiler can point out a new status that was left out.
    return "";
}

Ref<KXTapSend> BMVideoInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameBmVidInPtr(name, selfRef<Object>());
}

bool BMVideoInput::startSource(const Ref<KXTapSend>& tap) {
    // The tap is in place before the card starts, so the first frame already has somewhere to go.
    // A failed start takes it back below.
    liveTap_.set(tap);
    // A card that can detect is started by setting its current mode again with the detect
    // argument; the others start plainly in that mode.
    if (kit_->deckLinkDetectCapable())
        kit_->setInputModeInUse(kit_->inputModeInUse(), true);
    else
        kit_->start();
    // Neither call above hands back a result that is used, so success is read from the kit itself.
    if (kit_->isRunning()) return true;
    liveTap_.set(nullptr);
    return false;
}

void BMVideoInput::stopSource() {
    // The reverse order of startSource(): the card stops while the tap is still there, then the
    // tap goes.
    kit_->stop();
    liveTap_.set(nullptr);
}

void BMVideoInput::setSmoothFPS(bool on) {
    // exchange() returns the old value, so setting the same value again leaves the stream alone,
    // and of two threads making the same change only one resets it.
    if (smooth_.exchange(on) != on) kit_->resetSmootherStream();
}

void BMVideoInput::receivedBuffer(const Ref<KXBuffer>& buffer) {
    if (deleted() || smooth_.load()) return;
    // The local reference keeps the tap alive for this frame, even if stopSource() clears liveTap_
    // meanwhile on another thread.
    if (Ref<KXTapSend> tap = liveTap_.get()) {
        tap->setBuffer(buffer);
        published_.fetch_add(1);
    }
}

// The kit's thread.
void BMVideoInput::receivedAudioData(const void* data, int64_t sampleCount, int64_t) {
    // Empty blocks and those longer than the kit's stated maximum are dropped whole, not
    // shortened.
    if (deleted() || !audioDevice_ || !data || sampleCount <= 0 || sampleCount > KXBMInput::kMaxAudioFrames) return;
    const uint32_t channels = KXBMInput::kAudioChannels;
    AudioBufferList list;
    // One interleaved buffer of 32-bit samples, four bytes each: 480 frames on 2 channels would be
    // 480 * 2 * 4 = 3840 bytes. The const_cast is there because the buffer type takes a plain
    // pointer.
    list.mBuffers.push_back(AudioBuffer{channels, uint32_t(sampleCount) * channels * 4, const_cast<void*>(data)});
    audioDevice_->receivedSampleBuffer(&list, audio::int32Description(KXBMInput::kAudioSampleRate, channels),
                                       uint32_t(sampleCount));
}

void BMVideoInput::fetchNewFrame() {
    if (deleted() || !smooth_.load()) return;
    Ref<KXTapSend> tap = liveTap_.get();
    if (!tap) return;
    // Without a new buffer the tap keeps what it has and nothing is counted.
    if (Ref<KXBuffer> buffer = kit_->allocLatestBuffer()) {
        tap->setBuffer(buffer);
        published_.fetch_add(1);
    }
}

// The kit's thread: the rest happens on the main thread, never here.
void BMVideoInput::statusChanged() {
    // Weak, so that a queued block doesn't keep a removed input alive.
    WeakRef<BMVideoInput> weak = weakSelf<BMVideoInput>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<BMVideoInput> self = weak.lock(); self && !self->deleted()) self->followStatus();
    });
}

void BMVideoInput::followStatus() {
    // A capture the card ended (a failed detection, a format change without hot-swap, the
    // card going) stops the input and takes its tap away.
    if (isRunning() && !kit_->isRunning()) stop();
    // Compared with the last state seen, so a status change that leaves the card running, or
    // leaves it stopped, schedules no notice.
    if (const bool running = kit_->isRunning(); running != lastRunning_) {
        lastRunning_ = running;
        // Each flip gets a number, and only the block with the newest number posts. A start at 0 s
        // is flip 1 and a stop at 0.1 s is flip 2: the block due at 0.25 s finds 2 and leaves, and
        // the one due at 0.35 s posts.
        const uint64_t flip = ++runningFlips_;
        WeakRef<BMVideoInput> weak = weakSelf<BMVideoInput>();
        dispatch::after(0.25, dispatch::main(), [weak, flip] {
            Ref<BMVideoInput> self = weak.lock();
            if (!self || self->deleted() || self->runningFlips_ != flip) return;
            NotificationCenter::defaultCenter().post(kBMInputRunningChangedNotification, self);
        });
    }
    // Outside the check above, because the status text also changes when the running state
    // doesn't.
    if (Ref<BMInputController> c = controller()) c->refresh();
    if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance())
        if (Ref<VidInputsListCtrlr> c = list->listController(LiveInputKind::Blackmagic)) c->reloadData();
}

Value BMVideoInput::createSnapshot() const {
    Value snap = Value::dictionary();
    // The mode code travels beside the pop-up's snapshot: a title may differ between drivers.
    Ref<BMInputController> c = controller();
    Value mode = c && c->inputPUB ? c->inputPUB->createSnapshot() : Value();
    // Without a tab there is no pop-up snapshot; the empty dictionary still carries the mode code.
    if (!mode.isDictionary()) mode = Value::dictionary();
    mode.set("mode", Value(int64_t(kit_->inputModeInUse())));
    snap.set("inputPUB", std::move(mode));
    snap.set("hotSwap", kit_->allowHotSwap());
    snap.set("smooth", smoothFPS());
    // Stricter than the table's switch, which asks isStatusRunning(): a snapshot taken while the
    // card is detecting is saved as not running.
    snap.set("running", kit_->status() == KXBMStatus::Capturing);
    return snap;
}

// Smoothing, mode and hot-swap are restored before the input is started, so that it starts with
// them. A snapshot that isn't a dictionary changes nothing.
void BMVideoInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    setSmoothFPS(flag(snapshot["smooth"]));
    const Value& pub = snapshot["inputPUB"];
    Ref<BMInputController> c = controller();
    // Restores the pop-up without output; the mode itself is applied from the code below.
    if (pub.isDictionary() && c && c->inputPUB) c->inputPUB->loadSnapshotAndOutput(pub, false);
    const Value& mode = pub["mode"];
    if (mode.isNumber()) {
        const int64_t code = mode.toInt(0);
        // Zero, negative codes and codes over 32 bits are ignored and the present mode stays.
        // Without the upper bound 4294967297 would wrap to mode 1.
        if (code > 0 && code <= int64_t(UINT32_MAX)) kit_->setInputModeInUse(uint32_t(code));
    } else if (pub.has("selectedItemName") && c) {
        c->inputPUBUsed();  // the chosen item's mode
    }
    kit_->setAllowHotSwap(flag(snapshot["hotSwap"]));
    // Settles the running state last, since inputPUBUsed() above may already have started or
    // stopped the input.
    if (flag(snapshot["running"]))
        start();
    else
        stop();
    if (Ref<BMInputController> c = controller()) c->refresh();
}

void BMVideoInput::prepareToBeDeleted() {
    if (deleted()) return;
    // The kit's threads never reach a torn-down input: the delegate goes first, if still this.
    if (kit_->delegate() == this) kit_->setDelegate(nullptr);
    LiveInput::prepareToBeDeleted();
    // The local reference keeps the tab alive until its own teardown is through; only then is the
    // field cleared.
    if (Ref<BMInputController> c = controller_.get()) c->prepareToBeDeleted();
    controller_.set(nullptr);
    if (audioDevice_) {
        // The manager lets go of the device before it is torn down, so it doesn't offer a dead
        // one.
        KXAudioManager::removeDevice(audioDevice_);
        audioDevice_->prepareToBeDeleted();
    }
}

// ----- tab

Ref<BMInputController> BMInputController::initWithInput(const Ref<BMVideoInput>& input) {
    Ref<BMInputController> c = makePanel<BMInputController>(input);
    c->setControllerTabTitle(c->title());
    c->refresh();
    return c;
}

Ref<BMVideoInput> BMInputController::videoInput() const {
    return std::dynamic_pointer_cast<BMVideoInput>(LiveInputTab::videoInput());
}

Ref<InspectorObject> BMInputController::inspectorInstance() const { return BMInputInspector::sharedInspector(); }

std::optional<std::string> BMInputController::statusText(KXBMStatus status) {
    switch (status) {
        case KXBMStatus::Error: return "Unknown err";
        case KXBMStatus::NoHardware: return "No Hardware!";
        case KXBMStatus::Capturing: return "Capturing!";
        case KXBMStatus::Outputting: return "Outputting!";
        case KXBMStatus::Available: return "Available, not running";
        case KXBMStatus::Detecting: return "Detecting!";
        case KXBMStatus::DetectFailed: return "Detect Failed- Disabled";
    }
    // For an unlisted status refresh() leaves the label's previous text standing.
    return std::nullopt;
}

void BMInputController::refresh() {
    Ref<BMVideoInput> input = videoInput();
    if (deleted() || !input || !inputPUB) return;
    const Ref<KXBMInput>& kit = input->kitInput();
    const auto modes = kit->inputModes();
    // Rebuilt only when the modes changed, keeping the items' settings.
    std::vector<PopUpButtonUIObject::FillItem> items{{std::string(kDisabled)}};
    // The position of the mode in use within the menu, where "<Disabled>" is item 0. With modes 0,
    // 10 and 20 and 20 in use, mode 0 is skipped, 10 becomes item 1 and 20 item 2, so position is
    // 2. The first match wins, and 0 means none was found.
    long position = 0;
    for (const auto& mode : modes) {
        if (mode.displayMode == 0) continue;
        items.push_back({mode.name, DisplayModeCode::make(mode.displayMode), mode.supported});
        if (mode.displayMode == kit->inputModeInUse() && !position) position = long(items.size()) - 1;
    }
    if (Ref<PopUpButtonUIObject> model = inputPUB->popUp()) model->refillKeepingItemSettings(items);
    const KXBMStatus status = kit->status();
    // A card that isn't running shows "<Disabled>". A running one whose mode isn't listed has
    // position 0, which max() raises to 1, so it doesn't look disabled.
    inputPUB->selectItemAtIndex(int(KXBMInput::isStatusRunning(status) ? std::max(position, 1L) : 0), false);
    setChecked(smoothFPSToggle, input->smoothFPS());
    if (auto text = statusText(status); text && statusLabel) statusLabel->setStringValue(*text);
    const bool detect = kit->deckLinkDetectCapable();
    if (detectButton) {
        // The detect button and the hot-swap box are of use only on cards that can detect, so the
        // others hide both.
        detectButton->setHidden(!detect);
        if (!detect) detectButton->resetToDefaultAndOutput(false);
    }
    if (hotSwapToggle) {
        hotSwapToggle->setHidden(!detect);
        setChecked(hotSwapToggle, kit->allowHotSwap());
    }
    setControllerTabTitle(title());
    setUIItemDescription("BlackMagic Input '" + kit->uniqueName() + "'");
}

void BMInputController::setUIItemDescription(const std::string& description) {
    if (inputPUB) inputPUB->setUIItemDescription(description + " -> Input");
    if (detectButton) detectButton->setUIItemDescription(description);
}

void BMInputController::inputPUBUsed() {
    Ref<BMVideoInput> input = videoInput();
    if (deleted() || !input || !inputPUB) return;
    const long i = inputPUB->indexOfSelectedItem();
    // Negative when nothing is selected; the input is then left as it is.
    if (i < 0) return;
    // Relies on refresh() putting "<Disabled>" first in the menu.
    if (i == 0) {
        input->stop();
    } else if (const PopUpButtonUIObject::Item item = inputPUB->selectedItem()) {
        auto code = std::dynamic_pointer_cast<DisplayModeCode>(item->representedObject());
        if (!code) return;
        // The mode is set before the start because startSource() starts the card in its mode in
        // use. A running input just changes mode.
        input->kitInput()->setInputModeInUse(code->code());
        if (!input->isRunning()) input->start();
    }
    refresh();
}

void BMInputController::detectButtonUsed() {
    Ref<BMVideoInput> input = videoInput();
    if (!input || !input->kitInput()->deckLinkDetectCapable()) return;
    // A running input detects anew in place, while a stopped one detects as part of startSource().
    if (input->isRunning())
        input->kitInput()->setInputModeInUse(input->kitInput()->inputModeInUse(), true);
    else
        input->start();
    refresh();
}

void BMInputController::hotSwapToggleUsed() {
    Ref<BMVideoInput> input = videoInput();
    if (!input) return;
    const bool on = checked(hotSwapToggle);
    input->kitInput()->setAllowHotSwap(on);
    // Switching hot-swap on while running also starts a detection at once; switching it off only
    // changes the setting.
    if (on && input->isRunning()) input->kitInput()->setInputModeInUse(input->kitInput()->inputModeInUse(), true);
    refresh();
}

void BMInputController::smoothFPSToggleUsed() {
    // Needs no refresh(), as no other control in the tab is set from the smoothing flag.
    if (Ref<BMVideoInput> input = videoInput(); input && !deleted()) input->setSmoothFPS(checked(smoothFPSToggle));
}
