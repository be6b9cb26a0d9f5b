#include "app/oscquery/client/OSCQClientItem.h"

#include <iterator>
#include <map>

#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/elements/base/ElementBox.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "app/oscquery/client/OSCQueryClientView.h"
#include "platform/foundation/Log.h"

using namespace valrefitems;

namespace {
// The element box that shows a key's control (nullptr for sliders and buttons).
Ref<ElementBox> boxOf(const OSCQueryClientView& view, const std::string& key) {
    if (Ref<ElementBox> e = view.elementForKey(key)) return e;
    if (Ref<PopUpElement> p = view.popUpElementForKey(key)) return p;
    if (Ref<PositionElement> p = view.positionElementForKey(key)) return p;
    if (Ref<StringElement> s = view.stringElementForKey(key)) return s;
    return nullptr;
}
}  // namespace

OSCQClientItem::OSCQClientItem(const Ref<OSCQueryClientView>& view, std::string key, int32_t itemType)
    : view_(view), key_(std::move(key)), itemType_(itemType), label_(key_) {}

Ref<OSCQClientItem> OSCQClientItem::make(const Ref<OSCQueryClientView>& view, const std::string& key,
                                         int32_t itemType) {
    return makeObject<OSCQClientItem>(view, key, itemType);
}

std::string OSCQClientItem::title() const {
    std::string address;
    if (!OSCQueryClientView::parseKey(key_, &address, nullptr)) return key_;
    return address.substr(address.find_last_of('/') + 1);
}

Ref<KXUIObject> OSCQClientItem::model() const {
    Ref<OSCQueryClientView> v = view();
    if (!v) return nullptr;
    if (Ref<SliderUIObject> s = v->sliderForKey(key_)) return s;
    return v->buttonForKey(key_);
}

bool OSCQClientItem::useLabel() const {
    if (Ref<OSCQueryClientView> v = view())
        if (Ref<ElementBox> box = boxOf(*v, key_)) return box->useLabel();
    std::lock_guard lk(labelLock_);
    return useLabel_;
}

std::string OSCQClientItem::label() const {
    if (Ref<OSCQueryClientView> v = view())
        if (Ref<ElementBox> box = boxOf(*v, key_)) return box->label();
    std::lock_guard lk(labelLock_);
    return label_;
}

void OSCQClientItem::setUseLabel(bool flag) {
    Ref<OSCQueryClientView> v = view();
    if (Ref<ElementBox> box = v ? boxOf(*v, key_) : nullptr) {
        box->setUseLabel(flag);
    } else {
        {
            std::lock_guard lk(labelLock_);
            if (useLabel_ == flag) return;
            useLabel_ = flag;
        }
        applyLabel();
    }
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

void OSCQClientItem::setLabel(const std::string& label) {
    Ref<OSCQueryClientView> v = view();
    if (Ref<ElementBox> box = v ? boxOf(*v, key_) : nullptr) {
        box->setLabel(label);
    } else {
        {
            std::lock_guard lk(labelLock_);
            label_ = label;
        }
        applyLabel();
    }
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

void OSCQClientItem::applyLabel() {
    Ref<OSCQueryClientView> v = view();
    if (!v) return;
    std::string shown;
    {
        std::lock_guard lk(labelLock_);
        shown = useLabel_ && !label_.empty() ? label_ : std::string();
    }
    if (shown.empty()) shown = title();
    if (Ref<SliderUIObject> s = v->sliderForKey(key_)) {
        s->setSliderName(shown);
    } else if (Ref<ButtonUIObject> b = v->buttonForKey(key_)) {
        b->setTitle(shown);
        b->setTitle2(shown);
    }
}

void OSCQClientItem::setPublishNormalized(bool flag) {
    if (publishNormalized_.exchange(flag) == flag) return;
    if (inspected()) inspectorInstance()->setNeedsRefresh();
}

void OSCQClientItem::updateDragSourceSnapshots() {
    Ref<OSCQueryClientView> v = view();
    Ref<KXUIObject> m = model();
    if (!v || !m) return;
    m->clearDSDragSourceSnapshotsDict();
    const std::string src = v->sendNodePath(key_);
    if (src.empty()) return;
    const auto put = [&](Value snap, const char* kind) {
        snap.set("src", src);
        m->setDSDragSourceSnapshot(snap, kind);
    };
    if (itemType_ == kItemSlider) {
        if (publishNormalized()) {
            put(FloatNodeReceiver::createGenericSnapshot(), "FloatNodeReceiver");
        } else {
            put(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), "IndexNodeReceiver");
            put(FloatNodeReceiver::createGenericNonNormalizedSnapshot(), "FloatNodeReceiver");
        }
        put(BoolNodeReceiver::createGenericValFromInputSnapshot(), "BoolNodeReceiver");
    } else {
        put(itemType_ == kItemMomentaryButton ? BoolNodeReceiver::createGenericToggleOnAllRisesSnapshot()
                                              : BoolNodeReceiver::createGenericValFromInputSnapshot(),
            "BoolNodeReceiver");
        put(FloatNodeReceiver::createGenericSnapshot(), "FloatNodeReceiver");
    }
}

// ---- inspection

Ref<InspectorObject> OSCQClientItem::inspectorInstance() const { return OSCQItemInspector::forItemType(itemType_); }

void OSCQClientItem::setInspected(bool flag) {
    if (inspected_.exchange(flag) == flag || flag) return;
    // Leaving the pane lets the slider or button go too.
    if (Ref<KXUIObject> m = model(); m && m->inspected()) {
        if (auto s = std::dynamic_pointer_cast<SliderUIObject>(m))
            SliderUIObject::uninspectThisObject(s.get());
        else if (auto b = std::dynamic_pointer_cast<ButtonUIObject>(m))
            ButtonUIObject::uninspectThisObject(b.get());
    }
}

void OSCQClientItem::inspectThisObject(const Ref<OSCQClientItem>& item) {
    if (!item) return;
    Ref<InspectorObject> pane = item->inspectorInstance();
    if (!pane) return;
    OSCQueryClient::uninspectOSCQClientItems();
    if (Ref<KXUIObject> m = item->model(); m && !m->inspected()) {
        if (auto s = std::dynamic_pointer_cast<SliderUIObject>(m))
            SliderUIObject::inspectThisObject(s);
        else if (auto b = std::dynamic_pointer_cast<ButtonUIObject>(m))
            ButtonUIObject::inspectThisObject(b);
    } else if (Ref<OSCQueryClientView> v = item->view()) {
        if (Ref<PopUpElement> p = v->popUpElementForKey(item->key())) p->inspectUnderlyingItem();
    }
    pane->inspectThisObject(item);
}

void OSCQClientItem::uninspectThisObject(const Ref<OSCQClientItem>& item) {
    if (!item) return;
    if (Ref<InspectorObject> pane = item->inspectorInstance()) pane->uninspectThisObject(item);
}

void OSCQClientItem::followModel(bool modelInspected) {
    if (modelInspected && !inspected()) {
        inspectThisObject(selfRef<OSCQClientItem>());
        // The pane comes first in its chain, beside the slider's or button's own.
        Ref<InspectorObject> pane = inspectorInstance();
        bool moved = false, joined = false;
        if (pane->chain()) {
            moved = pane->quietlyMoveToBeginningOfChain();
        } else {
            joined = pane->refresh();
            if (pane->chain()) moved = pane->quietlyMoveToBeginningOfChain();
        }
        if (joined) InspectorChainManager::resizeChainViews();
        if (moved) InspectorChainManager::recalculateChainViews();
    } else if (!modelInspected && inspected()) {
        uninspectThisObject(selfRef<OSCQClientItem>());
    }
}

void OSCQClientItem::inspectDidChange(SliderUIObject* slider) {
    if (slider) followModel(slider->inspected());
}

void OSCQClientItem::inspectDidChange(ButtonUIObject* button) {
    if (button) followModel(button->inspected());
}

bool OSCQClientItem::isPathSafe(const std::string& path, const char* caller) const {
    Ref<OSCQueryClientView> v = view();
    const std::string own = v ? v->sendNodePath(key_) : std::string();
    if (own.empty() || path.compare(0, own.size(), own) != 0) return true;
    KXLog("\t\terr: detected feedback loop, preventing receiver sync in %s", caller);
    return false;
}

bool OSCQClientItem::isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path, SliderUIObject*) {
    return isPathSafe(path, "-[OSCQSlider isReceiver:pathSafe:forSlider:]");
}

bool OSCQClientItem::isReceiverPathSafeForButton(BoolNodeReceiver*, const std::string& path, ButtonUIObject*) {
    return isPathSafe(path, "-[OSCQButton isReceiver:pathSafe:forButton:]");
}

// ---- the panes

namespace {
struct PaneKind {
    const char* name;
    std::vector<int32_t> itemTypes;
    bool normalize;
};
// In the order the client lets its controls go.
const PaneKind kPanes[] = {
    {"OSCQuery Slider", {kItemSlider}, true},
    {"OSCQuery Button", {kItemToggle, kItemMomentaryButton}, false},
    {"OSCQuery PopUp Button", {kItemPopUpButton}, false},
    {"OSCQuery Color Wheel", {kItemColorInput}, false},
    {"OSCQuery Position", {kItem2DPosition}, false},
    {"OSCQuery Multi-Button", {kItemMultiMomentary, kItemMultiToggle}, false},
    {"OSCQuery Multi-Slider", {kItemMultiSlider}, false},
    {"OSCQuery String", {kItemTextInput}, false},
};
}  // namespace

const std::vector<Ref<OSCQItemInspector>>& OSCQItemInspector::all() {
    // Live for the process: their views must not outlive the window system at exit.
    static auto* panes = new std::vector<Ref<OSCQItemInspector>>([] {
        std::vector<Ref<OSCQItemInspector>> out;
        for (const PaneKind& k : kPanes) {
            Ref<OSCQItemInspector> i = makeObject<OSCQItemInspector>();
            i->setWorkspaceInspector(true);
            i->setName(k.name);
            i->buildViews(k.normalize);
            i->awakeFromNib();
            InspectorChainManager::registerInspectorObject(i);
            out.push_back(i);
        }
        return out;
    }());
    return *panes;
}

Ref<OSCQItemInspector> OSCQItemInspector::forItemType(int32_t itemType) {
    const auto& panes = all();
    for (size_t i = 0; i < std::size(kPanes); ++i)
        for (int32_t t : kPanes[i].itemTypes)
            if (t == itemType) return panes[i];
    return nullptr;
}

void OSCQItemInspector::buildViews(bool withNormalize) {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 280, withNormalize ? 84 : 58));
    WeakRef<OSCQItemInspector> weak = selfRef<OSCQItemInspector>();
    labelToggle_ = ui::Button::checkboxWithTitle("Label", ui::Action([weak](Object*) {
                                                     if (auto i = weak.lock()) i->labelItemUsed(i->labelToggle_.get());
                                                 }));
    labelToggle_->setFrame(gfx::Rect(8, 30, 70, 20));
    labelField_ = ui::TextField::initWithFrame(gfx::Rect(82, 30, 190, 22));
    labelField_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->labelItemUsed(i->labelField_.get());
    }));
    pane->addSubview(labelToggle_);
    pane->addSubview(labelField_);
    if (withNormalize) {
        normalizeToggle_ = ui::Button::checkboxWithTitle("Normalised", ui::Action([weak](Object*) {
                                                             if (auto i = weak.lock()) i->normalizeToggleUsed();
                                                         }));
        normalizeToggle_->setFrame(gfx::Rect(8, 56, 200, 20));
        pane->addSubview(normalizeToggle_);
    }
    pane->setObject(selfRef<OSCQItemInspector>());
    setObjectView(pane);
}

bool OSCQItemInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<OSCQClientItem> item = inspectedObject();
    if (!item) return result;
    if (auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        pane->setRightJustifiedStringTitle("(" + item->key() + ")");
    if (normalizeToggle_)
        normalizeToggle_->setState(item->publishNormalized() ? ui::ControlState::On : ui::ControlState::Off);
    const bool on = item->useLabel();
    labelToggle_->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    labelField_->setStringValue(on ? item->label() : std::string());
    labelField_->setEnabled(on);
    return result;
}

void OSCQItemInspector::labelItemUsed(ui::View* sender) {
    Ref<OSCQClientItem> item = inspectedObject();
    if (!sender || !item) return;
    if (sender == labelToggle_.get()) {
        const bool on = labelToggle_->state() == ui::ControlState::On;
        item->setUseLabel(on);
        labelField_->setStringValue(on ? item->label() : std::string());
        labelField_->setEnabled(on);
    } else if (sender == labelField_.get()) {
        item->setLabel(labelField_->stringValue());
    }
}

void OSCQItemInspector::normalizeToggleUsed() {
    Ref<OSCQClientItem> item = inspectedObject();
    if (!item || !normalizeToggle_) return;
    item->setPublishNormalized(normalizeToggle_->state() == ui::ControlState::On);
    setNeedsRefresh(true);
}
