/*
 * Fills the two panes and carries edits back to the audio analysis: the options inspector works on
 * the plug-in, the filter inspector on one of its band filters. A selection travels down a chain,
 * from the filter list to the filter inspector, and from the selected setting there to the
 * receiver inspector. Both inspectors are single shared instances that mark what they show as
 * inspected. Most changes only ask for a refresh, and refresh() then rereads the model and
 * restores the remembered row. The panes' controls may not exist yet, so methods test them before
 * use.
 */
#include "app/plugins/audioanalysis/AAInspectors.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Serves both as the first play-thru item and as the text outputsMenuUsed compares with, so the
// two can't drift apart.
constexpr const char* kNoPlayThru = "No Play-Thru";
// This row order is shared by clampedSetting, the value array in objectValueForTableColumn and the
// switch in setObjectValue. Change all of them together.
constexpr const char* kRowNames[4] = {"Frequency", "Width", "Gain", "Smoothing"};

// The pane's right-aligned title: what the inspector shows.
void showTitle(InspectorObject& inspector, const std::string& title) {
    // Without a view of this type, for example before the pane is built, the title is just not
    // set.
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(inspector.objectView()))
        view->setRightJustifiedStringTitle(title);
}

// Limits a typed value to its row's range; row must be 0 to 3. A frequency of 30000 becomes 21000
// and a width of 0 becomes 0.01. NaN and both infinities take the lower limit, so an infinite
// frequency gives 20, not 21000; std::clamp alone would let NaN through.
float clampedSetting(long row, double v) {
    static constexpr double lo[4] = {20, 0.01, 0, 0}, hi[4] = {21000, 4, 4, 1};
    if (!std::isfinite(v)) v = lo[row];
    return float(std::clamp(v, lo[row], hi[row]));
}
}  // namespace

// ---- options

AAOptionsControllerInspector::AAOptionsControllerInspector() {
    setName("Audio Analysis Inspector");
    setWorkspaceInspector(true);
}

Ref<AAOptionsControllerInspector> AAOptionsControllerInspector::make() {
    return makeElement<AAOptionsControllerInspector>();
}

// Made and registered once, on first use. The refresh handler holds the inspector weakly, so it
// doesn't keep it alive, and it only marks the tables: the rebuild itself waits for refresh().
const Ref<AAOptionsControllerInspector>& AAOptionsControllerInspector::instance() {
    static const Ref<AAOptionsControllerInspector> inspector = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        WeakRef<AAOptionsControllerInspector> weak = i;
        AAOptionsController::setRefreshHandler([weak] {
            if (auto s = weak.lock()) s->setTablesNeedRefresh();
        });
        return i;
    }();
    return inspector;
}

// Null when nothing is inspected, when the first object isn't an options controller or when that
// has no plug-in. The handlers below rely on this one check.
Ref<AudioAnalysisPlugin> AAOptionsControllerInspector::inspectedPlugin() const {
    auto o = std::dynamic_pointer_cast<AAOptionsController>(firstInspectedObject());
    return o ? o->aaPlugin() : nullptr;
}

// Takes the inspected mark off other options controllers before the new one gets it. The object
// itself is skipped in the loop, so inspecting it again doesn't switch its mark off and on.
void AAOptionsControllerInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto o = std::dynamic_pointer_cast<AAOptionsController>(old); o && old != object) o->setInspected(false);
    tablesNeedRefresh_ = true;
    InspectorObject::inspectThisObject(object);
    if (auto o = std::dynamic_pointer_cast<AAOptionsController>(object)) o->setInspected(true);
}

void AAOptionsControllerInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    InspectorObject::uninspectThisObject(object);
    if (auto o = std::dynamic_pointer_cast<AAOptionsController>(object)) o->setInspected(false);
    // The filter inspector follows this one, so it is emptied as well and doesn't go on showing a
    // filter picked from the list here.
    AABiquadDSInspector::instance()->uninspectAll();
}

void AAOptionsControllerInspector::uninspectAll() {
    if (deleted()) return;
    // The marks come off before the base class call, while the list still names the objects. The
    // loop runs over a copy, so changes to the list don't disturb it.
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto o = std::dynamic_pointer_cast<AAOptionsController>(old)) o->setInspected(false);
    InspectorObject::uninspectAll();
    AABiquadDSInspector::instance()->uninspectAll();
}

// Gives each pop-up the inspector's description plus its own suffix, so that "X" becomes "X ->
// Channel" for the channel menu and the three stay distinct. Pop-ups not built yet are skipped,
// which is why buildOptions calls this again.
void AAOptionsControllerInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    const std::string text = uiItemDescription();
    for (const auto& [popUp, suffix] : {std::pair{inputsPopUpButton, " -> Input Device"},
                                        {playThruPopUpButton, " -> Play-thru"},
                                        {channelSelectionPopUpButton, " -> Channel"}})
        if (Ref<PopUpButtonUIObject> model = popUp ? popUp->popUpButtonUIObject() : nullptr)
            model->setUIItemDescription(text + suffix);
}

// Refills the three menus from the current devices and then selects what the plug-in uses. The
// handlers turn items back into settings by title or index, so the item order and texts here are
// part of their contract.
void AAOptionsControllerInspector::rebuildMenus(AudioAnalysisPlugin& p) {
    auto manager = KXAudioManager::defaultManager();
    if (inputsPopUpButton) {
        inputsPopUpButton->removeAllItems();
        // With no input device the menu stays empty, without even the default item.
        if (manager->inputs()->lockCount() > 0) {
            inputsPopUpButton->addItemWithTitle("<Default>");
            for (auto& d : manager->inputs()->lockCreateArrayCopy())
                inputsPopUpButton->addItemWithTitle(d->deviceName());
        }
        if (auto id = p.deviceID()) inputsPopUpButton->selectItemWithTitle(*id, false);
    }
    if (playThruPopUpButton) {
        playThruPopUpButton->removeAllItems();
        playThruPopUpButton->addItemsWithTitles({kNoPlayThru, "<Default Output>"});
        for (auto& d : manager->outputs()->lockCreateArrayCopy())
            playThruPopUpButton->addItemWithTitle(d->deviceName());
        // No output device means no play-thru, which is item 0.
        if (auto id = p.outputDeviceID())
            playThruPopUpButton->selectItemWithTitle(*id, false);
        else
            playThruPopUpButton->selectItemAtIndex(0, false);
    }
    if (channelSelectionPopUpButton) {
        channelSelectionPopUpButton->removeAllItems();
        channelSelectionPopUpButton->addItemWithTitle("All");
        for (uint32_t i = 0; i < p.inputChannelCount(); ++i)
            channelSelectionPopUpButton->addItemWithTitle(std::to_string(i + 1));
        // Item 0 is "All" and stands for channel -1, so the index is the channel plus one: channel
        // 2 selects index 3, titled "3". If the device has fewer channels, say two, the menu has
        // three items and channel 4 would need index 5; the menu then shows "All", while the
        // plug-in's channel is left as it is.
        const long index = p.activeChannel() + 1;
        channelSelectionPopUpButton->selectItemAtIndex(
            int32_t(index < channelSelectionPopUpButton->menuItemCount() ? index : 0), false);
    }
}

// Sets the title on each pass but rebuilds menus and list only when marked. Without a plug-in it
// leaves before the mark is cleared, so the rebuild still happens once there is one.
bool AAOptionsControllerInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    auto o = std::dynamic_pointer_cast<AAOptionsController>(firstInspectedObject());
    auto p = o ? o->aaPlugin() : nullptr;
    if (!p) return changed;
    showTitle(*this, "(" + p->pluginName() + ")");
    if (tablesNeedRefresh_) {
        // Cleared before the work, so that a mark set during the rebuild lasts until the next
        // refresh.
        tablesNeedRefresh_ = false;
        rebuildMenus(*p);
        if (filtersTable) {
            // Reloading and selecting can report selection changes. The flag makes
            // tableViewSelectionDidChange ignore them; otherwise a passing selection would
            // overwrite the latent index, which is read only after the reload.
            reloading_ = true;
            filtersTable->reloadData();
            const int latent = o->latentFilterIndex();
            if (latent < 0)
                filtersTable->deselectAll();
            else
                filtersTable->selectRowIndex(latent);
            reloading_ = false;
            // The notifications were held back above, so the final selection is passed on here,
            // once.
            pushTableSelectionToInspector();
        }
    }
    return changed;
}

// A receiver chooses on its own thread: the choice is read there, the plug-in changes on main.
namespace {
// The change must carry its values by copy, since it may run after the caller has returned. The
// plug-in is held weakly: if it goes away first, the change is dropped.
void onMain(const Ref<AudioAnalysisPlugin>& plugin, std::function<void(AudioAnalysisPlugin&)> change) {
    WeakRef<AudioAnalysisPlugin> weak = plugin;
    dispatch::asyncMainOrNow([weak, change = std::move(change)] {
        if (Ref<AudioAnalysisPlugin> p = weak.lock()) change(*p);
    });
}
}  // namespace

void AAOptionsControllerInspector::inputsMenuUsed(Object*) {
    auto p = inspectedPlugin();
    if (!p || !inputsPopUpButton) return;
    // The item's title itself is handed over as the device's ID, and rebuildMenus finds the item
    // again by the same text.
    const std::string t = inputsPopUpButton->titleOfSelectedItem();
    onMain(p, [t](AudioAnalysisPlugin& a) {
        a.setDeviceUniqueID(t == "Off" ? std::nullopt : std::optional<std::string>(t));
    });
}

void AAOptionsControllerInspector::outputsMenuUsed(Object*) {
    auto p = inspectedPlugin();
    if (!p || !playThruPopUpButton) return;
    const std::string t = playThruPopUpButton->titleOfSelectedItem();
    onMain(p, [t](AudioAnalysisPlugin& a) {
        // Only the no-play-thru item clears the output. The default output item goes through as
        // its own title, like a device.
        a.setOutputDeviceUniqueID(t == kNoPlayThru ? std::nullopt : std::optional<std::string>(t));
    });
}

void AAOptionsControllerInspector::channelMenuUsed(Object*) {
    auto p = inspectedPlugin();
    if (!p || !channelSelectionPopUpButton) return;
    // Reverses the offset of rebuildMenus: "All" at index 0 gives -1, and the item titled "1"
    // gives channel 0.
    const int channel = int(channelSelectionPopUpButton->indexOfSelectedItem()) - 1;
    onMain(p, [channel](AudioAnalysisPlugin& a) { a.setActiveChannel(channel); });
}

void AAOptionsControllerInspector::addButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->addBiquadDS();
    setTablesNeedRefresh();
}

// The order counts. The plug-in removes its own selected filter, so the table's row is made that
// selection first. The filter inspector then lets go while the filter is still in the plug-in, and
// after the removal the latent index is cleared so that the next refresh selects no row. With no
// row selected nothing is removed.
void AAOptionsControllerInspector::removeButtonUsed(Object*) {
    if (auto p = inspectedPlugin(); p && filtersTable && filtersTable->selectedRow() >= 0) {
        p->setSelectedFilterIndex(int(filtersTable->selectedRow()));
        AABiquadDSInspector::instance()->uninspectAll();
        p->removeSelectedBiquadDS();
        p->optionsController()->setLatentFilterIndex(-1);
    }
    setTablesNeedRefresh();
}

void AAOptionsControllerInspector::autospaceButtonUsed(Object*) {
    if (auto p = inspectedPlugin()) p->autospaceAllFilters();
}

void AAOptionsControllerInspector::resetToDefaultUsed(Object*) {
    // The filter inspector lets go before the plug-in sets up its default filters, so it doesn't
    // hold on to one from before the reset.
    AABiquadDSInspector::instance()->uninspectAll();
    if (auto p = inspectedPlugin()) p->prepareDefaultFilters();
    setTablesNeedRefresh();
}

// Rows are counted from the plug-in's filters at the moment of the call; without a plug-in the
// list is empty.
long AAOptionsControllerInspector::numberOfRowsInTableView(ui::TableView*) {
    auto p = inspectedPlugin();
    return p ? long(p->filtersArray()->lockCount()) : 0;
}

// The list has a single column, so the column isn't looked at. A row without a filter gives an
// empty value.
Value AAOptionsControllerInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) {
    auto p = inspectedPlugin();
    auto f = p ? p->filterAtIndex(int(row)) : nullptr;
    return f ? Value(f->nodeName()) : Value();
}

// The new name goes through the plug-in, not straight to the filter. The list is marked even if
// nothing was renamed, so the cell returns to the name actually in force.
void AAOptionsControllerInspector::setObjectValue(ui::TableView*, ui::TableColumn*, long row, const Value& value) {
    auto p = inspectedPlugin();
    if (auto f = p ? p->filterAtIndex(int(row)) : nullptr) p->renameFilter(f, value.toString());
    setTablesNeedRefresh();
}

// Remembers the row in the options controller, from where refresh() restores it after a reload,
// and then shows the filter.
void AAOptionsControllerInspector::tableViewSelectionDidChange(ui::TableView*) {
    if (reloading_) return;
    if (auto p = inspectedPlugin(); p && filtersTable)
        p->optionsController()->setLatentFilterIndex(int(filtersTable->selectedRow()));
    pushTableSelectionToInspector();
}

// Makes the filter inspector and the plug-in's selection follow the table. With no row or no
// filter the inspector is emptied and the plug-in's selected index stays unchanged. Past that test
// a filter was found, so the plug-in is known to exist.
void AAOptionsControllerInspector::pushTableSelectionToInspector() {
    auto p = inspectedPlugin();
    const long row = filtersTable ? filtersTable->selectedRow() : kNotFound;
    auto f = p && row >= 0 ? p->filterAtIndex(int(row)) : nullptr;
    if (!f) {
        AABiquadDSInspector::instance()->uninspectAll();
        return;
    }
    AABiquadDSInspector::instance()->inspectThisObject(f);
    p->setSelectedFilterIndex(int(row));
}

// ---- one band filter

AABiquadDSInspector::AABiquadDSInspector() {
    setName("Bandpass Filter Inspector");
    setWorkspaceInspector(true);
}

Ref<AABiquadDSInspector> AABiquadDSInspector::make() { return makeElement<AABiquadDSInspector>(); }

namespace {
// Lets forgetSelectedRow find the inspector without creating it. The pointer owns nothing; the
// static reference in instance() keeps the object.
std::atomic<AABiquadDSInspector*> madeFilterInspector{nullptr};
}  // namespace

// Also watches the hardware learn flag, so the pane is refreshed when a detect starts or ends. The
// observer's token is kept in the inspector, and its callback holds the inspector weakly.
const Ref<AABiquadDSInspector>& AABiquadDSInspector::instance() {
    static const Ref<AABiquadDSInspector> inspector = [] {
        auto i = make();
        madeFilterInspector.store(i.get());
        InspectorChainManager::registerInspectorObject(i);
        WeakRef<AABiquadDSInspector> weak = i;
        i->learnObserver_ = NotificationCenter::defaultCenter().addObserver(kHardwareLearnFlagChangedNotification,
                                                                            nullptr, [weak](const Notification&) {
                                                                                if (auto s = weak.lock())
                                                                                    s->setNeedsRefresh(true);
                                                                            });
        return i;
    }();
    return inspector;
}

// Makes the next filter inspected start at the first row, Frequency. If the inspector was never
// made there is no row to forget, and none is created for it.
void AABiquadDSInspector::forgetSelectedRow() {
    if (AABiquadDSInspector* made = madeFilterInspector.load()) made->latentRow_ = 0;
}

// Starts learning for the receiver of the selected setting, so a row must be selected. The cases
// follow the order of the titles in buildFilter.
void AABiquadDSInspector::detectButtonUsed(Object*) {
    auto f = inspectedFilter();
    if (!f || !settingsTable || !detectKindButton) return;
    auto r = f->receiverAtIndex(int(settingsTable->selectedRow()));
    if (!r) return;
    switch (detectKindButton->indexOfSelectedItem()) {
        case 0: r->startAllDetects(); break;
        case 1: r->startMIDIDetect(); break;
        case 2: r->startOSCDetect(); break;
        case 3: r->startDMXDetect(); break;
        case 4: r->startKeyDetect(); break;
        case 5: r->startButtonDetect(); break;
        default: break;
    }
}

Ref<AABiquadDS> AABiquadDSInspector::inspectedFilter() const {
    return std::dynamic_pointer_cast<AABiquadDS>(firstInspectedObject());
}

// Shows one filter at a time: earlier ones lose their mark and leave the list before the new one
// enters. Inspecting the same filter again therefore takes its mark off and sets it again at the
// end. The table mark makes the next refresh select the remembered row.
void AABiquadDSInspector::inspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto f = std::dynamic_pointer_cast<AABiquadDS>(old)) f->setInspected(false);
    InspectorObject::uninspectAll();
    InspectorObject::inspectThisObject(object);
    if (auto f = std::dynamic_pointer_cast<AABiquadDS>(object)) f->setInspected(true);
    tablesNeedRefresh_ = true;
    setNeedsRefresh(true);
}

void AABiquadDSInspector::uninspectThisObject(const Ref<Object>& object) {
    if (deleted() || !object) return;
    InspectorObject::uninspectThisObject(object);
    if (auto f = std::dynamic_pointer_cast<AABiquadDS>(object)) f->setInspected(false);
}

void AABiquadDSInspector::uninspectAll() {
    if (deleted()) return;
    // As in the options inspector, the marks must come off while the list still holds the filters.
    for (auto& old : inspectedObjects()->lockCreateArrayCopy())
        if (auto f = std::dynamic_pointer_cast<AABiquadDS>(old)) f->setInspected(false);
    InspectorObject::uninspectAll();
}

void AABiquadDSInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    const std::string text = uiItemDescription();
    if (Ref<PopUpButtonUIObject> model = detectKindButton ? detectKindButton->popUpButtonUIObject() : nullptr)
        model->setUIItemDescription(text + " -> Detect Kind");
    // The button gets the plain text, without a suffix; only the kind menu needs one to differ
    // from it.
    if (detectButton) detectButton->setUIItemDescription(text);
}

// The values are reread on each refresh, but the row is selected only after a new filter came in,
// so ordinary refreshes don't go back to the remembered row. While no filter is inspected the mark
// stays set.
bool AABiquadDSInspector::refresh() {
    if (deleted()) return false;
    const bool changed = InspectorObject::refresh();
    auto f = inspectedFilter();
    if (f) showTitle(*this, "(" + f->labelText() + ")");
    if (!settingsTable) return changed;
    settingsTable->reloadData();
    if (f && tablesNeedRefresh_) {
        tablesNeedRefresh_ = false;
        settingsTable->selectRowIndex(latentRow_ >= 0 && latentRow_ < 4 ? latentRow_ : 0);
        // Called directly, because selecting a row that is already selected may report no change,
        // and the receiver inspector would keep the previous filter's receiver.
        tableViewSelectionDidChange(settingsTable.get());
    }
    return changed;
}

void AABiquadDSInspector::tableViewSelectionDidChange(ui::TableView*) {
    // The selected setting's receiver goes to the receiver inspector.
    if (settingsTable && settingsTable->selectedRow() >= 0) latentRow_ = settingsTable->selectedRow();
    auto f = inspectedFilter();
    auto r = f && settingsTable ? f->receiverAtIndex(int(settingsTable->selectedRow())) : nullptr;
    if (r)
        FloatNodeReceiver::inspectThisObject(r);
    else
        FloatNodeReceiver::uninspectAll();
}

// Attaches the source chooser to the "path" column. Its callbacks are stored in an object this
// inspector holds, so they refer back weakly; a strong reference would form a cycle and keep both
// alive. The receiver is looked up at each call and so follows the filter inspected at that time.
void AABiquadDSInspector::installSourceColumn() {
    if (!settingsTable) return;
    WeakRef<AABiquadDSInspector> weak = selfRef<AABiquadDSInspector>();
    sourceColumn = ReceiverSourceColumn::make(settingsTable,
                                              [weak](long row) -> Ref<KXNodeReceiver> {
                                                  Ref<AABiquadDSInspector> self = weak.lock();
                                                  Ref<AABiquadDS> f = self ? self->inspectedFilter() : nullptr;
                                                  return f ? f->receiverAtIndex(int(row)) : nullptr;
                                              },
                                              {"path", true, "-[AABDSInspectorSettingsController oscNodeChosen:]"});
    // A choice changes the receiver without passing through setObjectValue, so the table is
    // reloaded here.
    sourceColumn->setChoiceHandler([weak] {
        if (Ref<AABiquadDSInspector> self = weak.lock(); self && self->settingsTable) self->settingsTable->reloadData();
    });
}

bool AABiquadDSInspector::drawCell(ui::TableView* table, ui::TableColumn* column, long row, const gfx::Rect& rect,
                                   gfx::Context& ctx) {
    // Answers false as long as there is no source column.
    return sourceColumn && sourceColumn->drawCell(table, column, row, rect, ctx);
}

void AABiquadDSInspector::tableViewMouseDown(ui::TableView* table, const ui::Event& e) {
    if (sourceColumn) sourceColumn->tableViewMouseDown(table, e);
}

Value AABiquadDSInspector::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    // The tables of names and values have four entries, so other rows must stop here.
    if (row < 0 || row > 3 || !column) return {};
    const std::string& id = column->identifier();
    // Answered before the filter is looked up, so the setting names show even when no filter is
    // inspected.
    if (id == "name") return Value(kRowNames[row]);
    auto f = inspectedFilter();
    if (!f) return {};
    if (id == "value") {
        const float v[4] = {f->frequency(), f->width(), f->gain(), f->smoothing()};
        return Value(double(v[row]));
    }
    // The remaining columns describe the row's receiver, not the filter, and stay empty without
    // one.
    auto r = f->receiverAtIndex(int(row));
    if (!r) return {};
    if (id == "path") return Value(r->srcString());
    if (id == "on") return Value(r->enabled() ? "On" : "Off");
    return {};
}

// Writes a value to the filter, and a source or switch to the row's receiver. Edits without a
// filter or outside the four rows are ignored.
void AABiquadDSInspector::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    auto f = inspectedFilter();
    if (!f || !column || row < 0 || row > 3) return;
    const std::string& id = column->identifier();
    if (id == "value") {
        // Text is read up to the first character that isn't part of a number: "440 Hz" gives 440.
        // Text with no number gives 0, which for Frequency is then raised to 20.
        const float v =
            clampedSetting(row, value.isString() ? std::strtod(value.asString().c_str(), nullptr) : value.toDouble());
        switch (row) {
            case 0: f->setFrequency(v); break;
            case 1: f->setWidth(v); break;
            case 2: f->setGain(v); break;
            default: f->setSmoothing(v); break;
        }
    } else if (auto r = f->receiverAtIndex(int(row))) {
        if (id == "path") {
            r->setSrcString(value.toString());
            // Entering a source also switches the receiver on, so it needn't be enabled
            // separately.
            r->setEnabled(true);
        } else if (id == "on") {
            const std::string s = value.toString();
            // Accepts the text this column shows as well as "1" or a value that counts as true;
            // anything else switches the receiver off.
            r->setEnabled(s == "On" || s == "1" || value.toBool());
        }
    }
    // Brings the table back to what was really stored: after typing 30000 as Frequency the cell is
    // reread from the filter, which was given 21000.
    setNeedsRefresh(true);
}
