/*
 * Edits one looper's settings and track list from an inspector pane. An action looks up the
 * inspected looper, writes the control's value to it and asks for a refresh; refresh() then copies
 * the looper's settings back into the controls, so the looper holds the truth and the pane follows
 * it. The mode presets are the exception: they belong to the DataLooperTrack class and not to one
 * looper. The inspector is also the track table's data source, and the table is reloaded when
 * setTablesNeedRefresh() has marked it. The controls come from buildOptions(), so code that may
 * run before it checks them for null.
 */
#include "app/plugins/looper/DataLooperOptions.h"

#include <algorithm>
#include <cmath>

#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

namespace {
// The title does the matching: refresh() compares it with a stored preset's selectedItemName, so
// it has to be spelled like the item in the track's mode pop-up. The name is stored beside it as
// "nam".
struct Preset {
    const char* name;
    const char* title;
};
// Entry i belongs to presetButtons[i], so the order and the count of five must stay in step with
// that array and the loops over it.
constexpr Preset kPresets[5] = {
    {"Solo", "Solo"}, {"Play", "Play"}, {"R.New", "Rec(New)"}, {"R.Add", "Rec(Add)"}, {"R.Over", "Rec(Over)"}};

// A control that isn't built yet reads as off.
bool on(const Ref<ui::Button>& b) { return b && b->state() == ui::ControlState::On; }
void show(const Ref<ui::Button>& b, bool value) {
    if (b) b->setState(value ? ui::ControlState::On : ui::ControlState::Off);
}
}  // namespace

// The options hold the looper weakly, so inspecting a looper doesn't keep it alive.
Ref<DataLooperOptions> DataLooperOptions::make(const Ref<DataLooper>& looper) {
    auto o = makeObject<DataLooperOptions>();
    o->looper_ = looper;
    return o;
}

Ref<InspectorObject> DataLooperOptions::inspectorInstance() const { return DataLooperOptionsInspector::instance(); }

DataLooperOptionsInspector::DataLooperOptionsInspector() {
    setName("Data Looper Inspector");
    setWorkspaceInspector(true);
}

// Built on the first call and registered with the chain manager exactly once, inside the static's
// initialiser.
const Ref<DataLooperOptionsInspector>& DataLooperOptionsInspector::instance() {
    static const Ref<DataLooperOptionsInspector> inspector = [] {
        auto i = makeElement<DataLooperOptionsInspector>();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }();
    return inspector;
}

// Null when nothing is inspected, when the first object isn't a DataLooperOptions, or when its
// looper is gone. Callers have to check for that.
Ref<DataLooper> DataLooperOptionsInspector::inspectedLooper() const {
    auto o = std::dynamic_pointer_cast<DataLooperOptions>(firstInspectedObject());
    return o ? o->plugin() : nullptr;
}

void DataLooperOptionsInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    // One looper at a time: the "too" form replaces as well.
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto o = std::dynamic_pointer_cast<DataLooperOptions>(old); o && old != object) o->setInspected(false);
    // The base class version is called by name: this class's own uninspectAll() would also clear
    // the flag of the object being inspected again.
    InspectorObject::uninspectAll();
    setTablesNeedRefresh();
    InspectorObject::inspectThisObject(object);
    if (auto o = std::dynamic_pointer_cast<DataLooperOptions>(object)) o->setInspected(true);
}

void DataLooperOptionsInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    setTablesNeedRefresh();
    InspectorObject::uninspectThisObject(object);
    if (auto o = std::dynamic_pointer_cast<DataLooperOptions>(object)) o->setInspected(false);
}

void DataLooperOptionsInspector::uninspectAll() {
    if (deleted()) return;
    // Works on a copy of the list and clears the flags before the base class call empties it.
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto o = std::dynamic_pointer_cast<DataLooperOptions>(old)) o->setInspected(false);
    setTablesNeedRefresh();
    InspectorObject::uninspectAll();
}

// Marks the table as stale, then asks for a refresh, in that order, so that the refresh it causes
// finds the mark.
void DataLooperOptionsInspector::setTablesNeedRefresh() {
    tablesNeedRefresh_.store(true);
    setNeedsRefresh(true);
}

bool DataLooperOptionsInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    Ref<DataLooper> looper = inspectedLooper();
    // Without a looper the controls keep their last state and the table's mark stays set for a
    // later refresh.
    if (!looper) return changed;
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle("(" + looper->pluginName() + ")");
    show(waitToStartToggle, looper->waitToStart());
    show(continueRecordingToggle, looper->continueRecording());
    show(snapWarpToggle, looper->snapToWarpPoints());
    show(truncateToggle, looper->truncateFlag());
    if (truncateDurationField) {
        char text[32];
        std::snprintf(text, sizeof text, "%0.4f", looper->truncateThreshold());
        truncateDurationField->setStringValue(text);
    }
    // The mark is cleared before the reload, so a request that arrives during the reload is kept
    // for the next refresh.
    if (tablesNeedRefresh_.exchange(false) && trackTable) trackTable->reloadData();
    // Read again on each refresh because the presets are shared and may have been changed
    // elsewhere. A box is ticked if at least one stored preset has its title.
    const Value presets = DataLooperTrack::dataLooperTrackModePUBSnap()["prsts"];
    for (int i = 0; i < 5; ++i) {
        bool has = false;
        for (const Value& p : presets.asArray())
            has = has || p["snap"]["selectedItemName"].toString() == kPresets[i].title;
        show(presetButtons[i], has);
    }
    return changed;
}

// Four boxes share this action, and the sender decides which setting is written, so one click
// leaves the other three settings alone.
void DataLooperOptionsInspector::togglesUsed(Object* sender) {
    Ref<DataLooper> looper = inspectedLooper();
    if (!looper || deleted()) return;
    if (sender == waitToStartToggle.get()) looper->setWaitToStart(on(waitToStartToggle));
    if (sender == continueRecordingToggle.get()) looper->setContinueRecording(on(continueRecordingToggle));
    if (sender == snapWarpToggle.get()) looper->setSnapToWarpPoints(on(snapWarpToggle));
    if (sender == truncateToggle.get()) looper->setTruncateFlag(on(truncateToggle));
    setNeedsRefresh(true);
}

// For example "3" gives 1 and "-2" gives 0. The ends have a meaning in the track's
// finishRecording(), which cuts when the last point's fraction of a measure is below the
// threshold: 0 cuts nothing, while 1 cuts whatever the fraction is.
double DataLooperOptionsInspector::thresholdForText(const std::string& text) {
    if (text.empty()) return 0;
    const std::optional<double> v = mathexpr::evaluate(text);
    return v ? std::clamp(*v, 0.0, 1.0) : 1.0;
}

void DataLooperOptionsInspector::truncateFieldUsed(Object*) {
    Ref<DataLooper> looper = inspectedLooper();
    if (!looper || deleted() || !truncateDurationField) return;
    looper->setTruncateThreshold(thresholdForText(truncateDurationField->stringValue()));
    // The refresh rewrites the field from the looper, so the user sees the number in use instead
    // of the text typed.
    setNeedsRefresh(true);
}

// Rebuilds the whole preset list from the boxes, in the order of kPresets, and replaces the stored
// one. DataLooperTrack::make() reads that list, so tracks that exist already keep their pop-ups as
// they are.
void DataLooperOptionsInspector::presetButtonUsed(Object*) {
    Value::Array presets;
    for (int i = 0; i < 5; ++i)
        if (on(presetButtons[i]))
            presets.push_back(Value::dictionary(
                {{"nam", kPresets[i].name}, {"snap", Value::dictionary({{"selectedItemName", kPresets[i].title}})}}));
    DataLooperTrack::setDataLooperTrackModePUBSnap(
        Value::dictionary({{"selectedItemName", "Play"}, {"prsts", Value(presets)}}));
    setNeedsRefresh(true);
}

void DataLooperOptionsInspector::addClicked(Object*) {
    if (Ref<DataLooper> looper = inspectedLooper()) looper->makeNewTrack();
    setTablesNeedRefresh();
}

void DataLooperOptionsInspector::deleteClicked(Object*) {
    Ref<DataLooper> looper = inspectedLooper();
    // A negative row means that no track is selected.
    if (!looper || !trackTable || trackTable->selectedRow() < 0) return;
    looper->deleteTrackAtIndex(trackTable->selectedRow());
    setTablesNeedRefresh();
}

bool DataLooperOptionsInspector::writeRowsToPasteboard(const std::vector<long>& rows, ui::Pasteboard& pb) {
    Ref<DataLooper> looper = inspectedLooper();
    if (rows.empty() || !looper) return false;
    // Only the first of the dragged rows travels. The table and looper are encoded with it so that
    // acceptDrop() can check that the row comes from the same pair.
    auto data = dragpayloads::encodeRow(rows.front(), trackTable.get(), looper.get());
    if (!data) return false;
    pb.declareTypes({kDragType});
    return pb.setData(*data, kDragType);
}

// The drop row names a gap between rows, from 0 to count, where count is the gap after the last
// track. A drop directly above the dragged row itself changes nothing and is refused.
bool DataLooperOptionsInspector::acceptDrop(const ui::Pasteboard& pb, long row) {
    Ref<DataLooper> looper = inspectedLooper();
    auto data = pb.dataForType(kDragType);
    if (!looper || !data) return false;
    const long count = long(looper->trackCount());
    auto from = dragpayloads::decodeRow(*data, trackTable.get(), looper.get(), count);
    if (!from || *from == row || row < 0 || row > count) return false;
    // Taking the track out moves the later ones up by one. With A, B, C, dragging row 0 to the gap
    // above row 2 gives to = 1 and the order B, A, C; dragging row 2 to gap 0 needs no correction.
    const long to = *from < row ? row - 1 : row;
    if (!looper->moveTrack(*from, to)) return false;
    setTablesNeedRefresh();
    // The selection follows the moved track to its new row.
    if (trackTable) trackTable->selectRowIndex(to);
    return true;
}

long DataLooperOptionsInspector::numberOfRowsInTableView(ui::TableView*) {
    Ref<DataLooper> looper = inspectedLooper();
    return looper ? long(looper->trackCount()) : 0;
}

Value DataLooperOptionsInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) {
    Ref<DataLooper> looper = inspectedLooper();
    // The row is tested before the cast, since a negative row would turn into a huge size_t.
    Ref<DataLooperTrack> t = looper && row >= 0 ? looper->trackAtIndex(size_t(row)) : nullptr;
    return t ? Value(t->name()) : Value();
}

void DataLooperOptionsInspector::setObjectValue(ui::TableView*, ui::TableColumn*, long row, const Value& value) {
    Ref<DataLooper> looper = inspectedLooper();
    Ref<DataLooperTrack> t = looper && row >= 0 ? looper->trackAtIndex(size_t(row)) : nullptr;
    if (!t) return;
    // Renames through the looper and not on the track directly; the reload then shows the name the
    // track really has.
    looper->renameTrack(t, value.toString());
    setTablesNeedRefresh();
}

// ---- the pane

namespace {
// Builds the pane for the inspector and fills its outlets; an owner of another class gets no
// interface. Rows are laid out from the top with falling y values.
std::vector<Ref<Object>> buildOptions(const Ref<Object>& owner) {
    using I = DataLooperOptionsInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    constexpr double kWidth = 284;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, 354));
    // Makes one checkbox, adds it to the pane and returns it, so that the caller can keep it as an
    // outlet.
    auto toggle = [&](const char* title, double x, double y, ui::Action action, double width = 136) {
        auto b = ui::Button::checkboxWithTitle(title, std::move(action));
        b->setFrame(gfx::Rect(x, y, width, 20));
        pane->addSubview(b);
        return b;
    };
    // One to a row (the longer titles need more than half the pane); the duration beside its box.
    const auto toggles = ui::Action::bind(inspector, &I::togglesUsed);
    inspector->waitToStartToggle = toggle("Wait To Start", 8, 326, toggles, kWidth - 16);
    inspector->continueRecordingToggle = toggle("Continue Recording", 8, 302, toggles, kWidth - 16);
    inspector->snapWarpToggle = toggle("Snap To Warp Points", 8, 278, toggles, kWidth - 16);
    // The default width of 136 ends this box at x = 144, exactly where the duration field begins.
    inspector->truncateToggle = toggle("Truncate Below", 8, 254, toggles);
    inspector->truncateDurationField = ui::TextField::initWithFrame(gfx::Rect(144, 254, 80, 20));
    inspector->truncateDurationField->setSendsActionOnEndEditing(true);
    inspector->truncateDurationField->setAction(ui::Action::bind(inspector, &I::truncateFieldUsed));
    pane->addSubview(inspector->truncateDurationField);
    auto label = ui::TextField::labelWithString("New tracks offer:");
    label->setFrame(gfx::Rect(8, 228, 200, 18));
    pane->addSubview(label);
    // Three boxes to a row, 92 apart, with rows 22 apart: box 4 falls in column 1 of the second
    // row, at x = 100 and y = 184.
    for (int i = 0; i < 5; ++i)
        inspector->presetButtons[i] = toggle(kPresets[i].title, 8 + (i % 3) * 92, 206 - (i / 3) * 22,
                                             ui::Action::bind(inspector, &I::presetButtonUsed), 90);
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(8, 40, kWidth - 16, 118));
    scroll->setHasVerticalScroller(true);
    inspector->trackTable = KXNSTableView::initWithFrame(gfx::Rect(0, 0, kWidth - 16, 118));
    // The type has to be the one writeRowsToPasteboard() declares and acceptDrop() asks for.
    inspector->trackTable->setRowDrags(tableviews::rowDragsTo(inspector, {I::kDragType}));
    auto column = ui::TableColumn::initWithIdentifier("name");
    column->setTitle("Tracks");
    column->setWidth(kWidth - 40);
    column->setEditable(true);
    inspector->trackTable->addTableColumn(column);
    // Set after the column is added, so the table has its column by the time it can ask for
    // values.
    inspector->trackTable->setDataSource(inspector);
    scroll->setDocumentView(inspector->trackTable);
    pane->addSubview(scroll);
    double x = 8;
    for (auto [title, h] : std::initializer_list<std::pair<const char*, void (I::*)(Object*)>>{
             {"+", &I::addClicked}, {"-", &I::deleteClicked}}) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(inspector, h));
        b->setFrame(gfx::Rect(x, 8, 30, 24));
        pane->addSubview(b);
        x += 34;
    }
    // Pane and inspector are linked both ways; refresh() reaches the pane through objectView() to
    // set its title.
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(DataLooperOptionsInspector, buildOptions)
