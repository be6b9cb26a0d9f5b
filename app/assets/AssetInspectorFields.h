#pragma once
// What the asset inspectors share: the name field (a typed name is taken by a deletable asset
// unless it is empty or in use, the field then showing the asset's name again), the end of an
// edit (the inspector's view becomes first responder), the fields' contents, the pane with its
// four buttons, and the Close and Save As of the kinds whose inspected asset owns a temporary
// chain. Main thread.

#include <functional>
#include <string>

#include "app/assets/AssetRef.h"

#include "app/foundation/inspectors/InspectorObject.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace asset_inspector {
inline void endEditing(InspectorObject& inspector) {
    Ref<ui::View> view = std::dynamic_pointer_cast<ui::View>(inspector.objectView());
    if (ui::Window* window = view ? view->window() : nullptr) window->makeFirstResponder(view.get());
}

// The name field's action for an asset of library; the library refilters and posts its
// list-changed notification after a rename.
template <class Library, class Asset>
void nameFieldUsed(InspectorObject& inspector, ui::TextField& field, Asset& asset, Library& library) {
    if (asset.deletable()) {
        const std::string typed = field.stringValue();
        if (typed.empty() || library.assetNameInUse(typed)) {
            field.setStringValue(asset.name().value_or(""));
        } else {
            asset.setName(typed);
            library.populateFilteredAssets();
            NotificationCenter::defaultCenter().post(library.listChangedNotification());
        }
    }
    endEditing(inspector);
}

// The name and description (kNoDescription for none), editable or not; the path row shown
// with the resource abbreviated with a tilde, or hidden.
inline void showNameAndDescription(ui::TextField* name, ui::TextField* description, const AssetRef& asset,
                                   bool editable, const char* noDescription) {
    if (name) {
        name->setStringValue(asset.name().value_or(""));
        name->setEditable(editable);
    }
    if (description) {
        description->setStringValue(asset.fxDescription().value_or(noDescription));
        description->setEditable(editable);
    }
}
void showPath(ui::TextField* label, ui::TextField* field, const AssetRef::Name& resource, bool shown);

// Close: uninspecting stores the temporary chain's edits, so the stored content is put back;
// the asset table selects nothing.
template <class Asset, class Library>
void closeDroppingEdits(const Ref<Asset>& asset, const Ref<Library>& library) {
    const Value saved = asset->assetSnapDict();
    Asset::uninspectAll();
    asset->setAssetSnapDict(saved);
    if (!library) return;
    library->selectAssetRow(kNotFound);
    NotificationCenter::defaultCenter().post(library->listChangedNotification());
}

// Save As: the edits go into a new "Chain N" with the source's description, shown at once;
// the source keeps what it had.
template <class Asset, class Library>
void saveEditsAsNewChain(const Ref<Asset>& source, const Ref<Library>& library, const Value& edits) {
    const Value saved = source->assetSnapDict();
    Ref<Asset> chain = library->_createNewChain();
    if (!chain) return;
    chain->setFxDescription(source->fxDescription());
    chain->setAssetSnapDict(edits);
    Asset::uninspectThisObject(source);
    source->setAssetSnapDict(saved);
    library->showNewChain(chain);
    Asset::inspectThisObject(chain);
}

// The pane's Save, Save As and Revert buttons (and Close, when asked) inspect nothing when
// clicked; the buttons take the inspector's description.
template <class I>
void buttonsDoNotInspect(I& i, bool close = true) {
    for (const Ref<KXButton>& b : {i.saveButton, i.saveAsButton, i.revertButton, close ? i.closeButton : nullptr})
        if (b) b->setPreventClickInspect(true);
}
template <class I>
void describeButtons(I& i, const std::string& description) {
    for (const Ref<KXButton>& b : {i.saveButton, i.saveAsButton, i.revertButton})
        if (b) b->setUIItemDescription(description);
}

// A picture of w x h drawn by pixel(x, y, rgba) into a new buffer of the global pool (nullptr
// without one). Render thread.
Ref<KXBuffer> drawnBuffer(int w, int h, const std::function<void(int x, int y, uint8_t* rgba)>& pixel);

// The pane of inspector i (height h): the name field at nameY and the description field at
// descriptionY (both 268 wide), and the Save, Save As, Revert and Close buttons along the
// bottom. The caller adds its own controls.
template <class I>
Ref<InspectorObjectView> makePane(const Ref<I>& i, double h, double nameY, double descriptionY) {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, h));
    pane->setObject(i);
    i->setObjectView(pane);
    auto bind = [&](void (I::*fn)(Object*)) { return ui::Action::bind(i, fn); };
    i->selectedItemName = ui::TextField::initWithFrame(gfx::Rect(8, nameY, 268, 22));
    i->selectedItemName->setAction(bind(&I::selectedItemNameUsed));
    i->descriptionField = ui::TextField::initWithFrame(gfx::Rect(8, descriptionY, 268, 22));
    i->descriptionField->setAction(bind(&I::descriptionFieldUsed));
    // Item buttons (a receiver presses them on its own thread): the inspector acts on the main thread.
    double x = 8;
    auto button = [&](const char* title, void (I::*fn)(Object*)) {
        Ref<KXButton> b = KXButton::initWithFrame(gfx::Rect(x, 20, 64, 22));
        b->setTitle(title);
        b->setTitle2(title);
        b->setAction(bind(fn));
        b->setTriggerOnMain(true);
        x += 68;
        return b;
    };
    i->saveButton = button("Save", &I::saveButtonUsed);
    i->saveAsButton = button("Save As", &I::saveAsButtonUsed);
    i->revertButton = button("Revert", &I::revertButtonUsed);
    i->closeButton = button("Close", &I::closeButtonUsed);
    for (const Ref<ui::View>& v : std::initializer_list<Ref<ui::View>>{
             i->selectedItemName, i->descriptionField, i->saveButton, i->saveAsButton, i->revertButton, i->closeButton})
        pane->addSubview(v);
    return pane;
}
}  // namespace asset_inspector
