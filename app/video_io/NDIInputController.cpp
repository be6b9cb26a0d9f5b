#include "app/video_io/NDIInputController.h"

#include "app/audio/KXAudioManager.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/video_io/NDIInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

namespace {
bool checked(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
void setChecked(const Ref<ui::Button>& b, bool on) {
    if (b) b->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

std::vector<Ref<Object>> buildTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<NDIInputController>(owner);
    if (!tab) return {};
    WeakRef<NDIInputController> weak = tab;
    auto act = [weak](void (NDIInputController::*fn)()) {
        return ui::Action([weak, fn](Object*) {
            if (Ref<NDIInputController> t = weak.lock()) (t.get()->*fn)();
        });
    };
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
    tab->audioOutputsPopUpButton = ui::PopUpButton::initWithFrame(gfx::Rect(116, 50, 180, 24));
    tab->audioOutputsPopUpButton->setAction(act(&NDIInputController::audioOutputMenuUsed));
    content->addSubview(tab->audioOutputsPopUpButton);
    tab->audioOutputVolumeSlider = ui::Slider::initWithFrame(gfx::Rect(4, 24, 220, 22));
    tab->audioOutputVolumeSlider->setRange(0, 1);
    tab->audioOutputVolumeSlider->setValue(1);
    tab->audioOutputVolumeSlider->setAction(act(&NDIInputController::volumeSliderUsed));
    content->addSubview(tab->audioOutputVolumeSlider);
    tab->audioOutputMuteButton = ui::Button::checkboxWithTitle("Mute", act(&NDIInputController::volumeSliderUsed));
    tab->audioOutputMuteButton->setFrame(gfx::Rect(228, 24, 68, 22));
    content->addSubview(tab->audioOutputMuteButton);
    tab->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(NDIInputController, buildTab)
JEXO_REGISTER_INTERFACE(NDIInputInspector, DragTabViewControllerInspector::buildInterface)

namespace {
const bool registeredKind =
    (LiveInputTab::registerKindInspector(LiveInputKind::NDI, &NDIInputInspector::sharedInspector), true);
}  // namespace

NDIInputController::NDIInputController(const Ref<NDIInput>& input) : LiveInputTab(input, "Unknown NDI\u00ae Input") {}

Ref<NDIInput> NDIInputController::videoInput() const {
    return std::dynamic_pointer_cast<NDIInput>(LiveInputTab::videoInput());
}

Ref<NDIInputController> NDIInputController::initWithNDIInput(const Ref<NDIInput>& input) {
    Ref<NDIInputController> c = makePanel<NDIInputController>(input);
    c->setControllerTabTitle(c->title());
    return c;
}

void NDIInputController::awakeFromNib() {
    updateAudioOutputsMenu();
    if (audioOutputsPopUpButton) audioOutputsPopUpButton->selectItemAtIndex(0);
    WeakRef<NDIInputController> weak = weakSelf<NDIInputController>();
    auto rebuild = [weak](const Notification&) {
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

// Item 0 "No Play-Thru", then the output devices by name (their UIDs kept beside). The choice
// stays on its device while it is listed, and no action runs.
void NDIInputController::updateAudioOutputsMenu() {
    if (!audioOutputsPopUpButton) return;
    const long chosen = audioOutputsPopUpButton->indexOfSelectedItem();
    const std::string chosenUID = chosen >= 1 && size_t(chosen - 1) < uids_.size() ? uids_[size_t(chosen - 1)] : "";
    audioOutputsPopUpButton->removeAllItems();
    audioOutputsPopUpButton->addItemWithTitle(kNoPlayThru);
    uids_.clear();
    for (const auto& device : KXBuiltInAudioDevicesController::defaultController()->outputDevices()) {
        audioOutputsPopUpButton->addItemWithTitle(device->deviceName());
        uids_.push_back(device->UIDString());
    }
    long select = 0;
    for (size_t i = 0; i < uids_.size(); ++i)
        if (!chosenUID.empty() && uids_[i] == chosenUID) select = long(i) + 1;
    audioOutputsPopUpButton->selectItemAtIndex(select);
}

void NDIInputController::audioOutputMenuUsed() {
    Ref<NDIInput> input = videoInput();
    if (!input || !audioOutputsPopUpButton) return;
    const long index = audioOutputsPopUpButton->indexOfSelectedItem();
    if (index >= 0)
        if (Ref<KXAudioPlayThru> thru = input->audioPlayThru())
            thru->setOutputNodeByName(index >= 1 && size_t(index - 1) < uids_.size() ? uids_[size_t(index - 1)] : "");
    refresh();
    volumeSliderUsed();
}

void NDIInputController::volumeSliderUsed() {
    Ref<NDIInput> input = videoInput();
    if (!input) return;
    const double volume = checked(audioOutputMuteButton) ? 0.0
                          : audioOutputVolumeSlider      ? audioOutputVolumeSlider->value()
                                                         : 1.0;
    if (Ref<KXAudioPlayThru> thru = input->audioPlayThru()) thru->setVolume(volume);
}

Value NDIInputController::createSnapshot() {
    Value snap = Value::dictionary();
    Ref<NDIInput> input = videoInput();
    if (!input) return snap;
    snap.set("enabled", input->isRunning());
    snap.set("rgb", input->rgbFlag());
    if (audioOutputsPopUpButton) {
        Value pub = Value::dictionary();
        const long index = audioOutputsPopUpButton->indexOfSelectedItem();
        pub.set("title", audioOutputsPopUpButton->titleOfSelectedItem());
        if (index >= 1 && size_t(index - 1) < uids_.size()) pub.set("uid", uids_[size_t(index - 1)]);
        snap.set("audioOutputsPopUpButton", pub);
    }
    if (audioOutputVolumeSlider) {
        Value slider = Value::dictionary();
        slider.set("val", audioOutputVolumeSlider->value());
        snap.set("audioOutputVolumeSlider", slider);
    }
    if (audioOutputMuteButton) {
        Value mute = Value::dictionary();
        mute.set("val", int64_t(checked(audioOutputMuteButton) ? 1 : 0));
        snap.set("audioOutputMuteButton", mute);
    }
    return snap;
}

void NDIInputController::loadSnapshot(const Value& snap) {
    Ref<NDIInput> input = videoInput();
    if (deleted() || !input || !snap.isDictionary()) return;
    // Volume and mute first, so that routing the audio applies them.
    const Value& slider = snap["audioOutputVolumeSlider"]["val"];
    if (audioOutputVolumeSlider)
        audioOutputVolumeSlider->setValue(slider.isNumber() ? std::clamp(slider.toDouble(1), 0.0, 1.0) : 1.0);
    setChecked(audioOutputMuteButton, snap["audioOutputMuteButton"]["val"].toInt(0) == 1);
    if (audioOutputsPopUpButton) {
        const Value& pub = snap["audioOutputsPopUpButton"];
        long select = 0;
        const std::string uid = pub["uid"].isString() ? pub["uid"].asString() : "";
        for (size_t i = 0; i < uids_.size(); ++i)
            if (!uid.empty() && uids_[i] == uid) select = long(i) + 1;
        audioOutputsPopUpButton->selectItemAtIndex(select);
        audioOutputMenuUsed();
    }
    const Value& rgb = snap["rgb"];
    input->setRGBFlag((rgb.isBool() || rgb.isNumber()) && rgb.toBool(false));
    const Value& enabled = snap["enabled"];
    if ((enabled.isBool() || enabled.isNumber()) && enabled.toBool(false))
        input->start();
    else
        input->stop();
    refresh();
}

void NDIInputController::prepareToBeDeleted() {
    if (deleted()) return;
    if (devicesToken_) NotificationCenter::defaultCenter().removeObserver(devicesToken_);
    devicesToken_ = nullptr;
    LiveInputTab::prepareToBeDeleted();
}

void NDIInputController::inspectThisObject(const Ref<NDIInputController>& controller) {
    if (controller) controller->inspect();
}

void NDIInputController::uninspectAll() { NDIInputInspector::sharedInspector()->uninspectAll(); }
