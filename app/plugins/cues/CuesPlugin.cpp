/*
 * Keeps an editable, time-ordered list of cues and the named data sources they drive, and turns
 * both into what the transport, the outline and the snapshots need. Cues refer to a data source or
 * layer by target name, not by pointer, so renames, type changes and deletions of a source are
 * carried over to the cues here. Edits change cuesArray_ or a group's members first;
 * resortAndFilterCuesArray() then derives the filtered rows, the cues by target, the end time, the
 * time indexes and the slider marks, and reloadOutline() redraws. While loadingPreset_ is set, the
 * callbacks skip that work, and the load does it once at its end.
 */
#include "app/plugins/cues/CuesPlugin.h"
#include "kits/glkit/KXMoviePlaybackTimeCalc.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/controls/KXNSOutlineView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/cues/CueCSV.h"
#include "app/plugins/cues/CuesPluginOptions.h"
#include "app/render/layers/Layer.h"
#include "app/render/services/RenderContext.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/TextField.h"

// The registry creates the panel through make(), so a list created by kind gets the same nodes,
// options and default cues as one made directly.
JEXO_REGISTER_KIND(
    CuesPlugin, "KXPlugin", [] { return CuesPlugin::make(); },
    (ClassRegistry::Kind{std::nullopt, 210, PluginKind{{{210, "Cue List"}}}}))

namespace {
constexpr const char* kSuppressDeleteWarningKey = "cueListSuppressDeleteWarning";
// copySelectedCues() stores under this name and the key below, and pasteCues() reads the same
// pair; they must change together.
constexpr const char* kPasteboardName = "copypasta";
constexpr const char* kCuesPasteboardKey = "genCuesPboard";

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

// Built on the first call and held through a pointer that is not deleted here, so a list that goes
// away late in the program's exit can still take itself out.
const Ref<MutNRLockArray<CuesPlugin>>& pluginList() {
    static const auto* list = weakregistry::make<CuesPlugin>();
    return *list;
}

// Null when the address space gives no node; the type is set just on a node that exists, so a
// caller has to expect null.
Ref<OSCNode> numberNode(const std::string& address) {
    auto node = space()->findNodeForAddress(address, true);
    if (node) node->setNodeType(kOSCNodeTypeNumber);
    return node;
}

// Types without a name of their own, such as group and media trigger, share "Value", which
// DataSourceNames::take() numbers from the count of data sources instead of from 1.
std::string baseNameForType(int64_t type) {
    switch (type) {
        case kCueTypeFloat: return "Float";
        case kCueTypeIndex: return "Index";
        case kCueTypeBool: return "Bool";
        case kCueTypeColor: return "Color";
        case kCueTypeString: return "String";
        case kCueTypeEvent: return "Event";
        default: return "Value";
    }
}

// A data-source name from outside: nullopt (logged) when empty; "/" and OSC pattern characters
// become "_", so the name stays one node of its own.
std::optional<std::string> cleanedDataSourceName(const std::optional<std::string>& given) {
    // No name given is not an error: the caller then falls back to the base name of the type, so
    // nothing is logged.
    if (!given) return std::nullopt;
    if (given->empty()) {
        KXLog("\t\terr: an empty data-source name was refused");
        return std::nullopt;
    }
    std::string out = *given;
    // Each character is replaced by one "_", so the length stays the same: "a/b#1" becomes
    // "a_b_1". An unreplaced "/" would put the source one level deeper in the address space.
    for (char& c : out)
        if (std::string_view("/#*,?[]{}").find(c) != std::string_view::npos) c = '_';
    if (out != *given) KXLog("\t\terr: the data-source name \"%s\" became \"%s\"", given->c_str(), out.c_str());
    return out;
}

// The fallback covers a value that is no number as well as a NaN or infinity, either of which
// would otherwise spread through the time arithmetic.
double finiteOr(const Value& v, double fallback) {
    const double d = v.toDouble(fallback);
    return std::isfinite(d) ? d : fallback;
}
}  // namespace

// ---- lifecycle

CuesPlugin::CuesPlugin()
    : pauseButton_(ButtonUIObject::make()),
      prevCueButton_(ButtonUIObject::make()),
      nextCueButton_(ButtonUIObject::make()),
      randCueButton_(ButtonUIObject::make()),
      syncButton_(ButtonUIObject::make()),
      timeSlider_(SliderUIObject::make()) {}

// Builds the panel in dependent steps: the nodes, then presets and options, then the timeline,
// then the default content. Lists should come from here, since the constructor sets up none of
// these.
Ref<CuesPlugin> CuesPlugin::make() {
    auto p = makePanel<CuesPlugin>();
    p->nameFromBase("Cue List");
    const std::string root = "/" + p->pluginName();
    if (auto node = space()->findNodeForAddress(root, true)) node->setNodeType(kOSCNodeTypeUntyped);
    p->timeNode_ = numberNode(root + "/Control/Time");
    p->normTimeNode_ = numberNode(root + "/Control/Normalized Time");
    p->localPresetControl_ = LocalPresetUIObject::make();
    p->localPresetControl_->setPresetTypeString("CUE");
    p->localPresetControl_->addPresetTarget(p, "cues");
    p->options_ = CuesPluginOptions::make(p);
    // The observer holds the list weakly, so the notification centre does not keep a closed list
    // alive; a notification that arrives too late finds nothing to lock.
    WeakRef<CuesPlugin> weak = p;
    p->layersToken_ = NotificationCenter::defaultCenter().addObserver(
        kCanvasLayersChangedNotification, nullptr, [weak](const Notification& n) {
            if (auto list = weak.lock()) list->layersChangedNotification(n.userInfo);
        });
    p->makeTimeline();
    p->resetToDefault();
    // Registered last, so livePlugins() does not hand out a list that still lacks its timeline or
    // default cues.
    pluginList()->lockAddObject(p);
    return p;
}

// Copies strong references out under the lock, so the caller can work on the lists without holding
// it and none of them is freed meanwhile.
std::vector<Ref<CuesPlugin>> CuesPlugin::livePlugins() {
    std::vector<Ref<CuesPlugin>> out;
    pluginList()->lockForEach([&](const Ref<CuesPlugin>& p) { out.push_back(p); });
    return out;
}

// Adds one Float source and five cues 15 seconds apart that ramp from 0 to 1: 0 at 0 s, 0.25 at 15
// s, 0.5 at 30 s, 0.75 at 45 s and 1 at 60 s.
void CuesPlugin::resetToDefault() {
    auto ds = createDataSourceOfType(kCueTypeFloat);
    if (!ds) return;
    ds->setFadeCurve(1);
    // The name is read back from the source because another number may have been given out, for
    // example "Float 2" when "Float 1" is taken. Cues with a guessed name would drive nothing.
    const std::string target = ds->cueNodeName().value_or("Float 1");
    const double times[] = {0, 15, 30, 45, 60};
    for (int i = 0; i < 5; ++i) {
        auto cue = createCueAtTime(times[i]);
        cue->justSetType(kCueTypeFloat);
        cue->setTargetName(target);
        // The first cue keeps the 0.0 that a new cue starts with.
        if (i > 0) cue->setNumberValue(0.25 * i);
    }
    resortAndFilterCuesArray();
    reloadOutline();
}

// Takes the list apart from the outside in: first what could still reach it (registry, observer,
// inspectors), then its content, then its receivers and controls, and the base class last. The
// exchange lets the first call through and turns a repeated one into nothing, whichever thread it
// comes from.
void CuesPlugin::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    weakregistry::leave(pluginList(), this);
    // Assigning an empty token drops the subscription, so layer changes no longer reach a list
    // that is being emptied.
    layersToken_ = NotificationToken();
    if (options_ && options_->inspected()) CuesPluginOptionsInspector::shared()->uninspectThisObject(options_);
    // No receiver has row -1, so each one that is inspected is taken out of its inspector.
    inspectNavReceiverAtIndex(-1);
    if (localPresetControl_) {
        localPresetControl_->removePresetTargetForKey("cues");
        localPresetControl_->prepareToBeDeleted();
    }
    // The loop walks a copy, so a source that calls back into the list during its teardown does
    // not run under the array's lock.
    for (auto& ds : dataSources_->lockCreateArrayCopy()) {
        if (ds->inspected()) CueValueDataSource::uninspectThisObject(ds);
        ds->prepareToBeDeleted();
    }
    dataSources_->lockRemoveAllObjects();
    for (auto& cue : cuesArray_->lockCreateArrayCopy()) cue->prepareToBeDeleted();
    cuesArray_->lockRemoveAllObjects();
    sortedFiltered_->lockRemoveAllObjects();
    {
        // The lists by target hold strong references too; left in place, they would keep the cues
        // alive after the arrays are empty.
        std::lock_guard lk(targetsLock_);
        cuesByTarget_.clear();
    }
    for (auto* r : {&setByFloatReceiver_, &setByIndexReceiver_})
        if (*r) (*r)->prepareToBeDeleted();
    if (setByNameReceiver_) setByNameReceiver_->prepareToBeDeleted();
    if (clockReceiver_) clockReceiver_->prepareToBeDeleted();
    for (const auto& button : {pauseButton_, prevCueButton_, nextCueButton_, randCueButton_, syncButton_})
        if (button) button->prepareToBeDeleted();
    if (timeSlider_) timeSlider_->prepareToBeDeleted();
    syncPicker_->prepareToBeDeleted();
    // The well closes its panel on the main thread.
    if (Ref<ui::ColorWell> well = std::move(colorWell_)) dispatch::asyncMainOrNow([well] { well->deactivate(); });
    // The name is taken before the base class is torn down. An empty one is left out because the
    // address would then be "/", the root of the whole address space.
    const std::string name = pluginName();
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
    KXPlugin::prepareToBeDeleted();
}

void CuesPlugin::setPluginName(const std::string& name) {
    setPluginNameMovingNodes(name);
    optionsNeedRefresh();
}

// ---- inspection

void CuesPlugin::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    // After deletion the options have already been taken out of the inspector, so a late call must
    // not put them back.
    if (!options_ || deleted_.load()) return;
    if (inspected)
        CuesPluginOptionsInspector::shared()->inspectThisObject(options_);
    else if (options_->inspected())
        CuesPluginOptionsInspector::shared()->uninspectThisObject(options_);
}

void CuesPlugin::optionsNeedRefresh() const {
    if (options_ && options_->inspected()) CuesPluginOptionsInspector::shared()->setTablesNeedRefresh();
}

// Leaves at most the source at the index inspected among this list's own; an index outside the
// list, such as -1 for no selection, clears the inspector instead.
void CuesPlugin::inspectCueValueDataSourceAtIndex(int64_t index) {
    const auto all = dataSources();
    if (index < 0 || index >= static_cast<int64_t>(all.size())) {
        CueValueDataSource::uninspectAll();
        return;
    }
    // The others are taken out before the chosen one goes in, and a source that is already
    // inspected is left alone.
    for (size_t i = 0; i < all.size(); ++i)
        if (static_cast<int64_t>(i) != index && all[i]->inspected()) CueValueDataSource::uninspectThisObject(all[i]);
    if (const auto& ds = all[static_cast<size_t>(index)]; !ds->inspected()) CueValueDataSource::inspectThisObject(ds);
}

// Rows 0, 1 and 2 are set by time, by index and by name, in the same order as in
// inspectNavReceiverAtIndex(); another row, or a deleted list, gives null.
Ref<KXNodeReceiver> CuesPlugin::navReceiverAtIndex(int row) const {
    if (deleted_.load()) return nullptr;
    switch (row) {
        case 0: return setByFloatReceiver_;
        case 1: return setByIndexReceiver_;
        case 2: return setByNameReceiver_;
        default: return nullptr;
    }
}

// Inspects the receiver of one row and releases the others. A row that matches none, as in
// prepareToBeDeleted(), releases all three.
void CuesPlugin::inspectNavReceiverAtIndex(int32_t row) {
    const Ref<KXNodeReceiver> all[] = {setByFloatReceiver_, setByIndexReceiver_, setByNameReceiver_};
    for (int i = 0; i < 3; ++i) {
        if (!all[i]) continue;
        // The first two receivers are float receivers and share one inspector slot; the third
        // takes strings and has the slot of its own class.
        ReceiverInspectorSlot& slot =
            i < 2 ? FloatNodeReceiver::inspectorInstance() : StringNodeReceiver::inspectorInstance();
        if (i == row && !deleted_.load() && !all[i]->inspected())
            slot.inspectThisObject(all[i]);
        else if (i != row && all[i]->inspected())
            slot.uninspectThisObject(all[i].get());
    }
}

void CuesPlugin::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetControl_) localPresetControl_->setUIItemDescription(description + " -> Local Presets");
    for (auto& cue : cues()) cue->setUIItemDescription(description);
    for (auto [button, name] :
         {std::pair{pauseButton_.get(), " -> Pause"}, std::pair{prevCueButton_.get(), " -> Previous Cue"},
          std::pair{nextCueButton_.get(), " -> Next Cue"}, std::pair{randCueButton_.get(), " -> Random Cue"},
          std::pair{syncButton_.get(), " -> Sync"}})
        if (button) button->setUIItemDescription(description + name);
    if (timeSlider_) timeSlider_->setUIItemDescription(description);
    syncPicker_->setUIItemDescription(description + " -> Sync Source");
}

// A missing setting counts as false, so the warning is shown until the user turns it off. The
// setting lies in the user defaults and so holds for all lists.
bool CuesPlugin::suppressDeleteWarning() {
    return UserDefaults::standard().objectForKey(kSuppressDeleteWarningKey).toBool(false);
}

void CuesPlugin::setSuppressDeleteWarning(bool flag) {
    UserDefaults::standard().setObject(kSuppressDeleteWarningKey, flag);
}

// ---- cue editing

Ref<CueValue> CuesPlugin::createCueAtTime(double seconds) {
    // A NaN start time would compare false with everything and break the ordering that the sort in
    // resortAndFilterCuesArray() depends on, so a time that is not finite becomes 0.
    auto cue = CueValue::createAtStartTime(std::isfinite(seconds) ? seconds : 0);
    // Appended at the end whatever its time: the list is out of order until the next resort, which
    // callers run once after adding all their cues.
    cuesArray_->lockAddObject(cue);
    cue->setUIItemDescription(pluginName());
    // From here on, a change to the cue is reported to cueValueChanged(), which resorts the list
    // unless a preset is loading.
    cue->setDelegate(selfRef<CuesPlugin>());
    return cue;
}

// The group starts at the time of the first cue, and its members take over that time. An empty
// vector or a null first cue gives null and adds nothing to the list.
Ref<CueValue> CuesPlugin::createGroupForCues(const std::vector<Ref<CueValue>>& cues) {
    if (cues.empty() || !cues.front()) return nullptr;
    return createGroupForCues(cues, cues.front()->startTime());
}

// The type has to be set before the members go in, since a cue is a group by its type alone.
Ref<CueValue> CuesPlugin::createGroupForCues(const std::vector<Ref<CueValue>>& cues, double seconds) {
    auto group = createCueAtTime(seconds);
    group->justSetType(kCueTypeGroup);
    group->insertSubCues(cues);
    return group;
}

// Places the new cue by the selection: at the time of the last selected row, or one second after
// the last shown cue when nothing is selected, or at 0 when no cue is shown. With the last shown
// cue at 60 s and no selection, the new one starts at 61 s.
Ref<CueValue> CuesPlugin::createNewCueAtSelectedRow() {
    if (deleted_.load()) return nullptr;
    auto shown = sortedFilteredCues();
    Ref<CueValue> reference;
    double t = 0;
    auto outline = outlineView();
    std::vector<Ref<Object>> selected;
    if (outline) selected = outlineviews::selectedItems(*outline);
    if (!shown.empty()) {
        if (!selected.empty()) {
            // The selected item may be something other than a cue; the cast then gives null, and
            // the new cue goes to the top level at 0.
            reference = std::dynamic_pointer_cast<CueValue>(selected.back());
            t = reference ? reference->startTime() : 0;
        } else {
            reference = shown.back();
            t = reference->startTime() + 1.0;
        }
    }
    auto cue = createCueAtTime(t);
    // A group is joined just when the user selected it or one of its members, not when the
    // reference is merely the last shown cue.
    if (reference && !selected.empty()) {
        // A selected member leads to its group and a selected group to itself; a plain cue fails
        // the isGroup() test below and the new cue stays at the top level.
        Ref<CueValue> group = reference->parentCue() ? reference->parentCue() : reference;
        if (group->isGroup()) {
            group->insertSubCue(cue);
            // createCueAtTime() put the cue at the top level. It must not stay there as a member,
            // or createFlattenedEnabledCuesArray() would return it twice.
            cuesArray_->lockRemoveObject(cue);
            if (outline) outline->expandItem(group);
        }
    }
    resortAndFilterCuesArray();
    reloadOutline();
    // Rows can be looked up by cue just after the outline has loaded the new order, so this
    // follows the reload.
    selectCuesLater({cue}, true);
    return cue;
}

// Adds the cues at the times stored in their snapshots; insertCuesFromSnapshots() is the variant
// that moves them to a given time.
void CuesPlugin::pasteCuesFromSnapshots(const std::vector<Value>& snaps) {
    if (deleted_.load() || snaps.empty()) return;
    for (const Value& snap : snaps) {
        if (!snap.isDictionary()) continue;
        // The 0 is a placeholder that the snapshot's own start time replaces.
        createCueAtTime(0)->loadSnapshot(snap);
    }
    resortAndFilterCuesArray();
    reloadOutline();
}

void CuesPlugin::copySelectedCues() {
    Value snaps = Value::array();
    for (auto& cue : chosenCues()) snaps.push_back(cue->createSnapshot());
    // With nothing chosen the pasteboard keeps what was copied before.
    if (snaps.empty()) return;
    KXPasteboard::storeObject(snaps, kCuesPasteboardKey, kPasteboardName);
}

// Picks the dictionaries out of whatever the pasteboard holds. Nullopt means there is nothing to
// paste, so a returned vector has at least one entry and at most cuecsv::kMaxRecords.
std::optional<std::vector<Value>> CuesPlugin::cueSnapshotsFromPasteboardValue(const Value& stored) {
    if (!stored.isArray()) {
        // Null is the ordinary case of an empty pasteboard and is not worth a log line.
        if (!stored.isNull())
            KXLog("err: the pasteboard holds no cues (%s), %s", Value::typeName(stored.type()), __func__);
        return std::nullopt;
    }
    std::vector<Value> out;
    size_t foreign = 0;
    const char* firstForeign = nullptr;
    for (const Value& entry : stored.asArray()) {
        if (!entry.isDictionary()) {
            // The first foreign entry's type is noted while the count is still 0; later ones just
            // raise the count.
            if (!foreign++) firstForeign = Value::typeName(entry.type());
            continue;
        }
        out.push_back(entry);
        if (out.size() >= cuecsv::kMaxRecords) {
            KXLog("err: more than %zu pasted cues, the rest refused, %s", cuecsv::kMaxRecords, __func__);
            break;
        }
    }
    // One line for the whole payload, however many entries it holds.
    if (foreign) KXLog("err: %zu pasted entries are no cue (the first a %s), %s", foreign, firstForeign, __func__);
    if (out.empty()) return std::nullopt;
    return out;
}

// With cues chosen, the pasted ones start at the time of the last chosen cue; otherwise they keep
// their stored times.
void CuesPlugin::pasteCues() {
    auto snaps = cueSnapshotsFromPasteboardValue(KXPasteboard::objectForKey(kCuesPasteboardKey, kPasteboardName));
    if (!snaps) return;
    auto chosen = chosenCues();
    if (!chosen.empty())
        insertCuesFromSnapshots(*snaps, chosen.back()->startTime());
    else
        pasteCuesFromSnapshots(*snaps);
}

// Moves the pasted cues as a block, keeping their distances. Cues stored at 10 s and 12 s and
// pasted at 30 s give an offset of 10 - 30 = -20, so they land at 30 s and 32 s.
void CuesPlugin::insertCuesFromSnapshots(const std::vector<Value>& snaps, double seconds) {
    if (deleted_.load() || snaps.empty()) return;
    const double t0 = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    std::vector<Ref<CueValue>> pasted;
    for (const Value& snap : snaps) {
        if (!snap.isDictionary()) continue;
        auto cue = createCueAtTime(0);
        cue->loadSnapshot(snap);
        pasted.push_back(cue);
    }
    if (pasted.empty()) return;
    // Worked out once before the loop, because the loop moves the first cue and a later reading
    // would give 0.
    const double offset = pasted.front()->startTime() - t0;
    for (auto& cue : pasted) cue->setStartTime(cue->startTime() - offset);
    resortAndFilterCuesArray();
    reloadOutline();
    selectCuesLater({pasted.front()}, true);
}

// Puts the first cue at a position in the list and shifts all given cues so that the first starts
// at the given time. The position decides the order among cues of equal time, which the stable
// sort preserves. A baseIndex below 0 or past the end means the end.
void CuesPlugin::insertCues(const std::vector<Ref<CueValue>>& cues, double seconds, int32_t baseIndex) {
    if (deleted_.load() || cues.empty() || !cues.front()) return;
    const long n = cuesArray_->lockCount();
    const double t0 = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    long base = (baseIndex < 0 || baseIndex > n) ? n : baseIndex;
    const Ref<CueValue>& first = cues.front();
    // Finding, removing and inserting happen under one lock, so no other thread sees the list
    // without the cue or shifts the index in between.
    cuesArray_->writeLocked([&] {
        const long g = cuesArray_->indexOfIdenticalPtr(first.get());
        // Removing the cue moves everything behind it up by one. With A B C D and A moved to index
        // 2, the base becomes 1, and inserting into B C D gives B A C D: A lands in front of C,
        // which stood at 2.
        if (g != kNotFound && base >= g) --base;
        cuesArray_->removeObject(first);
        // The count was read before the lock was taken and the removal may have shortened the
        // array, so the index is brought back into range here.
        base = std::clamp<long>(base, 0, static_cast<long>(cuesArray_->count()));
        cuesArray_->insertObject(first, base);
    });
    const double offset = first->startTime() - t0;
    for (auto& cue : cues)
        if (cue) cue->setStartTime(cue->startTime() - offset);
}

// The cues may be at the top level, in groups, or both mixed, so both places are searched.
void CuesPlugin::removeFromListAndGroups(const std::vector<Ref<CueValue>>& cues) {
    if (cues.empty()) return;
    cuesArray_->writeLocked([&] {
        for (auto& cue : cues) cuesArray_->removeObject(cue);
    });
    // The groups are walked on a copy once the write lock is released, so nothing that
    // removeSubCues() sets off runs under the lock of the list.
    for (auto& cue : cuesArray_->lockCreateArrayCopy())
        if (cue->isGroup()) cue->removeSubCues(cues);
}

// Takes the cues off the top level without calling prepareToBeDeleted() on them, so a caller that
// still holds them can use them further. deleteSelectedCues() is the path that ends cues for good.
void CuesPlugin::deleteCues(const std::vector<Ref<CueValue>>& cues) {
    if (deleted_.load()) return;
    cuesArray_->writeLocked([&] {
        for (auto& cue : cues) cuesArray_->removeObject(cue);
    });
    resortAndFilterCuesArray();
    reloadOutline();
}

// The selection comes first; the clicked row counts just when nothing is selected, as with a
// context menu on an unselected row. Rows that hold no cue are skipped.
std::vector<Ref<CueValue>> CuesPlugin::chosenCues() const {
    std::vector<Ref<CueValue>> out;
    auto outline = outlineView();
    if (!outline) return out;
    std::vector<long> rows(outline->selectedRowIndexes().begin(), outline->selectedRowIndexes().end());
    if (rows.empty() && outline->clickedRow() != kNotFound) rows.push_back(outline->clickedRow());
    for (long row : rows)
        if (auto cue = std::dynamic_pointer_cast<CueValue>(outline->itemAtRow(row))) out.push_back(cue);
    return out;
}

// The cue's own name, else one made of positions counted from 1. The second member of an unnamed
// group in third place is "Cue 3-2", and in a group named "Intro" it is "Cue Intro-2". A cue that
// is not found counts as 0.
std::string CuesPlugin::displayNameOfCue(const Ref<CueValue>& cue) const {
    if (!cue) return {};
    if (auto name = cue->cueName(); name && !name->empty()) return *name;
    auto top = cues();
    auto indexIn = [](const std::vector<Ref<CueValue>>& list, const Ref<CueValue>& c) {
        auto it = std::find(list.begin(), list.end(), c);
        return it == list.end() ? 0 : static_cast<int>(it - list.begin()) + 1;
    };
    if (auto group = cue->parentCue()) {
        const int member = indexIn(group->subCues(), cue);
        if (auto gname = group->cueName(); gname && !gname->empty())
            return "Cue " + *gname + "-" + std::to_string(member);
        return "Cue " + std::to_string(indexIn(top, group)) + "-" + std::to_string(member);
    }
    return "Cue " + std::to_string(indexIn(top, cue));
}

void CuesPlugin::deleteSelectedCues() {
    if (deleted_.load()) return;
    // Collect the chosen rows before the selection is cleared.
    std::vector<Ref<CueValue>> chosen;
    for (auto& cue : chosenCues()) {
        // Locked cues are left out before the question is asked, so the number in the warning is
        // the number that will go.
        if (cue->locked()) {
            KXLog("err: not deleting locked cue at time %f", cue->startTime());
            continue;
        }
        chosen.push_back(cue);
    }
    if (auto outline = outlineView()) outline->deselectAll();
    // A full-screen output would cover the warning: the deletion goes ahead.
    if (!suppressDeleteWarning() && !RenderContext::willFullscreenHideAModal()) {
        std::string message;
        if (chosen.size() == 1) {
            const auto& cue = chosen.front();
            const std::string when =
                useClockTime()
                    ? strings::clockStringForTimeInMeasures(cue->startTime(), clockBeatsPerMeasure(), clockDivisions())
                    : strings::smpteStringForTimeInSeconds(cue->startTime(), displayFPS());
            const std::string name = displayNameOfCue(cue);
            message = cue->isGroup() ? "Delete group \u201c" + name + "\u201d at time " + when + " and its contents?"
                                     : "Delete \u201c" + name + "\u201d at time " + when + "?";
        } else {
            message = "Delete " + std::to_string(chosen.size()) + " cues?";
        }
        bool suppressed = false;
        const int answer = KXRunAlertPanelSuppressString("Warning!", message, "Yes", "Cancel", "",
                                                         "Don't show this warning again?", &suppressed);
        // The choice not to be warned again is stored even when the user cancels this deletion.
        if (suppressed) setSuppressDeleteWarning(true);
        if (answer != kAlertDefaultReturn) return;
    }
    // The cues are shut down before they leave the list, then taken out of the top level and the
    // groups in one go, so one resort is enough.
    for (auto& cue : chosen) cue->prepareToBeDeleted();
    removeFromListAndGroups(chosen);
    resortAndFilterCuesArray();
    reloadOutline();
}

void CuesPlugin::shiftSelectedCuesByTime(double delta) {
    if (deleted_.load() || !std::isfinite(delta)) return;
    auto chosen = chosenCues();
    // The change is made to all chosen cues first and the list is sorted once afterwards.
    for (auto& cue : chosen)
        if (!cue->locked()) cue->justSetStartTime(cue->startTime() + delta);
    resortAndFilterCuesArray();
    reloadOutline();
    // The sort may have moved the rows, so the old row selection is dropped and the same cues are
    // looked up again by reference.
    if (auto outline = outlineView()) outline->deselectAll();
    selectCuesLater(chosen, false);
}

// Separates neighbouring cues of one target that fall on the same step of the time display. With
// the default step of 0.01, cues at 5.0 and 5.004 both round to step 500, and the second moves to
// 5.014. Just the top-level cues are looked at, and callers resort afterwards if they need the
// order.
void CuesPlugin::validateCueValues() {
    if (deleted_.load()) return;
    double step;
    switch (timeSignatureMode()) {
        case CueTimeSignatureMode::Index: step = 1; break;
        case CueTimeSignatureMode::Beats: step = 1.0 / (clockDivisions() * clockBeatsPerMeasure()); break;
        case CueTimeSignatureMode::Measures: step = 1.0 / clockDivisions(); break;
        // Without a usable frame rate one frame counts as 1/30 second, which also avoids a
        // division by zero.
        case CueTimeSignatureMode::SMPTE: step = displayFPS() > 0 ? 1.0 / displayFPS() : 1.0 / 30; break;
        default: step = 0.01; break;
    }
    std::map<std::string, double> last;
    // Times are compared as whole steps, because two floating-point times that show the same text
    // need not be equal.
    auto steps = [step](double t) { return std::round(t / step); };
    for (auto& cue : cues()) {
        auto target = cue->targetName();
        if (!target) continue;
        auto it = last.find(*target);
        double t = cue->startTime();
        if (it != last.end() && steps(t) == steps(it->second)) {
            t += step;
            cue->justSetStartTime(t);
        }
        last[*target] = t;
    }
}

// Runs on the main thread, where the outline lives. The list is held weakly, but the cues are held
// strongly until the selection is done.
void CuesPlugin::selectCuesLater(const std::vector<Ref<CueValue>>& cues, bool scroll) {
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    dispatch::asyncMainOrNow([weak, cues, scroll] {
        auto p = weak.lock();
        if (!p) return;
        auto outline = p->outlineView();
        if (!outline) return;
        std::set<long> rows;
        // A cue without a row, because the search hides it or its group is collapsed, is passed
        // over.
        for (auto& cue : cues)
            if (long row = outline->rowForItem(cue); row != kNotFound) rows.insert(row);
        outline->selectRowIndexes(rows, !scroll);
        if (scroll && !rows.empty()) outline->scrollRowToVisible(*rows.begin());
    });
}

// ---- sorting, filtering, indexing

std::vector<Ref<CueValue>> CuesPlugin::createFlattenedEnabledCuesArray() const {
    // Members stand in the place of their group, and the group itself is not in the result. A
    // disabled group hides its members; their own flags are not asked, since they follow the
    // group's.
    std::vector<Ref<CueValue>> out;
    for (auto& cue : cues()) {
        if (!cue->enabled()) continue;
        if (cue->isGroup()) {
            for (auto& m : cue->subCues()) out.push_back(m);
        } else {
            out.push_back(cue);
        }
    }
    return out;
}

// Gives an empty vector for an unknown target, unlike sharedCuesForTarget(), and copies the list;
// frequent readers should take the shared one.
std::vector<Ref<CueValue>> CuesPlugin::cuesForTarget(const std::string& target) const {
    auto list = sharedCuesForTarget(target);
    return list ? *list : std::vector<Ref<CueValue>>{};
}

// Copies just the pointer under the lock. A reader keeps its list unchanged even while a resort
// swaps in new ones. Null means the target is unknown, whereas a known target without cues has an
// empty list.
std::shared_ptr<const std::vector<Ref<CueValue>>> CuesPlugin::sharedCuesForTarget(const std::string& target) const {
    std::lock_guard lk(targetsLock_);
    auto it = cuesByTarget_.find(target);
    return it == cuesByTarget_.end() ? nullptr : it->second;
}

std::string CuesPlugin::searchText() const {
    std::lock_guard lk(searchLock_);
    return searchText_;
}

// The inner scope releases the lock before the resort, which reads the text through searchText()
// and so takes the same lock again.
void CuesPlugin::setSearchText(const std::string& text) {
    {
        std::lock_guard lk(searchLock_);
        searchText_ = text;
    }
    resortAndFilterCuesArray();
    reloadOutline();
}

// Rebuilds everything derived from the cues. It has to follow each change of time, target, type,
// enabled flag or membership, and it may run on whichever thread made the change; each result is
// published under its own lock or as an atomic.
void CuesPlugin::resortAndFilterCuesArray() {
    if (deleted_.load()) return;
    // Each cue's time read once, not at every comparison.
    cuesArray_->writeLocked([&] {
        auto& entries = cuesArray_->array();
        std::vector<std::pair<double, Ref<CueValue>>> timed;
        timed.reserve(entries.size());
        // std::move is just a cast here, so the start time is read before the reference is moved,
        // whatever order the arguments are evaluated in.
        for (auto& cue : entries) timed.emplace_back(cue->startTime(), std::move(cue));
        // Stable, so cues of equal time keep the order they had in the list, for example the place
        // insertCues() gave them.
        std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < timed.size(); ++i) entries[i] = std::move(timed[i].second);
    });
    auto all = cues();
    // The search narrows just the rows of the outline. Everything below works from the full list,
    // so a search does not change what is played.
    sortedFiltered_->lockReplaceWithObjectsFromArray(filterCues(all, searchText()));

    auto flat = createFlattenedEnabledCuesArray();
    // The cues by target compared literally, ignoring case and diacritics, in time order.
    std::map<std::string, std::vector<Ref<CueValue>>> byFolded;
    for (auto& cue : flat)
        if (auto target = cue->targetName()) byFolded[mirror::foldForSearch(*target)].push_back(cue);
    std::map<std::string, std::shared_ptr<const std::vector<Ref<CueValue>>>> byTarget;
    auto fill = [&](const std::string& name) {
        auto it = byFolded.find(mirror::foldForSearch(name));
        // Names that differ in case get an entry each with the same cues, and a name without cues
        // gets an empty list rather than none.
        byTarget[name] = std::make_shared<const std::vector<Ref<CueValue>>>(
            it == byFolded.end() ? std::vector<Ref<CueValue>>{} : it->second);
    };
    // Data sources are entered first; addLayer() then skips a name that is already there, so
    // layerTargets_ holds no name twice.
    for (auto& ds : dataSources())
        if (auto name = ds->cueNodeName()) fill(*name);
    // The layers of the canvas (groups' members too), then media targets no layer has yet.
    std::vector<std::string> layers;
    auto addLayer = [&](const std::string& name) {
        if (byTarget.count(name)) return;
        fill(name);
        layers.push_back(name);
    };
    for (const auto& name : canvasLayerNames()) addLayer(name);
    for (auto& cue : flat)
        if (cue->type() == kCueTypeMediaTrigger && cue->targetName()) addLayer(*cue->targetName());
    {
        // Both are exchanged under one lock, so a reader finds layer names and lists of the same
        // resort.
        std::lock_guard lk(targetsLock_);
        cuesByTarget_.swap(byTarget);
        layerTargets_.swap(layers);
    }
    // Released after the lock.
    byTarget.clear();

    double end = 0;
    if (!all.empty()) {
        // Taken from the full list, so a disabled last cue still counts towards the end.
        end = all.back()->startTime();
        // A media trigger in the last place gets two more frames, so the timeline does not end at
        // the moment it fires: 0.08 s at 25 fps, or two seconds when no frame rate is set.
        if (all.back()->type() == kCueTypeMediaTrigger && !useClockTime())
            end += displayFPS() > 0 ? 2.0 / displayFPS() : 2.0;
    }
    timelineEnd_.store(end);
    if (timeCalc_) {
        timeCalc_->setStartTime(startTime());
        // The end is kept at or after the start, as all cues may lie before the start time of the
        // list.
        timeCalc_->setEndTime(std::max(end, startTime()));
    }

    // Cues that start together share one index and the next later time gets the next number: start
    // times 0, 0 and 5 give 0, 0 and 1.
    uint64_t index = 0;
    bool any = false;
    double lastTime = -100000, lastMark = -100000;
    // At least a twenty-fifth of the range lies between two marks. Over 100 s the spacing is 4 s,
    // so cues at 0, 3, 5 and 9.5 are marked at 0, 5 and 9.5.
    const double spacing = (std::max(end, startTime()) - startTime()) / 25;
    std::vector<double> marks;
    for (auto& cue : flat) {
        const double start = cue->startTime();
        if (start > lastTime) {
            // The first cue keeps index 0; counting starts with the second distinct time.
            if (any) ++index;
            any = true;
        }
        if (autoSliderMarks() && start > lastMark + spacing) {
            marks.push_back(start);
            lastMark = start;
        }
        cue->setTimeIndex(index);
        // The group is not in the flattened array, so it gets its index through its members, which
        // share its start time.
        if (auto group = cue->parentCue()) group->setTimeIndex(index);
        lastTime = start;
    }
    {
        // One resort's marks at a time, on the slider as in the list.
        std::lock_guard lk(marksLock_);
        showTimeline(marks);
        sliderMarks_.swap(marks);
    }
    showTime(currentTime());
    // The flags are raised after the data is in place, so whoever sees them finds the new lists
    // and marks.
    sliderMarksChanged_.store(true);
    publishedCuesNeedsUpdate_.store(true);
    if (timeCalc_) refreshTransportLater();
}

std::vector<double> CuesPlugin::sliderMarks() const {
    std::lock_guard lk(marksLock_);
    return sliderMarks_;
}

// An empty text lets everything through. Names, targets and notes are tried first for each type,
// then the value according to the type, so "1" finds an Index cue of 1 as well as a Float cue of
// exactly 1.
std::vector<Ref<CueValue>> CuesPlugin::filterCues(const std::vector<Ref<CueValue>>& cues,
                                                  const std::string& text) const {
    if (text.empty()) return cues;
    const double v = Value(text).toDouble(0);
    // Text that is no number also converts to 0, so a real zero is recognised by its spelling, "0"
    // or "0.0".
    const bool numeric = v != 0 || text == "0" || text == "0.0";
    const bool normalised = numeric && v >= 0 && v <= 1;
    const bool integral = numeric && v == std::floor(v);
    const bool dash = text == "-";
    const bool yes = strings::equalsCaseInsensitive(text, "YES") || strings::equalsCaseInsensitive(text, "TRUE") ||
                     strings::equalsCaseInsensitive(text, "ON");
    const bool no = strings::equalsCaseInsensitive(text, "NO") || strings::equalsCaseInsensitive(text, "FALSE") ||
                    strings::equalsCaseInsensitive(text, "OFF");
    auto contains = [&](const std::optional<std::string>& s) {
        return s && strings::containsCaseInsensitive(*s, text);
    };
    std::vector<Ref<CueValue>> out;
    for (auto& cue : cues) {
        bool pass = contains(cue->cueName()) || contains(cue->targetName()) || contains(cue->cueNote());
        if (!pass) {
            switch (cue->type()) {
                case kCueTypeFloat: pass = normalised && cue->doubleValue() == v; break;
                case kCueTypeIndex: pass = integral && cue->intValue() == v; break;
                case kCueTypeBool: pass = (yes && cue->boolValue()) || (no && !cue->boolValue()); break;
                case kCueTypeEvent: pass = dash; break;
                case kCueTypeMediaTrigger: pass = contains(cue->fileName()); break;
                case kCueTypeString: pass = contains(cue->stringValue()); break;
                // A group stays when at least one of its members matches. The recursion ends after
                // one level because groups do not nest.
                case kCueTypeGroup: pass = !filterCues(cue->subCues(), text).empty(); break;
                default: break;
            }
        }
        if (pass) out.push_back(cue);
    }
    return out;
}

// ---- data sources

namespace {
// Counts the name reads of the two lookups below over all lists, which shows whether a load looks
// names up once or once per cue. Relaxed order is enough for a plain count.
std::atomic<size_t> nameReads{0};
}  // namespace

// Walks all sources for an exact match. For many names in a row, dataSourcesByName() reads each
// name just once.
Ref<CueValueDataSource> CuesPlugin::findDataSourceWithName(const std::string& name) const {
    for (auto& ds : dataSources()) {
        nameReads.fetch_add(1, std::memory_order_relaxed);
        if (ds->cueNodeName() == name) return ds;
    }
    return nullptr;
}

std::unordered_map<std::string, Ref<CueValueDataSource>> CuesPlugin::dataSourcesByName() const {
    std::unordered_map<std::string, Ref<CueValueDataSource>> byName;
    dataSources_->lockForEach([&](const Ref<CueValueDataSource>& ds) {
        nameReads.fetch_add(1, std::memory_order_relaxed);
        // try_emplace keeps the first of two equal names, the same one findDataSourceWithName()
        // would return.
        if (auto name = ds->cueNodeName()) byName.try_emplace(std::move(*name), ds);
    });
    return byName;
}

size_t CuesPlugin::dataSourceNameReads() { return nameReads.load(); }

// No name counts as not unique, so a caller may use a true answer as permission to use the name.
bool CuesPlugin::isThisDataSourceNameUnique(const std::optional<std::string>& name) const {
    if (!name) return false;
    bool unique = true;
    dataSources_->lockForEach([&](const Ref<CueValueDataSource>& ds) {
        if (ds->cueNodeName() == *name) unique = false;
    });
    return unique;
}

// The names of a plug-in's data sources, handing out new unique ones: "Base", else "Base n" from the
// first free n. The names are gathered once, so naming many sources in one go stays linear.
class CuesPlugin::DataSourceNames {
public:
    // The names are a copy from this moment. The object should live for one call, since names
    // given to sources by others afterwards are not in it.
    explicit DataSourceNames(const CuesPlugin& plugin) : plugin_(plugin) {
        plugin.dataSources_->lockForEach([&](const Ref<CueValueDataSource>& ds) {
            if (auto name = ds->cueNodeName()) taken_.insert(std::move(*name));
        });
    }
    // Returns a free name and reserves it, so later calls on the same object do not give it out
    // again.
    std::string take(const std::optional<std::string>& base, int64_t type) {
        const std::string b = base ? *base : baseNameForType(type);
        // A given base is tried bare first, then as "Kick 1", "Kick 2"; a base from the type
        // starts numbered, as "Float 1".
        int counter = base ? 0 : 1;
        // "Value" starts behind the number of sources: with three in the list the first try is
        // "Value 4".
        if (b == "Value") counter = static_cast<int>(plugin_.dataSources_->lockCount()) + 1;
        // Every candidate below the one this base reached last time is taken already.
        int& reached = reached_[b];
        for (counter = std::max(counter, reached);; ++counter) {
            std::string candidate = counter == 0 ? b : b + " " + std::to_string(counter);
            // The insertion is test and reservation in one. With "Kick" taken, a request for it
            // gives "Kick 1" and sets reached to 2, so the next request starts at "Kick 2".
            if (taken_.insert(candidate).second) {
                reached = counter + 1;
                return candidate;
            }
        }
    }

private:
    const CuesPlugin& plugin_;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> reached_;
};

// Reserves nothing beyond this call: asked twice without a source being made in between, it gives
// the same name twice.
std::string CuesPlugin::nextUniqueDataSourceNameForBaseString(const std::optional<std::string>& base, int64_t type) {
    return DataSourceNames(*this).take(base, type);
}

Ref<CueValueDataSource> CuesPlugin::createDataSourceOfType(int64_t type, const std::optional<std::string>& baseName) {
    if (deleted_.load()) return nullptr;
    DataSourceNames names(*this);
    return createDataSourceNamed(type, names.take(cleanedDataSourceName(baseName), type));
}

// The result has one entry per wanted source in the same order, null where none could be made, and
// loadLocalPresetSnapshot() matches its entries by that index. A deleted list gives an empty
// vector.
std::vector<Ref<CueValueDataSource>> CuesPlugin::createDataSourcesOfTypes(
    const std::vector<std::pair<int64_t, std::optional<std::string>>>& wanted) {
    std::vector<Ref<CueValueDataSource>> made;
    if (deleted_.load()) return made;
    DataSourceNames names(*this);
    made.reserve(wanted.size());
    for (const auto& [type, baseName] : wanted)
        made.push_back(createDataSourceNamed(type, names.take(cleanedDataSourceName(baseName), type)));
    return made;
}

// Expects a name that is already cleaned and unique, as it goes straight into the address. There
// is no resort here, so the target index learns the name with the next one.
Ref<CueValueDataSource> CuesPlugin::createDataSourceNamed(int64_t type, const std::string& name) {
    auto node = space()->findNodeForAddress("/" + pluginName() + "/" + name, true);
    auto ds = CueValueDataSource::createWithNode(node, type);
    if (!ds) return nullptr;
    dataSources_->lockAddObject(ds);
    ds->setDelegate(selfRef<CuesPlugin>());
    ds->setColorMode(colorMode());
    optionsNeedRefresh();
    return ds;
}

// Makes a source for one value dragged from a remote server's node. The value is checked
// completely before the source is created, so a refused drop leaves nothing behind.
Ref<CueValueDataSource> CuesPlugin::createDataSourceFromDragValueDict(const Value& dict) {
    auto drag = oscsenddrag::readValueDrag(dict);
    if (!drag || deleted_.load()) return nullptr;
    auto server = oscqueryservers::finder(drag->serverName);
    auto space = server && server->outPort() ? server->addressSpace() : nullptr;
    auto ref = J5OSCNodeValueRef::createWithSnapshot(drag->snap);
    if (!ref) return nullptr;
    // An unknown server, node or node type ends in a null store, which the checks below report in
    // one place.
    auto node = space ? std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(ref->address())) : nullptr;
    auto store = node ? node->nodeValue() : nullptr;
    // A data source sends one value to the node's address, so it can stand only for the single
    // value of a node: any other would set the node's first value.
    if (ref->index() != 0) {
        KXLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", __func__);
        return nullptr;
    }
    if (!store || store->numberOfValues() < 1) {
        KXLog("\t\terr: the dropped value %s of \"%s\" is not known, %s", ref->description().c_str(),
              drag->serverName.c_str(), __func__);
        return nullptr;
    }
    if (store->numberOfValues() > 1) {
        KXLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", __func__);
        return nullptr;
    }
    // The remote node's name is just the wish; it is cleaned and numbered like a typed one. The
    // drop is then handed to the source, which takes its settings from it.
    auto ds = createDataSourceOfType(kCueTypeNone, node->nodeName());
    if (ds) ds->oscSendDropHappened(dict);
    return ds;
}

// Makes a source for each suitable value at or below the dropped node, at most
// kMaxNodeDropDataSources. When the limit is reached, the sources made so far are kept and
// returned.
std::vector<Ref<CueValueDataSource>> CuesPlugin::createDataSourcesFromDragNodeDict(const Value& dict) {
    std::vector<Ref<CueValueDataSource>> made;
    auto drag = oscsenddrag::readNodeDrag(dict);
    if (!drag || deleted_.load()) return made;
    auto server = oscqueryservers::finder(drag->serverName);
    auto space = server ? server->addressSpace() : nullptr;
    // "/" stands for the address space itself, which is its own top node.
    Ref<OSCNode> top = !space ? nullptr : drag->address == "/" ? space : space->findNodeForAddress(drag->address);
    if (!top) {
        KXLog("\t\terr: the dropped node %s of \"%s\" is not known, %s", drag->address.c_str(),
              drag->serverName.c_str(), __func__);
        return made;
    }
    // Depth first, the node's own values before its children's; the mirror's depth is bounded.
    std::vector<Ref<OSCNode>> stack{top};
    while (!stack.empty()) {
        Ref<OSCNode> node = stack.back();
        stack.pop_back();
        auto mirrored = std::dynamic_pointer_cast<J5OSCNode>(node);
        auto store = mirrored ? mirrored->nodeValue() : nullptr;
        // Only nodes of one value make data sources (see createDataSourceFromDragValueDict).
        const auto refs = store ? store->valueRefs() : std::vector<Ref<J5OSCNodeValueRef>>();
        for (const auto& ref : refs.size() == 1 ? refs : std::vector<Ref<J5OSCNodeValueRef>>()) {
            if (made.size() >= kMaxNodeDropDataSources) {
                KXLog("\t\terr: a dropped node holds more than %zu values, the rest refused, %s",
                      kMaxNodeDropDataSources, __func__);
                return made;
            }
            // Each value takes the path of a single drop, so the same checks hold; a refused one
            // is left out and does not count towards the limit.
            if (auto ds = createDataSourceFromDragValueDict(
                    oscsenddrag::valueDragDict(ref->createSnapshot(), drag->serverName)))
                made.push_back(ds);
        }
        auto children = node->nodeContents();
        // The stack hands out the last entry first, so the children go on in reverse: for A and B,
        // B is pushed first and A is visited first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return made;
}

// Returns the name that is in force afterwards, so the text field can show it: the old one when
// the typed name is empty, unchanged or refused by the node, otherwise the cleaned one, numbered
// if taken.
std::string CuesPlugin::renameDataSource(const Ref<CueValueDataSource>& ds, const std::string& typed) {
    auto node = ds ? ds->cueNode() : nullptr;
    if (!node) return {};
    const std::string old = node->nodeName();
    auto cleaned = cleanedDataSourceName(typed);
    if (!cleaned || *cleaned == old) return old;
    const std::string name = nextUniqueDataSourceNameForBaseString(*cleaned, ds->type());
    if (!node->setNodeName(name)) return old;
    // This has to follow the renaming of the node, because the new name is read from the source
    // and given to all cues that still carry the old one.
    cueValueDataSourceNameChangedFrom(ds, old);
    return name;
}

// Cues of the source lose their target and type. With deleteAssociatedCues they are deleted as
// well, except locked ones, which stay in the list without a target.
void CuesPlugin::deleteDataSource(const Ref<CueValueDataSource>& ds, bool deleteAssociatedCues) {
    if (!ds) return;
    // Read before the source is shut down, because the cues are found by this name.
    const std::string name = ds->cueNodeName().value_or("");
    if (ds->inspected()) CueValueDataSource::uninspectThisObject(ds);
    ds->prepareToBeDeleted();
    dataSources_->lockRemoveObject(ds);
    std::vector<Ref<CueValue>> doomed;
    auto untarget = [&](const Ref<CueValue>& cue) {
        // A media trigger names a layer, not a data source, so one with the same target text is
        // left alone.
        if (cue->type() == kCueTypeMediaTrigger || cue->targetName() != name) return false;
        cue->setTargetName(std::nullopt);
        cue->setType(kCueTypeNone);
        if (deleteAssociatedCues && !cue->locked()) {
            cue->prepareToBeDeleted();
            // Collected here and removed after the walk, so the groups' member lists are not
            // changed while they are being gone through.
            doomed.push_back(cue);
        }
        return true;
    };
    for (auto& cue : cues()) {
        if (untarget(cue) || !cue->isGroup()) continue;
        for (auto& m : cue->subCues()) untarget(m);
    }
    removeFromListAndGroups(doomed);
    resortAndFilterCuesArray();
    reloadOutline();
    optionsNeedRefresh();
}

// With an old and a new name it is a rename, and media triggers follow it. Other layer changes
// carry no names and just need the resort, which reads the layer names afresh.
void CuesPlugin::layersChangedNotification(const Value& userInfo) {
    if (deleted_.load()) return;
    if (userInfo["oldLayerName"].isString() && userInfo["newLayerName"].isString()) {
        const std::string was = userInfo["oldLayerName"].asString(), now = userInfo["newLayerName"].asString();
        forEachCueAndMember([&](const Ref<CueValue>& cue) {
            if (cue->type() == kCueTypeMediaTrigger && cue->targetName() == was) cue->setTargetName(now);
        });
    }
    resortUnlessLoading();
}

// Calls the function for a group itself and then for its members, so callers need not treat groups
// separately.
void CuesPlugin::forEachCueAndMember(const std::function<void(const Ref<CueValue>&)>& fn) const {
    for (auto& cue : cues()) {
        fn(cue);
        if (cue->isGroup())
            for (auto& m : cue->subCues()) fn(m);
    }
}

// Loading a preset sets off many of these callbacks; they stay quiet because
// loadLocalPresetSnapshot() ends with one resort and one reload.
void CuesPlugin::resortUnlessLoading() {
    if (loadingPreset_.load()) return;
    resortAndFilterCuesArray();
    reloadOutline();
}

void CuesPlugin::cueValueDataSourceNameChangedFrom(const Ref<CueValueDataSource>& ds, const std::string& oldName) {
    auto now = ds ? ds->cueNodeName() : std::nullopt;
    if (!now) return;
    forEachCueAndMember([&](const Ref<CueValue>& cue) {
        // The counterpart of the layer rename: here media triggers are the ones left out, as their
        // target is a layer.
        if (cue->type() != kCueTypeMediaTrigger && cue->targetName() == oldName) cue->setTargetName(now);
    });
    resortUnlessLoading();
}

void CuesPlugin::cueValueDataSourcePossibleValsChangedFrom(const Ref<CueValueDataSource>& ds,
                                                           const std::vector<OSCValue>& old) {
    if (loadingPreset_.load() || !ds) return;
    auto name = ds->cueNodeName();
    if (!name) return;
    // Read once, so all cues compare the old values with the same new list.
    const auto now = ds->possibleVals();
    forEachCueAndMember([&](const Ref<CueValue>& cue) {
        if (cue->type() != kCueTypeMediaTrigger) cue->cueValueDataSourcePossibleValsChanged(*name, old, now);
    });
    resortUnlessLoading();
}

// A cue's value is read by its type, so the cues of a source have to take over the new type with
// it.
void CuesPlugin::cueValueDataSourceTypeChanged(const Ref<CueValueDataSource>& ds) {
    auto name = ds ? ds->cueNodeName() : std::nullopt;
    if (!name) return;
    const int64_t type = ds->type();
    forEachCueAndMember([&](const Ref<CueValue>& cue) {
        if (cue->type() != kCueTypeMediaTrigger && cue->targetName() == *name) cue->setType(type);
    });
    resortUnlessLoading();
}

void CuesPlugin::cueValueDataSourceChanged(const Ref<CueValueDataSource>&, bool displayNeedsUpdate) {
    optionsNeedRefresh();
    if (displayNeedsUpdate && !loadingPreset_.load()) reloadOutline();
}

// ---- cue callbacks

bool CuesPlugin::cueValueIsPathSafe(CueValue* cue, const std::string& path) { return !cue || !isOwnPath(path); }

void CuesPlugin::cueValueChanged(const Ref<CueValue>&) {
    if (!loadingPreset_.load()) resortAndFilterCuesArray();
}

void CuesPlugin::cueValueMediaUpdated(const Ref<CueValue>&) {
    if (deleted_.load()) return;
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    dispatch::asyncMainOrNow([weak] {
        if (auto p = weak.lock()) p->reloadOutline();
    });
}

// ---- snapshots

Value CuesPlugin::createLocalPresetSnapshot() {
    // A deleted list has already dropped its content, so it answers null rather than an empty
    // preset that could be stored over a good one.
    if (deleted_.load()) return Value();
    Value snap = Value::dictionary();
    if (timeSlider_) snap.set("timeSlider", timeSlider_->createSnapshot());
    for (const auto& [key, button] : transportButtons())
        if (button) snap.set(key, button->createSnapshot());
    Value::Array cueSnaps;
    for (auto& cue : cues()) cueSnaps.push_back(cue->createSnapshot());
    // Entries that could not be read as cues at load time go back into the list on saving, so
    // loading and saving a preset does not lose them.
    keptCues_.restoreInto(cueSnaps);
    snap.set("cues", Value(std::move(cueSnaps)));
    Value::Array dsSnaps;
    for (auto& ds : dataSources()) dsSnaps.push_back(ds->createSnapshot());
    keptDataSources_.restoreInto(dsSnaps);
    snap.set("cuesDataSources", Value(std::move(dsSnaps)));
    snap.set("timeSignatureMode", timeSignatureMode_.load());
    snap.set("colorMode", colorMode_.load());
    snap.set("clipDisplayMode", clipDisplayMode_.load());
    snap.set("preloadMedia", preloadMedia_.load());
    snap.set("autoFollowTime", autoFollowTime_.load());
    snap.set("slaveToSync", slaveToSync_.load());
    snap.set("syncOffset", syncOffset_.load());
    // Written under a new key, because the older "startTime" lay one frame early; the load tells
    // the two formats apart by which key is there.
    snap.set("startTime1", startTime_.load());
    snap.set("timeDisplayMode", static_cast<double>(timeDisplayMode_.load()));
    snap.set("displayFPS", displayFPS_.load());
    snap.set("clockBPM", clockBPM_.load());
    snap.set("autoSliderMarks", autoSliderMarks_.load());
    snap.set("autoPauseAtCues", autoPauseAtCues_.load());
    snap.set("clockBeatsPerMeasure", beatsPerMeasure_.load());
    snap.set("clockDivisions", clockDivisions_.load());
    snap.set("loopMode", loopMode_.load());
    if (setByFloatReceiver_) snap.set("setByFloatReceiver", setByFloatReceiver_->createSnapshot());
    if (setByIndexReceiver_) snap.set("setByIndexReceiver", setByIndexReceiver_->createSnapshot());
    if (setByNameReceiver_) snap.set("setByNameReceiver", setByNameReceiver_->createSnapshot());
    if (Value picker = syncPicker_->createSnapshot(); picker.isDictionary()) snap.set("timeSyncPickerPUB", picker);
    if (clockReceiver_) snap.set("desiredSyncReceiverName", clockReceiver_->desiredName());
    return snap;
}

// Loads in the order of dependence: the frame rate before the times that are converted with it,
// data sources before the cues that take their type from them. A key that is missing mostly leaves
// the present setting alone, and numbers that are not finite fall back.
void CuesPlugin::loadLocalPresetSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    loadingPreset_.store(true);
    // Their actions stay quiet: the pause state is applied once the rest is loaded, and the pass
    // shows the time.
    if (timeSlider_ && snap["timeSlider"].isDictionary()) timeSlider_->loadSnapshotAndOutput(snap["timeSlider"], false);
    for (const auto& [key, button] : transportButtons())
        if (button && snap[key].isDictionary()) button->loadSnapshotAndOutput(snap[key], false);
    if (snap.has("preloadMedia")) preloadMedia_.store(snap["preloadMedia"].toBool(true));
    // Comes before the start time, because the older format needs the frame rate: at 25 fps a
    // stored "startTime" of 9.96 becomes 10.
    if (snap.has("displayFPS")) setDisplayFPS(finiteOr(snap["displayFPS"], displayFPS()));
    if (snap.has("startTime1"))
        setStartTime(finiteOr(snap["startTime1"], 0));
    else
        setStartTime(finiteOr(snap["startTime"], 0) + 1.0 / displayFPS());
    if (snap.has("syncOffset")) setSyncOffset(finiteOr(snap["syncOffset"], 0));
    // Stored tempo and beats go through the setters' clamps like every other path.
    if (snap.has("clockBPM")) setClockBPM(finiteOr(snap["clockBPM"], clockBPM()));
    if (snap.has("clockBeatsPerMeasure")) setClockBeatsPerMeasure(snap["clockBeatsPerMeasure"].toInt(4));
    if (snap.has("clockDivisions")) setClockDivisions(snap["clockDivisions"].toInt(4));
    if (snap.has("timeDisplayMode")) setTimeDisplayMode(snap["timeDisplayMode"].toInt(4));
    if (snap.has("autoFollowTime")) setAutoFollowTime(snap["autoFollowTime"].toBool(true));
    if (snap.has("autoSliderMarks")) setAutoSliderMarks(snap["autoSliderMarks"].toBool(true));
    if (snap.has("autoPauseAtCues")) setAutoPauseAtCues(snap["autoPauseAtCues"].toBool(false));
    if (snap.has("clipDisplayMode")) setClipDisplayMode(snap["clipDisplayMode"].toInt(1));
    if (snap["cuesDataSources"].isArray()) {
        auto old = dataSources_->lockCreateArrayCopy();
        // The old sources leave the array before new ones are named. Otherwise their names would
        // still be taken, and a stored "Float 1" would come back as "Float 1 1", which the cues do
        // not know.
        dataSources_->lockRemoveAllObjects();
        for (auto& ds : old) ds->prepareToBeDeleted();
        // A stored name is cleaned and kept unique before it names a node.
        std::vector<Value> entries;
        std::vector<std::pair<int64_t, std::optional<std::string>>> wanted;
        keptDataSources_.clear();
        const Value::Array& stored = snap["cuesDataSources"].asArray();
        for (size_t i = 0; i < stored.size(); ++i) {
            const Value& dsSnap = stored[i];
            // Skipping here, before either vector grows, keeps entries and wanted in step, so the
            // same index means the same source below.
            if (keptDataSources_.keepUnlessDictionary(dsSnap, i, "cue data source", pluginName())) continue;
            Value entry = dsSnap;
            std::optional<std::string> stored;
            if (entry["nodeName"].isString()) stored = entry["nodeName"].asString();
            // Taken out so that loadSnapshot() cannot put the raw stored name back over the
            // cleaned and unique one.
            entry.remove("nodeName");
            entries.push_back(std::move(entry));
            wanted.emplace_back(kCueTypeNone, std::move(stored));
        }
        const auto made = createDataSourcesOfTypes(wanted);
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i]) made[i]->loadSnapshot(entries[i]);
    }
    if (snap.has("colorMode")) setColorMode(snap["colorMode"].toInt(0));
    // Clamped before the conversion, so the enum holds one of its values 0 to 4 whatever the
    // snapshot says.
    if (snap.has("timeSignatureMode"))
        setTimeSignatureMode(CueTimeSignatureMode(std::clamp<int64_t>(snap["timeSignatureMode"].toInt(4), 0, 4)));
    if (snap["cues"].isArray()) {
        auto old = cuesArray_->lockCreateArrayCopy();
        cuesArray_->lockRemoveAllObjects();
        // The filtered rows are emptied as well, so the outline finds none of the old cues, which
        // are shut down next.
        sortedFiltered_->lockRemoveAllObjects();
        for (auto& cue : old) cue->prepareToBeDeleted();
        // Built once for all cues, so a preset with many cues and sources does not search all
        // sources for each cue.
        const auto byName = dataSourcesByName();
        keptCues_.clear();
        const Value::Array& stored = snap["cues"].asArray();
        for (size_t i = 0; i < stored.size(); ++i) {
            const Value& cueSnap = stored[i];
            if (keptCues_.keepUnlessDictionary(cueSnap, i, "cue", pluginName())) continue;
            auto cue = createCueAtTime(0);
            // The key marks the current format; a snapshot without it goes through the conversion
            // with the frame rate loaded above.
            if (cueSnap.has("startTime1"))
                cue->loadSnapshot(cueSnap);
            else
                cue->loadLegacySnapshot(cueSnap, displayFPS());
            // The source's type wins over the one stored in the cue, so both agree on how the
            // value is read.
            if (auto target = cue->targetName())
                if (const auto ds = byName.find(*target); ds != byName.end()) cue->justSetType(ds->second->type());
        }
    }
    if (snap.has("slaveToSync")) setSlaveToSync(snap["slaveToSync"].toBool(false));
    if (snap.has("loopMode")) setLoopMode(snap["loopMode"].toInt(2));
    for (auto [key, receiver] : {std::pair{"setByFloatReceiver", setByFloatReceiver_.get()},
                                 std::pair{"setByIndexReceiver", setByIndexReceiver_.get()}})
        if (snap[key].isDictionary() && receiver) receiver->loadSnapshot(snap[key]);
    if (snap["setByNameReceiver"].isDictionary() && setByNameReceiver_)
        setByNameReceiver_->loadSnapshot(snap["setByNameReceiver"]);
    // The sync pop-up's receivers, then the source it names (kept while that plug-in is missing).
    if (snap["timeSyncPickerPUB"].isDictionary()) syncPicker_->loadSnapshotAndOutput(snap["timeSyncPickerPUB"], false);
    if (snap["desiredSyncReceiverName"].isString() && clockReceiver_) {
        const std::string name = snap["desiredSyncReceiverName"].asString();
        clockReceiver_->setDesiredName(name);
        // The first item is the fallback: if the named source is not in the menu, it stays shown
        // while the clock receiver still keeps the wanted name.
        syncPicker_->selectItemAtIndex(0, false);
        if (!name.empty() && syncPicker_->indexOfItemWithTitle(name) >= 0)
            syncPicker_->selectItemWithTitle(name, false);
        // The selections above were made without output, so the receiver is told by hand to take
        // up the chosen item.
        clockReceiver_->popUpButtonUsed();
    }
    // Cleared before the closing steps, because reloadOutline() returns at once while it is set
    // and the outline would keep the old rows.
    loadingPreset_.store(false);
    optionsNeedRefresh();
    updateTimeCalcRate();
    if (timeCalc_ && syncSourceKind_.load() == 0) timeCalc_->seekToTime(0);
    pauseButtonUsed();
    resortAndFilterCuesArray();
    reloadOutline();
}

Value CuesPlugin::createSnapshot() {
    if (deleted_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    Value own = createLocalPresetSnapshot();
    // The preset's keys lie flat beside those of the base class and replace equal ones, so
    // loadSnapshot() can hand the same dictionary to loadLocalPresetSnapshot().
    for (const auto& key : own.keys()) snap.set(key, own[key]);
    // Stored here and not in createLocalPresetSnapshot(), so a preset does not contain the
    // collection of presets it belongs to.
    if (localPresetControl_) snap.set("lclPrsts", localPresetControl_->createSnapshot());
    return snap;
}

void CuesPlugin::loadSnapshot(const Value& snap) {
    if (deleted_.load() || !snap.isDictionary()) return;
    // Set around the base class as well, so callbacks from its load do not resort a list that is
    // about to be replaced.
    loadingPreset_.store(true);
    KXPlugin::loadSnapshot(snap);
    const bool content = restoreContent();
    if (content) {
        if (snap["lclPrsts"].isDictionary() && localPresetControl_)
            localPresetControl_->loadSnapshotAndOutput(snap["lclPrsts"], false);
        loadLocalPresetSnapshot(snap);
    }
    // loadLocalPresetSnapshot() has cleared the flag already; this matters when the content is not
    // restored, as the list would otherwise stay silent for good.
    loadingPreset_.store(false);
}

// ---- the window

void CuesPlugin::setPanelControls(const PanelControls& controls) {
    // The controls are kept weakly: the window owns them, and the list can outlive it.
    addButton_ = controls.add;
    removeButton_ = controls.remove;
    timeLabel_ = controls.timeLabel;
    cueNameLabel_ = controls.cueNameLabel;
    previousControl_ = controls.previous;
    pauseControl_ = controls.pause;
    nextControl_ = controls.next;
    randomControl_ = controls.random;
    syncControl_ = controls.sync;
    timeSliderControl_ = controls.timeSlider;
    sliderMarksView_ = controls.sliderMarks;
}

// An entry is null once its control is gone, so callers check each one.
CuesPlugin::PanelControls CuesPlugin::panelControls() const {
    return {addButton_.lock(),       removeButton_.lock(),      timeLabel_.lock(),      cueNameLabel_.lock(),
            previousControl_.lock(), pauseControl_.lock(),      nextControl_.lock(),    randomControl_.lock(),
            syncControl_.lock(),     timeSliderControl_.lock(), sliderMarksView_.lock()};
}

void CuesPlugin::setOutlineView(const Ref<KXNSOutlineView>& outline) { outlineView_ = outline; }

// Off the main thread (the cue pass crosses cues many times a second) one reload waits at a
// time: it reads the cues as they are when it runs, so later asks until then are in it.
void CuesPlugin::reloadOutline() {
    if (loadingPreset_.load()) return;
    const bool queued = !dispatch::isMainThread();
    // The exchange lets one caller queue the reload and turns the others away until it runs. Calls
    // on the main thread skip the flag and reload directly.
    if (queued && outlineReloadQueued_.exchange(true)) return;
    WeakRef<CuesPlugin> weak = selfRef<CuesPlugin>();
    dispatch::asyncMainOrNow([weak, queued] {
        auto p = weak.lock();
        if (!p) return;
        // Cleared before the data is read, so a change that comes in during the reload queues
        // another one instead of being lost.
        if (queued) p->outlineReloadQueued_.store(false);
        if (auto outline = p->outlineView()) outline->reloadData();
    });
}
