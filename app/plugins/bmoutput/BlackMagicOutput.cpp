#include "app/plugins/bmoutput/BlackMagicOutput.h"

#include "app/control/ground/ControlNotifications.h"
#include "app/elements/rectangle/RectangleElementView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/View.h"

JEXO_REGISTER_KIND(
    BlackMagicOutput, "KXPlugin", [] { return BlackMagicOutput::make(); },
    (ClassRegistry::Kind{std::nullopt, 180, PluginKind{{{180, "BlackMagic Output"}}}}))

namespace {
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<BlackMagicOutput>(owner);
    if (!plugin) return {};
    WeakRef<BlackMagicOutput> weak = plugin;
    auto act = [weak](void (BlackMagicOutput::*fn)()) {
        return ui::Action([weak, fn](Object*) {
            if (auto p = weak.lock()) (p.get()->*fn)();
        });
    };
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 394, 130));
    plugin->tapPopUpButton = ui::PopUpButton::initWithFrame(gfx::Rect(4, 100, 160, 24));
    plugin->tapPopUpButton->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->tapReceiver()->setName(b->titleOfSelectedItem());
    }));
    content->addSubview(plugin->tapPopUpButton);
    auto black = ui::Button::checkboxWithTitle("Black", ui::Action([weak](Object* sender) {
                                                   auto* b = dynamic_cast<ui::Button*>(sender);
                                                   if (auto p = weak.lock(); p && b)
                                                       p->blackOutButtonUsed(b->state() == ui::ControlState::On);
                                               }));
    black->setFrame(gfx::Rect(168, 100, 70, 24));
    content->addSubview(black);
    plugin->devicePUB = ui::PopUpButton::initWithFrame(gfx::Rect(4, 72, 234, 24));
    plugin->devicePUB->setAction(act(&BlackMagicOutput::devicePUBUsed));
    content->addSubview(plugin->devicePUB);
    plugin->modePUB = ui::PopUpButton::initWithFrame(gfx::Rect(242, 72, 148, 24));
    plugin->modePUB->setAction(act(&BlackMagicOutput::modePUBUsed));
    content->addSubview(plugin->modePUB);
    rectangleviews::Views crop = rectangleviews::makeRectangleView(gfx::Rect(4, 4, 386, 64), plugin->cropElement());
    if (crop.box) content->addSubview(crop.box);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(BlackMagicOutput, buildPanel)

BlackMagicOutput::BlackMagicOutput() : rTap_(KXTapReceive::initWithTapNamed(std::nullopt)) {}

Ref<BlackMagicOutput> BlackMagicOutput::make() {
    auto p = makePanel<BlackMagicOutput>();
    p->rTap_->setDelegate(p);
    p->rTap_->setWantsEveryFrame(true);
    p->crop_->setTitle("Crop Video Src");
    p->crop_->setSize(gfx::Size(1, 1));
    p->crop_->setRect(gfx::Rect(0, 0, 1, 1));
    p->crop_->bang();
    KXBMHWDetector::start();
    p->nameFromBase("BlackMagic Output");
    WeakRef<BlackMagicOutput> weak = p;
    NotificationCenter& center = NotificationCenter::defaultCenter();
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
    p->observers_.push_back(
        center.addObserver(kKXTapSendArrayChangedNotification, nullptr, [weak](const Notification&) {
            dispatch::asyncMainOrNow([weak] {
                if (auto s = weak.lock()) s->populateTaps();
            });
        }));
    p->populateTaps();
    p->populateDevices();
    return p;
}

Ref<KXBMOutput> BlackMagicOutput::device() const {
    std::lock_guard guard(localLock_);
    return output_;
}

void BlackMagicOutput::tapReceivedNewFrame(KXTapReceive& receiver) {
    if (objectDeleted()) return;
    Ref<KXBuffer> buffer = receiver.allocAndSafelyGetBufferCopy();
    if (!buffer) return;
    const gfx::Rect src = buffer->srcRect();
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
    if (restoringPreset_.load()) return;
    std::lock_guard guard(localLock_);
    if (!output_) return;
    output_->setNextBuffer(buffer);
    played_.fetch_add(1);
}

void BlackMagicOutput::blackOutButtonUsed(bool on) {
    black_.store(on);
    if (Ref<KXBMOutput> d = device()) d->setBlackFlag(on);
}

void BlackMagicOutput::chooseDevice(int64_t id) {
    if (objectDeleted() || id <= 0) return;
    Ref<KXBMOutput> found;
    for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy())
        if (out->topologicalID() == id) found = out;
    if (!found) return;
    {
        std::lock_guard guard(localLock_);
        if (found == output_) return;
        if (output_) output_->stop();
        output_ = found;
        output_->setBlackFlag(black_.load());
    }
    populateModes();
}

void BlackMagicOutput::chooseMode(uint32_t mode) {
    Ref<KXBMOutput> d = device();
    if (objectDeleted() || !d) return;
    d->setOutputModeInUse(mode);
    if (d->outputModeInUse() == 0 && modePUB) modePUB->selectItemAtIndex(0);
}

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
        if (s->devicePUB) s->devicePUB->selectItemAtIndex(-1);
        if (s->modePUB) s->modePUB->selectItemAtIndex(-1);
    });
}

void BlackMagicOutput::populateTaps() {
    if (objectDeleted() || !tapPopUpButton) return;
    const auto names = KXTapSend::tapNamesMatchingType(kKXTapMaskAll).value_or(std::vector<std::string>{});
    if (tapPopUpButton->itemTitles() != names) {
        tapPopUpButton->removeAllItems();
        for (const auto& n : names) tapPopUpButton->addItemWithTitle(n);
    }
    if (auto chosen = rTap_->desiredName()) tapPopUpButton->selectItemWithTitle(*chosen);
}

void BlackMagicOutput::populateDevices() {
    if (objectDeleted() || !devicePUB) return;
    devicePUB->removeAllItems();
    deviceIDs_.clear();
    Ref<KXBMOutput> inUse = device();
    long selected = -1;
    for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy()) {
        devicePUB->addItemWithTitle(out->deviceName() + " / " + out->uniqueName());
        deviceIDs_.push_back(out->topologicalID());
        if (out == inUse) selected = long(deviceIDs_.size()) - 1;
    }
    devicePUB->selectItemAtIndex(selected);
}

void BlackMagicOutput::populateModes() {
    Ref<KXBMOutput> d = device();
    if (objectDeleted() || !modePUB || !d) return;
    modePUB->removeAllItems();
    modeCodes_ = {0};
    modePUB->addItemWithTitle(kDisabled);
    long selected = 0;
    for (const KXBMMode& m : d->outputModes()) {
        modePUB->addItemWithTitle(m.name);
        modeCodes_.push_back(m.displayMode);
        if (m.displayMode == d->outputModeInUse()) selected = long(modeCodes_.size()) - 1;
    }
    modePUB->selectItemAtIndex(selected);
}

void BlackMagicOutput::devicePUBUsed() {
    const long i = devicePUB ? devicePUB->indexOfSelectedItem() : -1;
    if (i >= 0 && size_t(i) < deviceIDs_.size()) chooseDevice(deviceIDs_[size_t(i)]);
}

void BlackMagicOutput::modePUBUsed() {
    const long i = modePUB ? modePUB->indexOfSelectedItem() : -1;
    if (i >= 0 && size_t(i) < modeCodes_.size()) chooseMode(modeCodes_[size_t(i)]);
}

Value BlackMagicOutput::createSnapshot() {
    Value s = KXPlugin::createSnapshot();
    if (objectDeleted()) return s;
    s.set("rTap", rTap_->createSnapshot());
    s.set("crop", crop_->createSnapshot());
    if (Ref<KXBMOutput> d = device()) {
        s.set("devicePUB", Value::dictionary({{"id", Value(d->topologicalID())}}));
        s.set("modePUB", Value::dictionary({{"mode", Value(int64_t(d->outputModeInUse()))}}));
    }
    s.set("blackOutButton", Value::dictionary({{"val", Value(int64_t(black_.load() ? 1 : 0))}}));
    return s;
}

void BlackMagicOutput::loadSnapshot(const Value& snap) {
    KXPlugin::loadSnapshot(snap);
    if (objectDeleted() || !snap.isDictionary() || !restoreContent()) return;
    if (snap["rTap"].isDictionary()) rTap_->loadSnapshot(snap["rTap"]);
    if (snap["crop"].isDictionary()) crop_->loadSnapshot(snap["crop"]);
    if (snap["devicePUB"]["id"].isNumber()) chooseDevice(snap["devicePUB"]["id"].toInt(0));
    const Value& mode = snap["modePUB"]["mode"];
    if (mode.isNumber() && mode.toInt(-1) >= 0 && mode.toInt(0) <= int64_t(UINT32_MAX)) {
        chooseMode(uint32_t(mode.toInt(0)));
        populateModes();
    }
    if (snap["blackOutButton"].isDictionary()) blackOutButtonUsed(snap["blackOutButton"]["val"].toInt(0) == 1);
}

void BlackMagicOutput::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    crop_->setUIItemDescription(description);
}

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
    rTap_->prepareToBeDeleted();
    crop_->prepareToBeDeleted();
    KXPlugin::prepareToBeDeleted();
}
