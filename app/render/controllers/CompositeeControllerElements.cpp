// The composition tab's crop element and local preset list: the element's rectangle is the
// Compositee's crop, and the list stores and recalls the tab's local preset snapshot.

#include <cmath>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LocalPresetList.h"
#include "app/render/services/CanvasDefaults.h"

// The controller's side of both: the element's delegate and the list's target. It holds the
// controller weakly, so neither keeps it alive.
struct CompositeeController::ElementsLink : public Object,
                                            public RectangleElementDelegate,
                                            public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;
    WeakRef<CompositeeController> controller;

    // A weak reference can still lock a controller that is already marked deleted, so both
    // conditions are tested and callers see null for either. The Ref returned keeps the controller
    // alive until the forwarded call ends.
    Ref<CompositeeController> live() const {
        Ref<CompositeeController> c = controller.lock();
        return c && !c->objectDeleted() ? c : nullptr;
    }
    void rectangleElementUsed(RectangleElement* element) override {
        if (Ref<CompositeeController> c = live()) c->rectangleElementUsed(element);
    }
    // With the controller gone, the list gets a default Value in place of a settings snapshot.
    Value createLocalPresetSnapshot() override {
        Ref<CompositeeController> c = live();
        return c ? c->createLocalPresetSnapshot() : Value();
    }
    void loadLocalPresetSnapshot(const Value& snap) override {
        Ref<CompositeeController> c = live();
        if (!c || !snap.isDictionary()) return;
        // A preset holds the tab's settings, never the preset list that is recalling it.
        Value settings = snap;
        settings.remove("localPresetItem");
        c->loadSnapshot(settings);
    }

protected:
    explicit ElementsLink(const Ref<CompositeeController>& c) : controller(c) {}
};

void CompositeeController::setUpElements() {
    // The link is made first because the element and the list are both handed it below.
    elementsLink_ = makeObject<ElementsLink>(selfRef<CompositeeController>());
    rectElement_ = RectangleElement::make();
    rectElement_->setKey("");
    rectElement_->setTitle("Crop to Rect:");
    rectElement_->setDelegate(elementsLink_);
    rectElement_->setSize(CanvasDefaults::atStart().size);
    // The whole area in normalised units, so a new tab starts uncropped.
    rectElement_->setRect({0, 0, 1, 1});
    localPresetItem_ = LocalPresetUIObject::make();
    // loadLocalPresetItem() passes this same key when it converts older presets. Change both
    // together, or converted presets would name a different target.
    localPresetItem_->addPresetTarget(elementsLink_, "compController");
    localPresetItem_->setPresetTypeString("CC");
}

// The two references stay set after this: localPresetNames(), renameLocalPreset() and
// deleteLocalPreset() read localPresetItem_ without testing objectDeleted() first.
void CompositeeController::tearDownElements() {
    localPresetItem_->prepareToBeDeleted();
    rectElement_->prepareToBeDeleted();
}

Ref<RectangleElement> CompositeeController::rectElement() const { return objectDeleted() ? nullptr : rectElement_; }

Ref<LocalPresetUIObject> CompositeeController::localPresetItem() const {
    return objectDeleted() ? nullptr : localPresetItem_;
}

// Reached through ElementsLink. Only this controller's own element may set the crop; a call for
// another element is ignored.
void CompositeeController::rectangleElementUsed(RectangleElement* element) {
    if (objectDeleted() || element != rectElement_.get()) return;
    setCropRect(element->rect());
}

// For a layer named Sky, the list is described as "Layer 'Sky' Comp. Controls" and the element
// gets the same text followed by ", Crop".
void CompositeeController::updateElementDescriptions(const std::string& layerName) {
    const std::string description = "Layer '" + layerName + "' Comp. Controls";
    localPresetItem_->setUIItemDescription(description);
    rectElement_->setUIItemDescription(description + ", Crop");
}

Value CompositeeController::cropSnapshot() { return rectElement_->createSnapshot(); }

// A dictionary goes to the element, while a four-entry array goes through setCropRect(): [0.25, 0,
// 0.5, 1] gives x 0.25 and width 0.5. Anything else, such as a three-entry array, leaves the crop
// as it was.
void CompositeeController::loadCropSnapshot(const Value& crop) {
    if (crop.isDictionary()) {
        rectElement_->loadSnapshot(crop);
    } else if (crop.isArray() && crop.size() == 4) {
        // The older form: x, y, width and height.
        const gfx::Rect r(crop.at(0).toDouble(NAN), crop.at(1).toDouble(NAN), crop.at(2).toDouble(NAN),
                          crop.at(3).toDouble(NAN));
        if (RectangleElement::acceptable(r)) setCropRect(r);
    }
}

void CompositeeController::loadLocalPresetItem(const Value& snap) {
    // Only a snapshot with "presets" and no "prsts" is converted. If both keys are present, or
    // neither, the list reads the snapshot directly.
    if (snap.has("prsts") || !snap.has("presets")) {
        localPresetItem_->loadSnapshot(snap);
        return;
    }
    // The older form: named settings of this controller; an unreadable list keeps the presets.
    const Value converted =
        LocalPresetList::convertToLocalPresetItem(snap, "compController", "-[CompositeeController loadSnapshot:]");
    if (converted.isDictionary()) localPresetItem_->loadSnapshot(converted);
}

// Saving under an existing name replaces that preset's contents; a new name adds a preset. An
// empty name is refused.
bool CompositeeController::saveLocalPreset(const std::string& name) {
    if (objectDeleted() || name.empty()) return false;
    const Ref<LocalPresetUIObject>& list = localPresetItem_;
    if (Ref<KXUIObjectPreset> preset = list->presetAtIndex(list->indexOfPresetNamed(name))) {
        // The existing preset object is kept and given a new snapshot, so its name and place in
        // the list don't change.
        preset->setSnap(list->createLocalSnapshot());
        list->presetTriggeredLoadOrModifySnapshot(preset, false);
        return true;
    }
    if (!list->plusButtonUsed()) return false;
    // The added preset is taken to be the last one: if the list grows from 3 to 4, index 3 is
    // renamed. The result returned is that of the rename.
    return list->renamePresetAtIndex(list->presetArrayCount() - 1, name);
}

bool CompositeeController::recallLocalPreset(const std::string& name) {
    if (objectDeleted()) return false;
    Ref<KXUIObjectPreset> preset = localPresetItem_->presetAtIndex(localPresetItem_->indexOfPresetNamed(name));
    if (!preset) return false;
    // Triggering the preset, rather than loading its snapshot here, leaves the list to record
    // which one was last used; the view's pop-up selection relies on that.
    localPresetItem_->presetTriggered(preset);
    return true;
}

// The new name isn't checked here, even when empty: the list decides, and its answer is returned.
bool CompositeeController::renameLocalPreset(const std::string& from, const std::string& to) {
    const long index = localPresetItem_->indexOfPresetNamed(from);
    return !objectDeleted() && index != kNotFound && localPresetItem_->renamePresetAtIndex(index, to);
}

bool CompositeeController::deleteLocalPreset(const std::string& name) {
    const long index = localPresetItem_->indexOfPresetNamed(name);
    if (objectDeleted() || index == kNotFound) return false;
    // The index is narrowed only after kNotFound has been ruled out above.
    localPresetItem_->deletePresetAtIndex(int32_t(index));
    return true;
}

std::vector<std::string> CompositeeController::localPresetNames() const { return localPresetItem_->presetNames(); }
