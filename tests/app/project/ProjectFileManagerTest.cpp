// The project file manager: a save and an open reproduce every section; another reader
// (Python's plistlib) finds the file's keys; files that cannot be used are refused before the
// workspace is touched; a failed save changes nothing; a save killed half-way leaves the
// previous save and its backup; the recent list and the trigger-on-open preference.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileFormat.h"
#include "app/project/ProjectFileManager.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SavePanel.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/support/TreePaths.h"

// POSIX asks the program itself to declare this variable; posix_spawn below gets it so that the
// helper runs with the test's own environment.
extern char** environ;

namespace {
using namespace rendertest;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so two results can be compared for an unchanged
// file. A file that cannot be opened reads as an empty string, not as an error.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives a test a fresh manager, its own folder and a presenter that records alerts instead of
// showing them. Workspace state is compared as short strings: a test takes states() before an
// action and again after it, and a mismatch prints readably.
class ProjectFileManagerTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        ProjectFileManager::registerStandardSections();
        // The process id and the test's name keep test processes running side by side, and tests
        // of one process, out of one another's files. An earlier process may have had the same id,
        // hence the removal before the folder is made.
        folder = paths::temporaryFolder() + "/projfile-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder);
        fs::create_directories(folder);
        // These preferences outlive a manager, and a new one takes its recent list from them, so
        // they are cleared before mainInstance() is called below.
        for (const char* key : {ProjectFileManager::kRecentProjectsKey, ProjectFileManager::kLastProjectFileKey,
                                ProjectFileManager::kTriggerPresetOnOpenKey})
            UserDefaults::standard().removeObjectForKey(key);
        ProjectFileManager::tearDown();
        manager = ProjectFileManager::mainInstance();
        layers = ProjLayers::make();
        plugins = ProjPlugins::make();
        pages = KXPageController::defaultController();
        ASSERT_TRUE(pages);
        clearAlertTestAnswer();
        // Answers with a default KXAlertAnswer and keeps the title, so an alert nobody expected
        // shows up in the comparisons of the list. The lambda holds the fixture's pointer, which
        // is why TearDown takes the presenter away first.
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            alerts.push_back(r.title);
            return KXAlertAnswer{};
        });
    }
    void TearDown() override {
        alertpanel::presenter.reset();
        plugins->deleteAllPlugins();
        // The condition is never true, so the queue runs for the full 0.02 seconds. Blocks queued
        // by the deletion of the plug-ins get their turn while the layers and the plug-ins object
        // still exist.
        dispatch::runMainQueueUntil([] { return false; }, 0.02);
        layers->prepareToBeDeleted();
        plugins.reset();
        ProjectFileManager::tearDown();
        // remove_all needs write permission on this folder to delete its entries. The call does
        // not reach into subfolders; the read-only one a test makes is empty and can be removed
        // through its parent.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
        CanvasTest::TearDown();
    }

    // A keyed archive naming a class the decoder does not make.
    static Value::Data foreignArchive() {
        // The references are well formed, so the class name is what the decoder stumbles on:
        // "root" points to object 1, whose "$class" points to object 2, and that one names NSTask.
        // Object 0 is the "$null" entry such archives begin with.
        Value archive = Value::dictionary(
            {{"$archiver", "NSKeyedArchiver"},
             {"$version", 100000},
             {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 1}})}})},
             {"$objects", Value::array({Value("$null"),
                                        Value::dictionary(
                                            {{"NS.string", "rm -rf"}, {"$class", Value::dictionary({{"CF$UID", 2}})}}),
                                        Value::dictionary({{"$classname", "NSTask"}})})}});
        return *plist::serialize(archive, plist::Format::Binary);
    }
    // A workspace of every section: three layers, two plug-ins, a named page holding clips.
    void buildWorkspace() {
        // Starting from New gives the same base whatever the test did before. The layers, plug-in
        // and page name added below then make the workspace differ from a fresh project, which the
        // round-trip test relies on.
        manager->newProject();
        Ref<Layer> band = group("Band", {8, 6});
        c->insertLayers({colorLayer("Intro", {8, 6}, {255, 0, 0, 255}), band}, 0, nullptr);
        // Verse goes into the group, so that a save has to keep nesting as well as order.
        c->insertLayers({colorLayer("Verse", {8, 6}, {0, 255, 0, 255})}, 0, band);
        layers->reloadOutline();
        plugins->createPluginWithName("Clock");
        Ref<KXMediaPage> page = pages->firstPage();
        ASSERT_TRUE(page);
        page->renamePage("Opening");
        // One byte is enough for the clip's file, as the tests compare names and paths and not
        // pictures.
        const std::string clip = folder + "/clip.mov";
        std::ofstream(clip) << "x";
        page->insertClips({KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(clip), nullptr)}, 1);
    }
    // "Intro,Band(Verse,)," for the canvas's tree.
    static std::string layerTree(const Ref<MutLockArray<Layer>>& array) {
        // Groups recurse and put their children in parentheses, and a comma follows every layer,
        // so an empty group still shows, as "Band(),". Order and nesting both change the string.
        std::string out;
        for (const Ref<Layer>& l : array->lockCreateArrayCopy()) {
            out += l->layerNameString();
            if (l->groupFlag()) out += "(" + layerTree(l->layerArray()) + ")";
            out += ",";
        }
        return out;
    }
    std::string layerTree() const { return layerTree(c->layerArray()); }
    std::string pluginNames() const {
        std::string out;
        for (auto& p : plugins->pluginArray()->lockCreateArrayCopy()) out += p->pluginName() + ",";
        return out;
    }
    // An empty slot prints as "-", so a clip's place on its page counts too: a page Opening with
    // an empty slot and then a clip named X gives "Opening:-X;".
    std::string pageLayout() const {
        std::string out;
        for (const Ref<KXFile>& page : pages->contents()) {
            out += page->fileName() + ":";
            for (const Ref<KXFile>& item : page->contents()) out += item->isEmptyFile() ? "-" : item->fileName();
            out += ";";
        }
        return out;
    }
    // Pairs a label for failure messages with a function that reads the state when called, so one
    // table can be asked before a save, after New and after an open.
    struct Section {
        const char* name;
        std::function<std::string()> state;
    };
    // The order of the entries matters: states() follows it, and the round-trip test uses one
    // index for the table and the saved, fresh and opened strings. The fader is read from the
    // layers' snapshot and printed with the six decimals of std::to_string, so smaller differences
    // go unseen.
    std::vector<Section> sectionsTable() {
        return {
            {"layers", [this] { return layerTree(); }},
            {"plug-ins", [this] { return pluginNames(); }},
            {"pages", [this] { return pageLayout(); }},
            {"master fader", [this] { return std::to_string(layers->createSnapshot()["masterFader"].toDouble()); }}};
    }
    // The plug-ins showing in a drag-tab window.
    std::string pluginWindows() const {
        std::string out;
        for (auto& p : plugins->pluginArray()->lockCreateArrayCopy())
            if (p->dragTabWindow()) out += p->pluginName() + ",";
        return out;
    }
    std::vector<std::string> states() {
        std::vector<std::string> out;
        for (const Section& s : sectionsTable()) out.push_back(s.state());
        return out;
    }

    std::string folder;
    Ref<ProjectFileManager> manager;
    Ref<ProjLayers> layers;
    Ref<ProjPlugins> plugins;
    Ref<KXPageController> pages;
    // Titles in the order the alerts came. Tests that install a presenter of their own fill this
    // list only if that presenter does so.
    std::vector<std::string> alerts;
};

TEST_F(ProjectFileManagerTest, SaveThenOpenReproducesEverySection) {
    buildWorkspace();
    const std::vector<std::string> saved = states();
    // Given without an extension on purpose: the manager has to add ".jexo5", while the title
    // shows neither the folder nor the extension.
    const std::string path = folder + "/Show";
    ASSERT_TRUE(manager->saveProject(path));
    EXPECT_EQ(manager->pathToOpenProject(), path + ".jexo5");
    EXPECT_EQ(manager->title(), "Show");
    // Taken before New, so the comparison after the open tells whether the record came back from
    // the file.
    const Value record = manager->projectVersion();

    // A new project differs in every section but the fader.
    manager->newProject();
    EXPECT_EQ(manager->title(), "<Unsaved Project>");
    EXPECT_EQ(plugins->pluginArray()->lockCount(), 2u) << "a clock and a media bin";
    const std::vector<std::string> fresh = states();
    // Capturing starts after New, so that only lines logged from the open onwards can fail the
    // check.
    logging::Capture log;
    ASSERT_TRUE(manager->openProject(path + ".jexo5"));
    EXPECT_FALSE(log.contains("couldn't find matching window")) << "the panel windows are made first";
    const std::vector<std::string> opened = states();
    const std::vector<Section> table = sectionsTable();
    for (size_t i = 0; i < table.size(); ++i) {
        // Without this check the comparison below could pass although the open restored nothing.
        // The fader is left out because New gives it the value it was saved with.
        if (std::string(table[i].name) != "master fader" && std::string(table[i].name) != "plug-in windows") {
            EXPECT_NE(fresh[i], saved[i]) << table[i].name;
        }
        EXPECT_EQ(opened[i], saved[i]) << table[i].name;
    }
    EXPECT_EQ(manager->title(), "Show");
    // The record the project was begun with (the archive keeps dates to the microsecond).
    EXPECT_EQ(manager->projectVersion()["vsn"], record["vsn"]);
    EXPECT_NEAR(manager->projectVersion()["dt"].asDate().secondsSinceReferenceDate,
                record["dt"].asDate().secondsSinceReferenceDate, 1e-3);
    // The key is spelled out here, so the name under which the preference is stored is checked as
    // well.
    EXPECT_EQ(UserDefaults::standard().stringForKey("lastProjectFile"), path + ".jexo5");
    EXPECT_TRUE(alerts.empty());
}

// A file read ahead (as a launch that names it does) opens as a plain read would; one rewritten
// since, or another path opened meanwhile, is read afresh.
TEST_F(ProjectFileManagerTest, AFileReadAheadOpensAsReadNowAndNeverStale) {
    buildWorkspace();
    const std::string first = folder + "/First.jexo5", second = folder + "/Second.jexo5";
    // The layers (an archived section) and the first page's name (a plain one).
    const auto shown = [&] { return layerTree() + " " + pages->firstPage()->fileName(); };
    ASSERT_TRUE(manager->saveProject(first));
    const std::string firstTree = shown();
    // A changed tree and a changed page name make the two files differ in an archived section and
    // in a plain one; a stale read of either would then show.
    c->insertLayers({colorLayer("Extra", {8, 6}, {0, 0, 255, 255})}, 0, nullptr);
    layers->reloadOutline();
    pages->firstPage()->renamePage("Chorus");
    ASSERT_TRUE(manager->saveProject(second));
    const std::string secondTree = shown();
    ASSERT_NE(firstTree, secondTree);
    // Both contents are kept in memory, so the first file can be given the second's bytes and put
    // back for the next case.
    const std::string firstBytes = readAll(first), secondBytes = readAll(second);
    // The pause lets the read ahead finish with the old bytes. Without it, the read could pick up
    // the new ones and the case would pass without meeting a stale result.
    auto rewrite = [&](const std::string& bytes) {
        // The read ahead has long ended (a small file); the file changes after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::ofstream(first, std::ios::binary | std::ios::trunc) << bytes;
    };
    const struct {
        const char* name;
        std::string ahead;            // the path read ahead
        std::function<void()> after;  // between the read ahead and the open
        std::string expected;         // the tree the open of the first file makes
    } cases[] = {
        {"unchanged", first, [] {}, firstTree},
        {"rewritten since", first, [&] { rewrite(secondBytes); }, secondTree},
        {"another path read ahead", second, [] {}, firstTree},
        {"another path opened meanwhile", first, [&] { ASSERT_TRUE(manager->openProject(second)); }, firstTree},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The "rewritten since" case leaves the second project's bytes in this file, so the
        // first's are written back before each case. New then clears the workspace, so a tree left
        // by the case before cannot pass for a successful open.
        std::ofstream(first, std::ios::binary | std::ios::trunc) << firstBytes;
        manager->newProject();
        ProjectFileManager::prefetch(k.ahead);
        // An ASSERT that fails inside this function only leaves the function; the open below still
        // runs.
        k.after();
        ASSERT_TRUE(manager->openProject(first));
        EXPECT_EQ(shown(), k.expected);
        // An open from a read ahead has to leave the project as unedited as a plain open does.
        EXPECT_FALSE(manager->hasUnsavedChanges());
    }
}

// A file read ahead makes its clips' movies once the library is up, before its open; the open
// restores the clips onto those very items.
TEST_F(ProjectFileManagerTest, AFileReadAheadMakesItsClipsMoviesForTheOpen) {
    buildWorkspace();
    const std::string saved = folder + "/Saved.jexo5", path = folder + "/Movies.jexo5";
    ASSERT_TRUE(manager->saveProject(saved));
    manager->newProject();
    // The same show on a movie no item was made for.
    const std::string movie = folder + "/fresh.mov";
    std::ofstream(movie) << "x";
    std::optional<Value> dict = plist::readFile(saved);
    ASSERT_TRUE(dict);
    // A std::function, because the lambda calls itself for the entries of arrays and dictionaries.
    // Only a string equal to the whole clip path is replaced. Sections stored as archive data are
    // not entered, but the media pages are a plain dictionary, so their paths are reached.
    std::function<void(Value&)> moved = [&](Value& v) {
        if (v.isString() && v.asString() == folder + "/clip.mov")
            v = Value(movie);
        else if (v.isArray())
            for (Value& e : *v.arrayPtr()) moved(e);
        else if (v.isDictionary())
            for (auto& [key, e] : *v.dictionaryPtr()) moved(e);
    };
    moved(*dict);
    ASSERT_TRUE(plist::writeFile(path, *dict, plist::Format::Binary));
    Ref<KXFileManager> files = KXFileManager::defaultManager();
    // The old clip's path would prove nothing, since buildWorkspace already made an item for it.
    // The new path must be unknown here, so that an item found later can be put down to the read
    // ahead.
    ASSERT_FALSE(files->registeredFileAtPath(movie)) << "no item for the movie before the read ahead";
    ProjectFileManager::prefetch(path);
    ProjectFileManager::libraryReady();
    // The item appears through work on the main queue, so the test runs that queue until the path
    // is registered, for 20 seconds at most.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return files->registeredFileAtPath(movie) != nullptr; }, 20))
        << "the movie was not made ahead";
    // Holding the reference keeps this object alive through the open, so its address cannot pass
    // to another item and equal pointers below do mean the same item.
    const Ref<KXFile> ahead = files->registeredFileAtPath(movie);
    ASSERT_TRUE(manager->openProject(path));
    std::vector<Ref<KXFile>> media;
    // Slots that hold no file clip, or a clip without media, are skipped, so the count below is
    // that of clips with a media file.
    for (const Ref<KXFile>& c : pages->firstPage()->contents())
        if (auto clip = std::dynamic_pointer_cast<KXFileClip>(c); clip && clip->mediaFile())
            media.push_back(clip->mediaFile());
    ASSERT_EQ(media.size(), 1u);
    EXPECT_EQ(media[0], ahead);
    EXPECT_FALSE(manager->hasUnsavedChanges());
}

TEST_F(ProjectFileManagerTest, AnotherReaderFindsTheKeysAndVersion) {
    buildWorkspace();
    const std::string path = folder + "/Read Me.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    const std::string script = folder + "/read.py", result = folder + "/result.txt";
    // The script prints the sorted keys on one line and then the version and two type names.
    // Python shows property-list data as "bytes" and a dictionary as "dict", which tells an
    // archived part from a plain one.
    std::ofstream(script) << "import plistlib, sys\n"
                             "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                             "print(' '.join(sorted(d)))\n"
                             "print(d['pvn'], type(d['projVers']).__name__, type(d['_projPages']).__name__)\n";
    // The quotes keep the path with the space in "Read Me" one argument. Error output goes to the
    // result file too, so a failure message can show Python's complaint.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' > '" + result + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readAll(result);
    // The list of keys is exact, so a key added to or dropped from the file fails here.
    // Underscores sort before lower-case letters, and "projVers" before "pvn".
    EXPECT_EQ(readAll(result), "_layersSnapData _pluginsSnapData _projPages projVers pvn\n1 bytes dict\n");
    // The version record is a keyed archive of {"dt", "vsn"}.
    auto dict = plist::readFile(path);
    ASSERT_TRUE(dict);
    auto record = keyedarchive::unarchiveStored((*dict)["projVers"]);
    ASSERT_TRUE(record);
    EXPECT_TRUE((*record)["dt"].isDate());
    EXPECT_EQ((*record)["vsn"].toString(), projectfile::kBundleVersion);
}

TEST_F(ProjectFileManagerTest, UnusableFilesAreRefusedAndTheWorkspaceKept) {
    buildWorkspace();
    const std::string good = folder + "/good.jexo5";
    ASSERT_TRUE(manager->saveProject(good));
    const std::string bytes = readAll(good);
    // The stream is a temporary and closes at the end of its statement, so the content is on disk
    // before the path is returned.
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(folder + "/" + name, std::ios::binary) << content;
        return folder + "/" + name;
    };
    auto plistFile = [&](const std::string& name, const Value& v) {
        EXPECT_TRUE(plist::writeFile(folder + "/" + name, v));
        return folder + "/" + name;
    };
    // Content that is no property-list dictionary, or a file that is not there, gives "Project Not
    // Opened". A "pvn" that is not the number 1 gives "Project Conversion Warning"; the text "1"
    // counts as such, since the type matters as well as the value.
    struct Case {
        std::string path;
        std::string alert;
    } cases[] = {
        {write("empty.jexo5", ""), "Project Not Opened"},
        {write("truncated.jexo5", bytes.substr(0, bytes.size() / 2)), "Project Not Opened"},
        {write("text.jexo5", "not a property list\n"), "Project Not Opened"},
        {plistFile("array.jexo5", Value::array({1, 2})), "Project Not Opened"},
        {plistFile("pvn2.jexo5", Value::dictionary({{"pvn", 2}})), "Project Conversion Warning"},
        {plistFile("pvnText.jexo5", Value::dictionary({{"pvn", "1"}})), "Project Conversion Warning"},
        {folder + "/missing.jexo5", "Project Not Opened"},
    };
    const std::vector<std::string> before = states();
    for (const Case& k : cases)
        for (const bool readAhead : {false, true}) {
            SCOPED_TRACE(k.path + (readAhead ? ", read ahead" : ""));
            // The second pass has the bad file read ahead first. The result must be the same, with
            // exactly one alert, though the file is then met twice.
            if (readAhead) ProjectFileManager::prefetch(k.path);
            alerts.clear();
            EXPECT_FALSE(manager->openProject(k.path));
            EXPECT_EQ(alerts, std::vector<std::string>{k.alert});
            EXPECT_EQ(states(), before);
            // The project saved before stays the open one, and the refused path does not enter the
            // recent list.
            EXPECT_EQ(manager->pathToOpenProject(), good);
            EXPECT_EQ(manager->recentProjectsArray(), std::vector<std::string>{good});
        }
    // Opened while alerts are held (the launch), the alert comes at the release, or never.
    for (bool show : {true, false}) {
        alerts.clear();
        // Every hold is paired with a release in the same round. The open reports its failure by
        // its return value at once; only the alert waits.
        alertpanel::hold();
        EXPECT_FALSE(manager->openProject(cases[0].path));
        EXPECT_TRUE(alerts.empty());
        alertpanel::release(show);
        EXPECT_EQ(alerts, show ? std::vector<std::string>{"Project Not Opened"} : std::vector<std::string>{});
    }
}

// Files without "pvn" and of the previous generation open from converted copies beside them
// (LegacyProjectConversionTest has what the copies hold).
TEST_F(ProjectFileManagerTest, OlderFilesOpenFromConvertedCopiesBesideThem) {
    buildWorkspace();
    const std::string good = folder + "/good.jexo5";
    ASSERT_TRUE(manager->saveProject(good));
    const std::vector<std::string> saved = states();
    Value dict = *plist::readFile(good);
    // A fresh save without its version number stands for an older file here, so the converted copy
    // has to give back the very states that were saved.
    ASSERT_TRUE(dict.remove("pvn"));
    const std::string nopvn = folder + "/nopvn.jexo5";
    ASSERT_TRUE(plist::writeFile(nopvn, dict));
    const std::string before = readAll(nopvn);
    manager->newProject();
    EXPECT_TRUE(manager->openProject(nopvn));
    // The copy becomes the open project, with "-updated" added to the name, so a later save goes
    // to it. The original must keep its bytes, which is checked below.
    EXPECT_EQ(manager->pathToOpenProject(), folder + "/nopvn-updated.jexo5");
    EXPECT_EQ(states(), saved);
    EXPECT_EQ(readAll(nopvn), before);
    EXPECT_TRUE(alerts.empty());

    std::ofstream(folder + "/old.jexo", std::ios::binary)
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>presets</key><array/></dict></plist>";
    EXPECT_TRUE(manager->openProject(folder + "/old.jexo"));
    EXPECT_EQ(manager->pathToOpenProject(), folder + "/old-b8-updated.jexo5");
    // A declined overwrite opens nothing and keeps the project.
    alerts.clear();
    // Still records the titles but now answers with the alternate button, which declines. The
    // first open of old.jexo left its converted copy in place, so opening it again has to ask
    // before overwriting.
    alertpanel::presenter.install([this](const KXAlertRequest& r) {
        alerts.push_back(r.title);
        return KXAlertAnswer{kAlertAlternateReturn};
    });
    EXPECT_FALSE(manager->openProject(folder + "/old.jexo"));
    EXPECT_EQ(manager->pathToOpenProject(), folder + "/old-b8-updated.jexo5");
    EXPECT_EQ(alerts, std::vector<std::string>{"Project Conversion Warning"});
}

TEST_F(ProjectFileManagerTest, ForeignClassesInArchivedSectionsCountAsMissing) {
    buildWorkspace();
    const std::string path = folder + "/foreign.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    // The layers' archive and the version record name a class the decoder does not make.
    Value dict = *plist::readFile(path);
    const Value::Data data = foreignArchive();
    // The same bad archive goes to two places that are handled differently: a section is left out,
    // while the version record is replaced by a new one.
    dict.set("_layersSnapData", Value(data));
    dict.set("projVers", Value(data));
    ASSERT_TRUE(plist::writeFile(path, dict));
    const std::string savedPlugins = pluginNames();
    manager->newProject();
    logging::Capture log;
    // The open succeeds although a section is unusable. Only a file that is unusable as a whole is
    // refused.
    EXPECT_TRUE(manager->openProject(path));
    EXPECT_EQ(layerTree(), "") << "the layers were left out";
    EXPECT_EQ(pluginNames(), savedPlugins) << "the rest is restored";
    EXPECT_TRUE(log.contains("section \"_layersSnapData\"")) << "one line names the section";
    EXPECT_TRUE(manager->projectVersion()["dt"].isDate()) << "a new record for the unusable one";
}

// Sections that do not decode are named when the project opens and go back into the file as it
// held them; a save that would put something else in their place asks first.
TEST_F(ProjectFileManagerTest, SectionsThatDoNotDecodeAreNamedAndKeptBySaves) {
    buildWorkspace();
    const std::string path = folder + "/unread.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    Value dict = *plist::readFile(path);
    // Kept as a value, so that what later saves write can be compared with exactly what was put
    // into the file.
    const Value unread(foreignArchive());
    dict.set("_layersSnapData", unread);
    dict.set("_pluginsSnapData", unread);
    ASSERT_TRUE(plist::writeFile(path, dict));
    manager->newProject();
    std::vector<KXAlertRequest> shown;
    // The presenter captures this by reference, so the test changes the button pressed between one
    // save and the next.
    int answer = kAlertDefaultReturn;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        // The whole request is kept, not just the title, because the message has to name the parts
        // concerned.
        shown.push_back(r);
        return KXAlertAnswer{answer};
    });
    ASSERT_TRUE(manager->openProject(path));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Project Parts Left Out");
    EXPECT_NE(shown[0].message.find("\"unread.jexo5\", the layers and the plug-ins could not be read"),
              std::string::npos)
        << shown[0].message;
    // Reads the file anew on each call, so the checks see what is on disk and not what the manager
    // holds in memory.
    auto stored = [&](const char* key) { return (*plist::readFile(path))[key]; };
    // Nothing was added where the unread layers and plug-ins belong, so the save can put the
    // stored archives back without a question.
    ASSERT_TRUE(manager->saveProject(path));
    EXPECT_EQ(shown.size(), 1u) << "nothing took their place: no question";
    EXPECT_EQ(stored("_layersSnapData"), unread);
    EXPECT_EQ(stored("_pluginsSnapData"), unread);

    // A layer in their place: the save asks, and Cancel writes nothing.
    c->insertLayers({colorLayer("New", {8, 6}, {0, 0, 255, 255})}, 0, nullptr);
    layers->reloadOutline();
    answer = kAlertAlternateReturn;
    EXPECT_FALSE(manager->saveProject(path));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].title, "Replace Unread Project Parts?");
    // Only the layers are named: the plug-ins are just as unread, but nothing has taken their
    // place.
    EXPECT_NE(shown[1].message.find("the layers could not be read"), std::string::npos) << shown[1].message;
    EXPECT_EQ(stored("_layersSnapData"), unread);
    // The default button agrees to the replacement. The new layer is written and the old archive
    // is given up, while the plug-ins' archive goes back as before.
    answer = kAlertDefaultReturn;
    ASSERT_TRUE(manager->saveProject(path));
    EXPECT_NE(stored("_layersSnapData"), unread);
    EXPECT_EQ(stored("_pluginsSnapData"), unread) << "the untouched one stays";
    ASSERT_TRUE(manager->saveProject(path));
    // One alert from the open, one declined question and one accepted question make three. After
    // the accepted save the layers are readable, so this last save has nothing to ask.
    EXPECT_EQ(shown.size(), 3u) << "asked once";
    manager->newProject();
    ASSERT_TRUE(manager->openProject(path));
    EXPECT_EQ(layerTree(), "New,");
}

// One entry of each list that makes nothing (a layer, a plug-in, a preset, a sub-preset, a media
// page) among good ones: the good ones load, the alert names the others, and every save writes
// them back at their places, so nothing the file held is lost. Before, each was dropped with a
// log line and the next save wrote the lists without them.
TEST_F(ProjectFileManagerTest, EntriesThatMakeNothingAreNamedAndKeptBySaves) {
    Ref<ProjPresets> presets = ProjPresets::make();
    // The presets get the layers and plug-ins before the workspace is built, so they are part of
    // the project when it is saved.
    presets->setSections(layers, plugins);
    buildWorkspace();
    presets->createNewPreset(nullptr);
    presets->createNewPreset(nullptr);
    const std::string path = folder + "/entries.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    const std::string tree = layerTree(), plugs = pluginNames(), pagesShown = pageLayout();

    // The file made by hand: an archive of a foreign class where a layer, a preset and a
    // sub-preset go, a plug-in of no plug-in kind, a page that is a string.
    const Value foreign(foreignArchive());
    const Value shell = Value::dictionary({{"kind", "NSTask"}, {"name", "Shell 1"}});
    Value dict = *plist::readFile(path);
    // These two sections are stored as archives, so an edit has to decode the section, change it
    // and archive it again. The presets and pages are plain dictionaries and are changed in place
    // further down.
    auto edited = [&](const char* key, const std::function<void(Value&)>& edit) {
        Value section = *keyedarchive::unarchiveStored(dict[key]);
        edit(section);
        dict.set(key, Value(*keyedarchive::archive(section)));
    };
    // The entry goes in front of the one now at that index, and the good entries after it move
    // back by one.
    auto insert = [](Value& list, size_t at, const Value& entry) {
        list.arrayPtr()->insert(list.arrayPtr()->begin() + long(at), entry);
    };
    // Index 1 is the second place, which the alert counts from one: "layer 2". The plug-in entry
    // below has a name, so the alert uses that instead of a number.
    edited("_layersSnapData", [&](Value& s) { insert(s["lyrs"], 1, foreign); });
    edited("_pluginsSnapData", [&](Value& s) { insert(s["snapArray"], 0, shell); });
    // After the insertion the list is "Preset 1", the foreign entry, "Preset 2", hence "preset 2"
    // in the alert although a good preset has that name. The sub-presets of the first become a
    // single number, reported as preset 1 of "Preset 1".
    Value& prsts = dict["_prsts"]["prsts"];
    insert(prsts, 1, foreign);
    (*prsts.arrayPtr())[0].set("prsts", Value::array({Value(int64_t(7))}));
    insert(dict["_projPages"]["contents"], 0, Value("page"));
    ASSERT_TRUE(plist::writeFile(path, dict));

    std::vector<KXAlertRequest> shown;
    alertpanel::presenter.install([&](const KXAlertRequest& r) {
        shown.push_back(r);
        return KXAlertAnswer{kAlertDefaultReturn};
    });
    // Used before and after a save to show that both files tell the same. The list of requests is
    // cleared after New, so that exactly one alert, from the open, has to name all five entries.
    auto opened = [&] {
        manager->newProject();
        shown.clear();
        ASSERT_TRUE(manager->openProject(path));
        EXPECT_EQ(layerTree(), tree);
        EXPECT_EQ(pluginNames(), plugs);
        EXPECT_EQ(pageLayout(), pagesShown);
        std::vector<std::string> names;
        for (const Ref<KXMasterPreset>& p : presets->presetArray()->lockCreateArrayCopy())
            names.push_back(p->presetName());
        EXPECT_EQ(names, (std::vector<std::string>{"Preset 1", "Preset 2"}));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Project Parts Left Out");
        EXPECT_EQ(shown[0].message,
                  "In \"entries.jexo5\", layer 2, the plug-in \"Shell 1\", preset 1 of \"Preset 1\", preset 2 and "
                  "media page 1 could not be read and were left out. The file keeps them as they are: saving "
                  "writes them back.");
        // Had the kept entries been left out of the comparison, a project just opened would count
        // as edited.
        EXPECT_FALSE(manager->hasUnsavedChanges()) << "what the file held is what a save writes";
    };
    opened();
    ASSERT_TRUE(manager->saveProject(path));
    EXPECT_EQ(shown.size(), 1u) << "no question: nothing is replaced";
    const Value saved = *plist::readFile(path);
    // Looks at the exact index: a kept entry must return to its place among the good ones and not
    // merely be somewhere in the list.
    EXPECT_EQ((*keyedarchive::unarchiveStored(saved["_layersSnapData"]))["lyrs"].at(1), foreign);
    EXPECT_EQ((*keyedarchive::unarchiveStored(saved["_pluginsSnapData"]))["snapArray"].at(0), shell);
    EXPECT_EQ(saved["_prsts"]["prsts"].at(1), foreign);
    EXPECT_EQ(saved["_prsts"]["prsts"].at(0)["prsts"], Value::array({Value(int64_t(7))}));
    EXPECT_EQ(saved["_projPages"]["contents"].at(0), Value("page"));
    opened();  // the saved file tells the same

    // New forgets them.
    manager->newProject();
    const Value fresh = manager->createProjectFileDict();
    EXPECT_FALSE(fresh["_prsts"]["prsts"].size());
    // If New still carried the foreign layer, it would be a second entry here.
    EXPECT_EQ((*keyedarchive::unarchiveStored(fresh["_layersSnapData"]))["lyrs"].size(), 1u);
    presets->prepareToBeDeleted();
}

TEST_F(ProjectFileManagerTest, FailedSavesAlertAndChangeNothing) {
    buildWorkspace();
    const std::string first = folder + "/first.jexo5";
    ASSERT_TRUE(manager->saveProject(first));
    const std::string firstBytes = readAll(first);
    // Checks all a failed save must leave alone: the open path, the title, the stored last project
    // and the recent list. The alerts are cleared at the end, so the next failure again has to
    // produce exactly one.
    auto unchanged = [&](const std::string& what) {
        EXPECT_EQ(alerts, std::vector<std::string>{"Project Not Saved"}) << what;
        EXPECT_EQ(manager->pathToOpenProject(), first) << what;
        EXPECT_EQ(manager->title(), "first") << what;
        EXPECT_EQ(UserDefaults::standard().stringForKey("lastProjectFile"), first) << what;
        EXPECT_EQ(manager->recentProjectsArray(), std::vector<std::string>{first}) << what;
        alerts.clear();
    };
    // A read-only folder (for root, which writes anywhere, a folder nobody can create files in).
    const std::string locked = folder + "/locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not stop root, so access() reports the folder as writable there. The test
    // then uses /proc/self, where no file can be created by anyone.
    const bool rootWritesAnyway = ::access(locked.c_str(), W_OK) == 0;
    const std::string readOnly = rootWritesAnyway ? "/proc/self" : locked;
    EXPECT_FALSE(manager->saveProject(readOnly + "/second"));
    unchanged("read-only folder");
    EXPECT_FALSE(fs::exists(readOnly + "/second.jexo5"));
    EXPECT_FALSE(manager->saveProject(folder + "/no such folder/third.jexo5"));
    unchanged("missing folder");

    // A full disk, as a file-size limit: the write fails half-way and the old file stays whole.
    c->insertLayers({colorLayer("Chorus", {8, 6}, {0, 0, 255, 255})}, 0, nullptr);
    struct sigaction ignore {
    }, old{};
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the save can report. It has to be ignored before the limit
    // is set and restored only after the limit is lifted.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit was{};
    getrlimit(RLIMIT_FSIZE, &was);
    rlimit small = was;
    // Only the soft limit is lowered. The hard limit stays as it was, so an ordinary user can
    // raise the soft one again afterwards.
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is stored and checked after the limit is lifted, because the limit holds for the
    // whole process and would also hit test output written to a file.
    const bool saved = manager->saveProject(first);
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_FALSE(saved);
    unchanged("full disk");
    EXPECT_EQ(readAll(first), firstBytes);
    // A save that fails part-way has to clear away its own temporary file too.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(ProjectFileManagerTest, SavesKeepTheFormerFileAsBackup) {
    buildWorkspace();
    const std::string path = folder + "/backed.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    const std::string firstBytes = readAll(path);
    EXPECT_FALSE(fs::exists(path + ".bak")) << "nothing to keep the first time";
    c->insertLayers({colorLayer("Bridge", {8, 6}, {0, 0, 255, 255})}, 0, nullptr);
    ASSERT_TRUE(manager->saveProject(path));
    // The backup holds the former file byte for byte; it is not a new save of the older state.
    EXPECT_EQ(readAll(path + ".bak"), firstBytes);
    EXPECT_NE(readAll(path), firstBytes);
}

// A child process saves a large project in a loop; a kill -9 while it writes leaves the last
// whole save and its backup, both projects the manager opens.
TEST_F(ProjectFileManagerTest, ASaveKilledWhileWritingLeavesThePreviousSave) {
    buildWorkspace();
    const std::string path = folder + "/killed.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    ASSERT_TRUE(manager->saveProject(path));  // and a backup
    const std::string layersBefore = layerTree();
    // A temporary file's name carries the id of the process writing it. Killed children leave
    // theirs behind, so the id tells this round's file from those of earlier rounds. Searching at
    // position 0 only makes rfind a test for the beginning of the name.
    auto isTemporaryOf = [&](pid_t pid) {
        const std::string prefix = "killed.jexo5.tmp-" + std::to_string(pid) + "-";
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
        return false;
    };
    int killedWhileWriting = 0;
    for (int round = 0; round < 12; ++round) {
        pid_t pid = 0;
        // The argument array needs writable characters, so the helper's path and the project's
        // path are copied into strings that live until the spawn returns.
        std::string helper = PROJECT_SAVE_LOOP, source = path;
        char* argv[] = {helper.data(), source.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv, environ), 0);
        // Wait until the child is writing one of its temporary files (it saves without pause).
        bool writing = false;
        // Polls every 100 microseconds, so it gives up after at least 20 seconds. The child is
        // killed even then, but the round does not count as killed while writing.
        for (int i = 0; i < 200000 && !writing; ++i) {
            writing = isTemporaryOf(pid);
            if (!writing) usleep(100);
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so nothing changes the files while they are read
        // below. A child that ended by itself would prove nothing and fails the test.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended on its own: " << status;
        killedWhileWriting += writing;
        // Both files are checked after every kill, not just at the end, since the next child's
        // saves would replace a broken one. Reading them this way leaves the workspace alone.
        for (const std::string& file : {path, path + ".bak"}) {
            projectfile::ReadResult read = projectfile::readFile(file);
            ASSERT_TRUE(read.dictionary) << "round " << round << ": " << file << " " << read.detail;
        }
    }
    // A round counts when a temporary file was seen before the kill. At least 7 of the 12 must, or
    // the test would pass without having interrupted enough writes.
    EXPECT_GT(killedWhileWriting, 6);
    ASSERT_TRUE(manager->openProject(path));
    EXPECT_EQ(layerTree(), layersBefore);
    ASSERT_TRUE(manager->openProject(path + ".bak"));
    EXPECT_EQ(layerTree(), layersBefore);
    // The next save removes what the killed children left.
    ASSERT_TRUE(manager->saveProject(path));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

TEST_F(ProjectFileManagerTest, RecentProjectsKeepTheTenNewestAndComeBack) {
    manager->newProject();
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) {
        files.push_back(folder + "/p" + std::to_string(i) + ".jexo5");
        ASSERT_TRUE(manager->saveProject(files.back()));
    }
    // Eleven saves, p0 to p10, for a list of ten: read backwards, p10 down to p1 remain and p0 has
    // dropped out.
    std::vector<std::string> expected(files.rbegin(), files.rbegin() + 10);
    EXPECT_EQ(manager->recentProjectsArray(), expected);
    // Opening a listed project moves it to the top without a second entry.
    ASSERT_TRUE(manager->openProject(files[3]));
    // p3 moves to the front and the others keep their order: p3, p10, p9 and so on to p4, then p2
    // and p1.
    expected.erase(std::find(expected.begin(), expected.end(), files[3]));
    expected.insert(expected.begin(), files[3]);
    EXPECT_EQ(manager->recentProjectsArray(), expected);
    // A deleted file leaves the menus' list but stays stored; the list comes back in order.
    fs::remove(files[5]);
    const std::vector<std::string> existing = manager->existingRecentProjects();
    // Ten are listed and p5 is gone from disk, so nine remain. The check after the restart still
    // expects all ten, p5 included.
    EXPECT_EQ(existing.size(), 9u);
    EXPECT_EQ(std::find(existing.begin(), existing.end(), files[5]), existing.end());
    // Dropping the manager makes the next one start from the stored preferences, which shows that
    // the order is stored and not just held in memory.
    ProjectFileManager::tearDown();
    manager = ProjectFileManager::mainInstance();
    EXPECT_EQ(manager->recentProjectsArray(), expected);
}

TEST_F(ProjectFileManagerTest, SectionsRegisterAndTheFirstPresetIsTriggeredAsThePreferenceSays) {
    // A section of its own: its key is written, restored after the layers, reset by New.
    auto kept = std::make_shared<Value>(Value::dictionary({{"name", "A"}}));
    // The counters and the value are shared pointers captured by copy, so the registered functions
    // own what they use and do not depend on this test's local variables.
    auto triggered = std::make_shared<int>(0);
    ProjectSection probe;
    probe.key = "_probe";
    probe.order = 45;
    probe.snapshot = [kept] { return *kept; };
    probe.restore = [kept](const Value& v) { *kept = v; };
    probe.newProject = [kept] { *kept = Value(); };
    auto opens = std::make_shared<int>(0);
    // The count is set to zero before each open, so a trigger that came before this call would
    // fail here.
    probe.opened = [opens, triggered] {
        EXPECT_EQ(*triggered, 0) << "told of the open before the trigger";
        ++*opens;
    };
    probe.triggerFirst = [triggered] { ++*triggered; };
    auto saves = std::make_shared<int>(0);
    probe.saved = [saves] { ++*saves; };
    ProjectFileManager::registerSection(probe);
    manager->newProject();
    *kept = Value::dictionary({{"name", "Stored"}});
    const std::string path = folder + "/probe.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    // The folder is missing, so nothing is written and the section must not hear of a save; the
    // count stays at the one from the save before.
    EXPECT_FALSE(manager->saveProject(folder + "/no such folder/probe"));
    EXPECT_EQ(*saves, 1) << "told of the save that wrote the file only";
    EXPECT_EQ((*plist::readFile(path))["_probe"]["name"].toString(), "Stored");
    struct Case {
        Value preference;
        int triggers;
        int64_t storedAfter;
    } cases[] = {{Value(), 1, 1}, {Value(1), 1, 1}, {Value(0), 0, 0}};
    // With no preference the first preset is triggered and the preference reads as 1 afterwards. A
    // stored 1 gives the same, and a stored 0 stops the trigger and stays 0.
    for (const Case& k : cases) {
        UserDefaults::standard().setObject(ProjectFileManager::kTriggerPresetOnOpenKey, k.preference);
        *triggered = 0;
        *opens = 0;
        *kept = Value();
        ASSERT_TRUE(manager->openProject(path));
        EXPECT_EQ(*opens, 1);
        EXPECT_EQ((*kept)["name"].toString(), "Stored");
        EXPECT_EQ(*triggered, k.triggers) << k.preference.toString();
        EXPECT_EQ(UserDefaults::standard().integerForKey(ProjectFileManager::kTriggerPresetOnOpenKey), k.storedAfter);
    }
    // New calls the section's reset function, which empties the value the last open restored.
    manager->newProject();
    EXPECT_TRUE(kept->isNull());
    // Without the section, its key is carried by nobody and left out.
    ProjectFileManager::unregisterSection("_probe");
    ASSERT_TRUE(manager->saveProject(path));
    EXPECT_FALSE((*plist::readFile(path)).has("_probe"));
}

TEST_F(ProjectFileManagerTest, FilesOfOtherSectionsAreCarriedThroughAndOlderKeysWin) {
    manager->newProject();
    const std::string path = folder + "/carried.jexo5";
    // The file holds the same section under two names. The value under the older key, "vidins",
    // wins and is written out under "_vidins", so the older key disappears from the next save.
    Value dict = Value::dictionary({{"pvn", 1},
                                    {"vidins", Value::dictionary({{"which", "older"}})},
                                    {"_vidins", Value::dictionary({{"which", "newer"}})}});
    ASSERT_TRUE(plist::writeFile(path, dict));
    ASSERT_TRUE(manager->openProject(path));
    const Value written = manager->createProjectFileDict();
    EXPECT_EQ(written["_vidins"]["which"].toString(), "older");
    EXPECT_FALSE(written.has("vidins"));
    // Carried sections belong to the file they came from; New must drop them, or they would end up
    // in an unrelated project.
    manager->newProject();
    EXPECT_FALSE(manager->createProjectFileDict().has("_vidins"));
}

TEST_F(ProjectFileManagerTest, PresetsAreSavedWithTheProjectAndComeBackOnOpen) {
    Ref<ProjPresets> presets = ProjPresets::make();
    presets->setSections(layers, plugins);
    buildWorkspace();
    presets->createNewPreset(nullptr);
    presets->createNewPreset(nullptr);
    ASSERT_EQ(presets->presetArray()->lockCount(), 2u);
    const std::string path = folder + "/presets.jexo5";
    ASSERT_TRUE(manager->saveProject(path));
    EXPECT_TRUE((*plist::readFile(path))["_prsts"].isDictionary());
    manager->newProject();
    // Checked before the open, so the two names found afterwards can only have come from the file.
    EXPECT_EQ(presets->presetArray()->lockCount(), 0u) << "New empties the presets";
    ASSERT_TRUE(manager->openProject(path));
    std::vector<std::string> names;
    for (const Ref<KXMasterPreset>& p : presets->presetArray()->lockCreateArrayCopy()) names.push_back(p->presetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Preset 1", "Preset 2"}));
    manager->newProject();
    presets->prepareToBeDeleted();
}
}  // namespace

namespace {
TEST_F(ProjectFileManagerTest, SaveAsAsksBeforeOverwritingAndSaveWithoutAPathAsksForOne) {
    manager->newProject();
    // With no file behind the project, a revert must do nothing: no open, and no path set.
    manager->revert();  // untitled: nothing to reopen
    EXPECT_EQ(manager->pathToOpenProject(), "");
    std::ofstream(folder + "/Taken.jexo5") << "old";
    // The panel offers "Taken" (the extension is added), then "Free.show" after a "No".
    std::vector<std::string> offered = {folder + "/Taken", folder + "/Free.show"};
    size_t panels = 0;
    // Hands out one path per panel and then an empty list, so a save that asks too often gets no
    // further path and the count of panels shows it. The handler refers to locals of this test and
    // is therefore removed right after the save.
    ui::SavePanel::setTestHandler([&](const ui::SavePanel&) {
        return panels < offered.size() ? std::vector<std::string>{offered[panels++]} : std::vector<std::string>{};
    });
    alertpanel::presenter.install([this](const KXAlertRequest& r) {
        alerts.push_back(r.title);
        return KXAlertAnswer{kAlertAlternateReturn};  // "No"
    });
    manager->save();
    ui::SavePanel::setTestHandler({});
    EXPECT_EQ(panels, 2u);
    // Only the first path leads to an existing file, so there is one warning. Answering "No"
    // brings the panel back rather than ending the save.
    EXPECT_EQ(alerts, std::vector<std::string>{"Warning"});
    EXPECT_EQ(readAll(folder + "/Taken.jexo5"), "old");
    // The extension is added to the name and does not replace ".show": only ".jexo5" counts as the
    // project's own.
    EXPECT_EQ(manager->pathToOpenProject(), folder + "/Free.show.jexo5");
    EXPECT_EQ(UserDefaults::standard().stringForKey(ProjectFileManager::kLastBrowsedFolderKey), folder);
}
}  // namespace
