/*
 * Builds the elements with which a host picks a text or image source, and the bundles of functions
 * through which hosts use them. A choice in the pop-up runs popUpButtonUsed and then bang, which
 * sees that something is selected, updates the arrow and tells the delegate; in a bundle from
 * partsOf that delegate is a relay calling the host's function. The quiet paths change just the
 * selection and the arrow. generalInit has to run first, since most methods use the pop-up without
 * a null check; both make functions see to it.
 */
#include "app/assets/SourceElements.h"

#include "app/assets/AssetMgrTXTIMG.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/qc/QCCompHolder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/effects/vuo/VuoCompHolder.h"
#include "platform/foundation/UserDefaults.h"

namespace {
// Hands a source element's choices to its host.
class SourceRelay : public Object, public TXTSrcElementDelegate, public IMGSrcElementDelegate {
public:
    explicit SourceRelay(std::function<void()> used) : used_(std::move(used)) {}
    void txtSrcElementUsed(TXTSrcElement*) override {
        if (used_) used_();
    }
    void imgSrcElementUsed(IMGSrcElement*) override {
        if (used_) used_();
    }

private:
    const std::function<void()> used_;
};

// A host's view of a new element: its choice, its quiet selections and its default (the source
// of that type the user default names, else the first one of that kind and type).
CompositionStyleElementParts partsOf(const Ref<SourceElement>& element, std::function<void()> used, bool text,
                                     int64_t type, const char* defaultKey) {
    CompositionStyleElementParts parts;
    auto relay = std::make_shared<SourceRelay>(std::move(used));
    element->setDelegate(relay);
    // The closures hold the element weakly, so one copied out of the bundle does not prolong the
    // element's life; once it is gone they return nullopt or do nothing.
    const WeakRef<SourceElement> weak = element;
    parts.element = element;
    // The element keeps its delegate weakly, so the bundle has to own the relay; otherwise it
    // would die when this function returns.
    parts.delegate = relay;
    parts.chosen = [weak]() -> std::optional<CompositionStyleChoice> {
        const Ref<SourceElement> e = weak.lock();
        const Ref<AssetRefTXTIMG> asset = e ? e->selectedAsset() : nullptr;
        // A selected entry without an asset, such as "<Direct Playback>", is reported by its title
        // and the direct flag. With no entry selected the answer is nullopt.
        if (!asset && e && e->popUpButton()->selectedItem())
            return CompositionStyleChoice{.title = e->popUpButton()->titleOfSelectedItem(), .direct = true};
        if (!asset) return std::nullopt;
        return CompositionStyleChoice{.type = asset->type(),
                                      .resource = asset->resourceName(),
                                      .snapshot = asset->assetSnapDict(),
                                      .missing = asset->missing(),
                                      .title = asset->name().value_or("")};
    };
    parts.selectQuietly = [weak](const std::string& title) {
        if (const Ref<SourceElement> e = weak.lock()) e->pubSelectSourceNamed(title, false);
    };
    parts.selectDefault = [weak, text, type, defaultKey] {
        const Ref<SourceElement> e = weak.lock();
        const Ref<AssetMgrTXTIMG> library = e ? AssetMgrTXTIMG::mainInstance() : nullptr;
        if (!library) return;
        Ref<AssetRefTXTIMG> asset = library->assetWithName(UserDefaults::standard().stringForKey(defaultKey));
        // The named default counts only when both its type and its kind fit. A text source named
        // as the default of an image element has isTXT() true against text false, so it is dropped
        // and the first image source is taken below.
        if (!asset || asset->type() != type || asset->isTXT() != text) asset = nullptr;
        if (!asset)
            asset = type == AssetRefTXTIMG::kVuoType ? library->firstVuoTXTAsset()
                    : text                           ? library->firstQCTXTAsset()
                                                     : library->firstQCIMGAsset();
        // The pop-up is addressed by title, so an asset without a name leaves the selection as it
        // is.
        if (asset && asset->name()) e->pubSelectSourceNamed(*asset->name(), false);
    };
    return parts;
}
}  // namespace

void SourceElement::installHostSeams() {
    UIBuilderView::sourceElementView.install([](const Ref<ElementBox>& element, const gfx::Rect& frame) {
        auto source = std::dynamic_pointer_cast<SourceElement>(element);
        return source ? Ref<ui::View>(source->createView(frame)) : nullptr;
    });
    VuoCompHolder::txtSrcElementMaker.install([](std::function<void()> used) {
        return partsOf(TXTSrcElement::make(), std::move(used), true, AssetRefTXTIMG::kVuoType,
                       "FileDefaultVuoTextStyle");
    });
    QCCompHolder::sourceElementMaker.install([](bool text, std::function<void()> used) {
        const Ref<SourceElement> element =
            text ? Ref<SourceElement>(TXTSrcElement::make()) : Ref<SourceElement>(IMGSrcElement::make());
        return partsOf(element, std::move(used), text, AssetRefTXTIMG::kCompositionSceneType,
                       text ? "FileDefaultTextStyle" : "FileDefaultImageStyle");
    });
}

void SourceElement::generalInit(const Ref<SourceButtonController>& controller) {
    controller_ = controller;
    popUpButton_ = PopUpButtonUIObject::make();
    bindModelAction(popUpButton_, selfRef<SourceElement>(),
                    [](SourceElement& e, PopUpButtonUIObject& p) { e.popUpButtonUsed(&p); });
    // Connecting the pop-up fills its menu at once, so the item count tested next is already that
    // of the library.
    controller_->setPopUpButton(popUpButton_);
    // The initial index is 0 for text and 1 for images, which passes over "<Direct Playback>".
    // With that entry alone the count is 1, the test 1 > 1 fails and nothing is chosen here.
    if (popUpButton_->menuItemCount() > initialIndex_) popUpButton_->selectItemAtIndex(initialIndex_, false);
    _updateCIQCWarningVisibility();
}

void SourceElement::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (popUpButton_) popUpButton_->prepareToBeDeleted();
    if (controller_) controller_->prepareToBeDeleted();
    storeDelegate(nullptr);
    Object::prepareToBeDeleted();
}

void SourceElement::popUpButtonUsed(Object*) {
    if (objectDeleted()) return;
    _updateCIQCWarningVisibility();
    bang();
}

void SourceElement::loadStoredChoice(const Ref<ElementBox>& element, const Value& stored) {
    auto source = std::dynamic_pointer_cast<SourceElement>(element);
    if (!source) return;
    if (stored.isDictionary() && !stored.asDictionary().empty()) source->loadSnapshot(stored, false);
    // Runs for a null or empty stored value too, so the host still hears of the choice that
    // stands.
    source->bang();
}

void SourceElement::bang() {
    if (objectDeleted()) return;
    // Chosen without output, so that the pop-up's action does not lead back into popUpButtonUsed
    // and tell the delegate twice. With an empty menu nothing gets selected, yet the delegate is
    // still told and selectedAsset() gives nullptr.
    if (!popUpButton_->selectedItem() && popUpButton_->menuItemCount() > 0) popUpButton_->selectItemAtIndex(0, false);
    _updateCIQCWarningVisibility();
    tellDelegate();
}

void SourceElement::pubSelectSourceNamed(const std::string& name, bool output) {
    if (objectDeleted()) return;
    popUpButton_->selectItemWithTitle(name, output);
    // With output the pop-up's action reaches popUpButtonUsed, which updates the arrow; a quiet
    // selection has to do it here.
    if (!output) _updateCIQCWarningVisibility();
}

Ref<AssetRefTXTIMG> SourceElement::selectedAsset() const {
    if (objectDeleted() || !popUpButton_) return nullptr;
    const PopUpButtonUIObject::Item item = popUpButton_->selectedItem();
    // The cast also gives nullptr for an entry whose represented object is missing or of another
    // type, so callers see such an entry as no asset.
    return item ? std::dynamic_pointer_cast<AssetRefTXTIMG>(item->representedObject()) : nullptr;
}

void SourceElement::_updateCIQCWarningVisibility() {
    // With nothing selected the arrow keeps the image it had.
    if (objectDeleted() || !popUpButton_ || !popUpButton_->selectedItem()) return;
    Ref<AssetRefTXTIMG> asset = selectedAsset();
    const bool caution = asset && asset->type() == AssetRefTXTIMG::kCompositionSceneType &&
                         CIQCWarningView::warningType() == kCIQCWarningCaution;
    popUpButton_->setCustomArrowImage(caution ? kCautionImage : "");
}

Value SourceElement::createSnapshot() {
    if (objectDeleted()) return Value();
    Value snap = ElementBox::createSnapshot();
    if (!snap.isDictionary()) return Value();
    // A null pop-up snapshot leaves "PUB" out, and loadSnapshot then does not touch the pop-up's
    // choice.
    if (Value pub = popUpButton_->createSnapshot(); !pub.isNull()) snap.set("PUB", std::move(pub));
    return snap;
}

void SourceElement::loadSnapshot(const Value& snap, bool output) {
    if (objectDeleted() || !snap.isDictionary()) return;
    ElementBox::loadSnapshot(snap);
    if (snap["PUB"].isDictionary()) popUpButton_->loadSnapshotAndOutput(snap["PUB"], output);
    if (!output) _updateCIQCWarningVisibility();
}

void SourceElement::setUIItemDescription(const std::string& description) {
    if (objectDeleted()) return;
    // The infix already ends with the opening quote: description "Panel" and key "A" give "Panel
    // -> TXT Src UI 'A'" for a text element.
    const std::string d = description + descriptionInfix_ + key() + "'";
    ElementBox::setUIItemDescription(d);
    popUpButton_->setUIItemDescription(d);
}

Ref<ElementBoxView> SourceElement::createView(const gfx::Rect& frame) {
    if (objectDeleted()) return nullptr;
    Ref<ElementBoxView> box = ElementBoxView::initWithFrame(frame, selfRef<SourceElement>());
    const Ref<ui::View>& content = box->contentView();
    Ref<PopUpButtonUIObjectControl> control = PopUpButtonUIObjectControl::initWithFrame(content->bounds());
    control->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    control->setPreventClickInspect(true);
    // Each call makes a new box and control but links them to the one pop-up model, so the views
    // of an element share its choice.
    popUpButton_->addView(control->viewLink());
    content->addSubview(control);
    return box;
}

Ref<PopUpButtonUIObjectControl> SourceElement::popUpControlIn(const ElementBoxView& view) {
    const Ref<ui::View>& content = view.contentView();
    if (!content) return nullptr;
    // Looks at direct subviews only, which is where createView puts the control.
    for (const Ref<ui::View>& v : content->subviews())
        if (auto control = std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(v)) return control;
    return nullptr;
}

// ---- the two kinds ---------------------------------------------------------------------------------

Ref<TXTSrcElement> TXTSrcElement::make() {
    Ref<TXTSrcElement> e = makeObject<TXTSrcElement>();
    e->generalInit(TXTButtonController::make());
    return e;
}

void TXTSrcElement::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    // A delegate of the wrong type is stored as nullptr, so it also displaces the one held before.
    storeDelegate(std::dynamic_pointer_cast<TXTSrcElementDelegate>(delegate) ? delegate : nullptr);
}

void TXTSrcElement::tellDelegate() {
    // The local reference keeps the delegate alive during the call, even if its owner lets go of
    // it meanwhile.
    if (auto d = std::dynamic_pointer_cast<TXTSrcElementDelegate>(delegateObject())) d->txtSrcElementUsed(this);
}

Ref<IMGSrcElement> IMGSrcElement::make() {
    Ref<IMGSrcElement> e = makeObject<IMGSrcElement>();
    e->generalInit(IMGButtonController::make());
    return e;
}

void IMGSrcElement::setDelegate(const Ref<Object>& delegate) {
    if (objectDeleted()) return;
    storeDelegate(std::dynamic_pointer_cast<IMGSrcElementDelegate>(delegate) ? delegate : nullptr);
}

void IMGSrcElement::tellDelegate() {
    if (auto d = std::dynamic_pointer_cast<IMGSrcElementDelegate>(delegateObject())) d->imgSrcElementUsed(this);
}

Value IMGSrcElement::_convertB7MenuItemName(const std::optional<std::string>& name) {
    if (!name) return Value();
    // Has just the key that loadSnapshot hands to the pop-up, so the result can be loaded like a
    // stored snapshot.
    return Value::dictionary({{"PUB", PopUpButtonUIObject::_convertB7MenuItemName(*name)}});
}
