// PopUpButtonUIObject: snapshots, defaults, descriptions, drops, views and inspection.
#include <algorithm>
#include <limits>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/Log.h"

namespace {
// Saves and restores a pop-up's state and keeps its navigation receivers, menu items, preset
// labels and inspectors in step with it. The full snapshot adds the two echo velocities to the
// base class's dictionary; the local one adds the selected title, the receivers and the edited
// menu items. Values at their default are left out on saving, so a missing velocity, receiver or
// item list is read as the default on loading. The menu is reached under a shared hold on
// menuLock_, while the six navigation receivers exist only once nav() has made them; madeNav()
// merely looks.
constexpr const char* kLoadFull = "-[PopUpButtonUIObject loadSnapshot:andOutput:]";
constexpr const char* kLoadLocal = "-[PopUpButtonUIObject loadLocalSnapshot:andOutput:]";

void logWrongType(const std::string& key, const char* operation) {
    KXLog("\t\terr: snapshot key %s has the wrong type, %s", key.c_str(), operation);
}

// A velocity key: absent gives the default, a number is kept within 0..127, anything else is
// refused (nullopt: the current value stays).
std::optional<int32_t> velocityFrom(const Value& snap, const char* key, int32_t fallback) {
    const Value& v = snap[key];
    if (v.isNull()) return fallback;
    if (!v.isInteger() && !v.isReal()) {
        logWrongType(key, kLoadFull);
        return std::nullopt;
    }
    // Read as 64 bits and clamped before narrowing: 200 gives 127 and -5 gives 0, both logged, and
    // 4294967296 gives 127, where a plain cast to int32_t would give 0.
    const int64_t stored = v.toInt(fallback);
    if (stored < 0 || stored > 127) KXLog("\t\terr: snapshot key %s out of range, clamped, %s", key, kLoadFull);
    return static_cast<int32_t>(std::clamp<int64_t>(stored, 0, 127));
}
}  // namespace

// ---- snapshots

Value PopUpButtonUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createSnapshot();
    // The base may return null, and the keys below need a dictionary to go into.
    if (snap.isNull()) snap = Value::dictionary();
    // Only values off their default are written: 100 is stored as "echNOn", 127 is not. The 127
    // and 0 here must stay equal to the fallbacks in loadSnapshotAndOutput(), or an omitted key
    // would load as another value.
    if (echoNoteOnVel() != 127) snap.set("echNOn", echoNoteOnVel());
    if (echoNoteOffVel() != 0) snap.set("echNOff", echoNoteOffVel());
    return snap;
}

Value PopUpButtonUIObject::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    // The selection is kept by title, not by index, and is looked up again with itemWithTitle() on
    // loading.
    if (Title name = lastSelectedItemName()) snap.set("selectedItemName", *name);
    // Key k belongs to receiver k, so navReceiverKeys() and navReceivers() must keep the same
    // order. Receivers at their default add no key.
    auto receivers = navReceivers();
    for (size_t k = 0; k < receivers.size(); ++k)
        if (!navReceiverInDefaultState(k)) snap.set(navReceiverKeys()[k], receivers[k]->createSnapshot());
    Value items = Value::array();
    {
        // Held for the whole walk, so the menu can't be replaced by a thread that takes the lock
        // exclusively.
        std::shared_lock lk(menuLock_);
        if (buttonMenuRep_)
            buttonMenuRep_->itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
                auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item);
                // Leaves this item only; the walk goes on with the next. Items of another class,
                // and unedited ones, are not stored.
                if (!editable || editable->defaultState()) return;
                if (Value s = editable->createSnapshot(); !s.isNull()) items.push_back(std::move(s));
            });
    }
    // An empty list is left out, as loading treats a missing list as "all items at default".
    if (!items.empty()) snap.set("menuItemArray", std::move(items));
    return snap;
}

void PopUpButtonUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    if (!snap.isNull() && !snap.isDictionary()) {
        KXLog("\t\terr: snapshot is not a dictionary, %s", kLoadFull);
        return;
    }
    // A null snapshot gets this far and sets both velocities to their defaults. They are stored
    // before the base loads, so whatever it outputs already runs with the new values.
    if (auto on = velocityFrom(snap, "echNOn", 127)) echoNoteOnVel_.store(*on);
    if (auto off = velocityFrom(snap, "echNOff", 0)) echoNoteOffVel_.store(*off);
    KXUIObject::loadSnapshotAndOutput(snap, output);
}

void PopUpButtonUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    if (!snap.isNull() && !snap.isDictionary()) {
        KXLog("\t\terr: snapshot is not a dictionary, %s", kLoadLocal);
        return;
    }
    // Happens for a null snapshot too, which otherwise changes nothing here, unlike in the full
    // load.
    cancelTrackingIfNeeded();
    // Receivers that fire while the item and navigation receivers load select nothing when the
    // load is without output (the base leaves the flag YES after its own receivers).
    if (snap.isNull()) return;
    setOutputOnReceiverUpdate(output);
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    setOutputOnReceiverUpdate(output);
    if (const Value& items = snap["menuItemArray"]; items.isNull() || items.isArray()) {
        // Snapshots hold only edited items, so all are reset first; without that, an item missing
        // from the list would keep its present edits.
        resetAllMenuItemsToDefaultState();
        for (const auto& entry : items.asArray()) {
            if (!entry["title"].isString()) continue;
            // Entries find their item by title, so a reordered menu still loads. An entry whose
            // title matches no editable item is skipped.
            if (auto item = std::dynamic_pointer_cast<PUBMenuItem>(itemWithTitle(entry["title"].asString())))
                item->loadSnapshot(entry);
        }
    } else {
        // The items keep their receivers.
        logWrongType("menuItemArray", kLoadLocal);
    }
    if (const Value& name = snap["selectedItemName"]; name.isString())
        chooseItem(itemWithTitle(name.asString()), output, true);
    else if (!name.isNull())
        logWrongType("selectedItemName", kLoadLocal);
    // A dictionary is loaded into receiver k, a missing key resets it, and a value of another type
    // is logged and leaves it as it was.
    for (size_t k = 0; k < navReceiverKeys().size(); ++k) {
        const Value& entry = snap[navReceiverKeys()[k]];
        if (entry.isDictionary()) {
            // Makes the receivers first, since navReceivers() has nothing to index until they are
            // made.
            nav();
            if (const auto receivers = navReceivers(); !receivers.empty()) receivers[k]->loadSnapshot(entry);
        } else if (entry.isNull()) {
            resetNavReceiver(k);
        } else {
            logWrongType(navReceiverKeys()[k], kLoadLocal);
        }
    }
    // Back on whatever output was. The early returns above come before the flag is first touched,
    // so they need no such step.
    setOutputOnReceiverUpdate(true);
    refreshInspectorTables();
}

// Wraps a bare title in the form loadLocalSnapshotAndOutput() reads, with no source chosen for the
// position and index receivers. As it holds no "menuItemArray", loading it also resets the items.
// No title gives null.
Value PopUpButtonUIObject::_convertB7MenuItemName(const Title& name) {
    if (!name) return Value();
    return Value::dictionary(
        {{"selectedItemName", *name},
         {"floatPosReceiver", Value::dictionary({{"scal", false}, {"src", kNoSrcChosen}, {"useNFX", false}})},
         {"indexReceiver",
          Value::dictionary({{"norm", false}, {"scal", false}, {"src", kNoSrcChosen}, {"useNFX", false}})}});
}

// ---- defaults

bool PopUpButtonUIObject::defaultState() const {
    // Index -1 means that nothing is selected. The loop below asks for a fixed six receivers, so
    // navReceiverInDefaultState() has to answer for ones not yet made.
    if (!KXUIObject::defaultState() || selectedItemIndex() != -1) return false;
    for (size_t k = 0; k < 6; ++k)
        if (!navReceiverInDefaultState(k)) return false;
    return true;
}

void PopUpButtonUIObject::resetToDefaultAndOutput(bool output) {
    if (deleted()) return;
    KXUIObject::resetToDefaultAndOutput(output);
    for (size_t k = 0; k < 6; ++k) resetNavReceiver(k);
    selectItemAtIndex(-1, output);
    allViewsSpritesNeedUpdate();
    refreshInspector();
}

// ---- descriptions

void PopUpButtonUIObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    // Expects the bare name: "Mode" becomes "Mode Pop-Up Button", and text that already ends so
    // would get the suffix twice.
    KXUIObject::setUIItemDescription(description + " Pop-Up Button");
}

void PopUpButtonUIObject::_pushUIItemDescriptionToReceivers(const std::string& d) {
    if (deleted()) return;
    KXUIObject::_pushUIItemDescriptionToReceivers(d);
    {
        // Unmade receivers take it when they are made.
        std::lock_guard lk(navLock_);
        if (!navReceiversMade()) navDescription_ = d;
    }
    // Looked up only after the text is stored. Receivers made before the lock was taken are
    // described here, and ones made later pick up the stored text, so none is missed in between.
    if (const NavReceivers* n = madeNav()) describeNavReceivers(*n, d);
    std::shared_lock lk(menuLock_);
    if (!buttonMenuRep_) return;
    buttonMenuRep_->itemArray()->lockForEach([&](const Ref<KXMenuItemRep>& item) {
        if (auto editable = std::dynamic_pointer_cast<PUBMenuItem>(item)) editable->setUIItemDescription(d);
    });
}

void PopUpButtonUIObject::describeNavReceivers(const NavReceivers& n, const std::string& d) {
    n.moveUp->setReceiverDescription(d + " -> 'move up'");
    n.moveDown->setReceiverDescription(d + " -> 'move down'");
    n.random->setReceiverDescription(d + " -> 'random'");
    n.floatPos->setReceiverDescription(d + " -> 'float pos'");
    n.index->setReceiverDescription(d + " -> 'index'");
    n.itemName->setReceiverDescription(d + " -> 'name'");
}

// ---- drops and views

void PopUpButtonUIObject::dataSourceDropHappened(const Value& dict) {
    if (deleted() || !dict.isDictionary()) return;
    const char* const kinds[] = {"StringNodeReceiver", "IndexNodeReceiver", "FloatNodeReceiver"};
    // The first kind present wins, in the order of kinds, and one drop feeds one receiver. With
    // both an index and a float entry the position found is 1, so only n.index loads. The target
    // array below must keep the same order.
    const auto kind =
        std::find_if(std::begin(kinds), std::end(kinds), [&](const char* key) { return dict[key].isDictionary(); });
    if (kind == std::end(kinds)) return;
    // Called only once a usable kind is found, so other drops don't make the receivers.
    const NavReceivers& n = nav();
    const Ref<KXNodeReceiver> target[] = {n.itemName, n.index, n.floatPos};
    if (const auto& r = target[kind - std::begin(kinds)]) r->loadSnapshot(dict[*kind]);
}

void PopUpButtonUIObject::addView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    KXUIObject::addView(view);
    stylePresetLabels();
    std::string display = displayString();
    // The view has just joined and has not seen earlier changes, so it is given the current text
    // and label attributes directly. Views that don't draw in GL, or lack the pop-up protocol, are
    // left out.
    if (auto* p = dynamic_cast<PopUpButtonViewProtocol*>(view.get()); p && view->drawsInGL()) {
        p->_setDisplayString(display);
        p->_updateLabelFontAttribs();
    }
}

// ---- colours

Value PopUpButtonUIObject::getPartialRelevantColorDict() const {
    Value set = buttontheme::colorDict()->valueAt({inspected() ? "selected" : "unselected"});
    return set.isDictionary() ? set : Value();
}

// Narrows the theme in two steps: an inspected pop-up that uses a receiver gets "selected", then
// "sync". Null means the theme has no such set.
Value PopUpButtonUIObject::getRelevantColorDict() const {
    Value partial = getPartialRelevantColorDict();
    if (partial.isNull()) return Value();
    Value set = partial[usingAReceiver() ? "sync" : "unsync"];
    return set.isDictionary() ? set : Value();
}

// ---- presets

void PopUpButtonUIObject::stylePresetLabels(const KXUIObjectPreset* only) const {
    // Must stay a named local: sync and unsync refer into it during the whole walk. If either set
    // is missing, no label is touched, so the labels never end up half restyled.
    const Value partial = getPartialRelevantColorDict();
    const Value& sync = partial["sync"]["presetTextAttribs"];
    const Value& unsync = partial["unsync"]["presetTextAttribs"];
    if (!sync.isDictionary() || !unsync.isDictionary()) return;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& preset) {
        if (only && preset.get() != only) return;
        const Ref<BoolNodeReceiver> r = preset->nodeReceiver();
        // A preset with no receiver, or a disabled one, takes the unsync look.
        const Value& attribs = r && r->enabled() ? sync : unsync;
        for (const auto& label : preset->spriteLabels()) label->setFontAttributes(attribs);
    });
}

Ref<KXUIObjectPreset> PopUpButtonUIObject::createNewPreset() {
    Ref<KXUIObjectPreset> preset = KXUIObject::createNewPreset();
    if (!preset) return nullptr;
    stylePresetLabels();
    refreshInspectorTables();
    return preset;
}

void PopUpButtonUIObject::deletePresetAtIndex(int32_t index) {
    KXUIObject::deletePresetAtIndex(index);
    refreshInspectorTables();
}

void PopUpButtonUIObject::presetUpdated(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset) return;
    stylePresetLabels(preset.get());
    allViewsNeedRender();
    refreshInspectorTables();
}

void PopUpButtonUIObject::redrawNotification() {
    // Restyled first, so that the redraw which follows uses the new attributes.
    stylePresetLabels();
    KXUIObject::redrawNotification();
}

// ---- inspection

void PopUpButtonUIObject::setInspected(bool flag) {
    bool was = inspected();
    KXUIObject::setInspected(flag);
    // Has to follow the base call, because the label colours are chosen by inspected(). The view
    // updates below run only on a real change, but this and the delegate call run every time.
    stylePresetLabels();
    if (was != flag) {
        forEachPopUpView([](UIObjectViewProtocol& v, PopUpButtonViewProtocol& p) {
            if (v.drawsInGL()) p._updateLabelFontAttribs();
        });
        allViewsSpritesNeedUpdate();
    }
    if (!flag) {
        inspectNavReceiverAtIndex(-1);
        std::shared_lock lk(menuLock_);
        // The largest index stands for "no item", as no menu reaches it.
        if (buttonMenuRep_) buttonMenuRep_->hierInspectItemAtIndex(std::numeric_limits<int64_t>::max());
    }
    if (auto d = popUpDelegate()) d->inspectDidChange(this);
}

// Inspects one of the six and uninspects the others; an index outside 0..5, such as -1, uninspects
// them all.
void PopUpButtonUIObject::inspectNavReceiverAtIndex(int32_t index) {
    // Inspecting one makes them; with none made there is nothing to uninspect.
    if (index >= 0 && index < 6) nav();
    const NavReceivers* n = madeNav();
    if (!n) return;
    const std::pair<Ref<KXNodeReceiver>, ReceiverInspectorSlot*> receivers[] = {
        {n->moveUp, &BoolNodeReceiver::inspectorInstance()}, {n->moveDown, &BoolNodeReceiver::inspectorInstance()},
        {n->random, &BoolNodeReceiver::inspectorInstance()}, {n->floatPos, &FloatNodeReceiver::inspectorInstance()},
        {n->index, &FloatNodeReceiver::inspectorInstance()}, {n->itemName, &StringNodeReceiver::inspectorInstance()},
    };
    // The three Bool receivers share one inspector slot, as do the two Float ones. Uninspecting
    // therefore names the receiver: with index 1, dropping random afterwards leaves moveDown
    // inspected.
    for (int32_t k = 0; k < 6; ++k) {
        const auto& [r, slot] = receivers[k];
        if (k == index)
            slot->inspectThisObject(r);
        else if (r->inspected())
            slot->uninspectThisObject(r.get());
    }
}

void PopUpButtonUIObject::inspectItemAtIndex(int32_t position) {
    std::shared_lock lk(menuLock_);
    if (buttonMenuRep_) buttonMenuRep_->hierInspectItemAtIndex(position);
}

PUBInspectorSlot& PopUpButtonUIObject::inspectorInstance() {
    // Created on first use and never destroyed, so it can still be reached while other statics are
    // torn down at exit.
    static auto* slot = new PUBInspectorSlot;
    return *slot;
}

void PopUpButtonUIObject::inspectThisObject(const Ref<PopUpButtonUIObject>& popUp) {
    if (!popUp || !popUp->enabled()) return;
    // Must come first: the sweep covers pop-ups as well and would otherwise clear the one just
    // inspected.
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObject(popUp);
}

void PopUpButtonUIObject::inspectThisObjectToo(const Ref<PopUpButtonUIObject>& popUp) {
    if (!popUp || !popUp->enabled()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObjectToo(popUp);
}

void PopUpButtonUIObject::uninspectThisObject(const PopUpButtonUIObject* popUp) {
    if (popUp) inspectorInstance().uninspectThisObject(popUp);
}

void PopUpButtonUIObject::uninspectAll() { inspectorInstance().uninspectAll(); }
Ref<Object> PopUpButtonUIObject::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }
