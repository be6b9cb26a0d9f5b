/*
 * Keeps the project's plug-ins in one sorted, locked array and makes them from menu types, folder
 * compositions, snapshots and the pasteboard. Folder files pass name, content and kind checks on
 * the scan queue before their titles are offered. The static look-ups go through a weakly held
 * singleton, so they work, with empty results, when no list exists. Steps that tear plug-ins down
 * first take them out or work on a copy, so that no list lock is held while plug-in code runs.
 * Changes to the rows end with a sort where order may shift, then a table reload. The selection is
 * a set of row numbers, so it is cleared or set anew when rows move.
 */
#include "app/plugins/base/ProjPlugins.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>

#include "app/plugins/base/PluginKind.h"
#include "platform/basics/ScanGuard.h"
#include "platform/bufferpool/KXQCComposition.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RegularFile.h"

namespace {
// The menu entries of every plug-in kind with the class each makes, in menu order.
std::vector<std::pair<PluginKind::MenuEntry, std::string>> menuEntries() {
    std::vector<std::pair<PluginKind::MenuEntry, std::string>> entries;
    auto& registry = ClassRegistry::shared();
    for (const std::string& name : registry.kindsOf("KXPlugin"))
        if (auto kind = registry.detailOf<PluginKind>(name))
            for (const PluginKind::MenuEntry& entry : kind->menuEntries) entries.emplace_back(entry, name);
    // The sort is stable, so entries of equal rank stay in the order the registry listed their
    // classes.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.rank < b.first.rank; });
    return entries;
}

std::mutex& singletonLock() {
    static std::mutex lock;
    return lock;
}
// Held weakly, so the singleton does not keep a list alive: once the last owner lets go,
// singleton() gives nullptr.
WeakRef<ProjPlugins>& singletonRef() {
    static WeakRef<ProjPlugins> list;
    return list;
}

// The exact name is tested beside the subclass check, so the class itself and everything derived
// from it both count.
bool isControlSurface(const KXPlugin& plugin) {
    const std::string kind = plugin.className();
    return kind == "ControlSurface" || ClassRegistry::shared().isSubclassOf(kind, "ControlSurface");
}

// The result points into snap, so snap must outlive it; nullptr stands for a missing or non-array
// "snapArray".
const Value* snapArray(const Value& snap) {
    const Value& array = snap["snapArray"];
    return array.isArray() ? &array : nullptr;
}

std::optional<Value> unarchivedEntry(const std::string& key) {
    return keyedarchive::unarchiveStored(KXPasteboard::objectForKey(key, ProjPlugins::kPasteboardName));
}

// The plug-in kind that plays a file of a plug-in folder and the title it is offered under;
// an empty kind for files that are no plug-in (and "~.qtz" backups).
struct FolderEntry {
    std::string kind, title;
};
// A Quartz Composer file is offered by its stem and a Vuo file by its full name: "wave.qtz"
// becomes "wave" and "wave.vuo" stays "wave.vuo", so the two can stand side by side. The extension
// match is case-sensitive.
FolderEntry classifyFolderEntry(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name[0] == '.' || name.find("~.qtz") != std::string::npos) return {};
    const std::string ext = path.extension().string();
    if (ext == ".qtz") return {"KXQCPlugin", path.stem().string()};
    if (ext == ".vuo") return {"KXVuoPlugin", name};
    return {};
}

// Whether the file is a readable composition of its kind: a property list for a Quartz
// Composer file, a graph description for a Vuo file.
bool looksLikeComposition(const std::filesystem::path& path, const std::string& kind) {
    if (kind == "KXQCPlugin") {
        if (!KXQCComposition::pathLooksLikeALegitComposition(path.string())) return false;
        const std::optional<Value> plist = plist::readFile(path.string());
        return plist && plist->isDictionary();
    }
    // Only the first 4096 bytes are read, so "digraph" has to occur within them; a large file
    // costs no more than a small one.
    const std::optional<std::string> head = regularfile::readStart(path.string(), 4096);
    return head && head->find("digraph") != std::string::npos;
}

// A value that cannot be archived stores nothing, and whatever the key held before stays.
void storeArchived(const Value& value, const std::string& key) {
    if (auto data = keyedarchive::archive(value))
        KXPasteboard::storeObject(Value(*data), key, ProjPlugins::kPasteboardName);
}
}  // namespace

Ref<dispatch::Queue> ProjPlugins::processScanQueue() {
    // The queue handle is allocated once and never freed, so no static destructor takes it away at
    // exit while a scan may still be using it.
    static auto* queue = new Ref<dispatch::Queue>(dispatch::Queue::createSerial("PluginFolderScan"));
    return *queue;
}

Ref<ProjPlugins> ProjPlugins::make() {
    auto list = makeObject<ProjPlugins>();
    std::lock_guard guard(singletonLock());
    // A later list replaces the earlier one here, even if the earlier one is still alive; the
    // class methods then see only the new one.
    singletonRef() = list;
    return list;
}

Ref<ProjPlugins> ProjPlugins::singleton() {
    std::lock_guard guard(singletonLock());
    return singletonRef().lock();
}

ProjPlugins::ProjPlugins() : pluginArray_(MutLockArray<KXPlugin>::initWithCapacity(0)) {}

// ---- types and names

std::vector<std::string> ProjPlugins::pluginTypeNames() {
    std::vector<std::string> names;
    for (const auto& [entry, className] : menuEntries()) names.push_back(entry.typeName);
    return names;
}

// The first entry in menu order wins if two share a type name. The entries are gathered afresh on
// each call, so this follows the registry's current state.
std::string ProjPlugins::classNameForTypeName(const std::string& typeName) {
    for (const auto& [entry, className] : menuEntries())
        if (typeName == entry.typeName) return className;
    return {};
}

bool ProjPlugins::isPluginKind(const std::string& kind) {
    const std::string k = kind == "DataRecorder" ? "DataLooper" : kind;
    auto& registry = ClassRegistry::shared();
    // Both tests are needed: a class may derive from KXPlugin and still carry no PluginKind
    // detail, and such a class is refused.
    return registry.isSubclassOf(k, "KXPlugin") && registry.detailOf<PluginKind>(k) != nullptr;
}

// With no singleton the search finds nothing, so every name but the reserved ones counts as free.
bool ProjPlugins::isThisNameUnique(const std::string& name) {
    if (name.empty() || name == "Layers" || name == "Mouse") return false;
    return findPluginNamed(name) == nullptr;
}

bool ProjPlugins::isAcceptablePluginName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && !strings::collidesWithDedicatedDS(name) &&
           name != "Layers" && name != "Mouse";
}

// With "Foo 1" and "Foo 3" listed, a base of "Foo" gives "Foo 2". A control surface with base "My
// Pad" starts at "My_Pad_1". A plug-in that is already listed blocks its own current name.
std::string ProjPlugins::generateUniqueNameForPlugin(const Ref<KXPlugin>& plugin) {
    if (!plugin) return {};
    std::string base = plugin->basePluginName();
    const bool surface = isControlSurface(*plugin);
    if (surface) std::replace(base.begin(), base.end(), ' ', '_');
    for (long n = 1;; ++n) {
        std::string candidate = base + (surface ? "_" : " ") + std::to_string(n);
        if (isThisNameUnique(candidate)) return candidate;
    }
}

Ref<KXPlugin> ProjPlugins::findPluginNamed(const std::string& name) {
    auto list = singleton();
    if (!list || name.empty()) return nullptr;
    Ref<KXPlugin> found;
    // Returning true goes on to the next plug-in and false ends the walk. This runs under the
    // list's lock, so it must not be called from code that holds the write lock.
    list->pluginArray_->lockForEach([&](const Ref<KXPlugin>& plugin) {
        if (plugin->pluginName() != name) return true;
        found = plugin;
        return false;
    });
    return found;
}

// ---- creating and deleting

Ref<KXPlugin> ProjPlugins::createPluginOfKind(const std::string& kind) {
    // Load, paste and duplicate come through here. The old kind name is mapped before the check,
    // so the class that gets created is the mapped one.
    const std::string k = kind == "DataRecorder" ? "DataLooper" : kind;
    if (!isPluginKind(k)) {
        KXLog("\t\terr: %s refusing snapshot kind '%s'", "-[ProjPlugins loadSnapshot:]", k.c_str());
        return nullptr;
    }
    auto& registry = ClassRegistry::shared();
    if (!registry.hasClass(k) || !registry.isSubclassOf(k, "KXPlugin")) return nullptr;
    return registry.createAs<KXPlugin>(k);
}

void ProjPlugins::addAndSort(const Ref<KXPlugin>& plugin) {
    // The plug-in is added first and sorted into place after, so its row number is known only once
    // this method returns.
    pluginArray_->lockAddObject(plugin);
    sortList();
}

void ProjPlugins::reloadTable() {
    if (tableReloader_) tableReloader_();
}

Ref<KXPlugin> ProjPlugins::createPluginWithName(const std::string& typeName) {
    std::string className = classNameForTypeName(typeName);
    std::optional<std::string> compositionPath;
    // Menu types come first; compositions are searched only when no type has that name. The folder
    // scan refuses titles equal to a type name, so the two cannot compete.
    if (className.empty()) {
        const std::vector<Composition> listed = compositions();
        // The order of this array decides which kind wins when both offer the same title.
        for (const char* kind : {"KXQCPlugin", "KXVuoPlugin"}) {
            const auto it = std::find_if(listed.begin(), listed.end(),
                                         [&](const Composition& c) { return c.kind == kind && c.title == typeName; });
            if (it == listed.end()) continue;
            className = it->kind;
            compositionPath = it->path;
            break;
        }
    }
    if (className.empty()) {
        KXLog("\t\terr: couldn't path for selected plugin item named %s", typeName.c_str());
        return nullptr;
    }
    auto& registry = ClassRegistry::shared();
    if (!registry.hasClass(className)) return nullptr;
    auto plugin = registry.createAs<KXPlugin>(className);
    if (!plugin) return nullptr;
    // The file is given to the plug-in before its window opens and before it joins the list.
    if (compositionPath) plugin->loadPath(*compositionPath);
    plugin->openInNewWindow();
    addAndSort(plugin);
    // Selecting has to follow the sort, because the selection stores the row the plug-in ended up
    // in.
    selectItemInList(plugin);
    reloadTable();
    // Every new plug-in, a control surface too, takes the inspector: its row is the selected one.
    tableViewSelectionDidChange();
    return plugin;
}

void ProjPlugins::createNewProjectPlugins() {
    // The clock is made straight from the registry, so unlike the Media Bin below it gets no
    // window and no selection here. If the class cannot be made, the project simply starts without
    // one.
    if (auto clock = ClassRegistry::shared().createAs<KXPlugin>("ClockPlugin")) addAndSort(clock);
    createPluginWithName("Media Bin");
}

void ProjPlugins::tearDown(const std::vector<Ref<KXPlugin>>& plugins) {
    for (const auto& plugin : plugins) plugin->prepareToBeDeleted();
}

std::vector<Ref<KXPlugin>> ProjPlugins::takeAllPlugins() {
    // Taken out under the lock and torn down without it: a plug-in's teardown may look the
    // list up.
    std::vector<Ref<KXPlugin>> plugins;
    // Copying and emptying happen under one write lock, so a plug-in added from another thread is
    // either in the copy or still in the list, never lost between the two.
    pluginArray_->writeLocked([&] {
        plugins = pluginArray_->createArrayCopy();
        pluginArray_->removeAllObjects();
    });
    selectedRows_.clear();
    return plugins;
}

void ProjPlugins::newProject() {
    // Kept entries belong to the project being closed; left here, the next save would write them
    // into the new one.
    kept_.clear();
    std::vector<Ref<KXPlugin>> plugins = takeAllPlugins();
    // Splitting the list lets the clocks be torn down after everything else, with the order inside
    // each group unchanged.
    std::vector<Ref<KXPlugin>> clocks, others;
    for (auto& plugin : plugins) (plugin->className() == "ClockPlugin" ? clocks : others).push_back(plugin);
    tearDown(others);
    tearDown(clocks);
    reloadTable();
    tableViewSelectionDidChange();
}

void ProjPlugins::deleteAllPlugins() {
    tearDown(takeAllPlugins());
    reloadTable();
}

// ---- plug-in folders

std::vector<std::string> ProjPlugins::pluginFolders() {
    // The user folder stands first because the scan keeps the first file of a title, so a user's
    // file wins over a system one.
    std::vector<std::string> folders{paths::userFolder() + "/plugins"};
    for (const std::string& system : paths::systemFolders()) folders.push_back(system + "/plugins");
    return folders;
}

void ProjPlugins::loadPluginsFromDisk() { loadPluginsFromFolders(pluginFolders()); }

void ProjPlugins::loadPluginsFromFolders(const std::vector<std::string>& folders) {
    // The folders are read before the lock is taken, so callers of compositions() wait only for
    // the swap and not for the disk.
    std::vector<Composition> found = compositionsInFolders(folders);
    std::lock_guard guard(compositionsLock_);
    compositions_ = std::move(found);
}

void ProjPlugins::scanPluginFolders() {
    // The folder list is worked out here on the calling thread, and the scan queue gets its own
    // copy. Only a weak reference to the list goes along, so a pending scan does not keep it
    // alive.
    asset_library_file::listThenApply(
        scanQueue_, weakSelf<ProjPlugins>(), "plug-in", listing_,
        [folders = pluginFolders()](const std::function<bool()>& stopped) {
            return compositionsInFolders(folders, stopped);
        },
        [](ProjPlugins& self, std::vector<Composition> found) {
            {
                // The lock ends with this block, before the reload: a table reloader that asks for
                // compositions() would otherwise block on the same mutex.
                std::lock_guard guard(self.compositionsLock_);
                self.compositions_ = std::move(found);
            }
            self.reloadTable();
            std::vector<std::function<void()>> due;
            // Callbacks due are moved out first and run after the erase, since one may call
            // afterPluginScan and append to this very vector. With applied at 3, waiters for 2 and
            // 3 run and one for 4 stays.
            std::erase_if(self.afterScan_, [&](auto& waiting) {
                if (waiting.first > self.listing_->applied) return false;
                due.push_back(std::move(waiting.second));
                return true;
            });
            for (const auto& then : due) then();
        });
}

void ProjPlugins::afterPluginScan(std::function<void()> then) {
    scanPluginFolders();
    // The count is read after the request above, so the callback waits for that scan and not for
    // an earlier one still under way.
    afterScan_.emplace_back(listing_->asked.load(), std::move(then));
}

std::vector<ProjPlugins::Composition> ProjPlugins::compositionsInFolders(const std::vector<std::string>& folders,
                                                                         const std::function<bool()>& stopped) {
    namespace fs = std::filesystem;
    constexpr const char* where = "-[ProjPlugins loadPluginsFromDisk]";
    std::vector<Composition> found;
    // Kind and title together form the key, so equal titles of different kinds are both listed.
    std::set<std::pair<std::string, std::string>> listed;  // kind and title
    auto& registry = ClassRegistry::shared();
    for (const std::string& folder : folders) {
        std::error_code ec;
        std::vector<fs::path> entries;
        // A folder that is missing or cannot be opened sets ec and skips the loop. An error midway
        // ends it, and the entries read so far are still used.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            // A stopped scan returns an empty list, not a partial one.
            if (stopped && stopped()) return {};
            entries.push_back(it->path());
        }
        // Directory order is unspecified; sorting gives the same list and the same log order on
        // each run.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& path : entries) {
            if (stopped && stopped()) return {};
            const auto [kind, title] = classifyFolderEntry(path);
            // Files that are no plug-in are passed over silently; only a recognised extension can
            // lead to a log line below.
            if (kind.empty() || scanguard::skips(path.string())) continue;
            // The guard object lives until the end of this round, so it covers the checks below
            // that open the file.
            const scanguard::Reading reading(path.string());
            const char* refusal = nullptr;
            // Name checks come first because they need no disk access; the file is opened only for
            // a title that could be used.
            if (!isAcceptablePluginName(title) || !classNameForTypeName(title).empty())
                refusal = "its name may not be a plugin's";
            else if (!looksLikeComposition(path, kind))
                refusal = "it is no readable composition";
            else if (!registry.canCreate(kind))
                refusal = "this build has no plugin of its type";
            if (refusal) {
                KXLog("\t\terr: %s skipping %s: %s", where, logging::quoted(path.string()).c_str(), refusal);
                continue;
            }
            // A title is claimed only by a file that passed the checks, so a broken file in the
            // user folder does not hide a good one of the same title in a system folder.
            if (listed.emplace(kind, title).second) found.push_back({title, path.string(), kind});
        }
    }
    return found;
}

std::vector<ProjPlugins::Composition> ProjPlugins::compositions() const {
    std::lock_guard guard(compositionsLock_);
    return compositions_;
}

std::optional<std::string> ProjPlugins::pathForCompositionNamed(const std::string& title, const std::string& kind) {
    const auto find = [&](const std::vector<Composition>& list) -> std::optional<std::string> {
        for (const Composition& c : list)
            if (c.kind == kind && c.title == title) return c.path;
        return std::nullopt;
    };
    Ref<ProjPlugins> list = singleton();
    // The search runs on a copy, so a scan that finishes meanwhile cannot change the list under
    // it.
    return list ? find(list->compositions()) : std::nullopt;
}

void ProjPlugins::watchPluginFolders() {
    for (const std::string& folder : pluginFolders()) KXKQueueCenter::addObserverForPath(selfRef<Object>(), folder);
}

void ProjPlugins::fileChanged(const std::string&, uint32_t, const std::string&) {
    // The list may be gone by the time the main thread gets to this block, hence the weak
    // reference. The arguments are ignored: any change rereads all the folders.
    WeakRef<ProjPlugins> weak = weakSelf<ProjPlugins>();
    dispatch::async(dispatch::main(), [weak] {
        if (Ref<ProjPlugins> list = weak.lock()) list->scanPluginFolders();
    });
}

// ---- snapshot

Value ProjPlugins::createSnapshot() { return createSnapshotReportingFailures(nullptr); }

Value ProjPlugins::createSnapshotReportingFailures(std::vector<std::string>* failedNames) {
    Value snaps = Value::array();
    // Each plug-in is asked for its snapshot while the list is locked, so its createSnapshot must
    // not add or remove plug-ins.
    pluginArray_->lockForEach([&](const Ref<KXPlugin>& plugin) {
        auto failed = [&](const char* what) {
            KXLog("\t\tcaught exception %s in %s (plugin '%s')", what, "-[ProjPlugins createSnapshot]",
                  plugin->pluginName().c_str());
            if (failedNames) failedNames->push_back(plugin->pluginName());
        };
        try {
            Value snap = plugin->createSnapshot();
            // A null snapshot is left out without being reported as a failure.
            if (!snap.isNull()) snaps.push_back(std::move(snap));
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("unknown");
        }
    });
    // Kept entries go in after the live ones are gathered, since their stored places refer to
    // positions in the whole array.
    if (Value::Array* list = snaps.arrayPtr()) kept_.restoreInto(*list);
    Value snap = Value::dictionary({{"snapArray", snaps}});
    // loadSnapshot does nothing without this key, so a project saved with the flag off leaves the
    // plug-ins alone when it is loaded.
    if (restorePlugins()) snap.set("RestPlugins", Value(1));
    return snap;
}

void ProjPlugins::loadSnapshot(const Value& snap) {
    // The check comes before any change, so a refused snapshot leaves the plug-ins and the kept
    // entries as they were.
    if (!snap.isDictionary() || !snap.has("RestPlugins") || snap["RestPlugins"].toInt() != 1) return;
    kept_.clear();
    // Each entry with its place in the file, for an entry kept there.
    std::vector<std::pair<size_t, Value>> pending;
    if (const Value* array = snapArray(snap))
        for (size_t i = 0; i < array->size(); ++i) {
            const Value& entry = array->at(i);
            if (!kept_.keepUnlessDictionary(entry, i, "plug-in")) pending.emplace_back(i, entry);
        }
    // Working on a copy lets plug-ins load and be torn down without the list's lock held.
    std::vector<Ref<KXPlugin>> unclaimed = pluginArray_->lockCreateArrayCopy();

    // Pairs file entries with live plug-ins of the same kind and loads them. Live "A" and "B" of
    // one kind against entries "B" and "C": the first pass gives entry "B" to plug-in "B", the
    // second gives "C" to "A". Matching by kind alone first could have handed "B" to "A".
    auto claim = [&](bool byName) {
        for (size_t i = 0; i < pending.size() && !unclaimed.empty();) {
            const std::string kind = pending[i].second["kind"].toString();
            const std::string name = pending[i].second["name"].toString();
            auto it = std::find_if(unclaimed.begin(), unclaimed.end(), [&](const Ref<KXPlugin>& p) {
                return p->className() == kind && (!byName || p->pluginName() == name);
            });
            if (it == unclaimed.end()) {
                ++i;
                continue;
            }
            Ref<KXPlugin> plugin = *it;
            unclaimed.erase(it);
            Value entry = std::move(pending[i].second);
            // Erasing moves the next entry to position i, so i advances only when nothing matched.
            pending.erase(pending.begin() + long(i));
            plugin->loadSnapshot(entry);
        }
    };
    claim(true);
    claim(false);

    // What no entry claimed is not in the file: it is torn down while still listed, then removed
    // by identity.
    for (auto& plugin : unclaimed) {
        plugin->prepareToBeDeleted();
        pluginArray_->lockRemoveIdenticalPtr(plugin);
    }
    // An entry that makes no plug-in (another build's kind, no plug-in kind, no kind) goes back
    // into the file as it was.
    for (const auto& [index, entry] : pending) {
        const std::string kind = entry["kind"].toString();
        auto plugin = kind.empty() ? nullptr : createPluginOfKind(kind);
        if (!plugin) {
            kept_.keep(entry, index, "plug-in", "this build makes no plug-in of kind '" + kind + "'");
            continue;
        }
        plugin->loadSnapshot(entry);
        pluginArray_->lockAddObject(plugin);
    }
    // The rows selected before may now hold other plug-ins.
    selectedRows_.clear();
    sortList();
    reloadTable();
}

void ProjPlugins::sortList() {
    pluginArray_->lockSortUsingComparator(
        [](const Ref<KXPlugin>& a, const Ref<KXPlugin>& b) { return a->pluginNameCompare(b.get()); });
}

// ---- table

std::string ProjPlugins::objectValue(const std::string& column, long row) const {
    auto plugin = pluginArray_->lockObjectAtIndex(row);
    if (!plugin) return {};
    if (column == kNameColumn) return plugin->pluginName();
    if (column == kTypeColumn) return plugin->basePluginName();
    return {};
}

void ProjPlugins::setObjectValue(const std::string& value, const std::string& column, long row) {
    if (column != kNameColumn || !isAcceptablePluginName(value)) return;
    auto plugin = pluginArray_->lockObjectAtIndex(row);
    if (!plugin) return;
    // A control surface's name is converted before the uniqueness test, so "My Pad" is checked as
    // "My_Pad". A value whose characters are all dropped, such as "#*", becomes empty and is
    // refused by that test.
    const std::string name = isControlSurface(*plugin) ? ProjPlugins::controlSurfaceName(value) : value;
    if (!isThisNameUnique(name)) return;
    plugin->setPluginName(name);
    sortList();
    reloadTable();
    // The rename may have moved the row, so the plug-in is looked up and selected again at its new
    // place.
    selectItemInList(plugin);
}

void ProjPlugins::selectRowIndexes(const std::set<long>& rows) {
    selectedRows_.clear();
    // Rows outside the table are dropped. This only stores the selection; the inspector follows
    // when tableViewSelectionDidChange is called.
    for (long row : rows)
        if (row >= 0 && row < numberOfRows()) selectedRows_.insert(row);
}

void ProjPlugins::selectItemInList(const Ref<KXPlugin>& plugin) {
    const long row = pluginArray_->lockIndexOfIdenticalPtr(plugin);
    // A plug-in that is not listed leaves the current selection untouched.
    if (row == kNotFound) return;
    selectRowIndexes({row});
}

Ref<KXPlugin> ProjPlugins::selectedPlugin() const {
    if (selectedRows_.empty()) return nullptr;
    // The set is ordered, so with several rows selected this is the topmost one.
    return pluginArray_->lockObjectAtIndex(*selectedRows_.begin());
}

std::vector<Ref<KXPlugin>> ProjPlugins::selectedPlugins() const {
    std::vector<Ref<KXPlugin>> out;
    for (long row : selectedRows_)
        if (auto plugin = pluginArray_->lockObjectAtIndex(row)) out.push_back(plugin);
    return out;
}

void ProjPlugins::tableViewSelectionDidChange() {
    if (selectedRows_.size() >= 2) {
        KXPlugin::uninspectAll();
        return;
    }
    if (auto plugin = selectedPlugin()) {
        KXPlugin::inspectThisObject(plugin);
        plugin->selectMyWindowTab();
    } else {
        KXPlugin::uninspectAll();
    }
}

void ProjPlugins::showAndInspectPluginNamed(const std::string& name) {
    if (name.empty()) return;
    // The selection is dropped before the search, so an unknown name leaves no row selected.
    selectedRows_.clear();
    auto plugin = findPluginNamed(name);
    if (!plugin) {
        KXLog("\t\terr: %s, plugin nil.  name %s", "-[ProjPlugins showAndInspectPluginNamed:]", name.c_str());
        return;
    }
    selectItemInList(plugin);
    // The selection inspects the plug-in (and shows its window tab), as a click on its row does.
    tableViewSelectionDidChange();
}

// ---- bottom bar, copy and paste

void ProjPlugins::deleteSelectedPlugins() {
    // Taken out under the lock, highest row first, and torn down without it: a panel's close
    // looks the list up.
    std::vector<Ref<KXPlugin>> taken;
    pluginArray_->writeLocked([&] {
        // Going from the highest row down keeps the remaining numbers valid: with rows 1 and 3,
        // taking 1 first would move the other to row 2.
        for (auto it = selectedRows_.rbegin(); it != selectedRows_.rend(); ++it)
            if (auto plugin = pluginArray_->takeObjectAtIndex(*it)) taken.push_back(plugin);
    });
    selectedRows_.clear();
    tearDown(taken);
    reloadTable();
    tableViewSelectionDidChange();
}

void ProjPlugins::copyPluginUsed() {
    auto plugins = selectedPlugins();
    if (plugins.empty()) return;
    Value snaps = Value::array();
    for (const auto& plugin : plugins) {
        Value snap = plugin->createSnapshot();
        if (!snap.isDictionary()) continue;
        snap.remove("name");
        snap.set("RestWin", Value(true));
        snap.set("RestContent", Value(true));
        // Stored under the class name for pasting into an existing plug-in of that kind; when
        // several of one kind are copied, the last one stays there. The full list stored after the
        // loop serves pasting as new plug-ins.
        storeArchived(snap, plugin->className());
        snaps.push_back(std::move(snap));
    }
    storeArchived(snaps, kPluginsPasteboardKey);
}

void ProjPlugins::pasteIntoSelectedPlugin() {
    auto plugin = selectedPlugin();
    if (!plugin) return;
    // The key is the selected plug-in's own class, so only a copy of the same kind can be pasted
    // into it.
    auto entry = unarchivedEntry(plugin->className());
    if (!entry || !entry->isDictionary()) return;
    const bool restoreWin = (*entry)["RestWin"].toBool(false);
    Value snap = *entry;
    // The load sees the flag as false; the copied value is put on the plug-in only afterwards.
    snap.set("RestWin", Value(false));
    snap.remove("name");  // the plug-in keeps its own name
    plugin->loadSnapshot(snap);
    plugin->setRestoreWin(restoreWin);
}

void ProjPlugins::pasteIntoNewPlugin() {
    auto entries = unarchivedEntry(kPluginsPasteboardKey);
    if (!entries || !entries->isArray()) return;
    for (const auto& entry : entries->asArray()) {
        if (!entry.isDictionary() || !entry.has("kind")) continue;
        auto plugin = createPluginOfKind(entry["kind"].toString());
        if (!plugin) continue;
        Value snap = entry;
        // A name already taken is dropped. Each pasted plug-in is listed before the next entry is
        // checked, so two entries with the same name in one paste are caught as well.
        if (snap.has("name") && findPluginNamed(snap["name"].toString())) snap.remove("name");
        plugin->loadSnapshot(snap);
        pluginArray_->lockAddObject(plugin);
    }
    sortList();
    reloadTable();
}

void ProjPlugins::duplicateSelectedPlugin() {
    auto plugin = selectedPlugin();
    if (!plugin) return;
    Value snap = plugin->createSnapshot();
    if (!snap.isDictionary()) return;
    // The copy must not take these over from the original; the name in particular is still held by
    // a listed plug-in.
    for (const char* key : {"name", "wind", "tbIndx", "tabSnap", "tbSlctd", "lastWinFrame"}) snap.remove(key);
    snap.set("RestWin", Value(true));
    snap.set("RestContent", Value(true));
    auto copy = createPluginOfKind(plugin->className());
    if (!copy) return;
    // The content is loaded before the copy is listed, so the sort does not see a half-filled
    // plug-in.
    copy->loadSnapshot(snap);
    addAndSort(copy);
    reloadTable();
}

// "Fäder 1/a" becomes "Fder_1a": both UTF-8 bytes of the "ä" are dropped, the blank turns into "_"
// and the slash goes. The result can be empty, and uniqueness is left to the caller.
std::string ProjPlugins::controlSurfaceName(const std::string& value) {
    std::string out;
    // The byte is taken as unsigned because a signed char would make non-ASCII bytes negative and
    // let them past the 0x80 test.
    for (unsigned char c : value) {
        if (c >= 0x80) continue;
        if (c == ' ') {
            out += '_';
            continue;
        }
        if (std::string_view("#*,/?[]{}").find(char(c)) != std::string_view::npos) continue;
        out += char(c);
    }
    return out;
}
