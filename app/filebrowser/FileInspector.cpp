/*
 * Keeps one shared inspector that previews the inspected library items in a player of its own and
 * edits their attributes through two chains of editors, one for the source and one for the
 * composition. A refresh ejects the old preview, takes snapshots for Revert, resets the
 * controllers to defaults and starts a load; the load's report then puts the item's attributes
 * into the controllers and rebuilds the editors. Values go back to the items on Apply, on leaving
 * the inspection and on eject. The flags for loading, updating and reverting decide when such
 * writes are held back, so they must be set before the step they protect. Pictures for the preview
 * are rendered under lock_, while chainsLock_ guards just the two editor lists.
 */
#include "app/filebrowser/FileInspector.h"

#include <algorithm>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/filebrowser/FIChainObject.h"
#include "app/filebrowser/FIEditors.h"
#include "app/filebrowser/FileInspectorTriggerController.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/library/items/KXFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/LayerFileItem.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "kits/glkit/KXFrame.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

using Desc = FileAttributeDescriptor;

namespace {
// Held by shared() during the whole construction. The mutex is not recursive, so nothing called
// while the inspector is built may call shared() again.
std::mutex gInstanceLock;
Ref<FileInspector> gInstance;

// Builds the usual shape of an editable attribute: an Element holding a ValueAttribute and a
// ControlState, all three with the same key path and name. The opacity entry, for example, is
// compOpacityGroup with compOpacity and compOpacityControl inside, all at alphaSlider. Values are
// stored under the inner keys, not under the group's key.
Ref<Desc> group(const char* key, const char* keyPath, const char* name, const char* valueKey, const char* presetKey,
                int64_t viewType) {
    return Desc::attributeWithKey(key, keyPath, name, Desc::Element,
                                  {Desc::attributeWithKey(valueKey, keyPath, name, Desc::ValueAttribute, {}),
                                   Desc::attributeWithKey(presetKey, keyPath, name, Desc::ControlState, {})},
                                  viewType);
}
}  // namespace

Ref<FileInspector> FileInspector::shared() {
    std::lock_guard guard(gInstanceLock);
    if (!gInstance) {
        Ref<FileInspector> i = makeObject<FileInspector>();
        i->setName(kName);
        i->makeControllers();
        i->buildViews();
        i->awakeFromNib();
        // Published last, so another thread calling shared() gets either a finished inspector or
        // waits on the lock. After tearDown() the next call builds a new one.
        gInstance = i;
    }
    return gInstance;
}

void FileInspector::tearDown() {
    Ref<FileInspector> old;
    {
        std::lock_guard guard(gInstanceLock);
        // Only the pointer is taken under the lock; the teardown itself runs after the lock is
        // released, so code it reaches can take gInstanceLock.
        old = std::move(gInstance);
    }
    if (old) old->prepareToBeDeleted();
}

void FileInspector::makeControllers() {
    WeakRef<FileInspector> weak = selfRef<FileInspector>();
    srcController_ = LayerSrcController::initWithLayer(nullptr);
    // The preview plays in a player of its own, not in layer mode.
    if (auto made = std::dynamic_pointer_cast<FilePlayer>(srcController_->filePlayer())) made->prepareToBeDeleted();
    // The player and the source controller are joined in both directions: the controller is the
    // player's delegate and so hears its reports, and the controller is given this player in place
    // of the one it made.
    player_ = FilePlayer::make();
    player_->setLayerMode(false);
    player_->setDelegate(srcController_);
    srcController_->setFilePlayer(player_);
    // The handler is kept by a controller this inspector owns, so it holds the inspector weakly; a
    // strong reference would form a cycle that keeps both alive.
    srcController_->setFileEventHandler([weak](LayerSrcController::FileEvent event, const Ref<Object>& item) {
        Ref<FileInspector> self = weak.lock();
        if (!self) return;
        if (event == LayerSrcController::FileEvent::Loaded) self->sourceLoaded();
        if (event == LayerSrcController::FileEvent::WillEject) self->sourceWillEject(item);
    });
    fxController_ = LayerFXController::initWithLayer(nullptr);
    fxController_->setControllerTabTitle("File FX Chain Inspector");
    compController_ = CompositeeController::initWithLayer(nullptr);
    compController_->setControllerTabTitle("File Composition Inspector");
    compController_->setBehaveAsLayer(false);
    compController_->setDelegate(selfRef<FileInspector>());
}

void FileInspector::prepareToBeDeleted() {
    if (deleted()) return;
    InspectorObject::prepareToBeDeleted();
    // The preview lets go of the inspector before the players and controllers it draws from are
    // shut down.
    showPreview(false);
    {
        std::lock_guard lock(chainsLock_);
        for (auto* chain : {&srcChain_, &compChain_}) {
            for (const Ref<FIChainObject>& e : *chain) e->prepareToBeDeleted();
            chain->clear();
        }
    }
    // previewBuffer() holds lock_ while it renders, so taking it here waits for a picture in
    // progress before the player and controllers go. Later attempts stop at the deleted or
    // previewing checks.
    std::lock_guard lock(lock_);
    if (player_) player_->prepareToBeDeleted();
    if (srcController_) srcController_->prepareToBeDeleted();
    if (fxController_) fxController_->prepareToBeDeleted();
    if (compController_) compController_->prepareToBeDeleted();
}

Ref<FilePlayer> FileInspector::filePlayer() const { return player_; }

std::vector<Ref<KXFile>> FileInspector::files() const {
    std::vector<Ref<KXFile>> out;
    // Works on a copy of the inspected list, so callers can loop over the items, and even change
    // the inspection, without holding that list's lock. Objects that are not a KXFile are left
    // out.
    for (const Ref<Object>& o : inspectedObjects()->lockCreateArrayCopy())
        if (auto f = std::dynamic_pointer_cast<KXFile>(o)) out.push_back(f);
    return out;
}

// ---- inspection

void FileInspector::inspectThisObject(const Ref<Object>& object) {
    // The cast of a null object is null too, so this refuses null as well as objects of other
    // kinds. The visible work is left to the refresh requested below.
    if (!std::dynamic_pointer_cast<KXFile>(object) || deleted()) return;
    InspectorObject::inspectThisObject(object);
    setNeedsRefresh(true);
}

void FileInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (!std::dynamic_pointer_cast<KXFile>(object) || deleted()) return;
    InspectorObject::inspectThisObjectToo(object);
    setNeedsRefresh(true);
}

void FileInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    // Its editors are views: an item that leaves from a loading thread (an unloaded folder's)
    // leaves on the main thread.
    if (!dispatch::isMainThread()) {
        // The task holds the inspector and the object strongly, so both are still there when the
        // main thread gets to it.
        dispatch::async(dispatch::main(),
                        [self = selfRef<FileInspector>(), object] { self->uninspectThisObject(object); });
        return;
    }
    // Must come before the removal: the editors' values are written to what files() returns, and
    // the leaving item is no longer in it afterwards.
    writeFileAttributesToFiles();
    InspectorObject::uninspectThisObject(object);
    setNeedsRefresh(true);
}

void FileInspector::uninspectAll() {
    if (deleted()) return;
    if (!dispatch::isMainThread()) {
        dispatch::async(dispatch::main(), [self = selfRef<FileInspector>()] { self->uninspectAll(); });
        return;
    }
    // As for a single item, edits are written while the items are still inspected. The write does
    // nothing after a revert or during a load.
    writeFileAttributesToFiles();
    InspectorObject::uninspectAll();
    setNeedsRefresh(true);
}

bool FileInspector::refresh() {
    if (deleted()) return false;
    // Snapshots and noted edits belong to one showing of the items. Revert therefore goes back to
    // the state at the latest refresh, not to the state when an item was first inspected.
    revertSnapshots_.clear();
    userEditedKeys_.clear();
    // Held for the whole refresh. previewBuffer() only tries this lock, so a render pass on
    // another thread gets no picture meanwhile instead of waiting for the panel.
    std::lock_guard lock(lock_);
    iconNeedsUpdate_ = false;
    // The eject writes the item previewed so far back (sourceWillEject).
    player_->eject();
    bool answer = InspectorObject::refresh();
    const std::vector<Ref<KXFile>> items = files();
    // With nothing inspected the panel is emptied, and the loading and reverting flags are cleared
    // here because no load will follow that could do it.
    if (items.empty()) {
        resetToDefault();
        fileIsLoading_ = false;
        loadingItem_.reset();
        revertingAttributes_ = false;
        nameField_->setStringValue("");
        for (const auto& f : {pathField_, infoField_, descriptionField_}) f->setStringValue("");
        showPreview(false);
        rebuildChains();
        return answer;
    }
    // Taken after the eject, so edits the eject wrote back are part of the snapshot. Snapshots are
    // found by file path, so an item without a path gets none and Revert leaves it as it is.
    for (const Ref<KXFile>& f : items)
        if (!f->filePath().empty())
            if (Value snap = f->createSnapshot(); !snap.isNull()) revertSnapshots_[f->filePath()] = snap;
    if (items.size() == 1)
        showSingleItem(items[0]);
    else
        showSeveralItems(items);
    if (triggerController_) triggerController_->reloadData();
    // Cleared at the end because the eject above must still see it: otherwise the preview's old
    // values would be written over the attributes just reverted.
    revertingAttributes_ = false;
    return answer;
}

void FileInspector::showSingleItem(const Ref<KXFile>& item) {
    // Set before the reset, so that the defaults shown until the load reports cannot be written to
    // the item. applyLoadedAttributes() clears it.
    fileIsLoading_ = true;
    // Remembers which item the load is for. A late report for another item is recognised by this
    // and ignored, and an eject writes values back only to this item.
    loadingItem_ = item;
    resetToDefault();
    // As the item counts as loading, this builds the composition editors and leaves the source
    // chain empty until the source is known.
    rebuildChains();
    descriptionField_->setStringValue(item->fileDescription().empty() ? "<Enter Custom Description Text Here>"
                                                                      : item->fileDescription());
    nameField_->setStringValue(item->fileName().empty() ? "<No fileName>" : item->fileName());
    const std::string path = item->mediaFilePath();
    pathField_->setStringValue(path.empty() ? "<No filePath>" : path);
    pathField_->setToolTip(pathField_->stringValue());
    infoField_->setStringValue(item->fileInfo().empty() ? "<No File Info>" : item->fileInfo());
    // The box reads the other way round from the flag: On means unlocked. lockButtonUsed() uses
    // the same sense.
    lockBox_->setState(item->isLocked() ? ui::ControlState::Off : ui::ControlState::On);
    revertBox_->setState(item->revertOnEject() ? ui::ControlState::On : ui::ControlState::Off);
    showPreview(true);
    // Comes last because a report made on the main thread may be applied at once, and it relies on
    // the loading item and the defaults being in place.
    player_->loadFile(item, true);
}

void FileInspector::showSeveralItems(const std::vector<Ref<KXFile>>& items) {
    // No wait for a load here: the attributes come from the items themselves. The cleared loading
    // item also keeps sourceWillEject() from writing shared values to one of them.
    fileIsLoading_ = false;
    loadingItem_.reset();
    resetToDefault();
    // Gives one box state for all items: Mixed as soon as one differs from the first, else the
    // common value, turned round when invert is set. Two unlocked items with invert give false !=
    // true, so On; one locked and one unlocked give Mixed.
    auto state = [&](bool (KXFile::*flag)() const, bool invert) {
        const bool first = ((*items[0]).*flag)();
        for (const Ref<KXFile>& f : items)
            if (((*f).*flag)() != first) return ui::ControlState::Mixed;
        return (first != invert) ? ui::ControlState::On : ui::ControlState::Off;
    };
    lockBox_->setState(state(&KXFile::isLocked, true));
    revertBox_->setState(state(&KXFile::revertOnEject, false));
    for (const auto& f : {nameField_, descriptionField_, pathField_}) f->setStringValue("Multiple Files");
    infoField_->setStringValue("Selected: " + std::to_string(items.size()) + " Items");
    showPreview(true);
    // A player given items of one kind prepares that kind's source and reports a load, which
    // builds that kind's editors.
    player_->loadFiles(items);
    loadAgreedAttributes(items);
    updateAttributeChains();
}

void FileInspector::showPreview(bool on) {
    // Switching off a preview that was not on does nothing, so callers need not check first.
    if (!on && !previewing_) return;
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    if (!preview) return;
    if (on) {
        preview->inspectThisObject(selfRef<FileInspector>());
        if (!preview->quietlyMoveToEndOfChain()) preview->refresh();
        // Set only when there was a preview view to inspect this object. While it is false,
        // previewBuffer() gives no picture.
        previewing_ = true;
    } else if (previewing_.exchange(false)) {
        preview->uninspectThisObject(selfRef<FileInspector>());
        preview->refresh();
    }
}

// ---- the preview source's reports

void FileInspector::sourceLoaded() {
    if (deleted()) return;
    // A report of the inspector's own writing (its player reloading on the change notice the
    // write posts) comes on the main thread inside that write and is not applied. One from the
    // loader thread is always queued: dropped, the load would never end.
    if (dispatch::isMainThread() && updatingAttributes_) return;
    WeakRef<FileInspector> weak = selfRef<FileInspector>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<FileInspector> self = weak.lock()) self->applyLoadedAttributes();
    });
}

void FileInspector::applyLoadedAttributes() {
    // Checked again although sourceLoaded() did so, because the task may run later, when the
    // inspector is gone or in the middle of a write.
    if (deleted() || updatingAttributes_) return;
    const std::vector<Ref<KXFile>> items = files();
    if (items.size() == 1) {
        // A report for an item no longer inspected (a slow load overtaken by another) is not
        // applied.
        if (loadingItem_.lock() != items[0]) return;
        // A report arriving after the user's first edits keeps them.
        Value dict = Value::dictionary();
        for (const auto& [key, value] : items[0]->attributes()) dict.set(key, value);
        loadKeepingUserEdits(std::move(dict));
    } else if (items.size() > 1) {
        loadAgreedAttributes(items);
    } else {
        return;
    }
    // Loaded: the chains now take the source's editors too.
    iconNeedsUpdate_ = false;
    // Must be cleared before the chains are rebuilt: rebuildChains() leaves out the source's
    // editors while it is set.
    fileIsLoading_ = false;
    updateAttributeChains();
}

void FileInspector::sourceWillEject(const Ref<Object>& object) {
    iconNeedsUpdate_ = false;
    auto item = std::dynamic_pointer_cast<KXFile>(object);
    // While the item still loads, the preview holds defaults and parts of its attributes, which
    // must not be written back.
    if (updatingAttributes_ || revertingAttributes_ || fileIsLoading_ || !item) return;
    // Only the single item the preview loaded holds its values; one loaded for several items
    // shows values they may not share.
    if (loadingItem_.lock() != item) return;
    if (fxController_->chain() && fxController_->chain()->count() > 0 && storeFXBox_->state() == ui::ControlState::Off)
        item->setAttribute(Value::dictionary(), "FXChain");
    // The item is written while the player and controllers still hold its values; after the eject
    // the source's own would be gone.
    writeAttributesToFile(item);
    std::vector<Ref<FIChainObject>> old;
    {
        std::lock_guard lock(chainsLock_);
        // The list is emptied under the lock, but the editors are taken down on the main thread,
        // since they are views. The task's copy of the list keeps them alive until then.
        old.swap(srcChain_);
    }
    dispatch::asyncMainOrNow([old] {
        for (const Ref<FIChainObject>& e : old) e->prepareToBeDeleted();
    });
}

void FileInspector::loadAgreedAttributes(const std::vector<Ref<KXFile>>& items) {
    if (items.empty()) return;
    Value agreed = Value::dictionary();
    for (const auto& [key, value] : items[0]->attributes()) {
        bool same = true;
        for (const Ref<KXFile>& f : items)
            if (f->attributeForKey(key) != value) same = false;
        if (same) agreed.set(key, value);
    }
    loadKeepingUserEdits(std::move(agreed));
}

void FileInspector::loadKeepingUserEdits(Value dict) {
    // Has to run before the load, which overwrites the controls and with them the evidence of an
    // edit. The edited keys are then taken out of the dictionary, so the controls keep what the
    // user set.
    noteEditsSinceLastLoad();
    for (const std::string& key : userEditedKeys_) dict.remove(key);
    loadAttributesFromDictionary(std::move(dict));
    // The new base for comparison: noteEditsSinceLastLoad() takes a later difference from this
    // chain as an edit by the user.
    fxChainShown_ = fxController_->valueForAttributeKey("FXChain");
}

void FileInspector::noteUserEdit(const Ref<FileAttributeDescriptor>& descriptor) {
    if (!descriptor) return;
    // The contents' keys are noted too, because items store values under them. An edit of
    // compOpacityGroup thus also protects compOpacity and compOpacityControl from the next load.
    userEditedKeys_.insert(descriptor->attributeKey());
    for (const Ref<FileAttributeDescriptor>& c : descriptor->contents()) userEditedKeys_.insert(c->attributeKey());
}

void FileInspector::noteEditsSinceLastLoad() {
    // A control shared with an editor may have been moved without a word to the inspector. A
    // load rebuilds the editors, so what they saw is kept for the reports after this one.
    for (const auto& chain : {srcChain(), compChain()})
        for (const Ref<FIChainObject>& e : chain)
            if (e->changedByUser()) noteUserEdit(e->attributeDescriptor());
    // The effect chain is edited in the preview's own panel, by no editor: a chain that differs
    // from the one last shown was edited.
    if (fxController_->valueForAttributeKey("FXChain") != fxChainShown_) userEditedKeys_.insert("FXChain");
}

// ---- attributes

std::vector<Ref<FileAttributeDescriptor>> FileInspector::sourceAttributes() {
    // The list depends on what the player holds, so it changes with the kind of item loaded.
    return player_ && !deleted() ? player_->fileAttributes() : std::vector<Ref<FileAttributeDescriptor>>{};
}

// The order here is the order of the editors in the panel, as rebuildChains() goes through the
// list from front to back.
std::vector<Ref<FileAttributeDescriptor>> FileInspector::compositionAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list = {
        group("compOpacityGroup", "alphaSlider", "Opacity", "compOpacity", "compOpacityControl", Desc::Slider),
        group("compCompositionModeGroup", "compModePopUpButton", "Composition Mode", "compCompositionMode",
              "compCompositionModeControl", Desc::PopUpButton),
        Desc::attributeWithKey(
            "compCropGroup", "rectElement", "Crop", Desc::Element,
            {Desc::attributeWithKey("compCrop", "rectElement.rectAsString", "Crop Rectangle", Desc::ValueAttribute, {}),
             Desc::attributeWithKey("compCropControl", "rectElement", "Crop Element", Desc::ControlState, {})},
            Desc::RectEditor),
        Desc::attributeWithKey("sizeAndPosStyle", "sizeAndPosStyle", "Size and Position Style", Desc::ValueAttribute,
                               {}, Desc::ByKey),
        group("compSizeModeGroup", "sizeModePopUpButton", "Size Mode", "compSizeMode", "compSizeModeControl",
              Desc::PopUpButton),
        group("compPosModeGroup", "posModePopUpButton", "Position Mode", "compPosMode", "compPosModeControl",
              Desc::PopUpButton),
        group("compXPosGroup", "xPosSlider", "X Position", "compXPos", "compXPosControl", Desc::Slider),
        group("compYPosGroup", "yPosSlider", "Y Position", "compYPos", "compYPosControl", Desc::Slider),
        group("compWidthGroup", "widthSlider", "Width", "compWidth", "compWidthControl", Desc::Slider),
        group("compHeightGroup", "heightSlider", "Height", "compHeight", "compControl", Desc::Slider),
        Desc::attributeWithKey("compQuad", "compQuadQuad", "Corner Pin Quad", Desc::ValueAttribute, {},
                               Desc::QuadEditor),
    };
    // The parameter panel exists only for some states of the controller, so its entry is added on
    // demand. Index 3 puts it after opacity, composition mode and crop and before sizeAndPosStyle;
    // an entry added among the first three needs this offset changed.
    if (compController_ && compController_->parameterPanel())
        list.insert(list.begin() + 3,
                    Desc::attributeWithKey("CompositeeCIUIBuilder", "compositee.ciCompHolder.uiBuilder",
                                           "CI Comp Mode Settings", Desc::Element,
                                           {Desc::attributeWithKey("ciCompUI", "compositee.ciCompHolder.uiBuilder",
                                                                   "CI Comp Mode Settings", Desc::ControlState, {})},
                                           Desc::ParameterPanel));
    return list;
}

std::vector<Ref<FileAttributeDescriptor>> FileInspector::fileAttributes() {
    std::vector<Ref<FileAttributeDescriptor>> list;
    if (deleted()) return list;
    // Without a source there is no source group at all, so the result has two or three groups.
    if (auto src = sourceAttributes(); !src.empty())
        list.push_back(Desc::attributeWithKey("srcControllerKey", "srcController", "Source", Desc::Group, src));
    list.push_back(
        Desc::attributeWithKey("fxControllerKey", "fxController", "FX", Desc::Group,
                               {Desc::attributeWithKey("FXChain", "chain", "FX-Chain", Desc::ControlState, {})}));
    list.push_back(Desc::attributeWithKey("compControllerKey", "compController", "Composition", Desc::Group,
                                          compositionAttributes()));
    return list;
}

Value FileInspector::valueForAttributeKey(const std::string& key) {
    if (deleted() || key.empty()) return {};
    // The first non-null answer wins, in the order player, effects, composition. A key known to
    // more than one of them is read from the earliest.
    Value v = player_->valueForAttributeKey(key);
    if (v.isNull()) v = fxController_->valueForAttributeKey(key);
    if (v.isNull()) v = compController_->valueForAttributeKey(key);
    return v;
}

void FileInspector::setValueForAttributeKey(const Value& value, const std::string& key) {
    // A null value is ignored and so cannot be used to clear an attribute. Other values are
    // offered to all three holders, as nothing here records which of them a key belongs to.
    if (deleted() || key.empty() || value.isNull()) return;
    player_->setValueForAttributeKey(value, key);
    fxController_->setValueForAttributeKey(value, key);
    compController_->setValueForAttributeKey(value, key);
}

// Applies the item's stored attributes as they are, without sparing the keys the user has edited
// as loadKeepingUserEdits() does.
void FileInspector::loadAttributesFromFile(const Ref<KXFile>& item) {
    if (!item) return;
    Value dict = Value::dictionary();
    for (const auto& [key, value] : item->attributes()) dict.set(key, value);
    loadAttributesFromDictionary(dict);
}

void FileInspector::loadAttributesFromDictionary(const Value& dict) {
    if (!dict.isDictionary()) return;
    std::vector<std::string> applied;
    // The two modes are set ahead of all other keys, whatever order the dictionary has. The value
    // key is preferred and the control key is used when it is absent. If both compPosMode and
    // compPosModeControl are present, compPosMode is set here and the other follows in the loop
    // below, since only the key used is marked as applied.
    for (const auto& [key, otherwise] : {std::pair{"compCompositionMode", "compCompositionModeControl"},
                                         std::pair{"compPosMode", "compPosModeControl"}}) {
        const char* first = dict.has(key) ? key : dict.has(otherwise) ? otherwise : nullptr;
        if (!first) continue;
        setValueForAttributeKey(dict[first], first);
        applied.push_back(first);
    }
    for (const auto& [key, value] : dict.asDictionary())
        if (std::find(applied.begin(), applied.end(), key) == applied.end()) setValueForAttributeKey(value, key);
}

Ref<Object> FileInspector::controlForAttributeGroup(const Ref<FileAttributeDescriptor>& g) {
    if (!g || deleted()) return nullptr;
    // The parameter panel's group is answered by its key. Other groups are looked up through their
    // ControlState members in the composition controller, and what is not found there is asked of
    // the current source.
    if (g->attributeKey() == "CompositeeCIUIBuilder") return compController_->parameterPanel();
    for (const Ref<FileAttributeDescriptor>& c : g->contents())
        if (c->attributeType() == Desc::ControlState)
            if (Ref<KXUIObject> control = compController_->controlForAttributeKey(c->attributeKey())) return control;
    return controlForGroupKey(g->attributeKey());
}

Ref<Object> FileInspector::controlForGroupKey(const std::string& groupKey) {
    if (deleted()) return nullptr;
    // There may be no source, for instance before a load; the answer is then null.
    Ref<MediaPlayer> source = player_->currentSource();
    return source ? source->objectForAttributeGroup(groupKey) : nullptr;
}

// ---- editors

void FileInspector::updateAttributeChains() {
    if (deleted()) return;
    // Editors are views, so a call from another thread is repeated on the main thread. The task is
    // weak, so a pending update does not keep the inspector alive.
    if (!dispatch::isMainThread()) {
        WeakRef<FileInspector> weak = selfRef<FileInspector>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<FileInspector> self = weak.lock()) self->updateAttributeChains();
        });
        return;
    }
    rebuildChains();
    if (triggerController_) triggerController_->reloadData();
}

void FileInspector::rebuildChains() {
    std::vector<Ref<FIChainObject>> oldSrc, oldComp;
    {
        // The lists are swapped out under the lock and the editors taken down after it, so an
        // editor that asks for a chain while closing does not block on chainsLock_.
        std::lock_guard lock(chainsLock_);
        oldSrc.swap(srcChain_);
        oldComp.swap(compChain_);
    }
    for (const Ref<FIChainObject>& e : oldSrc) e->prepareToBeDeleted();
    for (const Ref<FIChainObject>& e : oldComp) e->prepareToBeDeleted();
    const bool any = !files().empty();
    // Makes one editor for each flattened descriptor. Descriptors without an editor are skipped,
    // so a chain can be shorter than its list, and with no items inspected both chains are empty.
    auto build = [&](const std::vector<Ref<FileAttributeDescriptor>>& list) {
        std::vector<Ref<FIChainObject>> chain;
        if (!any) return chain;
        for (const Ref<FileAttributeDescriptor>& d : Desc::flatten(list)) {
            Ref<FIChainObject> e = fieditors::editorForDescriptor(d);
            if (!e) continue;
            e->setFileInspector(selfRef<FileInspector>());
            e->setAttributeDescriptor(d);
            e->setUIItemDescription("");
            chain.push_back(e);
        }
        return chain;
    };
    // While a single item loads, the player's attributes are not yet those of the item, so the
    // source chain stays empty.
    std::vector<Ref<FIChainObject>> src = build(fileIsLoading_ ? std::vector<Ref<Desc>>{} : sourceAttributes());
    std::vector<Ref<FIChainObject>> comp = build(compositionAttributes());
    {
        std::lock_guard lock(chainsLock_);
        srcChain_ = src;
        compChain_ = comp;
    }
    // Refreshed after both chains are published and outside the lock, so an editor can already
    // find the others through editorForKey().
    for (const auto& e : src) e->refresh();
    for (const auto& e : comp) e->refresh();
    chainLayoutChanged();
    const std::vector<Ref<KXFile>> items = files();
    // Counts the items that store an effect chain: of three items, 0 gives Off, 3 gives On and 2
    // gives Mixed. Zero is tested first, so an empty inspection gives Off rather than On.
    size_t storing = 0;
    for (const Ref<KXFile>& f : items)
        if (!f->attributeForKey("FXChain").isNull()) ++storing;
    storeFXBox_->setState(storing == 0              ? ui::ControlState::Off
                          : storing == items.size() ? ui::ControlState::On
                                                    : ui::ControlState::Mixed);
}

// Returns a copy, which keeps the editors alive for the caller even if the chains are rebuilt
// meanwhile.
std::vector<Ref<FIChainObject>> FileInspector::srcChain() const {
    std::lock_guard lock(chainsLock_);
    return srcChain_;
}

std::vector<Ref<FIChainObject>> FileInspector::compChain() const {
    std::lock_guard lock(chainsLock_);
    return compChain_;
}

// Compares the key of each editor's own descriptor, source chain first; the keys of a descriptor's
// contents are not searched.
Ref<FIChainObject> FileInspector::editorForKey(const std::string& key) const {
    for (const auto& chain : {srcChain(), compChain()})
        for (const Ref<FIChainObject>& e : chain)
            if (Ref<FileAttributeDescriptor> d = e->attributeDescriptor(); d && d->attributeKey() == key) return e;
    return nullptr;
}

void FileInspector::chainLayoutChanged() {
    // A call from another thread is dropped, not queued; rebuildChains() lays the chains out again
    // itself.
    if (!dispatch::isMainThread()) return;
    layoutChain(srcChain(), srcScrollView_);
    layoutChain(compChain(), compScrollView_);
}

void FileInspector::setAttributesNeedRefresh(bool flag) {
    attributesNeedRefresh_ = flag;
    // The flag stays set when the editors cannot be refreshed now, because nothing is inspected or
    // a write is under way.
    if (!flag || files().empty() || updatingAttributes_) return;
    for (const auto& chain : {srcChain(), compChain()})
        for (const Ref<FIChainObject>& e : chain) e->refresh();
    attributesNeedRefresh_ = false;
}

// ---- writing

void FileInspector::writeFileAttributesToFiles() {
    // After a revert, and while the single item still loads, the editors hold no value of the
    // items' own.
    if (revertingAttributes_ || fileIsLoading_ || deleted()) return;
    for (const auto& chain : {srcChain(), compChain()})
        for (const Ref<FIChainObject>& e : chain) e->writeAttributeToFileIfNeeded();
    const std::vector<Ref<KXFile>> items = files();
    // An effect chain is only brought up to date here, for a single item that already stores one.
    // Storing the first one or removing it is left to enableFXChainAttributeButtonUsed().
    if (items.size() == 1 && storeFXBox_->state() != ui::ControlState::Mixed) {
        const Value chain = valueForAttributeKey("FXChain");
        if (!chain.isNull() && !items[0]->attributeForKey("FXChain").isNull()) items[0]->setAttribute(chain, "FXChain");
    }
    // Also ends the updating state a caller may have set. One that still has to post change
    // notices must set it again, as applyChangedButtonUsed() does.
    updatingAttributes_ = false;
}

void FileInspector::writeAttributesToFile(const Ref<KXFile>& item) {
    if (!item) return;
    if (item->isReadOnly()) return;
    // Goes by the keys the item already has, so no new attribute is added. A key that no
    // controller answers keeps its old value.
    for (const auto& [key, old] : item->attributes())
        if (Value now = valueForAttributeKey(key); !now.isNull()) item->setAttribute(now, key);
}

// ---- panel actions

void FileInspector::applyChangedButtonUsed() {
    if (deleted()) return;
    // While this is set, load reports on the main thread are ignored, so the inspector's own write
    // is not loaded back over the controls.
    updatingAttributes_ = true;
    // The write below returns early while a revert is marked, so the mark has to go first.
    revertingAttributes_ = false;
    // With several items the effect chain is stored only through its box.
    if (files().size() == 1) enableFXChainAttributeButtonUsed();
    writeFileAttributesToFiles();
    // Set again because writeFileAttributesToFiles() clears it, and the notices posted next can
    // make the preview's player reload.
    updatingAttributes_ = true;
    for (const Ref<KXFile>& f : files())
        if (!f->filePath().empty())
            NotificationCenter::defaultCenter().post(kKXFileAttributesDidChange, nullptr,
                                                     Value::dictionary({{"filePath", f->filePath()}}));
    updatingAttributes_ = false;
    for (const auto& chain : {srcChain(), compChain()})
        for (const Ref<FIChainObject>& e : chain) e->refresh();
    if (triggerController_) triggerController_->reloadData();
}

void FileInspector::enableFXChainAttributeButtonUsed() {
    // A user's click means a decision for all items, so Mixed is taken as On.
    if (storeFXBox_->state() == ui::ControlState::Mixed) storeFXBox_->setState(ui::ControlState::On);
    const bool on = storeFXBox_->state() == ui::ControlState::On;
    const Value chain = on ? valueForAttributeKey("FXChain") : Value();
    for (const Ref<KXFile>& f : files()) {
        // When the box is On but there is no chain to store, the items are left untouched; only
        // Off removes a stored chain.
        if (on && !chain.isNull())
            f->setAttribute(chain, "FXChain");
        else if (!on)
            f->removeAttributeForKey("FXChain");
    }
}

void FileInspector::lockButtonUsed() {
    // Mixed becomes On, and On means unlocked: using the box on one locked and one unlocked item
    // unlocks both.
    if (lockBox_->state() == ui::ControlState::Mixed) lockBox_->setState(ui::ControlState::On);
    const bool unlocked = lockBox_->state() == ui::ControlState::On;
    for (const Ref<KXFile>& f : files()) f->setIsLocked(!unlocked);
}

void FileInspector::revertSettingsButtonUsed() {
    // As with the lock box, Mixed counts as On and the choice is applied to all inspected items.
    if (revertBox_->state() == ui::ControlState::Mixed) revertBox_->setState(ui::ControlState::On);
    const bool on = revertBox_->state() == ui::ControlState::On;
    for (const Ref<KXFile>& f : files()) f->setRevertOnEject(on);
}

void FileInspector::descriptionFieldUsed() {
    const std::string text = descriptionField_->stringValue();
    for (const Ref<KXFile>& f : files()) f->setFileDescription(text);
}

void FileInspector::revertButtonUsed() {
    if (deleted()) return;
    for (const Ref<KXFile>& f : files()) {
        auto snap = revertSnapshots_.find(f->filePath());
        // Puts back the state taken at the last refresh. Items without a snapshot are left as they
        // are.
        if (snap != revertSnapshots_.end()) f->loadSnapshot(snap->second);
    }
    // Set before the refresh, whose eject would otherwise write the preview's values over the
    // restored ones.
    revertingAttributes_ = true;
    // At once, not at the next tick: until the preview has the reverted values, nothing may be
    // written from it (an Apply right after a Revert would undo it).
    if (dispatch::isMainThread())
        refresh();
    else
        setNeedsRefresh();
}

void FileInspector::cancelButtonUsed() {
    revertButtonUsed();
    // The refresh inside revertButtonUsed() may already have cleared this. It is set again so that
    // uninspectAll() does not write the editors' values; with several items the loading flag is
    // off and would not prevent that. The refresh of the emptied inspection clears it.
    revertingAttributes_ = true;
    KXFile::uninspectAll();
    uninspectAll();
    if (Ref<ProjFiles> projFiles = ProjFiles::mainInstance()) projFiles->deselectBrowserTableView();
}

void FileInspector::updateIconButtonUsed() {
    // A request still waiting is not repeated.
    if (iconNeedsUpdate_ || files().empty()) return;
    writeFileAttributesToFiles();
    // Only a request: previewBuffer() takes the icon from the next picture it renders. A refresh,
    // a load or an eject before that drops the request.
    iconNeedsUpdate_ = true;
}

void FileInspector::resetToDefault() {
    if (deleted()) return;
    player_->resetToDefault();
    fxController_->resetToDefault();
    // The reset chain becomes the one last shown, so the reset itself is not mistaken for an edit
    // by the user.
    fxChainShown_ = fxController_->valueForAttributeKey("FXChain");
    // A load sets only the keys an item has, so these defaults are what is shown for the rest and
    // what keeps the previous item's values from staying on.
    compController_->setOpacity(1);
    compController_->setCropRect(gfx::Rect(0, 0, 1, 1));
    compController_->setPosMode(kCompPosModeOffscreen);
    compController_->setSizeMode(0);
    compController_->setSizeMultiplier({1, 1});
    compController_->setPosition({0.5, 0.5});
    compController_->setSizeAndPosStyle(Value(int64_t(0)));
}

double FileInspector::playerFPS() const { return player_ ? player_->playerFPS() : 0; }

void FileInspector::setLastCanvasSize(gfx::Size size) { compController_->setLastCanvasSize(size); }

// ---- preview

Ref<KXBuffer> FileInspector::previewBuffer() {
    // No picture while the controllers hold values that are not settled: during a write, or while
    // the panel still shows defaults for a loading item.
    if (deleted() || !previewing_ || updatingAttributes_ || fileIsLoading_) return nullptr;
    // Tried, not waited for: a refresh can hold this lock for long, and the render pass goes on
    // without a picture instead.
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock()) return nullptr;
    // A picture is made for exactly one inspected object; with several the preview stays without
    // one.
    if (inspectedObjects()->lockCount() != 1) return nullptr;
    Ref<KXFrame> frame = player_->allocAndRenderFrame();
    Ref<KXBuffer> out;
    if (frame && frame->img()) {
        // Another view of the picture: the player re-serves its buffer, which must stay whole.
        Ref<KXBuffer> img = frame->img()->copy();
        Ref<RectangleElement> crop = compController_->rectElement();
        // The crop is applied before the effects, so they work on the cropped picture. It narrows
        // the source rectangle of the copy and leaves the player's buffer alone.
        if (img && crop) img->setSrcRect(img->srcRectCroppedWith(crop->rect(), true));
        if (img) frame->setImg(img);
        fxController_->processFrame(frame);
        // Read again from the frame, since the effects may have put another picture in it.
        out = frame->img();
    }
    // Runs whether or not there was a frame, so the player's upkeep goes on even when nothing is
    // shown.
    player_->renderUpkeep();
    // The picture is tested first, so a waiting icon request is not used up by a pass that
    // rendered nothing. The exchange makes one request yield one icon.
    if (out && iconNeedsUpdate_.exchange(false)) captureIcon(out);
    return out;
}

void FileInspector::captureIcon(const Ref<KXBuffer>& image) {
    // The pixels are read here, on the thread that rendered the picture; only the copied bytes go
    // on to the main thread.
    std::optional<readback::RGBAFrame> frame = readback::sourceRectBGRA(KXBufferPool::globalKXBufferPool(), image);
    Ref<KXFile> item = files().empty() ? nullptr : files()[0];
    if (!frame || !item) {
        KXLog("err: FileInspector updateIcon failed 1");
        return;
    }
    // Swaps the first and third byte of each pixel to turn BGRA into RGBA: 10, 20, 30, 255 becomes
    // 30, 20, 10, 255. The bound i + 3 keeps an incomplete last pixel from being touched.
    for (size_t i = 0; i + 3 < frame->pixels.size(); i += 4) std::swap(frame->pixels[i], frame->pixels[i + 2]);
    const double w = frame->width, h = frame->height;
    // The longer side becomes kIconSide and the other keeps the proportion: 1920 by 1080 gives a
    // height of 0.5625 times kIconSide. The lower limit of 1 keeps a very narrow picture from
    // vanishing. A square one takes the second branch and gets kIconSide on both sides.
    const gfx::Size size = w > h ? gfx::Size{double(kIconSide), std::max(1.0, h * kIconSide / w)}
                                 : gfx::Size{std::max(1.0, w * kIconSide / h), double(kIconSide)};
    // Encoding is left to the main thread, away from the render pass.
    dispatch::async(dispatch::main(), [frame = std::move(*frame), size, item] {
        Ref<ui::Image> picture = ui::Image::makeWithRGBA(frame.width, frame.height, frame.pixels.data());
        Ref<ui::Image> icon =
            images::createFlattenedBitmapRepresentationWithSize(picture, size, ui::Color::deviceRGB(0, 0, 0, 1));
        // If encoding fails the item keeps its old icon; its delegates are notified either way.
        if (auto png = images::PNGRepresentation(icon)) item->setIcon(*png);
        item->notifyDelegatesFileDidChange();
    });
}
