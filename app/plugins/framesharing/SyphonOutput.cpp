/*
 * Shows the taps in a table and switches their publication. The tick is kept in the tap, while
 * each plug-in holds just a list of tap names and looks the tap up again whenever a cell is read
 * or set. A change goes through setTapEnabled, which posts a notification; every observing plug-in
 * then reloads its names and its panel. The lock guards the name list alone and is released before
 * a tap is looked up or called.
 */
#include "app/plugins/framesharing/SyphonOutput.h"

#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/controls/KXNSTableView.h"
#include "app/plugins/base/PluginKind.h"
#include "app/render/taps/KXTapSend.h"
#include "platform/basics/WeakRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/framesharing/FrameSharing.h"

JEXO_REGISTER_KIND(
    SyphonOutput, "KXPlugin", [] { return SyphonOutput::make(); },
    (ClassRegistry::Kind{std::nullopt, 80, PluginKind{{{80, "Syphon Output"}}}}))

namespace {
const Ref<MutNRLockArray<SyphonOutput>>& pluginList() {
    static const auto* list = weakregistry::make<SyphonOutput>();
    return *list;
}
}  // namespace

Ref<SyphonOutput> SyphonOutput::make() {
    auto p = makePanel<SyphonOutput>();
    p->nameFromBase("Syphon Output");
    p->reloadTapNames();
    // The panel was built before the names were read.
    p->refreshPanel();
    // A weak reference keeps the observers from holding the plug-in alive. It is locked inside the
    // dispatched block, so a plug-in that is gone by the time the block runs is skipped.
    WeakRef<SyphonOutput> weak = p;
    for (const char* name : {kKXTapSendArrayChangedNotification, kTapSyphonEnableChangeNotification})
        p->observers_.push_back(
            NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak](const Notification&) {
                dispatch::asyncMainOrNow([weak] {
                    if (auto s = weak.lock()) {
                        s->reloadTapNames();
                        s->refreshPanel();
                    }
                });
            }));
    pluginList()->lockAddObject(p);
    return p;
}

// Copies strong references under the list's lock, so callers can walk the result without the lock
// while the plug-ins stay alive.
std::vector<Ref<SyphonOutput>> SyphonOutput::livePlugins() {
    std::vector<Ref<SyphonOutput>> out;
    pluginList()->lockForEach([&](const Ref<SyphonOutput>& p) { out.push_back(p); });
    return out;
}

// The order matters: observers go first so that no new notification refills the names, and the
// plug-in leaves the list before the emptiness test, which would otherwise count it. With two
// plug-ins, deleting the first leaves one in the list and publication goes on; deleting the second
// stops it.
void SyphonOutput::prepareToBeDeleted() {
    if (objectDeleted()) return;
    observers_.clear();
    weakregistry::leave(pluginList(), this);
    if (livePlugins().empty()) KXTapSend::disableSyphon();
    {
        std::lock_guard guard(lock_);
        tapNameArray_.clear();
    }
    KXPlugin::prepareToBeDeleted();
}

void SyphonOutput::reloadTapNames() {
    // The names are fetched before the lock is taken, and no result becomes an empty list. The
    // deletion test under the lock keeps a late reload from refilling the list of a deleted
    // plug-in.
    auto names = KXTapSend::tapNamesMatchingType(kListedTapMask).value_or(std::vector<std::string>{});
    std::lock_guard guard(lock_);
    if (!objectDeleted()) tapNameArray_ = std::move(names);
}

std::vector<std::string> SyphonOutput::tapNames() const {
    std::lock_guard guard(lock_);
    return tapNameArray_;
}

bool SyphonOutput::tapEnabled(const std::string& name) const {
    Ref<KXTapSend> tap = KXTapSend::findTapNamed(name);
    return tap && tap->enableSyphon();
}

// A name with no tap, or a tap of a type outside the listed mask, is ignored without a
// notification. The notification is posted after the tap is set, so tables that reload on it read
// the new state.
void SyphonOutput::setTapEnabled(const std::string& name, bool enabled) {
    if (objectDeleted()) return;
    Ref<KXTapSend> tap = KXTapSend::findTapNamed(name);
    if (!tap || !(tap->type() & kListedTapMask)) return;
    tap->setEnableSyphon(enabled);
    NotificationCenter::defaultCenter().post(kTapSyphonEnableChangeNotification);
}

bool SyphonOutput::frameSharingAvailable() { return framesharing::available(); }

// With the two pages built for this panel, index 1 is chosen when sharing is available and 0
// otherwise. Outlets that are not set or are already gone are skipped, so it may be called at any
// time.
void SyphonOutput::refreshPanel() {
    if (Ref<KXNSTabView> tabs = snowTabView.lock())
        tabs->selectTabViewItemAtIndex(frameSharingAvailable() ? long(tabs->tabViewItems().size()) - 1 : 0);
    if (Ref<KXNSTableView> table = tableView.lock()) table->reloadData();
}

long SyphonOutput::numberOfRowsInTableView(ui::TableView*) {
    std::lock_guard guard(lock_);
    return objectDeleted() ? 0 : long(tapNameArray_.size());
}

// The name list can be older than the taps: a row whose tap has gone gives an empty value, which
// the check box's action takes as a sign to do nothing.
Value SyphonOutput::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    std::string name;
    {
        std::lock_guard guard(lock_);
        if (objectDeleted() || row < 0 || size_t(row) >= tapNameArray_.size()) return {};
        name = tapNameArray_[size_t(row)];
    }
    Ref<KXTapSend> tap = KXTapSend::findTapNamed(name);
    if (!tap) return {};
    if (column == enableColumn.lock().get()) return Value(int64_t(tap->enableSyphon() ? 1 : 0));
    if (column == nameColumn.lock().get()) return Value(tap->name());
    return {};
}

void SyphonOutput::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    // The null test is needed because an expired enableColumn also yields null and would match a
    // null column.
    if (!column || column != enableColumn.lock().get()) return;
    std::string name;
    {
        std::lock_guard guard(lock_);
        if (objectDeleted() || row < 0 || size_t(row) >= tapNameArray_.size()) return;
        name = tapNameArray_[size_t(row)];
    }
    setTapEnabled(name, value.toInt(0) == 1);
}

Value SyphonOutput::createSnapshot() {
    Value s = KXPlugin::createSnapshot();
    if (objectDeleted()) return s;
    Value states = Value::dictionary();
    // Walks the whole tap list, not just the names shown in the table.
    for (const auto& tap : KXTapSend::tapList()->lockCreateArrayCopyFromObjects())
        states.set(tap->name(), Value(tap->enableSyphon()));
    s.set("enableStates", states);
    // The page buttons' receivers, senders and presets; the page shown follows the availability.
    if (Ref<KXNSTabView> tabs = snowTabView.lock()) s.set("snowTabView", tabs->createSnapshot());
    return s;
}

void SyphonOutput::loadSnapshot(const Value& snap) {
    if (objectDeleted() || !snap.isDictionary()) return;
    KXPlugin::loadSnapshot(snap);
    if (!restoreContent()) return;
    const Value& states = snap["enableStates"];
    // Saved names with no tap now are passed over, and taps the snapshot does not mention keep
    // their present state.
    for (const std::string& name : states.keys())
        if (Ref<KXTapSend> tap = KXTapSend::findTapNamed(name)) tap->setEnableSyphon(states[name].toBool());
    if (Ref<KXNSTabView> tabs = snowTabView.lock(); tabs && snap["snowTabView"].isDictionary())
        tabs->loadSnapshotAndOutput(snap["snowTabView"], false);
    // Comes last so that the page follows availability on this machine, whatever the tab view's
    // snapshot restored.
    refreshPanel();
}
