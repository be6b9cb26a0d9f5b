/*
 * Builds the tab of a network input and carries its controls' values to that input. buildTab fills
 * the outlets and ties each control to a handler; the handlers read the outlets afresh, so the
 * controls are the only store of routing, volume and mute here, while the RGB flag and the running
 * state belong to the input. Loading a snapshot sets the controls quietly first and then runs the
 * same handlers, so a loaded project and a user's click take one path. The input is looked up on
 * each use and may be null, in which case the handlers do nothing.
 */
#include "app/video_io/NDIInputController.h"

#include <algorithm>
#include <shared_mutex>

#include "app/audio/KXAudioManager.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/video_io/NDIInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

namespace {
// A box that has not been built reads as off.
bool checked(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
void setChecked(const Ref<ui::Button>& b, bool on) {
    if (b) b->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

// The represented object of a play-through item: the output device's UID.
class OutputDeviceUID : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<OutputDeviceUID> make(std::string uid) { return makeObject<OutputDeviceUID>(std::move(uid)); }
    const std::string& uid() const { return uid_; }
    std::string description() const override { return uid_; }

protected:
    explicit OutputDeviceUID(std::string uid) : uid_(std::move(uid)) {}

private:
    std::string uid_;
};

// An item with no UID object, such as "No Play-Thru", and a null item both give "". That empty
// string is how "no device" reaches setOutputNodeByName.
std::string uidOf(const PopUpButtonUIObject::Item& item) {
    auto uid = item ? std::dynamic_pointer_cast<OutputDeviceUID>(item->representedObject()) : nullptr;
    return uid ? uid->uid() : "";
}

// Fills the owner's outlets as well as returning the top view, so awakeFromNib and the handlers
// can work on them. An owner of another class gets no views.
std::vector<Ref<Object>> buildTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<NDIInputController>(owner);
    if (!tab) return {};
    auto act = [tab](void (NDIInputController::*fn)()) { return LiveInputTab::mainThreadAction(tab, fn); };
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 128));
    tab->trademarkField = ui::TextField::labelWithString(NDIInputController::kTrademark);
    tab->trademarkField->setFrame(gfx::Rect(4, 102, 292, 20));
    content->addSubview(tab->trademarkField);
    tab->rgbToggle = ui::Button::checkboxWithTitle("Receive RGB", act(&NDIInputController::rgbToggleUsed));
    tab->rgbToggle->setFrame(gfx::Rect(4, 76, 200, 22));
    content->addSubview(tab->rgbToggle);
    Ref<ui::TextField> label = ui::TextField::labelWithString("Audio Play-Thru");
    label->setFrame(gfx::Rect(4, 52, 110, 20));
    content->addSubview(label);
    tab->audioOutputsPopUpButton = KXPopUpButton::initWithFrame(gfx::Rect(116, 50, 180, 24));
    tab->audioOutputsPopUpButton->setAction(act(&NDIInputController::audioOutputMenuUsed));
    content->addSubview(tab->audioOutputsPopUpButton);
    tab->audioOutputVolumeSlider = KXSliderControl::make(gfx::Rect(4, 24, 220, 22));
    tab->audioOutputVolumeSlider->setDefaultValue(1);
    tab->audioOutputVolumeSlider->setDoubleValue(1, false);
    tab->audioOutputVolumeSlider->setTarget(tab);
    // The slider calls its action with a target and a sender, while the wrapped handler action
    // takes the sender alone, so this lambda drops the target.
    tab->audioOutputVolumeSlider->setAction(
        [volume = act(&NDIInputController::volumeSliderUsed)](const Ref<Object>&, const Ref<Object>& sender) {
            volume.perform(sender.get());
        });
    content->addSubview(tab->audioOutputVolumeSlider);
    tab->audioOutputMuteButton = KXButton::initWithFrame(gfx::Rect(228, 24, 68, 22));
    tab->audioOutputMuteButton->setButtonType(KXButton::kToggle);
    tab->audioOutputMuteButton->setTitle("Mute");
    tab->audioOutputMuteButton->setTitle2("Mute");
    // Mute shares the slider's handler because both end in one number. With the slider at 0.7,
    // switching mute on sends 0, and switching it off sends 0.7 again, as the slider itself was
    // not moved.
    tab->audioOutputMuteButton->setAction(act(&NDIInputController::volumeSliderUsed));
    content->addSubview(tab->audioOutputMuteButton);
    tab->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(NDIInputController, buildTab)
JEXO_REGISTER_INTERFACE(NDIInputInspector, DragTabViewControllerInspector::buildInterface)

namespace {
// Runs during static initialisation. The comma expression only gives the constant a value, so that
// the registering call has something to initialise.
const bool registeredKind =
    (LiveInputTab::registerKindInspector(LiveInputKind::NDI, &NDIInputInspector::sharedInspector), true);
}  // namespace

NDIInputController::NDIInputController(const Ref<NDIInput>& input) : LiveInputTab(input, "Unknown NDI\u00ae Input") {}

// Gives null when the base has no input or one of another class, so callers test the result before
// using it.
Ref<NDIInput> NDIInputController::videoInput() const {
    return std::dynamic_pointer_cast<NDIInput>(LiveInputTab::videoInput());
}

Ref<NDIInputController> NDIInputController::initWithNDIInput(const Ref<NDIInput>& input) {
    Ref<NDIInputController> c = makePanel<NDIInputController>(input);
    c->setControllerTabTitle(c->title());
    return c;
}

// The menu is filled before row 0 is selected, since an empty menu has no row to select. The
// device observer is added after that first fill and keeps the menu current from then on.
void NDIInputController::awakeFromNib() {
    updateAudioOutputsMenu();
    if (audioOutputsPopUpButton) audioOutputsPopUpButton->selectItemAtIndex(0, false);
    // Held weakly because the notification center keeps the block until the token is removed; a
    // strong reference there would keep the tab alive.
    WeakRef<NDIInputController> weak = weakSelf<NDIInputController>();
    auto rebuild = [weak](const Notification&) {
        // The menu is touched on the main thread only, whichever thread posts the change. The tab
        // may be torn down before the block runs, hence the second look at deleted().
        dispatch::asyncMainOrNow([weak] {
            if (Ref<NDIInputController> self = weak.lock(); self && !self->deleted()) self->updateAudioOutputsMenu();
        });
    };
    devicesToken_ =
        NotificationCenter::defaultCenter().addObserver(KXAudioOutputNodeArrayChangedNotification, nullptr, rebuild);
    DragTabViewController::awakeFromNib();
}

Ref<InspectorObject> NDIInputController::inspectorInstance() const { return NDIInputInspector::sharedInspector(); }

void NDIInputController::refresh() {
    Ref<NDIInput> input = videoInput();
    if (deleted() || !input) return;
    // Read here and passed by value, so the main-thread block shows the flag as it stood at the
    // time of the call.
    const bool rgb = input->rgbFlag();
    WeakRef<NDIInputController> weak = weakSelf<NDIInputController>();
    dispatch::asyncMainOrNow([weak, rgb] {
        Ref<NDIInputController> self = weak.lock();
        if (!self || self->deleted()) return;
        setChecked(self->rgbToggle, rgb);
        self->setControllerTabTitle(self->title());
    });
}

void NDIInputController::rgbToggleUsed() {
    if (Ref<NDIInput> input = videoInput()) input->setRGBFlag(checked(rgbToggle));
}

// Item 0 "No Play-Thru", then the output devices by name (each item carries its device's UID).
// The pop-up's settings are loaded back without output, so the choice stays on its device while
// it is listed and no action runs.
void NDIInputController::updateAudioOutputsMenu() {
    const Ref<KXPopUpButton>& popUp = audioOutputsPopUpButton;
    if (!popUp) return;
    Ref<PopUpButtonUIObject> model = popUp->popUp();
    if (!model) return;
    // Row 0 carries no represented object, which makes uidOf return "" for it. With devices A and
    // B the rows are 0 "No Play-Thru", 1 A and 2 B.
    std::vector<PopUpButtonUIObject::FillItem> items{{std::string(kNoPlayThru)}};
    for (const auto& device : KXBuiltInAudioDevicesController::defaultController()->outputDevices())
        items.push_back({device->deviceName(), OutputDeviceUID::make(device->UIDString())});
    // The full list is built first and handed over in one call, so the menu's settings are carried
    // across a single refill.
    model->refillKeepingItemSettings(items);
}

// Result index i belongs to menu row i + 1. A row without a UID still adds "", which keeps the two
// numberings in step.
std::vector<std::string> NDIInputController::menuDeviceUIDs() const {
    std::vector<std::string> uids;
    Ref<PopUpButtonUIObject> model = audioOutputsPopUpButton ? audioOutputsPopUpButton->popUp() : nullptr;
    if (!model) return uids;
    // Held for the whole walk, because the item count and the items read must come from the same
    // state of the menu.
    std::shared_lock lock(model->menuLock());
    Ref<KXMenuRep> menu = model->buttonMenuRep();
    for (long i = 1; menu && i < menu->hierNumberOfItems(); ++i) uids.push_back(uidOf(menu->hierItemAtIndex(i)));
    return uids;
}

void NDIInputController::audioOutputMenuUsed() {
    Ref<NDIInput> input = videoInput();
    if (!input || !audioOutputsPopUpButton) return;
    // With no selected item the route stays as it was, yet the volume is still sent below.
    if (const PopUpButtonUIObject::Item item = audioOutputsPopUpButton->selectedItem())
        if (Ref<KXAudioPlayThru> thru = input->audioPlayThru()) thru->setOutputNodeByName(uidOf(item));
    refresh();
    // Sent after the routing, so the play-through gets the tab's current volume and mute once its
    // output has been chosen.
    volumeSliderUsed();
}

void NDIInputController::volumeSliderUsed() {
    Ref<NDIInput> input = videoInput();
    if (!input) return;
    // Mute wins over the slider, and a missing slider counts as full volume. A slider at 0.4 gives
    // 0.4 unmuted and 0 muted; values outside 0 to 1 are clamped.
    const double volume = audioOutputMuteButton && audioOutputMuteButton->intValue() == 1 ? 0.0
                          : audioOutputVolumeSlider ? std::clamp(audioOutputVolumeSlider->doubleValue(), 0.0, 1.0)
                                                    : 1.0;
    if (Ref<KXAudioPlayThru> thru = input->audioPlayThru()) thru->setVolume(volume);
}

Value NDIInputController::createSnapshot() {
    Value snap = Value::dictionary();
    Ref<NDIInput> input = videoInput();
    if (!input) return snap;
    snap.set("enabled", input->isRunning());
    snap.set("rgb", input->rgbFlag());
    auto add = [&](const char* key, Value value) {
        // A control with nothing to save leaves its key out, and loadSnapshot then falls back to
        // its default for that control.
        if (!value.isNull()) snap.set(key, std::move(value));
    };
    if (audioOutputsPopUpButton) add("audioOutputsPopUpButton", audioOutputsPopUpButton->createSnapshot());
    if (audioOutputVolumeSlider) add("audioOutputVolumeSlider", audioOutputVolumeSlider->createSnapshot());
    if (audioOutputMuteButton) add("audioOutputMuteButton", audioOutputMuteButton->createSnapshot());
    return snap;
}

// The order matters: volume and mute, then the route, then RGB, and starting the input last, so
// that it starts with its settings in place.
void NDIInputController::loadSnapshot(const Value& snap) {
    Ref<NDIInput> input = videoInput();
    if (deleted() || !input || !snap.isDictionary()) return;
    // Volume and mute first, so that routing the audio applies them; a missing entry gives full
    // volume, unmuted. Older projects stored {"val"} for both, which their snapshots read alike.
    const Value& slider = snap["audioOutputVolumeSlider"];
    if (audioOutputVolumeSlider)
        audioOutputVolumeSlider->loadSnapshotAndOutput(
            slider.isDictionary() ? slider : Value::dictionary({{"val", 1.0}}), false);
    const Value& mute = snap["audioOutputMuteButton"];
    if (audioOutputMuteButton)
        audioOutputMuteButton->loadSnapshotAndOutput(mute.isDictionary() ? mute : Value::dictionary({{"val", false}}),
                                                     false);
    if (audioOutputsPopUpButton) {
        const Value& pub = snap["audioOutputsPopUpButton"];
        // The current form has "selectedItemName"; an entry without it but with "uid" or "title"
        // is the older one. An entry with only a title has no UID to match and selects row 0.
        if (pub.isDictionary() && !pub.has("selectedItemName") && (pub.has("uid") || pub.has("title"))) {
            // The older form named the device by its UID.
            const std::vector<std::string> uids = menuDeviceUIDs();
            const std::string uid = pub["uid"].isString() ? pub["uid"].asString() : "";
            int select = 0;
            // The menu's UIDs start at row 1, hence the + 1: for UIDs {a, b} and a stored b, i is
            // 1 and row 2 is selected. A device that is not listed leaves 0, "No Play-Thru".
            for (size_t i = 0; i < uids.size(); ++i)
                if (!uid.empty() && uids[i] == uid) select = int(i) + 1;
            audioOutputsPopUpButton->selectItemAtIndex(select, false);
        } else if (pub.isDictionary()) {
            audioOutputsPopUpButton->loadSnapshotAndOutput(pub, false);
        } else {
            audioOutputsPopUpButton->selectItemAtIndex(0, false);
        }
        // The controls were loaded without output, so no handler has run yet. This one call sends
        // both the route and the volume.
        audioOutputMenuUsed();
    }
    const Value& rgb = snap["rgb"];
    // A missing entry, or one that is neither a bool nor a number, switches RGB off instead of
    // keeping the old setting.
    input->setRGBFlag((rgb.isBool() || rgb.isNumber()) && rgb.toBool(false));
    const Value& enabled = snap["enabled"];
    // The same rule holds here: without a usable entry a running input is stopped.
    if ((enabled.isBool() || enabled.isNumber()) && enabled.toBool(false))
        input->start();
    else
        input->stop();
    // The check box was not touched above; this copies the input's flag to it.
    refresh();
}

void NDIInputController::prepareToBeDeleted() {
    // A second call returns here, so the observer is removed and the base torn down once.
    if (deleted()) return;
    if (devicesToken_) NotificationCenter::defaultCenter().removeObserver(devicesToken_);
    devicesToken_ = nullptr;
    LiveInputTab::prepareToBeDeleted();
}

void NDIInputController::inspectThisObject(const Ref<NDIInputController>& controller) {
    if (controller) controller->inspect();
}

void NDIInputController::uninspectAll() { NDIInputInspector::sharedInspector()->uninspectAll(); }
