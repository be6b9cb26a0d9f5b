// The project's plug-in list: unique names, creation by type, renames from the table (with
// their node trees), deletion, snapshot round-trips with reuse, copy and paste, and the bad
// input a file or a user can hand it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/foundation/ground/KeptEntries.h"
#include "app/foundation/windows/DragTabReceiver.h"
#include "app/library/items/KXFileManager.h"
#include "app/plugins/base/KXPluginInspector.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace pluginstest;

namespace {
// A plug-in whose snapshot fails, and whose teardown looks the list up.
class ProbePlugin : public KXPlugin {
public:
    // nameFromBase adds a number, so the first probe is "Probe 1", the name later tests expect.
    // The probe does not join the project's list here; each test puts it there itself, at the
    // position it needs.
    static Ref<ProbePlugin> make() {
        auto p = makePanel<ProbePlugin>();
        p->nameFromBase("Probe");
        return p;
    }
    std::string className() const override { return "ProbePlugin"; }
    // The throw comes before the base class builds anything, so a failing probe hands back no
    // partial value, only the exception.
    Value createSnapshot() override {
        if (throws) throw std::runtime_error("snapshot failed");
        return KXPlugin::createSnapshot();
    }
    // The lookup runs before the base teardown and only on the first call. A second call returns
    // early, so the flag keeps what the first teardown saw. Finding itself would mean the list
    // still held the plug-in while tearing it down.
    void prepareToBeDeleted() override {
        if (deleted()) return;
        foundSelfInTeardown = ProjPlugins::findPluginNamed(pluginName()) != nullptr;
        KXPlugin::prepareToBeDeleted();
    }
    bool throws = false;
    bool foundSelfInTeardown = false;

protected:
    // The constructor is closed to outside code but open to the object factory, so a probe has to
    // be made through make().
    ProbePlugin() = default;
    friend struct ::ObjectFactory;
};

class ProjPluginsTest : public PluginsFixture {
protected:
    // The "RestPlugins" flag is what makes loadSnapshot act on the array. Without it a load leaves
    // the list alone, and tests built on this helper would check nothing.
    Value snapshotWith(std::initializer_list<Value> entries) {
        Value array = Value::array(entries);
        return Value::dictionary({{"snapArray", array}, {"RestPlugins", Value(1)}});
    }
    // An empty name leaves the "name" key out altogether instead of storing an empty string, so
    // entry("ClockPlugin", "") stands for an entry that has no name.
    static Value entry(const std::string& kind, const std::string& name) {
        Value v = Value::dictionary({{"kind", Value(kind)}});
        if (!name.empty()) v.set("name", Value(name));
        return v;
    }
};
}  // namespace

TEST_F(ProjPluginsTest, UniqueNames) {
    EXPECT_EQ(addClock()->pluginName(), "Clock 1");
    EXPECT_EQ(addClock()->pluginName(), "Clock 2");
    // "Layers" and "Mouse" are refused although no plug-in holds them, the empty string is refused
    // as a name, and "Clock 1" is refused because it is in use.
    for (const char* name : {"Layers", "Mouse", "", "Clock 1"})
        EXPECT_FALSE(ProjPlugins::isThisNameUnique(name)) << name;
    // Names are compared with case, so "clock 1" is free beside "Clock 1", and the lookup below
    // misses "clock 2" for the same reason.
    EXPECT_TRUE(ProjPlugins::isThisNameUnique("clock 1"));
    EXPECT_EQ(ProjPlugins::findPluginNamed("Clock 2")->pluginName(), "Clock 2");
    EXPECT_EQ(ProjPlugins::findPluginNamed("clock 2"), nullptr);
}

TEST_F(ProjPluginsTest, CreateByType) {
    auto clock = list_->createPluginWithName("Clock");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->className(), "ClockPlugin");
    EXPECT_EQ(clock->basePluginName(), "Clock");
    EXPECT_TRUE(clock->dragTabWindow());
    // Creating a plug-in also selects it; later tests lean on this when they rename or inspect
    // what they have just made.
    EXPECT_EQ(list_->selectedPlugin(), clock);
    EXPECT_EQ(list_->numberOfRows(), 1);
    {
        logging::Capture log;
        // An unknown type gives back null and a log line. The row count checked further down
        // proves that no half-made entry stayed in the list.
        EXPECT_FALSE(list_->createPluginWithName("Banana"));
        EXPECT_TRUE(log.contains("couldn't path for selected plugin item named Banana"));
    }
    // A type whose class is not in this build.
    for (const std::string& type : ProjPlugins::pluginTypeNames())
        if (!ClassRegistry::shared().canCreate(ProjPlugins::classNameForTypeName(type))) {
            // One such type is enough, so the loop stops at the first. In a build that can make
            // every type, this check does not run.
            EXPECT_FALSE(list_->createPluginWithName(type)) << type;
            break;
        }
    EXPECT_EQ(list_->numberOfRows(), 1);
    // The type name shown to the user and the class behind it can differ, so code must go through
    // this lookup and not derive one from the other.
    EXPECT_EQ(ProjPlugins::classNameForTypeName("Data Recorder"), "DataLooper");
    EXPECT_EQ(ProjPlugins::classNameForTypeName("Wiimote"), "WiiMote");
}

TEST_F(ProjPluginsTest, EveryPluginTypeIsInTheCatalogue) {
    // The new-plug-in menu in order, with the class each type makes.
    const std::pair<const char*, const char*> menu[] = {
        {"Clock", "ClockPlugin"},
        {"Media Bin", "MediaBrowser"},
        {"Audio Analysis", "AudioAnalysisPlugin"},
        {"Preview", "Preview"},
        {"Wiimote", "WiiMote"},
        {"Two Channel Mixer", "TwoChannelMixer"},
        {"LFO", "LFOPlugin"},
        {"Step Sequencer", "StepSequencer"},
        {"Syphon Output", "SyphonOutput"},
        {"Control Surface", "ControlSurface"},
        {"Comm Display", "CommDisplay"},
        {"Sticky", "StickyPlugin"},
        {"Movie Recorder", "VideoCapture"},
        {"Video Buffer", "VideoBufferPlugin"},
        {"DMX Fixtures", "DMXFixturesPlugin"},
        {"Video To DMX", "VideoToDMX"},
        {"Data Looper", "DataLooper"},
        {"Data Recorder", "DataLooper"},
        {"BlackMagic Output", "BlackMagicOutput"},
        {"Performance", "Performance"},
        {"HID Input", "HIDInputPlugin"},
        {"Cue List", "CuesPlugin"},
        {"Timecode", "TimecodePlugin"},
        {"OSCQuery Client", "OSCQueryClient"},
        {"NDI\u00ae Output", "NDIOutput"},
    };
    // The names are gathered in table order and compared as a whole afterwards, so a type that is
    // missing, extra or out of place fails the test even when every class lookup is right.
    std::vector<std::string> typeNames;
    for (const auto& [type, className] : menu) {
        typeNames.push_back(type);
        EXPECT_EQ(ProjPlugins::classNameForTypeName(type), className) << type;
        EXPECT_TRUE(ProjPlugins::isPluginKind(className)) << className;
    }
    EXPECT_EQ(ProjPlugins::pluginTypeNames(), typeNames);
    // These kinds are accepted in a snapshot although the menu table lists no type that makes
    // them. The first two are the kinds given to composition files found in the plug-in folders.
    for (const char* kind : {"KXQCPlugin", "KXVuoPlugin", "DataRecorder"})
        EXPECT_TRUE(ProjPlugins::isPluginKind(kind)) << kind;
    // The base class and a class known only to this test are no plug-in kinds, so being a KXPlugin
    // is not enough for a saved entry to be accepted.
    for (const char* kind : {"KXPlugin", "ProbePlugin", "Layers", ""})
        EXPECT_FALSE(ProjPlugins::isPluginKind(kind)) << kind;
    // The classes of this build make plug-ins of their class.
    for (const char* className : {"ClockPlugin", "MediaBrowser"}) {
        // These plug-ins come straight from the registry and never enter the list, so no list
        // cleanup reaches them and each is torn down by hand below.
        auto plugin = ClassRegistry::shared().createAs<KXPlugin>(className);
        ASSERT_TRUE(plugin) << className;
        EXPECT_EQ(plugin->className(), className);
        plugin->prepareToBeDeleted();
    }
    // A media bin's pages started the media library's first load: it ends before the process.
    KXFileManager::defaultManager()->waitUntilIdle();
}

TEST_F(ProjPluginsTest, RenameFromTheTableUsesTheRowAndMovesTheNodes) {
    addClock();
    auto second = addClock();
    list_->sortList();
    // Row 0 is selected on purpose while the edit goes to row 1. A rename that used the selection
    // would change "Clock 1" and fail the next check.
    list_->selectRowIndexes({0});
    list_->setObjectValue("Beat Keeper", ProjPlugins::kNameColumn, 1);
    EXPECT_EQ(second->pluginName(), "Beat Keeper");
    // The nodes live under the plug-in's name, so a rename must carry the whole tree along: the
    // beats answer at the new path and nothing is left at the old one.
    EXPECT_TRUE(nodeExists("/Beat Keeper/Beats/Beat01"));
    EXPECT_FALSE(nodeExists("/Clock 2"));
    EXPECT_EQ(list_->objectValue(ProjPlugins::kNameColumn, 0), "Beat Keeper");  // sorted
    // Row 0 held "Clock 1" when it was selected. "Beat Keeper" now sorts ahead of it, and the
    // selected plug-in is the renamed one.
    EXPECT_EQ(list_->selectedPlugin(), second);

    // A slash would split the node path in two, "Clock 1" belongs to the other plug-in, and the
    // rest are reserved or empty. The row keeps its old name each time.
    for (const char* bad : {"Layers", "Mouse", "MIDI", "a/b", "", "Clock 1"}) {
        list_->setObjectValue(bad, ProjPlugins::kNameColumn, 0);
        EXPECT_EQ(second->pluginName(), "Beat Keeper") << bad;
    }
    EXPECT_FALSE(nodeExists("/Layers/Beats"));
    // Only the name column can be edited; a value sent to the type column is dropped and does not
    // reach the name.
    list_->setObjectValue("Other", ProjPlugins::kTypeColumn, 0);
    EXPECT_EQ(second->pluginName(), "Beat Keeper");

    // A control surface's name is cleaned as its keys are: its nodes are OSC paths.
    auto surface = list_->createPluginWithName("Control Surface");
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->pluginName(), "Control_Surface_1");
    // The row is looked up by object identity, because sorting decides where the surface sits. The
    // " #" in the new name comes out as a single underscore: "my surface #1" becomes
    // "my_surface_1".
    list_->setObjectValue("my surface #1", ProjPlugins::kNameColumn,
                          list_->pluginArray()->lockIndexOfIdenticalPtr(surface));
    EXPECT_EQ(surface->pluginName(), "my_surface_1");
    EXPECT_EQ(list_->selectedPlugin(), surface);
}

TEST_F(ProjPluginsTest, DeleteSelectedRemovesPluginsAndNodes) {
    for (int i = 0; i < 4; ++i) addClock();
    list_->sortList();
    // Two rows with a gap catch a deletion that walks stale indexes: once row 1 is gone, "Clock 4"
    // has moved from row 3 to row 2.
    list_->selectRowIndexes({1, 3});
    list_->deleteSelectedPlugins();
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 1", "Clock 3"}));
    EXPECT_FALSE(nodeExists("/Clock 2"));
    EXPECT_FALSE(nodeExists("/Clock 4"));
    EXPECT_TRUE(nodeExists("/Clock 3/BPM"));
    EXPECT_TRUE(list_->selectedRows().empty());
}

// What a panel window's inspect button asks for: the plug-in selected in the list and inspected.
TEST_F(ProjPluginsTest, ShowingAPluginByNameSelectsAndInspectsIt) {
    auto first = addClock();
    auto second = addClock();
    list_->sortList();
    // The first plug-in is inspected beforehand so that the call must also take inspection away
    // from it, not merely add the second.
    KXPlugin::inspectThisObject(first);
    list_->showAndInspectPluginNamed(second->pluginName());
    EXPECT_EQ(list_->selectedPlugin(), second);
    EXPECT_TRUE(second->inspected());
    EXPECT_FALSE(first->inspected());
    // Inspection is reached through class-wide calls and not through this list, so it is cleared
    // before the test ends.
    KXPlugin::uninspectAll();
}

TEST_F(ProjPluginsTest, SnapshotRoundTripReusesAndRecreates) {
    auto first = addClock();
    addClock();
    first->setPluginName("Main");
    list_->sortList();
    Value snap = list_->createSnapshot();
    ASSERT_EQ(snap["snapArray"].size(), 2u);
    EXPECT_EQ(snap["RestPlugins"].toInt(), 1);

    // Restoring onto the same list keeps both plug-ins.
    list_->loadSnapshot(snap);
    // The comparison is by object, not by name: the clock renamed "Main" sorts to row 1 and must
    // be the same instance as before the load.
    EXPECT_EQ(list_->pluginArray()->lockObjectAtIndex(1), first);
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 2", "Main"}));

    // Onto an empty list: re-created by kind, with their names and nodes.
    list_->deleteAllPlugins();
    EXPECT_FALSE(nodeExists("/Main"));
    list_->loadSnapshot(snap);
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 2", "Main"}));
    EXPECT_TRUE(nodeExists("/Main/Beats/Beat08"));
    // A re-created clock must not leave nodes under a default name such as "Clock 1" once it has
    // taken its saved name.
    EXPECT_FALSE(nodeExists("/Clock 1"));
    // Saving again gives an equal value, so the trip through deletion and re-creation lost nothing
    // the snapshot holds.
    EXPECT_EQ(list_->createSnapshot(), snap);

    // Without "RestPlugins" nothing changes.
    list_->loadSnapshot(Value::dictionary({{"snapArray", Value::array()}}));
    // The array passed in is empty, so a load that ignored the missing flag would have cleared
    // both plug-ins.
    EXPECT_EQ(list_->numberOfRows(), 2);
}

TEST_F(ProjPluginsTest, RestoreMatchesExactNamesFirst) {
    auto existing = addClock();
    existing->setPluginName("B");
    // "A" comes first and is of the same kind as the existing "B". Reuse by kind alone, in file
    // order, would hand the existing clock to "A"; matching names first leaves it for "B" and
    // makes a new one for "A".
    list_->loadSnapshot(snapshotWith({entry("ClockPlugin", "A"), entry("ClockPlugin", "B")}));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ProjPlugins::findPluginNamed("B"), existing);
}

TEST_F(ProjPluginsTest, SnapshotKindsMustBePluginTypes) {
    addClock();
    logging::Capture log;
    list_->loadSnapshot(
        snapshotWith({entry("DragTabWindow", "W"), entry("ObjectChain", "O"), entry("KXPlugin", "K"), entry("", "E"),
                      entry("ClockPlugin", "C"), Value::dictionary({{"name", Value("N")}})}));
    // One good entry among six is still loaded, so a refused kind costs only its own entry. The
    // empty kind and the missing kind make no plug-in either.
    EXPECT_EQ(names(), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(log.contains("refusing snapshot kind 'DragTabWindow'"));
    EXPECT_TRUE(log.contains("refusing snapshot kind 'ObjectChain'"));
    EXPECT_TRUE(log.contains("refusing snapshot kind 'KXPlugin'"));
}

// A plug-in of a kind registered without a class (another build's), an entry of no plug-in kind
// and one that is no dictionary: logged, kept as saved and named, and written back at their
// places by the next save, until a new project. Before, such entries were dropped and the next
// save lost them. A
// composition-scene plug-in whose file is not in the plug-in folders is made and keeps its saved
// path, values and size.
TEST_F(ProjPluginsTest, APluginOfAKindThisBuildCannotMakeIsKeptForTheNextSave) {
    // The registry is shared by the whole process, so the class is registered only if it is not
    // there yet. The null factory makes the kind known but impossible to create.
    auto& registry = ClassRegistry::shared();
    if (!registry.hasClass("StoredOnlyPlugin"))
        registry.registerClass("StoredOnlyPlugin", "KXPlugin", nullptr,
                               ClassRegistry::Kind{std::nullopt, 1000, PluginKind{}});
    Value other = entry("StoredOnlyPlugin", "Elsewhere 1");
    // An extra value that no code here reads; it must come back unchanged, which shows the entry
    // is kept whole and not rebuilt from its kind and name.
    other.set("wide", Value(int64_t(640)));
    Value qc = entry("KXQCPlugin", "Particles.qtz 1");
    qc.set("fullPath", Value("/Users/someone/Library/Compositions/Particles.qtz"));
    qc.set("RestContent", Value(true));
    qc.set("uiBuilder", Value::dictionary({{"items", Value::dictionary({{"amount", 0.25}})}}));
    const Value unknown = entry("NoSuchKind", "N");
    const Value bare("a string");
    logging::Capture log;
    std::vector<std::string> named;
    {
        // The report gathers titles while it is in scope. The inner block ends it before the later
        // loads, so their kept entries do not mix with these.
        KeptEntries::Report report;
        list_->loadSnapshot(snapshotWith({other, entry("ClockPlugin", "C"), qc, unknown, bare}));
        named = report.titles();
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "Particles.qtz 1"}));
    EXPECT_TRUE(
        log.contains("kept the plug-in \"Elsewhere 1\" as the file holds it: this build makes no plug-in of kind "
                     "'StoredOnlyPlugin'"));
    // An entry without a name is called by its place counted from one: the bare string at index 4
    // is "plug-in 5". The titles do not come in file order.
    EXPECT_EQ(named, (std::vector<std::string>{"plug-in 5", "the plug-in \"Elsewhere 1\"", "the plug-in \"N\""}));
    Value saved = list_->createSnapshot();
    // Three kept entries and two live plug-ins make five. The kept ones return to indexes 0, 3 and
    // 4, leaving 1 and 2 to the live ones.
    ASSERT_EQ(saved["snapArray"].size(), 5u);
    EXPECT_EQ(saved["snapArray"].at(0), other);
    EXPECT_EQ(saved["snapArray"].at(3), unknown);
    EXPECT_EQ(saved["snapArray"].at(4), bare);
    bool keptComposition = false;
    for (const Value& s : saved["snapArray"].asArray())
        keptComposition = keptComposition || (s["fullPath"] == qc["fullPath"] && s["uiBuilder"] == qc["uiBuilder"]);
    EXPECT_TRUE(keptComposition) << "the unfound composition's path and values";
    // Loaded again (a reopen): still one kept entry, not two.
    list_->loadSnapshot(saved);
    // Each load replaces the kept entries of the one before; adding to them would give eight here.
    EXPECT_EQ(list_->createSnapshot()["snapArray"].size(), 5u);
    // A file of many: every one kept and named, the log told of a few.
    {
        Value many = snapshotWith({});
        // Plain integers are no dictionaries, so all 500 are kept. The log is held to nine lines
        // at most, while the report and the next save still carry every one.
        for (int i = 0; i < 500; ++i) many["snapArray"].push_back(Value(int64_t(i)));
        logging::Capture flood;
        KeptEntries::Report report;
        list_->loadSnapshot(many);
        EXPECT_EQ(report.titles().size(), 500u);
        EXPECT_LE(flood.count("kept "), 9u);
        EXPECT_EQ(list_->createSnapshot()["snapArray"].size(), 500u);
    }
    // A new project drops the kept entries as well as the plug-ins, so they cannot leak into
    // another project's file.
    list_->newProject();
    EXPECT_EQ(list_->createSnapshot()["snapArray"].size(), 0u);
}

TEST_F(ProjPluginsTest, LoadedNamesObeyTheRenameRules) {
    auto keeper = addClock();
    for (const char* bad : {"Layers", "Mouse", "MIDI", "a/b"}) {
        logging::Capture log;
        // This goes through the plug-in's own load, not the list's, so the name rules must hold
        // there too.
        keeper->loadSnapshot(entry("ClockPlugin", bad));
        EXPECT_EQ(keeper->pluginName(), "Clock 1") << bad;
        EXPECT_TRUE(log.contains("refusing saved plugin name")) << bad;
    }
    // The entry carries no name key at all, and the plug-in then keeps the name it has.
    keeper->loadSnapshot(entry("ClockPlugin", ""));
    EXPECT_EQ(keeper->pluginName(), "Clock 1");
    EXPECT_FALSE(nodeExists("/Layers/BPM"));
    // Had "a/b" been taken as a name, its nodes would have appeared under "/a".
    EXPECT_FALSE(nodeExists("/a"));
    EXPECT_TRUE(nodeExists("/Clock 1/BPM"));
}

TEST_F(ProjPluginsTest, LoadedNameHeldByAnotherPluginRenamesThatOne) {
    auto a = addClock();
    auto b = addClock();
    b->loadSnapshot(entry("ClockPlugin", "Clock 1"));
    EXPECT_EQ(b->pluginName(), "Clock 1");
    // The loaded plug-in wins the name and the earlier holder is renumbered. It becomes "Clock 3"
    // and not "Clock 2", although "/Clock 2" is gone by the end.
    EXPECT_EQ(a->pluginName(), "Clock 3");
    EXPECT_TRUE(nodeExists("/Clock 3/BPM"));
    EXPECT_TRUE(nodeExists("/Clock 1/BPM"));
    EXPECT_FALSE(nodeExists("/Clock 2"));
}

TEST_F(ProjPluginsTest, CopyAndPaste) {
    auto clock = addClock();
    list_->selectItemInList(clock);
    list_->copyPluginUsed();
    list_->pasteIntoNewPlugin();
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 1", "Clock 2"}));
    EXPECT_TRUE(nodeExists("/Clock 2/BPM"));

    list_->selectRowIndexes({1});
    // Pasting onto an existing plug-in brings over its saved state but not its name, which would
    // clash with the copied one.
    list_->pasteIntoSelectedPlugin();
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 1", "Clock 2"}));  // names stay
    EXPECT_TRUE(list_->selectedPlugin()->restoreWin());

    list_->duplicateSelectedPlugin();
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 1", "Clock 2", "Clock 3"}));

    // The pasted plug-ins survive a round trip.
    Value snap = list_->createSnapshot();
    list_->deleteAllPlugins();
    list_->loadSnapshot(snap);
    EXPECT_EQ(names(), (std::vector<std::string>{"Clock 1", "Clock 2", "Clock 3"}));
}

TEST_F(ProjPluginsTest, SnapshotGoesOnPastAFailingPlugin) {
    auto probe = ProbePlugin::make();
    probe->throws = true;
    addClock();
    // The failing probe is placed ahead of the first clock, so a snapshot that stopped at the
    // exception would hold neither clock. Both are saved, and the probe is reported by name.
    list_->pluginArray()->lockInsertObject(probe, 0);
    addClock();
    std::vector<std::string> failed;
    logging::Capture log;
    Value snap = list_->createSnapshotReportingFailures(&failed);
    EXPECT_EQ(snap["snapArray"].size(), 2u);
    EXPECT_EQ(failed, (std::vector<std::string>{"Probe 1"}));
    EXPECT_TRUE(log.contains("caught exception snapshot failed"));
}

TEST_F(ProjPluginsTest, TeardownMayLookTheListUp) {
    auto probe = ProbePlugin::make();
    // The probe is no creatable type, so it is added to the array directly.
    list_->pluginArray()->lockAddObject(probe);
    addClock();
    list_->deleteAllPlugins();  // would deadlock if teardown ran under the write lock
    EXPECT_TRUE(probe->deleted());
    // False means the list had already let go of the plug-in when its teardown ran, so the lookup
    // neither blocked nor found it.
    EXPECT_FALSE(probe->foundSelfInTeardown);
    EXPECT_EQ(list_->numberOfRows(), 0);

    auto again = ProbePlugin::make();
    list_->pluginArray()->lockAddObject(again);
    list_->newProject();
    EXPECT_TRUE(again->deleted());
}

TEST_F(ProjPluginsTest, EmptyNameIsRefusedByTheBase) {
    auto clock = addClock();
    logging::Capture log;
    clock->setPluginName("");
    EXPECT_EQ(clock->pluginName(), "Clock 1");
    EXPECT_EQ(clock->controllerTabTitle(), "Clock 1");
    EXPECT_EQ(clock->uiItemDescription(), "Plugin 'Clock 1'");
    EXPECT_TRUE(log.contains("ERR -[KXPlugin setPluginName:] bailing, passed name is ''"));
    // The window-tab receiver is labelled after the plug-in, and follows a rename.
    ASSERT_TRUE(clock->tabSpriteReceiver());
    EXPECT_EQ(clock->tabSpriteReceiver()->receiverDescription(), "Plugin 'Clock 1' -> Window Tab");
    clock->setPluginName("Beat");
    EXPECT_EQ(clock->tabSpriteReceiver()->receiverDescription(), "Plugin 'Beat' -> Window Tab");
    clock->prepareToBeDeleted();
    // A plug-in that has been torn down gives a null snapshot, so nothing of it can be written to
    // a save.
    EXPECT_TRUE(clock->createSnapshot().isNull());
}

TEST_F(ProjPluginsTest, DeletingSelectedRowsTearsDownOutsideTheList) {
    auto probe = ProbePlugin::make();
    list_->pluginArray()->lockAddObject(probe);
    addClock();
    list_->sortList();  // Clock 1, Probe 1
    // Both rows are selected, so the probe's teardown runs as part of a deletion of several
    // plug-ins.
    list_->selectRowIndexes({0, 1});
    list_->deleteSelectedPlugins();
    EXPECT_TRUE(probe->deleted());
    EXPECT_FALSE(probe->foundSelfInTeardown);
    EXPECT_EQ(list_->numberOfRows(), 0);
    EXPECT_TRUE(list_->selectedRows().empty());
}

namespace {
// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete on return. Binary mode keeps the bytes as given.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const std::string kVuoText = "/* a composition */\ndigraph G\n{\n}\n";
}  // namespace

TEST_F(ProjPluginsTest, PluginFoldersAreOutsideInput) {
    // The process id keeps test runs that go on at the same time out of each other's folders.
    const auto root = std::filesystem::temp_directory_path() / ("projplugins-" + std::to_string(::getpid()));
    const auto user = root / "user", system = root / "system";
    std::filesystem::create_directories(user);
    std::filesystem::create_directories(system);
    const std::string& vuo = kVuoText;
    const std::string qtz = "bplist00 composition";
    // Each of these is skipped with one log line naming it (a name of a plug-in type, or no
    // readable composition).
    const std::vector<std::pair<std::string, std::string>> skipped = {
        {"Layers.qtz", qtz},  {"Mouse.qtz", qtz},    {"MIDI.qtz", qtz}, {"Clock.qtz", qtz},
        {"broken.qtz", "??"}, {"broken.vuo", "{{{"}, {"empty.vuo", ""}, {"Glow.qtz", qtz},
    };
    for (const auto& [name, text] : skipped) writeFile(user / name, text);
    // A directory named like a composition is not opened as one, but it does get its own log line,
    // unlike the text file and the name ending in "~", which are passed over silently.
    std::filesystem::create_directories(user / "folder.vuo");
    writeFile(user / "notes.txt", "not a plug-in");
    writeFile(user / "Glow~.qtz", qtz);
    writeFile(user / "Blur.vuo", vuo);
    // The same file name is in both folders: the user's copy is the one offered, and the second is
    // dropped without a log line.
    writeFile(system / "Blur.vuo", vuo);
    // A property list in XML form is accepted as well as the binary header used for the other
    // files.
    writeFile(user / "Shine.qtz", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
    addClock();
    const std::vector<std::string> before = names();
    {
        logging::Capture log;
        list_->loadPluginsFromFolders({user.string(), system.string()});
        // Each skipped name once, quoted.
        for (const auto& [name, text] : skipped)
            EXPECT_EQ(log.count("\"" + (user / name).string() + "\":"), 1u) << name;
        EXPECT_EQ(log.count("\"" + (user / "folder.vuo").string() + "\":"), 1u);
        EXPECT_FALSE(log.contains("notes.txt"));
        EXPECT_FALSE(log.contains("Glow~.qtz"));
        EXPECT_FALSE(log.contains("Blur.vuo"));
        // Eight skipped files and the folder make nine lines in all, so any further message fails
        // here.
        EXPECT_EQ(log.lines().size(), skipped.size() + 1);
    }
    // The good ones are offered once, from the user folder.
    const auto offered = list_->compositions();
    ASSERT_EQ(offered.size(), 2u);
    // The ".qtz" ending is cut from the title, while "Blur.vuo" keeps its ending.
    EXPECT_EQ(offered[1].title, "Shine");
    EXPECT_EQ(offered[1].kind, "KXQCPlugin");
    EXPECT_EQ(offered[0].title, "Blur.vuo");
    EXPECT_EQ(offered[0].path, (user / "Blur.vuo").string());
    EXPECT_EQ(offered[0].kind, "KXVuoPlugin");
    // Scanning only offers compositions; it adds no plug-in to the project.
    EXPECT_EQ(names(), before);
    std::filesystem::remove_all(root);
}

// A plug-in folder of many entries is read off the main thread: the main queue runs while the
// scan does, and the compositions are offered once it ends.
TEST_F(ProjPluginsTest, AFolderOfManyEntriesIsScannedWhileTheMainThreadRuns) {
    const std::filesystem::path user = ProjPlugins::pluginFolders().front();
    std::filesystem::create_directories(user);
    testenv::Gate gate;
    // This block occupies the scan queue until the gate opens, so a scan queued behind it cannot
    // begin and the order of events below is certain.
    list_->scanQueue()->async([&gate] { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    for (int i = 0; i < 50000; ++i) {
        const std::string path = (user / ("n" + std::to_string(i) + ".txt")).string();
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    writeFile(user / "Blur.vuo", kVuoText);
    int reloads = 0;
    list_->setTableReloader([&] { ++reloads; });
    list_->scanPluginFolders();
    bool ran = false;
    dispatch::main()->async([&ran] { ran = true; });
    const bool mainRan = dispatch::runMainQueueUntil([&] { return ran; }, 30);
    // The count is taken while the gate is still closed. Any composition offered by now must have
    // been read outside the scan queue.
    const size_t offeredMeanwhile = list_->compositions().size();
    // The gate opens before any result is checked, so a failed check cannot leave the queue
    // blocked.
    gate.release();
    EXPECT_TRUE(mainRan);
    EXPECT_EQ(offeredMeanwhile, 0u) << "read on the main thread";

    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !list_->pluginScanPending(); }, 30));
    ASSERT_EQ(list_->compositions().size(), 1u);
    EXPECT_EQ(list_->compositions()[0].path, (user / "Blur.vuo").string());
    // One reload for the whole scan, however many entries the folder holds.
    EXPECT_EQ(reloads, 1);
    // The reloader holds a reference to a local counter, so it is removed before that counter goes
    // out of scope.
    list_->setTableReloader(nullptr);
    std::filesystem::remove_all(user);
}

TEST_F(ProjPluginsTest, AWatchedPluginFolderIsReadAgainOnTheMainThread) {
    const std::filesystem::path user = ProjPlugins::pluginFolders().front();
    std::filesystem::create_directories(user);
    int reloads = 0;
    list_->setTableReloader([&] { ++reloads; });
    list_->loadPluginsFromDisk();
    EXPECT_TRUE(list_->compositions().empty());
    list_->watchPluginFolders();
    // The watch has to be in place before the file is written, or the change could go unnoticed
    // and the loop below would run to its deadline.
    KXKQueueCenter::mainCenter()->waitForRequests();

    writeFile(user / "Blur.vuo", kVuoText);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (list_->compositions().empty() && std::chrono::steady_clock::now() < deadline) {
        // The folder is read again on the main thread, so this loop must run the main queue
        // itself; sleeping alone would never bring the composition in.
        dispatch::drainMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(list_->compositions().size(), 1u);
    EXPECT_EQ(list_->compositions()[0].path, (user / "Blur.vuo").string());
    // Creating and filling the file may be noticed as more than one change, so the test asks for
    // at least one reload and not an exact count.
    EXPECT_GE(reloads, 1);
    list_->setTableReloader(nullptr);
    // The list stops watching before the folder is removed, so the removal does not set off
    // another read.
    KXKQueueCenter::removeObserver(list_);
    std::filesystem::remove_all(user);
}

TEST_F(ProjPluginsTest, TheInspectorShowsOnlyPluginsWithoutAWindow) {
    Ref<KXPlugin> bin = MediaBrowser::create();  // a panel with content views
    list_->pluginArray()->lockAddObject(bin);
    ASSERT_TRUE(bin->contentView());
    auto inspector = std::dynamic_pointer_cast<KXPluginInspector>(KXPlugin::sharedInspector());
    ASSERT_TRUE(inspector);
    KXPlugin::inspectThisObject(bin);
    inspector->refresh();
    EXPECT_EQ(inspector->countOfShownPlugins(), 1);
    EXPECT_EQ(KXPlugin::firstInspectedObject(), bin);
    // With no window of its own, the plug-in has its content view placed inside the inspector's
    // container.
    EXPECT_EQ(bin->contentView()->superview(), inspector->containerView().get());

    bin->openInNewWindow();
    ASSERT_TRUE(bin->dragTabWindow());
    KXPlugin::inspectThisObject(bin);
    inspector->refresh();
    // The plug-in still counts as inspected, yet the inspector shows nothing and names no first
    // object, because its content view now belongs to the plug-in's own window. A view can sit in
    // only one of the two.
    EXPECT_TRUE(bin->inspected());
    EXPECT_EQ(inspector->countOfShownPlugins(), 0);
    EXPECT_EQ(KXPlugin::firstInspectedObject(), nullptr);
    EXPECT_EQ(bin->contentView()->window(), bin->dragTabWindow().get());
    KXPlugin::uninspectAll();
}
