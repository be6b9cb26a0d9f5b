/*
 * Sends the frames of one tap to a capture card's output and keeps the device and mode menus in
 * step with it. make() builds the panel, binds the menu models and registers for hardware and
 * preset notices. A menu choice runs through devicePUBUsed() or modePUBUsed() to chooseDevice() or
 * chooseMode(), while frames take their own path through tapReceivedNewFrame(). The two paths meet
 * in output_, which is read and replaced under localLock_.
 */
#include "app/plugins/bmoutput/BlackMagicOutput.h"

#include "app/control/ground/ControlNotifications.h"
#include "app/elements/rectangle/RectangleElementView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/PopUpModelTapPopUp.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

JEXO_REGISTER_KIND(
    BlackMagicOutput, "KXPlugin", [] { return BlackMagicOutput::make(); },
    (ClassRegistry::Kind{std::nullopt, 180, PluginKind{{{180, "BlackMagic Output"}}}}))

namespace {
// This string is also the lookup key: devicePUBUsed() finds the device by comparing it with the
// chosen title, so menu and lookup must both build it here.
std::string deviceTitle(const KXBMOutput& out) { return out.deviceName() + " / " + out.uniqueName(); }

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<BlackMagicOutput>(owner);
    if (!plugin) return {};
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 394, 152));
    // The control's own model is removed before the plug-in's is linked, so the control shows and
    // changes the shared model.
    auto popUp = [&](const Ref<PopUpButtonUIObject>& model, const gfx::Rect& frame) {
        Ref<KXPopUpButton> control = KXPopUpButton::initWithFrame(frame);
        control->deleteLocalPopUpButtonUIObject();
        model->addView(control->viewLink());
        content->addSubview(control);
    };
    popUp(plugin->tapPopUpButton(), gfx::Rect(4, 122, 160, 24));
    Ref<KXButton> black = KXButton::initWithFrame(gfx::Rect(168, 122, 70, 24));
    black->deleteLocalButtonUIObject();
    plugin->blackOutButton()->addView(black->viewLink());
    content->addSubview(black);
    popUp(plugin->devicePUB(), gfx::Rect(4, 94, 234, 24));
    popUp(plugin->modePUB(), gfx::Rect(242, 94, 148, 24));
    // Tall enough for the side sliders' names and values.
    rectangleviews::Views crop = rectangleviews::makeRectangleView(gfx::Rect(4, 4, 386, 86), plugin->cropElement());
    if (crop.box) content->addSubview(crop.box);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(BlackMagicOutput, buildPanel)

// The panel is built while the plug-in is made, so its models exist first.
BlackMagicOutput::BlackMagicOutput()
    : rTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      tapPopUp_(PopUpButtonUIObject::make()),
      devicePopUp_(PopUpButtonUIObject::make()),
      modePopUp_(PopUpButtonUIObject::make()),
      blackOutButton_(ButtonUIObject::makeToggle("Black")) {}

// Finishes what the constructor cannot: the delegate, the bindings and the observers need a Ref or
// WeakRef to the finished plug-in.
Ref<BlackMagicOutput> BlackMagicOutput::make() {
    auto p = makePanel<BlackMagicOutput>();
    p->rTap_->setDelegate(p);
    p->rTap_->setWantsEveryFrame(true);
    p->crop_->setTitle("Crop Video Src");
    // A placeholder until the first frame brings the pixel size. The rect (0, 0, 1, 1) set next is
    // the value tapReceivedNewFrame() takes as uncropped.
    p->crop_->setSize(gfx::Size(1, 1));
    p->crop_->setRect(gfx::Rect(0, 0, 1, 1));
    p->crop_->bang();
    // The receiver keeps the tap menu filled and takes the choice; its snapshot holds the pop-up's.
    p->tapAdapter_ = PopUpModelTapPopUp::initWithModel(p->tapPopUp_);
    p->rTap_->setPopUpButton(p->tapAdapter_);
    bindModelAction(p->devicePopUp_, p, [](BlackMagicOutput& o, PopUpButtonUIObject&) { o.devicePUBUsed(); });
    bindModelAction(p->modePopUp_, p, [](BlackMagicOutput& o, PopUpButtonUIObject&) { o.modePUBUsed(); });
    bindModelAction(p->blackOutButton_, p,
                    [](BlackMagicOutput& o, ButtonUIObject& b) { o.blackOutButtonUsed(b.boolValue()); });
    KXBMHWDetector::start();
    p->nameFromBase("BlackMagic Output");
    WeakRef<BlackMagicOutput> weak = p;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Wraps a handler so that it runs later on the main thread. The plug-in may be released or
    // marked deleted between the post and the run, so the inner block checks both; the
    // notification is captured by value to last until then.
    auto onMain = [weak](std::function<void(BlackMagicOutput&, const Notification&)> fn) {
        return [weak, fn](const Notification& n) {
            dispatch::async(dispatch::main(), [weak, fn, n] {
                if (auto s = weak.lock(); s && !s->objectDeleted()) fn(*s, n);
            });
        };
    };
    p->observers_.push_back(
        center.addObserver(kKXBMHWAddedNotification, nullptr,
                           onMain([](BlackMagicOutput& s, const Notification&) { s.populateDevices(); })));
    p->observers_.push_back(
        center.addObserver(kKXBMHWWasRemovedNotification, nullptr,
                           onMain([](BlackMagicOutput& s, const Notification&) { s.populateDevices(); })));
    // The device in use is dropped at once (a frame must not reach it), its menus on the main thread.
    p->observers_.push_back(
        center.addObserver(kKXBMHWWillBeRemovedNotification, nullptr, [weak](const Notification& n) {
            if (auto s = weak.lock())
                if (auto out = std::dynamic_pointer_cast<KXBMOutput>(n.object)) s->deviceWillGo(out);
        }));
    p->observers_.push_back(center.addObserver(kPresetStartNotification, nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->restoringPreset_.store(true);
    }));
    p->observers_.push_back(center.addObserver(kPresetDoneNotification, nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->restoringPreset_.store(false);
    }));
    p->populateDevices();
    return p;
}

// Returns a strong reference taken under the lock, so the caller can go on using the device
// without the lock even if output_ is replaced meanwhile.
Ref<KXBMOutput> BlackMagicOutput::device() const {
    std::lock_guard guard(localLock_);
    return output_;
}

void BlackMagicOutput::tapReceivedNewFrame(KXTapReceive& receiver) {
    if (objectDeleted()) return;
    Ref<KXBuffer> buffer = receiver.allocAndSafelyGetBufferCopy();
    if (!buffer) return;
    const gfx::Rect src = buffer->srcRect();
    // Packs both sides into one integer so a single atomic exchange detects a change: 1920 by 1080
    // gives 1920 * 2^32 + 1080. The main thread is thus asked to resize once per change of size,
    // not once per frame.
    const int64_t size = (int64_t(src.width()) << 32) | int64_t(src.height());
    if (cropSize_.exchange(size) != size) {
        // The element is a view: its size changes on the main thread.
        WeakRef<RectangleElement> element = crop_;
        const gfx::Size s(src.width(), src.height());
        dispatch::async(dispatch::main(), [element, s] {
            if (auto e = element.lock()) e->setSize(s);
        });
    }
    const gfx::Rect r = crop_->rect();
    if (r != gfx::Rect(0, 0, 1, 1)) buffer->setSrcRect(buffer->srcRectCroppedWith(r, true));
    // Tested after the size update, so the crop element still follows the source during a restore.
    if (restoringPreset_.load()) return;
    // Held across setNextBuffer(), so chooseDevice(), deviceWillGo() and prepareToBeDeleted() wait
    // until the frame is handed over before they drop the device.
    std::lock_guard guard(localLock_);
    if (!output_) return;
    output_->setNextBuffer(buffer);
    played_.fetch_add(1);
}

// Stored in black_ even with no device in use, so chooseDevice() can apply it to the next one.
// When the call comes from the button itself, its value already matches and is not set again.
void BlackMagicOutput::blackOutButtonUsed(bool on) {
    if (objectDeleted()) return;
    black_.store(on);
    if (blackOutButton_->boolValue() != on) blackOutButton_->setBoolValueAndOutput(on, false);
    if (Ref<KXBMOutput> d = device()) d->setBlackFlag(on);
}

void BlackMagicOutput::chooseDevice(int64_t id) {
    if (objectDeleted() || id <= 0) return;
    Ref<KXBMOutput> found;
    for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy())
        if (out->topologicalID() == id) found = out;
    if (!found) return;
    {
        // Stopping the old device, storing the new one and setting its black flag happen under one
        // lock, so no frame arrives between them. The scope ends before populateModes(), which
        // takes the same non-recursive mutex through device().
        std::lock_guard guard(localLock_);
        if (found == output_) return;
        if (output_) output_->stop();
        output_ = found;
        output_->setBlackFlag(black_.load());
    }
    devicePopUp_->selectItemWithTitle(deviceTitle(*found), false);
    populateModes();
}

void BlackMagicOutput::chooseMode(uint32_t mode) {
    Ref<KXBMOutput> d = device();
    if (objectDeleted() || !d) return;
    d->setOutputModeInUse(mode);
    // The pop-up shows the mode in use ("<DISABLED>" when refused).
    populateModes();
}

// Acts only when the leaving device is the one in use. The menus are cleared in a posted block,
// after the lock is released.
void BlackMagicOutput::deviceWillGo(const Ref<KXBMOutput>& output) {
    {
        std::lock_guard guard(localLock_);
        if (output_ != output) return;
        output_ = nullptr;  // dropped, not stopped
    }
    WeakRef<BlackMagicOutput> weak = weakSelf<BlackMagicOutput>();
    dispatch::async(dispatch::main(), [weak] {
        auto s = weak.lock();
        if (!s || s->objectDeleted()) return;
        s->devicePopUp_->selectItemAtIndex(-1, false);
        s->modePopUp_->selectItemAtIndex(-1, false);
    });
}

void BlackMagicOutput::populateDevices() {
    if (objectDeleted()) return;
    std::vector<std::string> titles;
    for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy()) titles.push_back(deviceTitle(*out));
    Ref<KXBMOutput> inUse = device();
    devicePopUp_->refillWithTitles(titles, inUse ? std::optional(deviceTitle(*inUse)) : std::nullopt);
    if (!inUse) devicePopUp_->selectItemAtIndex(-1, false);
}

// The selection starts as kDisabled and changes only if a mode's code equals the one in use, so a
// code with no match shows "<DISABLED>".
void BlackMagicOutput::populateModes() {
    Ref<KXBMOutput> d = device();
    if (objectDeleted() || !d) return;
    std::vector<std::string> titles{kDisabled};
    std::string selected = kDisabled;
    for (const KXBMMode& m : d->outputModes()) {
        titles.push_back(m.name);
        if (m.displayMode == d->outputModeInUse()) selected = m.name;
    }
    modePopUp_->refillWithTitles(titles, selected);
}

void BlackMagicOutput::devicePUBUsed() {
    if (objectDeleted() || !devicePopUp_->selectedItem()) return;
    const std::string title = devicePopUp_->titleOfSelectedItem();
    for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy())
        if (deviceTitle(*out) == title) return chooseDevice(out->topologicalID());
}

// The disabled entry is added by populateModes() and not by the device, so it is mapped to code 0
// before the device's modes are searched.
void BlackMagicOutput::modePUBUsed() {
    Ref<KXBMOutput> d = device();
    if (objectDeleted() || !d || !modePopUp_->selectedItem()) return;
    const std::string title = modePopUp_->titleOfSelectedItem();
    if (title == kDisabled) return chooseMode(0);
    for (const KXBMMode& m : d->outputModes())
        if (m.name == title) return chooseMode(m.displayMode);
}

// Null parts are left out, and loadSnapshot() skips a key that is missing. A deleted plug-in saves
// the base part alone.
Value BlackMagicOutput::createSnapshot() {
    Value s = KXPlugin::createSnapshot();
    if (objectDeleted()) return s;
    s.set("rTap", rTap_->createSnapshot());
    s.set("crop", crop_->createSnapshot());
    if (Value d = devicePopUp_->createSnapshot(); !d.isNull()) s.set("devicePUB", std::move(d));
    if (Value m = modePopUp_->createSnapshot(); !m.isNull()) s.set("modePUB", std::move(m));
    if (Value b = blackOutButton_->createSnapshot(); !b.isNull()) s.set("blackOutButton", std::move(b));
    return s;
}

// The order matters: modePUBUsed() and chooseMode() do nothing without a device, so the device is
// restored before the mode.
void BlackMagicOutput::loadSnapshot(const Value& snap) {
    KXPlugin::loadSnapshot(snap);
    if (objectDeleted() || !snap.isDictionary() || !restoreContent()) return;
    if (snap["rTap"].isDictionary()) rTap_->loadSnapshot(snap["rTap"]);
    if (snap["crop"].isDictionary()) crop_->loadSnapshot(snap["crop"]);
    // The pop-ups load with output: the saved device is chosen first, then its mode.
    const Value& device = snap["devicePUB"];
    if (device["id"].isNumber())
        chooseDevice(device["id"].toInt(0));  // an older project's topological id
    else if (device.isDictionary())
        devicePopUp_->loadSnapshot(device);
    const Value& mode = snap["modePUB"];
    // The code is range-checked before the cast, since 4294967296 would wrap to 0 in 32 bits and
    // switch the output off.
    if (mode.has("mode")) {
        // An older project's mode code.
        if (mode["mode"].isNumber() && mode["mode"].toInt(-1) >= 0 && mode["mode"].toInt(0) <= int64_t(UINT32_MAX))
            chooseMode(uint32_t(mode["mode"].toInt(0)));
    } else if (mode.isDictionary()) {
        modePopUp_->loadSnapshot(mode);
    }
    // Run after whichever branch was taken, so the menu shows the mode really in use even when the
    // saved one was refused or absent.
    populateModes();
    // The button's snapshot ({"val": 0 or 1} in older projects too) fires its action.
    if (snap["blackOutButton"].isDictionary()) blackOutButton_->loadSnapshot(snap["blackOutButton"]);
}

void BlackMagicOutput::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (objectDeleted()) return;
    tapPopUp_->setUIItemDescription(description + " -> Tap");
    blackOutButton_->setUIItemDescription(description + " -> Black Out");
    crop_->setUIItemDescription(description);
    devicePopUp_->setUIItemDescription(description + " -> Device");
    modePopUp_->setUIItemDescription(description + " -> Mode");
}

// Notices are cut off first, then the device is stopped and dropped under the lock, so a later
// frame finds output_ null. The tap menu is taken from the receiver before its model is torn down,
// and the base class comes last.
void BlackMagicOutput::prepareToBeDeleted() {
    if (objectDeleted()) return;
    observers_.clear();
    {
        std::lock_guard guard(localLock_);
        if (output_) {
            output_->stop();
            output_ = nullptr;
        }
    }
    rTap_->setPopUpButton(nullptr);
    rTap_->prepareToBeDeleted();
    for (const auto& popUp : {tapPopUp_, devicePopUp_, modePopUp_}) popUp->prepareToBeDeleted();
    blackOutButton_->prepareToBeDeleted();
    crop_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}
