/*
 * Saves the workspace's layers and plug-ins as template files, lists the templates found in the
 * user's and the system folders, and loads a chosen one back. A listing ends by replacing paths_,
 * which the menu, the manager's table and the row lookups read as copies taken under pathLock_.
 * Saving, renaming, deleting, or a change seen in a watched folder starts a new listing instead of
 * editing paths_. A load checks the version, converts a file without one and decodes both
 * snapshots before it touches the workspace. The slot behind singleton() holds a weak reference,
 * so the caller of make() has to keep the manager alive.
 */
#include "app/project/TemplateFileManager.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>

#include "app/assets/AssetLibraryFile.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/BottomBarPlusMinus.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/KXMasterPreset.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/CaughtException.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TextNumbers.h"
#include "platform/foundation/Timer.h"
#include "platform/osc/OSCPath.h"
#include "platform/ui/Button.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"

namespace fs = std::filesystem;

Hook<bool()> TemplateFileManager::lockScreenActive("TemplateFileManager::lockScreenActive", false);
// When installed, its result takes the place of paths::userFolder() as the parent of the user's
// "templates" folder.
Hook<std::string()> TemplateFileManager::userFolder("TemplateFileManager::userFolder");

namespace {
constexpr const char* kLayerSnapDataKey = "layerSnapData";
constexpr const char* kPluginSnapDataKey = "pluginSnapData";
// Tells the file generations apart on load: a file without this key is converted first, and one
// with a value other than kTemplateVersion is refused.
constexpr const char* kVersionKey = "tvn";
// Looked up at the root of the layer snapshot and again in each nested layer entry.
constexpr const char* kControllerKeys[] = {"SRCCtrlr", "FXCtrlr", "CmpCtrlr", "GrpCtrlr"};
constexpr double kWidth = 280, kHeight = 260, kBarHeight = 20;

// Weak, so the slot does not prolong the manager's life. Both readers and writers hold slotLock()
// while they use it.
WeakRef<TemplateFileManager>& slot() {
    static WeakRef<TemplateFileManager> s;
    return s;
}
std::mutex& slotLock() {
    static std::mutex m;
    return m;
}

// Fills in only the flags that are absent: a "RestWin" or "RestContent" already in the snapshot
// keeps its value, even false.
void markFullRestore(Value& controller) {
    if (!controller.isDictionary()) return;
    if (!controller.has("RestWin")) controller.set("RestWin", true);
    if (!controller.has("RestContent")) controller.set("RestContent", true);
}

// An archived snapshot of a template: a dictionary, or nothing.
std::optional<Value> decodedSnapshot(const Value& dict, const char* dataKey, const char* plainKey) {
    // The presence of dataKey decides which form is read. If it is there but is not data or does
    // not unarchive, plainKey is not tried and the result is empty.
    std::optional<Value> snap;
    if (dict.has(dataKey)) {
        if (dict[dataKey].isData()) snap = keyedarchive::unarchive(dict[dataKey].asData());
    } else if (dict[plainKey].isDictionary()) {
        snap = dict[plainKey];
    }
    // An archive can decode to some other type, which callers could not load as a snapshot.
    if (snap && !snap->isDictionary()) snap.reset();
    return snap;
}

// "/MIDI/<name with one number>/..." with the number counted from 1.
std::optional<std::string> midiSourceCountedFromOne(const std::string& src) {
    // The leading "/" takes index 0, so parts[1] is the first component and parts[2] the one with
    // the number. "/MIDI/ch0/note" gives four parts and becomes "/MIDI/ch1/note", while
    // "/MIDI/ch0" gives three and is left alone.
    std::vector<std::string> parts{"/"};
    for (std::string_view c : osc::pathComponents(src)) parts.emplace_back(c);
    if (src.empty() || src.front() != '/' || parts.size() < 4) return std::nullopt;
    std::string second = parts[1];
    // Only this copy is lowercased for the comparison; the rebuilt path keeps the spelling the
    // file had.
    std::transform(second.begin(), second.end(), second.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (second != "midi") return std::nullopt;
    const std::string& third = parts[2];
    // A name with no digits, or with more than one run of them, does not say which number to
    // raise, so the address stays as it was.
    const auto run = textnumbers::soleDigitRun(third);
    if (!run) return std::nullopt;
    const auto [at, length] = *run;
    // The upper limit is one below the type's maximum, so the + 1 that follows cannot overflow.
    const auto channel = textnumbers::numberIn<long long>(std::string_view(third).substr(at, length), 0,
                                                          std::numeric_limits<long long>::max() - 1);
    if (!channel) return std::nullopt;
    parts[2] = third.substr(0, at) + std::to_string(*channel + 1) + third.substr(at + length);
    std::string rebuilt;
    // Starts at 1 to leave out the "/" placeholder, since a slash is put before each component
    // here.
    for (size_t i = 1; i < parts.size(); ++i) rebuilt += "/" + parts[i];
    std::string clean = osc::stringBySanitizingForOSCPath(rebuilt);
    if (clean.empty()) return std::nullopt;
    return clean;
}

// Declared ahead because the dictionary and the value converter call each other.
Value convertOldValue(const Value& value, int depth);

// Builds a new dictionary with each member converted, then raises the MIDI number in its own
// "src". Members that convert to null are left out.
Value convertOldDictionary(const Value& dict, int depth) {
    Value out = Value::dictionary();
    for (const auto& [key, member] : dict.asDictionary()) {
        Value converted = convertOldValue(member, depth + 1);
        if (!converted.isNull()) out.set(key, std::move(converted));
    }
    // Only a string "src" that has the old MIDI form is replaced; any other keeps the value copied
    // in the loop above.
    if (out["src"].isString())
        if (std::optional<std::string> src = midiSourceCountedFromOne(out["src"].asString())) out.set("src", *src);
    return out;
}

// Walks arrays, dictionaries and archived data alike, so a "src" buried in an archive inside
// another archive is reached too. Scalars come back unchanged.
Value convertOldValue(const Value& value, int depth) {
    // Bounds the recursion: what lies deeper than 256 levels is returned unconverted. Opening an
    // archive counts as a level too.
    if (depth > 256) return value;
    if (value.isArray()) {
        Value out = Value::array();
        for (const Value& member : value.asArray()) {
            Value converted = convertOldValue(member, depth + 1);
            if (!converted.isNull()) out.push_back(std::move(converted));
        }
        return out;
    }
    if (value.isDictionary()) return convertOldDictionary(value, depth);
    // Data is opened, converted and archived again. When it is no archive, holds null, cannot be
    // archived again or throws on the way, the original bytes are returned, so one odd blob does
    // not fail the whole conversion.
    if (value.isData()) {
        try {
            std::optional<Value> inside = keyedarchive::unarchive(value.asData());
            if (!inside || inside->isNull()) return value;
            if (std::optional<Value::Data> again = keyedarchive::archive(convertOldValue(*inside, depth + 1)))
                return Value(*again);
        } catch (...) {
            KXLog("\tERR: caught exception (%s) trying to UNARCHIVE data in %s", caught::what().c_str(),
                  "+[TemplateFileManager _convertOldMidiChOldTemplateSnap:]");
        }
        return value;
    }
    return value;
}

void reportFailure(const std::string& title, const std::string& message) {
    KXLog("\t\terr: %s: %s", title.c_str(), message.c_str());
    KXRunAlertPanel(title, message, "OK");
}
}  // namespace

// Starts the first listing, then publishes the manager in the slot. A later make() takes the slot
// over, and singleton() returns that one from then on.
Ref<TemplateFileManager> TemplateFileManager::make() {
    Ref<TemplateFileManager> made = makeObject<TemplateFileManager>();
    made->_populatePathArray();
    std::lock_guard guard(slotLock());
    slot() = made;
    return made;
}

// Empty before the first make() and once the last strong reference to the manager is gone, so
// callers must test the result.
Ref<TemplateFileManager> TemplateFileManager::singleton() {
    std::lock_guard guard(slotLock());
    return slot().lock();
}

void TemplateFileManager::prepareToBeDeleted() {
    // Makes a second call harmless: the teardown below runs once.
    if (objectDeleted()) return;
    KXKQueueCenter::removeObserver(selfRef<Object>());
    listing_->cancelled = true;  // a listing under way ends at its next entry
    if (window_) window_->orderOut();
    if (bottomBar_) bottomBar_->prepareToBeDeleted();
    Object::prepareToBeDeleted();
}

// An empty user folder gives an empty result, not "/templates" at the root of the disk. The
// trailing slash is trimmed first, so "/a/b/" gives "/a/b/templates".
std::string TemplateFileManager::userTemplatesFolder() {
    const std::string user =
        strings::trimExtraSlashFromEnd(userFolder.installed() ? userFolder() : paths::userFolder());
    return user.empty() ? std::string() : user + "/templates";
}

// The order matters: the user's folder comes first, and listTemplates lets an earlier folder hide
// equal names in later ones, so a user's template wins over a system one.
std::vector<std::string> TemplateFileManager::templateFolders() {
    std::vector<std::string> folders;
    if (std::string user = userTemplatesFolder(); !user.empty()) folders.push_back(user);
    for (const std::string& system : paths::systemFolders())
        folders.push_back(strings::trimExtraSlashFromEnd(system) + "/templates");
    return folders;
}

void TemplateFileManager::setTemplateMenu(const Ref<ui::Menu>& menu, const Ref<ui::MenuItem>& disabledLoadItem) {
    templateMenu_ = menu;
    disabledLoadItem_ = disabledLoadItem;
    // Drops the watches of an earlier call first, so setting the menu again does not leave old
    // folders observed.
    KXKQueueCenter::removeObserver(selfRef<Object>());
    watched_ = templateFolders();
    for (const std::string& folder : watched_) KXKQueueCenter::addObserverForPath(selfRef<Object>(), folder);
    // Shows what is already in paths_. If the first listing has not ended yet, its own end fills
    // the menu again.
    _populateTemplateMenu();
}

// Returns a copy, so a caller can check an index and use it on the same vector even if a listing
// replaces paths_ meanwhile.
std::vector<std::string> TemplateFileManager::pathArray() const {
    std::lock_guard guard(pathLock_);
    return paths_;
}

// With b and a in the first folder and a and c in the second, the result is the first folder's a
// and b, then the second's c. When stopped reports true the result is empty, not a partial list.
// An empty stopped means the listing runs to its end.
std::vector<std::string> TemplateFileManager::listTemplates(const std::vector<std::string>& folders,
                                                            const std::function<bool()>& stopped) {
    std::vector<std::string> found;
    // A file name of an earlier folder hides the same name further on: the menu lists it once.
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        std::vector<std::string> entries;
        std::error_code ec;
        // The error_code form does not throw on a folder that is missing or unreadable: the loop
        // ends and the next folder is tried. Entries read before an error are kept.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (stopped && stopped()) return {};
            const std::string name = it->path().filename().string();
            // Names that begin with a dot are skipped, as are names an earlier folder supplied.
            if (!name.empty() && name.front() != '.' && !names.contains(name)) entries.push_back(it->path().string());
        }
        for (const std::string& entry : entries) names.insert(fs::path(entry).filename().string());
        // Sorts within this folder only; sorting the whole result would mix the folders and lose
        // their precedence.
        std::sort(entries.begin(), entries.end());
        found.insert(found.end(), entries.begin(), entries.end());
    }
    return found;
}

// The folders are worked out now and captured by the listing, so each refresh follows the current
// user folder. The result is applied through a weak reference to the manager.
void TemplateFileManager::_populatePathArray() {
    asset_library_file::listThenApply(
        scanQueue_, weakSelf<TemplateFileManager>(), "template", listing_,
        [folders = templateFolders()](const std::function<bool()>& stopped) { return listTemplates(folders, stopped); },
        [](TemplateFileManager& self, std::vector<std::string> found) {
            {
                // Held for the swap alone: the table reload and the menu rebuild below take the
                // same lock through pathArray().
                std::lock_guard guard(self.pathLock_);
                self.paths_ = std::move(found);
            }
            self.reloadTable();
            self._populateTemplateMenu();
        });
}

void TemplateFileManager::_populateTemplateMenu() {
    if (!templateMenu_ || !disabledLoadItem_) return;
    // The disabled item is the boundary: everything after it is treated as a template entry and
    // replaced, and what stands before it is kept. Other items placed after it would be lost at
    // the next refresh.
    const long at = templateMenu_->indexOfItem(disabledLoadItem_.get());
    if (at == kNotFound) return;
    while (long(templateMenu_->items().size()) > at + 1) templateMenu_->removeItemAtIndex(at + 1);
    WeakRef<TemplateFileManager> weak = weakSelf<TemplateFileManager>();
    for (const std::string& path : pathArray()) {
        // Each entry carries its full path, so a click loads that file even if paths_ has changed
        // since. The weak reference keeps the menu from holding the manager alive.
        templateMenu_->addItemWithTitle(fs::path(path).filename().string(), ui::Action([weak, path](Object*) {
                                            if (Ref<TemplateFileManager> self = weak.lock())
                                                self->loadTemplateAtPath(path);
                                        }));
    }
}

// ---- saving

void TemplateFileManager::createTemplateItemChosen(Object*) { _openSaveTemplateWindow(); }

void TemplateFileManager::manageTemplatesItemChosen(Object*) { _openTemplateManager(); }

void TemplateFileManager::_openSaveTemplateWindow() {
    // Answering "No" to the overwrite question comes back here and shows the panel again;
    // cancelling the panel leaves the method. The modal and lock screen test is repeated on each
    // round.
    for (;;) {
        if (RenderContext::willFullscreenHideAModal() || lockScreenActive()) return;
        const std::string folder = userTemplatesFolder();
        if (folder.empty()) {
            KXLog("\t\terr: templatesPath is nil, customUserPath is %s in %s", paths::userFolder().c_str(),
                  "-[TemplateFileManager _openSaveTemplateWindow]");
            return;
        }
        // Done before the panel opens, because the panel is pointed at this folder.
        paths::ensureFolder(folder);
        Ref<ui::SavePanel> panel = ui::SavePanel::savePanel();
        panel->setTitle("Save Template");
        panel->setDirectory(folder);
        if (panel->runModal() != ui::kModalResponseOK || panel->path().empty()) return;
        const std::string path = panel->path();
        std::error_code ec;
        if (fs::exists(path, ec) &&
            KXRunAlertPanel("Warning",
                            "A file already exists at that location- are you sure you want to erase it and save your "
                            "template over it?",
                            "Yes", "No") != kAlertDefaultReturn)
            continue;
        // The write is not part of this call: it runs once, a quarter of a second later, and is
        // given the manager by weak reference. The path is captured by value because the panel is
        // local to this loop.
        Timer::scheduledTimer(0.25, false, weakSelf<TemplateFileManager>(),
                              [path](TemplateFileManager& self) { self.createTemplateWriteToPath(path); });
        return;
    }
}

// Marks the controllers of this entry, then goes down through "lyrs", so layers inside layers are
// covered to any depth. The first call gets the whole layer snapshot, whose own controllers are
// marked the same way.
void TemplateFileManager::_updateLayerSnapForTemplate(Value& entry) {
    if (!entry.isDictionary()) return;
    for (const char* key : kControllerKeys)
        if (entry.has(key)) markFullRestore(entry[key]);
    // Works through a pointer to the stored array, so the flags land in the snapshot itself and
    // not in a copy.
    if (Value::Array* layers = entry["lyrs"].arrayPtr())
        for (Value& layer : *layers) _updateLayerSnapForTemplate(layer);
}

// A plug-in entry carries the flags directly, unlike a layer entry, where they go into its
// controllers.
void TemplateFileManager::_updatePluginSnapForTemplate(Value& entry) { markFullRestore(entry); }

// Gives nothing unless both the layers and the plug-ins deliver a dictionary, so a template is not
// made from one half of the workspace.
std::optional<Value> TemplateFileManager::createTemplateDictionary() const {
    constexpr const char* where = "-[TemplateFileManager createTemplateWriteToPath:]";
    Ref<ProjLayers> layers = ProjLayers::singleton();
    Value layerSnap = layers ? layers->createSnapshot() : Value();
    if (!layerSnap.isDictionary()) {
        KXLog("\t\terr, bailing, layerSnap nil %s", where);
        return std::nullopt;
    }
    Ref<ProjPlugins> plugins = ProjPlugins::singleton();
    Value pluginSnap = plugins ? plugins->createSnapshot() : Value();
    if (!pluginSnap.isDictionary()) {
        KXLog("\t\terr, bailing, pluginSnap nil %s", where);
        return std::nullopt;
    }
    // Set outright, whatever the snapshot held, unlike the per-controller flags, which keep
    // existing values.
    layerSnap.set("RestLayers", 1);
    _updateLayerSnapForTemplate(layerSnap);
    pluginSnap.set("RestPlugins", 1);
    if (Value::Array* entries = pluginSnap["snapArray"].arrayPtr())
        for (Value& entry : *entries) _updatePluginSnapForTemplate(entry);
    Value dict = Value::dictionary();
    // Archiving comes last because the data is a frozen copy: a flag set on the snapshot after
    // this would not reach the file.
    if (std::optional<Value::Data> data = keyedarchive::archive(layerSnap)) dict.set(kLayerSnapDataKey, *data);
    if (std::optional<Value::Data> data = keyedarchive::archive(pluginSnap)) dict.set(kPluginSnapDataKey, *data);
    dict.set(kVersionKey, kTemplateVersion);
    return dict;
}

// The dictionary is built before the file is touched, so a missing snapshot leaves an existing
// template as it was. A failed write is reported with an alert; an empty path or a missing
// snapshot only returns false.
bool TemplateFileManager::createTemplateWriteToPath(const std::string& path) {
    if (path.empty()) return false;
    std::optional<Value> dict = createTemplateDictionary();
    if (!dict) return false;
    std::string error;
    if (!plist::writeFile(path, *dict, plist::Format::XML, &error)) {
        reportFailure("Template Not Saved",
                      "The template could not be written to \"" + path + "\": " + (error.empty() ? "unknown" : error));
        return false;
    }
    // Lists again directly, since folder changes are observed only once setTemplateMenu has been
    // called.
    _populatePathArray();
    return true;
}

// ---- loading

void TemplateFileManager::templateItemChosen(ui::MenuItem* item) {
    if (!item) return;
    const std::vector<std::string> paths = pathArray();
    // The file name is enough to find the path, because listTemplates lets each name into the list
    // once.
    for (const std::string& path : paths)
        if (fs::path(path).filename().string() == item->title()) {
            loadTemplateAtPath(path);
            return;
        }
}

bool TemplateFileManager::loadTemplateAtPath(const std::string& path) {
    if (lockScreenActive()) return false;
    // From another thread the load is handed to the main thread and false is returned at once, so
    // there false means "not loaded by this call", not that the load failed. The lock screen is
    // tested again when it runs.
    if (!dispatch::isMainThread()) {
        WeakRef<TemplateFileManager> weak = weakSelf<TemplateFileManager>();
        dispatch::asyncMainOrNow([weak, path] {
            if (Ref<TemplateFileManager> self = weak.lock()) self->loadTemplateAtPath(path);
        });
        return false;
    }
    if (path.empty()) return false;
    std::optional<Value> dict = plist::readFile(path);
    if (!dict || !dict->isDictionary()) return false;
    return loadTemplateDictionary(*dict, path);
}

bool TemplateFileManager::loadTemplateDictionary(const Value& source, const std::string& path) {
    if (lockScreenActive() || !source.isDictionary()) return false;
    // Only a version that is present and wrong raises the alert. A file without one goes on to
    // decodeTemplateSnapshots, which converts it.
    if (source.has(kVersionKey)) {
        const Value& version = source[kVersionKey];
        // The type counts as well as the number: a version stored as a string is refused even if
        // it reads the same.
        if (!version.isInteger() || version.toInt() != kTemplateVersion) {
            KXLog("err: Attempted to load template %s with tvn %lld", logging::quoted(path).c_str(),
                  (long long)version.toInt());
            KXRunAlertPanel("Template Loading Error",
                            "This template file was created by an unrecognized version of JEXO, and can't be opened.  "
                            "Please open a bug report (\"Help\" menu->\"Report a bug\").",
                            "Sorry!");
            return false;
        }
    }
    // Both snapshots are decoded before anything is loaded, so a damaged half leaves the workspace
    // as it is.
    std::optional<Snapshots> snaps = decodeTemplateSnapshots(source);
    if (!snaps) return false;
    if (Ref<ProjPresets> presets = ProjPresets::singleton(); presets && dispatch::isMainThread()) {
        // Recalled as a preset the project does not keep, under the current preset's name so
        // that it stays the current one; a later update of that preset asks first.
        Ref<KXMasterPreset> preset = KXMasterPreset::create();
        preset->setLayersSnapDict(snaps->layers);
        preset->setPluginsSnapDict(snaps->plugins);
        preset->setPresetName(presets->lastPresetName());
        presets->_actuallyTriggerPreset(preset);
        presets->setLastTriggeredWasTemplate(true);
        preset->prepareToBeDeleted();
        return true;
    }
    // Reached without a presets object or off the main thread: the snapshots go straight to the
    // layers and plug-ins. Both are checked first, so a template is not loaded by one of them
    // alone.
    Ref<ProjLayers> layers = ProjLayers::singleton();
    Ref<ProjPlugins> plugins = ProjPlugins::singleton();
    if (!layers || !plugins) return false;
    layers->loadSnapshot(snaps->layers);
    plugins->loadSnapshot(snaps->plugins);
    return true;
}

// Works on a copy and leaves source unchanged. The result is both snapshots or nothing, and a
// wrong version is refused here without an alert.
std::optional<TemplateFileManager::Snapshots> TemplateFileManager::decodeTemplateSnapshots(const Value& source) {
    if (!source.isDictionary()) return std::nullopt;
    Value dict = source;
    if (!dict.has(kVersionKey))
        dict = _convertOldMidiChOldTemplateSnap(dict);
    else if (!dict[kVersionKey].isInteger() || dict[kVersionKey].toInt() != kTemplateVersion)
        return std::nullopt;
    std::optional<Value> layerSnap = decodedSnapshot(dict, kLayerSnapDataKey, "layerSnap");
    std::optional<Value> pluginSnap = decodedSnapshot(dict, kPluginSnapDataKey, "pluginSnap");
    if (!layerSnap || !pluginSnap) return std::nullopt;
    return Snapshots{std::move(*layerSnap), std::move(*pluginSnap)};
}

// Does not look at the version itself, so callers must pass only dictionaries without one:
// converting twice would turn channel 0 into 2 instead of 1.
Value TemplateFileManager::_convertOldMidiChOldTemplateSnap(const Value& dict) {
    if (!dict.isDictionary()) return Value();
    Value out = convertOldDictionary(dict, 0);
    // Marks the result as converted, so decoding it again does not count the channels up a second
    // time.
    out.set(kVersionKey, kTemplateVersion);
    return out;
}

// ---- manager window

void TemplateFileManager::buildWindow() {
    Ref<TemplateFileManager> self = selfRef<TemplateFileManager>();
    window_ =
        ui::Window::initWithContentRect(gfx::Rect(200, 200, kWidth, kHeight),
                                        ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask);
    window_->setTitle(kWindowTitle);
    window_->setClosesOnEscape(true);
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    window_->setContentView(content);
    // In y, the button row takes 0 to 30, the bar 30 to 50 and the list the remaining 210 of 260.
    // A change to the bar's position or height has to be matched here.
    const double listTop = kBarHeight + 30;
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, listTop, kWidth, kHeight - listTop));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    tableView_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight - listTop));
    auto column = ui::TableColumn::initWithIdentifier(kNameColumn);
    column->setTitle("Template");
    column->setWidth(kWidth - 20);
    // Editing a cell is how a template is renamed: the new text arrives in setObjectValue.
    column->setEditable(true);
    tableView_->addTableColumn(column);
    tableView_->setAllowsEmptySelection(true);
    // The table gets weak references to the manager, which itself holds the table; strong ones
    // would keep both alive in a cycle.
    tableView_->setDataSource(WeakRef<ui::TableViewDataSource>(self));
    tableView_->setDelegate(WeakRef<ui::TableViewDelegate>(self));
    scroll->setDocumentView(tableView_);
    content->addSubview(scroll);
    bottomBar_ = BottomBarPlusMinus::initWithFrame(gfx::Rect(0, 30, kWidth, kBarHeight));
    bottomBar_->setAutoresizingMask(ui::kViewWidthSizable);
    bottomBar_->setDelegate(self);
    content->addSubview(bottomBar_);
    updateButton_ =
        ui::Button::buttonWithTitle("Update", ui::Action::bind(self, &TemplateFileManager::updateTemplateChosen));
    updateButton_->setFrame(gfx::Rect(4, 4, 120, 22));
    content->addSubview(updateButton_);
}

void TemplateFileManager::_openTemplateManager() {
    if (RenderContext::willFullscreenHideAModal() || lockScreenActive()) return;
    // Built on first use and kept; closing only orders the window out, so later openings reuse it.
    if (!window_) buildWindow();
    reloadTable();
    window_->makeKeyAndOrderFront();
}

void TemplateFileManager::_closeTemplateManager() {
    if (window_) window_->orderOut();
}

// The table's row is checked against the current list, which may have shrunk since the table was
// loaded: row 4 with three templates left gives -1, the same as no selection.
long TemplateFileManager::selectedRow() const {
    if (!tableView_) return -1;
    const long row = tableView_->selectedRow();
    return row >= 0 && row < long(pathArray().size()) ? row : -1;
}

void TemplateFileManager::reloadTable() {
    // A listing can end before the manager window was ever opened, when there is no table yet.
    if (tableView_) tableView_->reloadData();
}

// The question is put together as before, the quoted file name, then after, so after brings its
// own leading space. Returns the chosen path by value, or nothing when locked, without a selection
// or on a refusal.
std::optional<std::string> TemplateFileManager::confirmSelected(const std::string& before,
                                                                const std::string& after) const {
    if (lockScreenActive()) return std::nullopt;
    const long row = selectedRow();
    if (row < 0) return std::nullopt;
    std::string path = pathArray()[size_t(row)];
    if (KXRunAlertPanel("Warning!",
                        before + " \"" + fs::path(path).filename().string() + "\"" + after +
                            ".  Are you sure you want to continue?",
                        "Yes", "Cancel") != kAlertDefaultReturn)
        return std::nullopt;
    return path;
}

// Writes over the selected file in place, so the template keeps its name and folder.
void TemplateFileManager::updateTemplateChosen(Object*) {
    if (std::optional<std::string> path =
            confirmSelected("This will replace the template", " with the current workspace"))
        createTemplateWriteToPath(*path);
}

void TemplateFileManager::deleteSelectedTemplate() {
    std::optional<std::string> chosen = confirmSelected("This will delete the template", "");
    if (!chosen) return;
    const std::string& path = *chosen;
    std::error_code ec;
    // fs::remove returns false without an error when the file is already gone, which is why the
    // message supplies its own text for that case.
    if (!fs::remove(path, ec) || ec)
        reportFailure("Template Not Deleted", "The template \"" + path + "\" could not be deleted: " +
                                                  (ec ? ec.message() : std::string("no such file")));
    // Selection goes by row number: left alone, it would point at the next template once the list
    // is shorter.
    if (tableView_) tableView_->deselectAll();
    // Also done after a failure, so a file that vanished by other means leaves the list.
    _populatePathArray();
}

// The name must be a single path component, so a rename cannot move the file out of its folder. It
// is used as typed, with no extension added. A refused name returns false without an alert; only a
// failing rename shows one.
bool TemplateFileManager::renameTemplate(long row, const std::string& name) {
    if (lockScreenActive() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    const std::vector<std::string> paths = pathArray();
    if (row < 0 || row >= long(paths.size())) return false;
    const fs::path from = paths[size_t(row)];
    std::error_code ec;
    if (!fs::exists(from, ec)) return false;
    const fs::path to = from.parent_path() / name;
    // exists() follows links and says no for a link whose target is missing, so the link itself is
    // tested too; otherwise the rename would replace it. Entering the unchanged name also ends
    // here.
    if (fs::exists(to, ec) || fs::is_symlink(to, ec)) return false;
    fs::rename(from, to, ec);
    if (ec) {
        reportFailure("Template Not Renamed",
                      "The template \"" + from.string() + "\" could not be renamed: " + ec.message());
        return false;
    }
    _populatePathArray();
    return true;
}

long TemplateFileManager::numberOfRowsInTableView(ui::TableView*) { return long(pathArray().size()); }

Value TemplateFileManager::objectValueForTableColumn(ui::TableView*, ui::TableColumn*, long row) {
    const std::vector<std::string> paths = pathArray();
    // The list can change between the table's row count and this call, so a row past the end gives
    // a null value.
    if (row < 0 || row >= long(paths.size())) return Value();
    return fs::path(paths[size_t(row)]).filename().string();
}

void TemplateFileManager::setObjectValue(ui::TableView*, ui::TableColumn*, long row, const Value& value) {
    if (value.isString()) renameTemplate(row, value.asString());
    // Runs whether or not the rename worked, so a refused edit shows the old name again. After a
    // successful one the new name appears when the listing started by renameTemplate ends.
    reloadTable();
}

void TemplateFileManager::barPlusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& sprite) {
    // Other action types of the sprite are ignored. The null sender is fine because the method
    // does not use its argument.
    if (sprite && sprite->lastActionType() == 1) createTemplateItemChosen(nullptr);
}

void TemplateFileManager::barMinusSpriteAction(BottomBarPlusMinus*, const Ref<KXSprite>& sprite) {
    if (sprite && sprite->lastActionType() == 1) deleteSelectedTemplate();
}

// Which path changed does not matter, as the folders are listed afresh. The work is passed to the
// main thread, and the manager may be torn down before it runs, hence both the weak reference and
// the objectDeleted() test.
void TemplateFileManager::fileChanged(const std::string&, uint32_t, const std::string&) {
    WeakRef<TemplateFileManager> weak = weakSelf<TemplateFileManager>();
    dispatch::asyncMainOrNow([weak] {
        if (Ref<TemplateFileManager> self = weak.lock(); self && !self->objectDeleted()) self->_populatePathArray();
    });
}
