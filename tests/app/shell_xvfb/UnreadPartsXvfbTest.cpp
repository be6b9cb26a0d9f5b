// A project file made by hand with a layer, a plug-in and a preset that make nothing among good
// ones, on a real X server: File > Open... opens it, the alert names the three, the good ones
// are in the Layers, Plugins and Presets tabs, File > Save writes the three back as the file held
// them, and a second process opening the saved file from File > Open Recent tells the same.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/project/ProjectFileManager.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr const char* kHome = "JEXO_UNREAD_HOME";
constexpr const char* kSaved = "JEXO_UNREAD_SAVED";

// A keyed archive of a class the decoder does not make: what the unread layer and preset hold.
Value foreignArchive() {
    Value archive = Value::dictionary(
        {{"$archiver", "NSKeyedArchiver"},
         {"$version", 100000},
         {"$top", Value::dictionary({{"root", Value::dictionary({{"CF$UID", 1}})}})},
         {"$objects", Value::array({Value("$null"),
                                    Value::dictionary({{"NS.string", "open -a Terminal"},
                                                       {"$class", Value::dictionary({{"CF$UID", 2}})}}),
                                    Value::dictionary({{"$classname", "NSTask"}})})}});
    return Value(*plist::serialize(archive, plist::Format::Binary));
}

Value unreadPlugin() { return Value::dictionary({{"kind", "NSTask"}, {"name", "Shell 1"}, {"launchPath", "/bin/sh"}}); }

Value archived(const Value& section) { return Value(*keyedarchive::archive(section)); }

// Two layers, two clocks and two presets, with the unread entry second in each list.
Value handMadeProject() {
    Value layers = Value::dictionary({{"name", ProjLayers::kCanvasItemName},
                                      {"grp", 1},
                                      {"RestLayers", 1},
                                      {"lyrs", Value::array({Value::dictionary({{"name", "Red"}}), foreignArchive(),
                                                             Value::dictionary({{"name", "Blue"}})})}});
    Value plugins = Value::dictionary(
        {{"RestPlugins", 1},
         {"snapArray", Value::array({Value::dictionary({{"kind", "ClockPlugin"}, {"name", "Clock A"}}), unreadPlugin(),
                                     Value::dictionary({{"kind", "ClockPlugin"}, {"name", "Clock B"}})})}});
    Value presets =
        Value::dictionary({{"prsts", Value::array({Value::dictionary({{"name", "Opening"}}), foreignArchive(),
                                                   Value::dictionary({{"name", "Finale"}})})}});
    return Value::dictionary({{"_layersSnapData", archived(layers)},
                              {"_pluginsSnapData", archived(plugins)},
                              {"_prsts", presets},
                              {"pvn", 1}});
}

// The three unread entries as the file at path holds them.
struct Unread {
    Value layer, plugin, preset;
};
Unread unreadIn(const std::string& path) {
    const std::optional<Value> file = plist::readFile(path);
    if (!file) return {};
    auto decoded = [&](const char* key) {
        std::optional<Value> v = keyedarchive::unarchiveStored((*file)[key]);
        return v ? *v : Value();
    };
    return {decoded("_layersSnapData")["lyrs"].at(1), decoded("_pluginsSnapData")["snapArray"].at(1),
            (*file)["_prsts"]["prsts"].at(1)};
}

// The rows of a list's outline (the layers' or the presets'), shown on its tab.
template <class List>
std::vector<std::string> outlineRows(AppController& c, const std::string& tab, const Ref<List>& list) {
    std::vector<std::string> out;
    if (!shellxvfb::openWorkspaceTab(c, tab) || !list) return out;
    list->reloadOutline();
    const Ref<KXNSOutlineView>& outline = list->outlineView();
    for (long row = 0; row < outline->numberOfRows(); ++row)
        out.push_back(
            list->objectValueForTableColumnByItem(outline.get(), nullptr, outline->itemAtRow(row)).toString());
    return out;
}

std::vector<std::string> pluginRows(AppController& c) {
    std::vector<std::string> out;
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(c);
    if (!section) return out;
    const Ref<ui::TableView>& table = section->tableView();
    table->reloadData();
    const long name = table->columnWithIdentifier(ProjPlugins::kNameColumn);
    for (long row = 0; row < table->numberOfRows(); ++row)
        out.push_back(table->dataSourceValueForColumnRow(table->tableColumns()[size_t(name)].get(), row).toString());
    return out;
}

constexpr const char* kLeftOut = "layer 2, the plug-in \"Shell 1\" and preset 2 could not be read and were left out";

// The alerts a run shows, answered with their default button.
struct Alerts {
    std::vector<KXAlertRequest> shown;
    Alerts() {
        alertpanel::presenter.install([this](const KXAlertRequest& r) {
            shown.push_back(r);
            return KXAlertAnswer{kAlertDefaultReturn};
        });
    }
    ~Alerts() { alertpanel::presenter.reset(); }
    size_t leftOut() const {
        return size_t(std::count_if(shown.begin(), shown.end(),
                                    [](const KXAlertRequest& r) { return r.title == "Project Parts Left Out"; }));
    }
};

// The good entries in the workspace inspector's tabs, and the one alert naming the three.
void expectTheGoodOnesAndTheAlert(AppController& c, const Alerts& alerts, const std::string& file) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return alerts.leftOut() > 0; }, 20)) << "no alert names what was left out";
    app->processEvents(0.1);
    ASSERT_EQ(alerts.leftOut(), 1u);
    const auto alert = std::find_if(alerts.shown.begin(), alerts.shown.end(),
                                    [](const KXAlertRequest& r) { return r.title == "Project Parts Left Out"; });
    EXPECT_NE(alert->message.find("In \"" + file + "\", " + kLeftOut), std::string::npos) << alert->message;
    EXPECT_EQ(outlineRows(c, "Layers", WorkspaceInspector::mainInstance()->projLayers()),
              (std::vector<std::string>{"Canvas/Main Output", "Red", "Blue"}));
    EXPECT_EQ(pluginRows(c), (std::vector<std::string>{"Clock A", "Clock B"}));
    EXPECT_EQ(outlineRows(c, "Presets", WorkspaceInspector::mainInstance()->projPresets()),
              (std::vector<std::string>{"Opening", "Finale"}));
}
}  // namespace

TEST(UnreadPartsXvfbTest, SavesKeepWhatTheOpenLeftOutAndAnotherProcessTellsTheSame) {
    shell::installProjectProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    UserDefaults::standard().setObject(ProjectFileManager::kTriggerPresetOnOpenKey, Value(0));
    UserDefaults::standard().synchronize();
    const std::string folder = testenv::makeTempFolder("unread");
    const std::string path = folder + "/Show.jexo5";
    ASSERT_TRUE(plist::writeFile(path, handMadeProject()));
    const Unread before = unreadIn(path);
    ASSERT_TRUE(before.layer.isData() && before.plugin.isDictionary() && before.preset.isData());

    Alerts alerts;
    shellxvfb::fileMenuThroughPanel(*c, "Open...", path);
    expectTheGoodOnesAndTheAlert(*c, alerts, "Show.jexo5");
    EXPECT_EQ(ProjectFileManager::mainInstance()->pathToOpenProject(), path);

    // File > Save: no question, and the file holds the three as they were.
    const size_t shown = alerts.shown.size();
    shellxvfb::fileMenuItem(*c, "Save")->performAction();
    EXPECT_EQ(alerts.shown.size(), shown) << alerts.shown.back().title;
    const Unread after = unreadIn(path);
    EXPECT_EQ(after.layer, before.layer);
    EXPECT_EQ(after.plugin, before.plugin);
    EXPECT_EQ(after.preset, before.preset);
    EXPECT_EQ(*plist::serialize(after.plugin, plist::Format::Binary),
              *plist::serialize(before.plugin, plist::Format::Binary));
    c->tearDown();

    const int status =
        testenv::spawnSelf({std::string(kHome) + "=" + testenv::homeFolder(), std::string(kSaved) + "=" + path},
                           {"--gtest_filter=UnreadPartsXvfbTest.DISABLED_OpenRecentTellsWhatTheFileKeeps",
                            "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process saw another project";
    std::filesystem::remove_all(folder);
}

// The second process: started by the test above, on its home.
TEST(UnreadPartsXvfbTest, DISABLED_OpenRecentTellsWhatTheFileKeeps) {
    const char* home = std::getenv(kHome);
    const char* saved = std::getenv(kSaved);
    ASSERT_TRUE(home && saved);
    setenv("JEXO_HOME", home, 1);
    shell::installProjectProviders();
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Alerts alerts;
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, "Show"));
    expectTheGoodOnesAndTheAlert(*c, alerts, "Show.jexo5");
    EXPECT_EQ(ProjectFileManager::mainInstance()->pathToOpenProject(), saved);
    c->tearDown();
}
