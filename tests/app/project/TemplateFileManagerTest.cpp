// Project templates: the listing of the template folders (also after a change from outside), a template saved from the workspace
// and applied back, the full-restore marks, files of another version, archives naming foreign
// classes, older templates without "tvn" (MIDI channels counted from 0), and the manager's
// delete, overwrite and rename, which ask first, refuse under the lock screen and report what
// fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/project/TemplateFileManager.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/TableView.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {
using namespace rendertest;

// Fixture for the template manager. Each test runs against a scratch folder that stands in for the
// user folder, with alerts answered by code instead of a person. A test drives the manager, waits
// with listed() where the path list matters, then compares names(), the files on disk and the
// recorded alert titles.
class TemplateFileManagerTest : public CanvasTest {
protected:
    // The folder and alert hooks go in before the manager is made, so it meets the scratch folder
    // and the scripted answers from its first call on.
    void SetUp() override {
        CanvasTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's folder;
        // the removal below clears what an earlier process with the same id left behind.
        root = fs::temp_directory_path() / ("jexo-templates-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "user" / "templates");
        TemplateFileManager::userFolder.install([this] { return (root / "user").string() + "/"; });
        // The answer is read when the alert comes up, not when the hook is installed, so a test
        // can change it between two calls.
        alertpanel::presenter.install([this](const KXAlertRequest& request) {
            alerts.push_back(request.title);
            return KXAlertAnswer{answer};
        });
        layers = ProjLayers::make();
        plugins = ProjPlugins::make();
        templates = TemplateFileManager::make();
    }
    void TearDown() override {
        // The condition is never true, so this runs the main queue for the full 0.02 seconds and
        // lets blocks already queued finish while the objects they use still exist.
        dispatch::runMainQueueUntil([] { return false; }, 0.02);
        templates->prepareToBeDeleted();
        plugins->deleteAllPlugins();
        layers->prepareToBeDeleted();
        // These hooks are static and outlive the fixture, while the lambdas installed above
        // capture this; left in place they would point at a destroyed object in the next test.
        TemplateFileManager::userFolder.reset();
        TemplateFileManager::lockScreenActive.reset();
        alertpanel::presenter.reset();
        fs::remove_all(root);
        CanvasTest::TearDown();
    }
    std::string folder() const { return (root / "user" / "templates").string(); }
    // Joins the layer names with commas in array order, so a lone layer gives "Now" and an empty
    // workspace gives "". With several layers the tests compare against an earlier result rather
    // than a spelled-out order.
    std::string names() {
        std::string out;
        for (const Ref<Layer>& layer : c->layerArray()->lockCreateArrayCopy())
            out += (out.empty() ? "" : ",") + layer->layerNameString();
        return out;
    }
    // The listing the last change asked for has filled the path list.
    void listed() {
        // A failed ASSERT leaves this helper only; the calling test runs on, with the failure
        // recorded.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !templates->listingPending(); }, 30));
    }
    void addLayers(std::initializer_list<const char*> names) {
        std::vector<Ref<Layer>> made;
        for (const char* name : names) made.push_back(colorLayer(name, {8, 6}, {255, 255, 255, 255}));
        c->insertLayers(made, 0, nullptr);
    }
    // Picks the table row whose file name matches. It waits for the listing first because a row
    // number is an index into the path list and would be stale after a rescan. A name that is not
    // listed leaves the selection alone.
    void select(const std::string& name) {
        listed();
        const std::vector<std::string> paths = templates->pathArray();
        for (size_t row = 0; row < paths.size(); ++row)
            if (fs::path(paths[row]).filename() == name) templates->tableView()->selectRowIndexes({long(row)}, false);
    }
    // For values that can be archived only: the result is dereferenced without a check.
    static Value archived(const Value& v) { return Value(*keyedarchive::archive(v)); }

    fs::path root;
    // Titles of the alerts shown so far, in order. An empty list therefore also proves that
    // nothing was asked.
    std::vector<std::string> alerts;
    int answer = kAlertDefaultReturn;
    Ref<ProjLayers> layers;
    Ref<ProjPlugins> plugins;
    Ref<TemplateFileManager> templates;
};
}  // namespace

TEST_F(TemplateFileManagerTest, SavedWorkspaceComesBackWhenApplied) {
    addLayers({"A", "B"});
    plugins->pluginArray()->lockAddObject(ClockPlugin::make());
    const std::string path = folder() + "/Show";
    ASSERT_TRUE(templates->createTemplateWriteToPath(path));
    listed();
    // The test never asks for a rescan, yet the new file has to be in the list.
    EXPECT_EQ(templates->pathArray(), std::vector<std::string>{path});

    // The file: an XML property list with archived snapshots marked for a full restore.
    std::ifstream in(path);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searched in the raw text because a binary property list would parse just as well but hold no
    // such tag.
    EXPECT_NE(text.find("<plist"), std::string::npos);
    std::optional<Value> file = plist::readFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["tvn"], Value(1));
    ASSERT_TRUE((*file)["layerSnapData"].isData());
    // Each snapshot is an archive stored as data inside the property list, so it has to be
    // unarchived before its keys can be looked up.
    std::optional<Value> layerSnap = keyedarchive::unarchive((*file)["layerSnapData"].asData());
    ASSERT_TRUE(layerSnap);
    EXPECT_EQ((*layerSnap)["RestLayers"], Value(1));
    ASSERT_EQ((*layerSnap)["lyrs"].size(), 2u);
    EXPECT_EQ((*layerSnap)["lyrs"].at(0)["SRCCtrlr"]["RestWin"], Value(true));
    std::optional<Value> pluginSnap = keyedarchive::unarchive((*file)["pluginSnapData"].asData());
    ASSERT_TRUE(pluginSnap);
    EXPECT_EQ((*pluginSnap)["RestPlugins"], Value(1));
    ASSERT_EQ((*pluginSnap)["snapArray"].size(), 1u);
    EXPECT_EQ((*pluginSnap)["snapArray"].at(0)["RestContent"], Value(true));

    // Changed layers and plug-ins go back to the template's.
    const std::string before = names();
    c->deleteAllLayers();
    addLayers({"C"});
    plugins->deleteAllPlugins();
    ASSERT_TRUE(templates->loadTemplateAtPath(path));
    EXPECT_EQ(names(), before);
    EXPECT_EQ(plugins->pluginArray()->count(), 1u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(TemplateFileManagerTest, AppliedAsARecallThatKeepsTheCurrentPresetAndMarksTheTemplate) {
    Ref<ProjPresets> presets = ProjPresets::make();
    // The presets work on the same layers and plug-ins as the template manager, so a template load
    // and a preset recall act on one workspace.
    presets->setSections(layers, plugins);
    addLayers({"A", "B"});
    const std::string path = folder() + "/Show";
    ASSERT_TRUE(templates->createTemplateWriteToPath(path));
    const std::string templateLayers = names();
    c->deleteAllLayers();
    addLayers({"C"});
    presets->createNewPreset(nullptr);
    ASSERT_EQ(presets->presetArray()->lockCount(), 1u);
    const std::string current = presets->lastPresetName();
    ASSERT_FALSE(current.empty());
    int starts = 0, dones = 0;
    // Both observers hold references to the local counters and are registered with the shared
    // default center, so they must be removed before the test returns.
    NotificationToken start = NotificationCenter::defaultCenter().addObserver("PresetStartNotification", nullptr,
                                                                              [&](const Notification&) { ++starts; });
    NotificationToken done = NotificationCenter::defaultCenter().addObserver("PresetDoneNotification", nullptr,
                                                                             [&](const Notification&) { ++dones; });

    ASSERT_TRUE(templates->loadTemplateAtPath(path));
    NotificationCenter::defaultCenter().removeObserver(start);
    NotificationCenter::defaultCenter().removeObserver(done);
    EXPECT_EQ(names(), templateLayers);
    EXPECT_EQ(starts, 1) << "recalled as a preset";
    EXPECT_EQ(dones, 1);
    // The template leaves the current preset's name in place; only the flag checked next tells
    // that the workspace now comes from a template.
    EXPECT_EQ(presets->lastPresetName(), current);
    EXPECT_TRUE(presets->lastTriggeredWasTemplate());
    EXPECT_EQ(presets->presetArray()->lockCount(), 1u) << "the template's preset is not kept";

    // Updating the current preset now asks first; "No" keeps it as it was.
    answer = kAlertAlternateReturn;
    alerts.clear();
    const Value kept = presets->presetArray()->lockObjectAtIndex(0)->layersSnapDict();
    // Selects the preset the update will act on. The warning then comes from the template mark,
    // since the workspace no longer matches what the preset recalled.
    presets->selectLastTriggeredPreset();
    presets->updateSelectedPreset(nullptr);
    EXPECT_EQ(alerts, std::vector<std::string>{"Warning"});
    EXPECT_EQ(presets->presetArray()->lockObjectAtIndex(0)->layersSnapDict(), kept);
    // This object is local to the test, so TearDown does not take care of it.
    presets->prepareToBeDeleted();
}

TEST_F(TemplateFileManagerTest, FullRestoreMarksKeepAnExplicitNo) {
    Value entry = Value::dictionary(
        {{"SRCCtrlr", Value::dictionary()},
         {"FXCtrlr", Value::dictionary({{"RestWin", false}})},
         {"lyrs", Value::array({Value::dictionary({{"CmpCtrlr", Value::dictionary({{"RestContent", false}})}})})}});
    // Marks the entry in place and descends into "lyrs". A missing mark becomes true and an
    // existing one keeps its value: FXCtrlr enters with RestWin false and leaves with RestWin
    // false and RestContent true.
    TemplateFileManager::_updateLayerSnapForTemplate(entry);
    EXPECT_EQ(entry["SRCCtrlr"]["RestWin"], Value(true));
    EXPECT_EQ(entry["SRCCtrlr"]["RestContent"], Value(true));
    EXPECT_EQ(entry["FXCtrlr"]["RestWin"], Value(false));
    EXPECT_EQ(entry["FXCtrlr"]["RestContent"], Value(true));
    EXPECT_EQ(entry["lyrs"].at(0)["CmpCtrlr"]["RestWin"], Value(true));
    EXPECT_EQ(entry["lyrs"].at(0)["CmpCtrlr"]["RestContent"], Value(false));
    // A controller the snapshot lacks is not created just to carry marks.
    EXPECT_FALSE(entry.has("GrpCtrlr"));
    Value plugin = Value::dictionary({{"RestWin", false}});
    TemplateFileManager::_updatePluginSnapForTemplate(plugin);
    // Comparing the whole dictionary also shows that no other key was added.
    EXPECT_EQ(plugin, Value::dictionary({{"RestWin", false}, {"RestContent", true}}));
}

TEST_F(TemplateFileManagerTest, RefusedFilesLeaveTheWorkspace) {
    addLayers({"Keep"});
    // Holds the layer "Keep". The workspace is switched to "Now" further down, so a refused
    // template that was applied after all would show in names().
    const Value good = archived(layers->createSnapshot());
    const Value plugs = archived(plugins->createSnapshot());
    // Another version: the alert, nothing applied.
    Value other = Value::dictionary({{"layerSnapData", good}, {"pluginSnapData", plugs}, {"tvn", 2}});
    EXPECT_FALSE(templates->loadTemplateDictionary(other, "x"));
    EXPECT_EQ(alerts, std::vector<std::string>{"Template Loading Error"});

    // An archive whose root is of a foreign class decodes to nothing, with a log line.
    Value objects = Value::array({Value("$null"), Value::dictionary({{"$classname", "NSTask"}}),
                                  Value::dictionary({{"$class", Value::dictionary({{"CF$UID", 1}})}})});
    // The references are indexes into $objects: root points to entry 2, whose $class points to
    // entry 1, which names NSTask. Entry 0 is the customary "$null".
    Value archive = Value::dictionary({{"$archiver", "NSKeyedArchiver"},
                                       {"$version", 100000},
                                       {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 2}})}})},
                                       {"$objects", objects}});
    Value foreign = Value(*plist::serialize(archive, plist::Format::Binary));
    logging::Capture log;
    c->deleteAllLayers();
    addLayers({"Now"});
    EXPECT_FALSE(templates->loadTemplateDictionary(
        Value::dictionary({{"layerSnapData", foreign}, {"pluginSnapData", plugs}, {"tvn", 1}})));
    EXPECT_TRUE(log.contains("NSTask"));
    // Not data, not a dictionary, missing snapshots, a file that is no property list: nothing.
    for (const Value& bad :
         {Value::dictionary({{"layerSnapData", "text"}, {"pluginSnapData", plugs}, {"tvn", 1}}),
          Value::dictionary({{"layerSnapData", archived(Value::array({1}))}, {"pluginSnapData", plugs}, {"tvn", 1}}),
          Value::dictionary({{"pluginSnapData", plugs}, {"tvn", 1}}), Value::array({1})})
        EXPECT_FALSE(templates->loadTemplateDictionary(bad)) << bad.debugString();
    // The temporary stream closes at the end of this statement, so the cut-off text is on disk
    // before the load reads it.
    std::ofstream(folder() + "/broken") << "<plist><dict><key>tvn";
    EXPECT_FALSE(templates->loadTemplateAtPath(folder() + "/broken"));
    EXPECT_EQ(names(), "Now");
    // Still the one alert from the version mismatch: the other refusals return false without
    // showing one.
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(TemplateFileManagerTest, OldTemplatesCountMidiChannelsFromOne) {
    // Long enough that matching which recurses for each character could exhaust the stack.
    const std::string letters(100000, 'a');
    // Each pair is an address before and after conversion. The one run of digits in the second
    // part goes up by one as a number, so 9 becomes 10, and digits in later parts such as "note
    // 36" stay. The prefix matches in either case but needs its leading slash.
    const std::pair<std::string, std::string> cases[] = {
        {"/MIDI/ch. 0/ctrl 7", "/MIDI/ch. 1/ctrl 7"},
        {"/midi/Channel 9/note 36", "/midi/Channel 10/note 36"},
        {"/MIDI/ch 1 2/ctrl 7", "/MIDI/ch 1 2/ctrl 7"},  // two runs of digits stay
        {"/MIDI/ch. 0", "/MIDI/ch. 0"},                  // too short
        {"/OSC/ch 0/x", "/OSC/ch 0/x"},
        {"MIDI/ch 0/x/y", "MIDI/ch 0/x/y"},
        {"/MIDI/ch 99999999999999999999/x", "/MIDI/ch 99999999999999999999/x"},  // past any channel
        {"/MIDI/" + letters + " 0/x", "/MIDI/" + letters + " 1/x"},
        {"/MIDI/" + letters + "/x", "/MIDI/" + letters + "/x"},
        {"/MIDI/" + std::string(100000, '1') + "/x", "/MIDI/" + std::string(100000, '1') + "/x"},
    };
    for (const auto& [from, to] : cases) {
        Value receiver = Value::dictionary({{"src", from}});
        // The same address sits in a plain nested dictionary and inside archived data, since the
        // conversion has to reach both.
        Value old = Value::dictionary({{"layerSnap", Value::dictionary({{"lyrs", Value::array({receiver})}})},
                                       {"inData", archived(Value::dictionary({{"rcv", receiver}}))}});
        Value converted = TemplateFileManager::_convertOldMidiChOldTemplateSnap(old);
        // The conversion stamps the version, so its result passes as a current template.
        EXPECT_EQ(converted["tvn"], Value(1));
        EXPECT_EQ(converted["layerSnap"]["lyrs"].at(0)["src"], Value(to)) << from.substr(0, 40);
        std::optional<Value> inside = keyedarchive::unarchive(converted["inData"].asData());
        ASSERT_TRUE(inside);
        EXPECT_EQ((*inside)["rcv"]["src"], Value(to)) << from.substr(0, 40);
    }

    // An old file holds its snapshots as plain dictionaries.
    addLayers({"Old"});
    // No "tvn", and keys without the "Data" ending: this is what marks the file as an old one on
    // loading.
    Value old = Value::dictionary({{"layerSnap", layers->createSnapshot()}, {"pluginSnap", plugins->createSnapshot()}});
    // createSnapshot() is used directly here, so the marks that saving a template would add are
    // set by hand.
    old["layerSnap"].set("RestLayers", 1);
    old["pluginSnap"].set("RestPlugins", 1);
    ASSERT_TRUE(plist::writeFile(folder() + "/old", old));
    c->deleteAllLayers();
    ASSERT_TRUE(templates->loadTemplateAtPath(folder() + "/old"));
    EXPECT_EQ(names(), "Old");
}

TEST_F(TemplateFileManagerTest, ListingPutsTheUserFolderFirstAndSkipsHiddenFiles) {
    // The content is no valid template, which does not matter: listing goes by file name only. "b"
    // is created before "a" to show that the order comes from sorting.
    for (const char* name : {"b", "a", ".hidden"}) std::ofstream(folder() + "/" + name) << "x";
    templates->_populatePathArray();
    listed();
    EXPECT_EQ(templates->pathArray(), (std::vector<std::string>{folder() + "/a", folder() + "/b"}));
    ASSERT_GE(TemplateFileManager::templateFolders().size(), 2u);
    EXPECT_EQ(TemplateFileManager::templateFolders().front(), folder());

    // A system template named like a user one is listed once, as the user's.
    const std::string system = TemplateFileManager::templateFolders()[1];
    fs::create_directories(system);
    for (const char* name : {"a", "z"}) std::ofstream(system + "/" + name) << "x";
    templates->_populatePathArray();
    listed();
    // Folder order comes before name order: the user's "a" and "b", then the system's "z". The
    // system's "a" is dropped because the name is already taken.
    EXPECT_EQ(templates->pathArray(), (std::vector<std::string>{folder() + "/a", folder() + "/b", system + "/z"}));
    // TearDown removes the scratch folder only, so these are deleted by hand, and the rescan
    // leaves just the user's two files for the menu check.
    for (const char* name : {"a", "z"}) fs::remove(system + "/" + name);
    templates->_populatePathArray();
    listed();

    // The menu lists them after its load item.
    Ref<ui::Menu> menu = ui::Menu::initWithTitle("Templates");
    menu->addItemWithTitle("Save Workspace as Template...");
    Ref<ui::MenuItem> load = menu->addItemWithTitle("Load Template:");
    menu->addItemWithTitle("stale");
    // Everything after the load item belongs to the manager and is replaced, which is why "stale"
    // disappears while the two items before it stay.
    templates->setTemplateMenu(menu, load);
    std::vector<std::string> titles;
    for (const Ref<ui::MenuItem>& item : menu->items()) titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Workspace as Template...", "Load Template:", "a", "b"}));

    // A file added from outside shows in the menu once the folder watch reports it.
    KXKQueueCenter::mainCenter()->waitForRequests();
    std::ofstream(folder() + "/c") << "x";
    // Five are the two fixed items plus a, b and c. The wait is on the menu rather than listed(),
    // because no listing is pending until the watch reports.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return menu->items().size() == 5; }, 30));
    EXPECT_EQ(menu->items().back()->title(), "c");
}

// A folder of many entries is listed off the main thread: the main queue runs while the listing
// does, and the menu holds every entry, in order, once it ends.
TEST_F(TemplateFileManagerTest, AFolderOfManyEntriesIsListedWhileTheMainThreadRuns) {
    Ref<ui::Menu> menu = ui::Menu::initWithTitle("Templates");
    Ref<ui::MenuItem> load = menu->addItemWithTitle("Load Template:");
    templates->setTemplateMenu(menu, load);
    // Lets the first listing end with an empty path list, which the check for 0 entries below
    // relies on.
    listed();

    // The listing waits behind a held queue; the main queue runs meanwhile.
    testenv::Gate gate;
    templates->scanQueue()->async([&gate] { gate.enterAndWait(); });
    // The gate must be holding the queue before the rescan is requested, otherwise the listing
    // could get ahead of it.
    ASSERT_TRUE(gate.waitUntilEntered());
    constexpr int kEntries = 50000;
    std::vector<std::string> expected;
    for (int i = 0; i < kEntries; ++i) {
        char name[16];
        // Zero padding makes name order equal number order (t00009 before t00010), so the expected
        // list needs no sorting.
        std::snprintf(name, sizeof name, "t%05d", i);
        expected.push_back(folder() + "/" + name);
        ::close(::open(expected.back().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    templates->_populatePathArray();
    bool ran = false;
    dispatch::main()->async([&ran] { ran = true; });
    const bool mainRan = dispatch::runMainQueueUntil([&] { return ran; }, 30);
    // Read while the gate still holds the queue; once it is released the listing may fill the list
    // at any moment.
    const size_t listedMeanwhile = templates->pathArray().size();
    gate.release();
    EXPECT_TRUE(mainRan);
    EXPECT_EQ(listedMeanwhile, 0u) << "listed on the main thread";

    listed();
    EXPECT_EQ(templates->pathArray(), expected);
    // One more than the entries, for the load item at index 0.
    ASSERT_EQ(menu->items().size(), size_t(kEntries) + 1);
    EXPECT_EQ(menu->items()[1]->title(), "t00000");
    EXPECT_EQ(menu->items().back()->title(), "t49999");
}

TEST_F(TemplateFileManagerTest, DeleteAndOverwriteAskFirstAndRefuseUnderTheLockScreen) {
    addLayers({"A"});
    const std::string path = folder() + "/T";
    ASSERT_TRUE(templates->createTemplateWriteToPath(path));
    // The table view that select() works on has to exist before the first selection.
    templates->_openTemplateManager();
    ASSERT_TRUE(templates->tableView());
    const std::optional<Value> saved = plist::readFile(path);

    // Under the lock screen nothing is asked and nothing changes.
    bool locked = true;
    // The hook reads the local flag at each call, so setting it to false further down unlocks
    // without installing anything again.
    TemplateFileManager::lockScreenActive.install([&] { return locked; });
    select("T");
    templates->deleteSelectedTemplate();
    templates->updateTemplateChosen(nullptr);
    EXPECT_FALSE(templates->renameTemplate(0, "U"));
    EXPECT_FALSE(templates->loadTemplateAtPath(path));
    // The lock is checked before the question, so not even a cancelled alert shows up.
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(fs::exists(path));
    locked = false;

    // Cancelled, the file stays as it was; answered Yes, the update overwrites it.
    addLayers({"B"});
    answer = kAlertAlternateReturn;
    select("T");
    templates->updateTemplateChosen(nullptr);
    templates->deleteSelectedTemplate();
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_EQ(plist::readFile(path), saved);
    answer = kAlertDefaultReturn;
    templates->updateTemplateChosen(nullptr);
    EXPECT_NE(plist::readFile(path), saved);
    // Selected afresh because select() first waits for any listing the overwrite set off.
    select("T");
    templates->deleteSelectedTemplate();
    EXPECT_FALSE(fs::exists(path));
    listed();
    EXPECT_TRUE(templates->pathArray().empty());
    // Two cancelled and two confirmed calls, one question each.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Warning!", "Warning!", "Warning!", "Warning!"}));
}

TEST_F(TemplateFileManagerTest, RenameStaysInItsFolderAndFailedWritesAreReported) {
    addLayers({"A"});
    ASSERT_TRUE(templates->createTemplateWriteToPath(folder() + "/One"));
    ASSERT_TRUE(templates->createTemplateWriteToPath(folder() + "/Two"));
    listed();
    // Row 0 is "One". Refused are the empty name, one already in use, names with a slash and the
    // two dot names.
    for (const char* refused : {"", "Two", "../Out", "a/b", ".", ".."})
        EXPECT_FALSE(templates->renameTemplate(0, refused)) << refused;
    // Where "../Out" would have landed, one level above the templates folder.
    EXPECT_FALSE(fs::exists(root / "user" / "Out"));
    EXPECT_TRUE(templates->renameTemplate(0, "Three"));
    listed();
    EXPECT_EQ(templates->pathArray(), (std::vector<std::string>{folder() + "/Three", folder() + "/Two"}));

    // A write that fails is reported: onto a folder (kept as it was), under a plain file.
    fs::create_directories(folder() + "/Folder/inside");
    std::ofstream(folder() + "/Plain") << "x";
    EXPECT_FALSE(templates->createTemplateWriteToPath(folder() + "/Folder"));
    EXPECT_TRUE(fs::is_directory(folder() + "/Folder/inside"));
    EXPECT_FALSE(templates->createTemplateWriteToPath(folder() + "/Plain/x"));
    // Two failed saves, two alerts: the refused renames above showed none.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Template Not Saved", "Template Not Saved"}));
}
