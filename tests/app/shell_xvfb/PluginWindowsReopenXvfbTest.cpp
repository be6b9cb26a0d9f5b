// A window of every plug-in kind the Plugins tab's new-plug-in menu offers comes back with its
// project showing its panel whole: saved from File > Save As..., reopened from File > Open Recent
// in the same process and by a new process of the test program. A panel made on first use (the
// timecode's, the clock's) came back as an empty window.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/foundation/windows/DragTabWindow.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/shell/startup/ShellStartup.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr const char* kHome = "JEXO_PLUGIN_WINDOWS_HOME";
constexpr const char* kProject = "Plugin Windows";

std::string expectedFile(const std::string& home) { return home + "/windows-expected.txt"; }
std::string faultsFile(const std::string& home) { return home + "/windows-faults.txt"; }

// The views of a panel's tree, itself included: its controls, fields and sprite views.
int viewsIn(const ui::View& root) {
    int n = 1;
    for (const Ref<ui::View>& sub : root.subviews()) n += viewsIn(*sub);
    return n;
}

// Each plug-in's name and the views its window shows; -1 when the window shows no panel.
std::map<std::string, int> shownControls() {
    std::map<std::string, int> shown;
    for (const Ref<KXPlugin>& plugin : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy()) {
        Ref<DragTabWindow> window = plugin->dragTabWindow();
        Ref<ui::View> content = plugin->contentView();
        const bool inItsWindow = window && window->selectedController() == plugin && content &&
                                 content->window() == static_cast<ui::Window*>(window.get());
        shown[plugin->pluginName()] = inItsWindow ? viewsIn(*content) : -1;
    }
    return shown;
}

// What differs from the views each window showed before the save, one line a window, once the
// reopened windows show them (or the wait ends).
std::vector<std::string> faultsAfterReopening(ui::Application& app, const std::map<std::string, int>& expected) {
    std::vector<std::string> faults;
    app.runUntil(
        [&] {
            faults.clear();
            const std::map<std::string, int> shown = shownControls();
            for (const auto& [name, views] : expected) {
                const auto it = shown.find(name);
                if (it == shown.end())
                    faults.push_back(name + ": not restored");
                else if (it->second < 0)
                    faults.push_back(name + ": its window shows no panel");
                else if (it->second < views)
                    faults.push_back(name + ": " + std::to_string(it->second) + " of " + std::to_string(views) +
                                     " views");
            }
            return faults.empty();
        },
        30);
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "\n  " + line;
    return all;
}
}  // namespace

TEST(PluginWindowsReopenXvfbTest, EveryKindsWindowComesBackWithItsPanel) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);  // "Yes" to closing the current project
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(*c);
    ASSERT_TRUE(section);
    for (const std::string& kind : section->newPluginMenu()->itemTitles())
        if (!kind.empty() && kind != ProjPluginsView::kNewPluginTitle) shellxvfb::newPluginFromThePluginsTab(*c, kind);
    app->processEvents(0.2);
    const std::map<std::string, int> before = shownControls();
    EXPECT_GE(before.size(), 20u);
    std::ofstream expected(expectedFile(testenv::homeFolder()));
    for (const auto& [name, views] : before) {
        EXPECT_GT(views, 0) << name << " opened without its panel";
        expected << views << "\t" << name << "\n";
    }
    expected.close();

    const std::string folder = testenv::makeTempFolder("windows");
    shellxvfb::fileMenuThroughPanel(*c, "Save As...", folder + "/" + kProject);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + kProject + ".jexo5"));
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, kProject));
    const std::vector<std::string> faults = faultsAfterReopening(*app, before);
    EXPECT_TRUE(faults.empty()) << "reopened in the same process:" << joined(faults);
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();

    const int status =
        testenv::spawnSelf({std::string(kHome) + "=" + testenv::homeFolder()},
                           {"--gtest_filter=PluginWindowsReopenXvfbTest.DISABLED_ReopenedWindowsShowTheirPanels",
                            "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopening process failed: status " << status;
    std::ifstream in(faultsFile(testenv::homeFolder()));
    ASSERT_TRUE(in) << "the reopening process wrote no list";
    std::vector<std::string> inNew;
    for (std::string line; std::getline(in, line);) inNew.push_back(line);
    EXPECT_TRUE(inNew.empty()) << "reopened by a new process:" << joined(inNew);
}

// The second process: started by the test above, on its home.
TEST(PluginWindowsReopenXvfbTest, DISABLED_ReopenedWindowsShowTheirPanels) {
    const char* home = std::getenv(kHome);
    ASSERT_TRUE(home);
    setenv("JEXO_HOME", home, 1);
    std::ifstream in(expectedFile(home));
    ASSERT_TRUE(in);
    std::map<std::string, int> expected;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) expected[line.substr(tab + 1)] = std::atoi(line.substr(0, tab).c_str());
    }
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, kProject));
    std::ofstream out(faultsFile(home));
    for (const std::string& fault : faultsAfterReopening(*app, expected)) out << fault << "\n";
    out.close();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
