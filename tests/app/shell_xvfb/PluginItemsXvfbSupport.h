#pragma once
// A plug-in window's item controls, row by row, on a real X server: a right press on each
// control shows its item menu (a button's or a slider's "Use Data Source", whose node becomes
// its receiver) or inspects it (a pop-up, whose item-index receiver is then set); liblo's oscsend
// on 127.0.0.1 moves the control through that receiver; each gets an OSC sender and a preset.
// The project is saved from File > Save As..., and a second process of the same test program
// opens it from File > Open Recent and names each control that lost its value, receiver,
// sender or preset.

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

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/control/senders/DataSender.h"
#include "app/control/senders/OSCSender.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/OSCFeedXvfb.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace pluginitems {
constexpr const char* kHomeVariable = "JEXO_PLUGIN_ITEMS_HOME";
constexpr const char* kProject = "PluginItems";

// One control of the panel: its name (also its OSC leaf under /OSC/items), its model found from
// the plug-in, and what OSC does to it: a pop-up's item (by title without indentation) chosen by
// index, or the arguments sent to a button or a slider, whose value must then differ.
struct Row {
    std::string name;
    std::function<Ref<KXUIObject>(KXPlugin&)> model;
    std::string popUpItem;
    std::string oscArgs = "f 1";
    bool valueRestored = true;    // false: by design the value does not come back from a file
    bool oscChangesValue = true;  // false: a momentary button without a stored value
};

inline std::string trimmed(const std::string& s) {
    const size_t at = s.find_first_not_of(' ');
    return at == std::string::npos ? std::string() : s.substr(at);
}

inline std::string valueOf(const KXUIObject& model) {
    if (auto* slider = dynamic_cast<const SliderUIObject*>(&model)) {
        std::ostringstream out;
        out.precision(4);
        out << std::fixed << slider->value();
        return out.str();
    }
    if (auto* popUp = dynamic_cast<const PopUpButtonUIObject*>(&model)) return trimmed(popUp->titleOfSelectedItem());
    if (auto* button = dynamic_cast<const ButtonUIObject*>(&model))
        return button->buttonType() == ButtonUIObject::kMomentary ? "" : button->boolValue() ? "on" : "off";
    return "";
}

// The sources of the model's receivers (a pop-up's navigation receivers too).
inline std::vector<std::string> receiverSources(const KXUIObject& model) {
    std::vector<std::string> out;
    model.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { out.push_back(r->srcString()); });
    if (auto* popUp = dynamic_cast<const PopUpButtonUIObject*>(&model))
        if (popUp->indexReceiver()->enabled()) out.push_back(popUp->indexReceiver()->srcString());
    return out;
}

inline std::vector<std::string> senderAddresses(const KXUIObject& model) {
    std::vector<std::string> out;
    model.senderArray()->lockForEach([&](const Ref<DataSender>& s) {
        if (Ref<OSCSender> osc = s->oscSender()) out.push_back(osc->msgAddress());
    });
    return out;
}

inline std::string source(const Row& row) { return "/OSC/items/" + row.name; }
inline std::string senderAddress(const Row& row) { return "/items/out/" + row.name; }

// The control in the panel's view tree that shows the model.
inline Ref<KXUIObjectControl> controlOf(const Ref<ui::View>& root, const Ref<KXUIObject>& model) {
    return shellxvfb::findSubview<KXUIObjectControl>(root, [&](KXUIObjectControl& c) { return c.myObject() == model; });
}

// The item of the path below "Use Data Source" in a right press's menu.
inline Ref<ui::MenuItem> dataSourcePath(ui::Menu& menu, const std::vector<std::string>& path) {
    Ref<ui::MenuItem> item = menu.itemWithTitle("Use Data Source");
    for (const std::string& step : path)
        item = item && item->submenu() ? item->submenu()->itemWithTitle(step) : nullptr;
    return item;
}

// The application launched without layers, with OSC on 127.0.0.1 under "/OSC/items".
struct Session {
    Session() {
        shell::installProjectProviders();
        setAlertTestAnswer(kAlertDefaultReturn);
        c = shellxvfb::launchWithNoLayers();
    }
    bool ready() { return osc.open(); }
    Ref<AppController> c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    shellxvfb::OSCFeed osc;
};

// A plug-in of that kind from the Plugins tab, in its window (nullptr without a panel).
template <class P>
Ref<P> openPlugIn(Session& s, const std::string& kind) {
    auto plugin = std::dynamic_pointer_cast<P>(shellxvfb::newPluginFromThePluginsTab(*s.c, kind));
    if (plugin && !plugin->dragTabWindow()) plugin->openInNewWindow();
    return plugin && plugin->contentView() ? plugin : nullptr;
}

// A test pattern on Main Output, from Output > New Test Pattern Layer.
inline void addATestPattern(AppController& c) {
    c.menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer")->performAction();
}

// Right press, receiver, OSC, sender and preset for one row of a panel in its window.
inline void driveRow(ui::Application& app, const shellxvfb::OSCFeed& feed, const Ref<ui::View>& panel, const Row& row,
                     const Ref<KXUIObject>& model) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(model);
    Ref<KXUIObjectControl> control = controlOf(panel, model);
    ASSERT_TRUE(control) << "no item control shows it";
    ASSERT_TRUE(app.runUntil([&] { return control->window() && control->window()->isExposed(); }, 10));
    shellxvfb::freshInputNode(source(row));
    const gfx::Point at = control->convertPointToView({control->bounds().midX(), control->bounds().midY()}, nullptr);
    auto* popUp = dynamic_cast<PopUpButtonUIObject*>(model.get());
    const std::string before = valueOf(*model);
    if (popUp) {
        PopUpButtonUIObject::uninspectAll();
        shellxvfb::rightClickMenu(*control->window(), at);
        EXPECT_EQ(PopUpButtonUIObject::firstInspectedObject(), model) << "a right press inspects the pop-up";
        popUp->indexReceiver()->setSrcString(source(row));
        popUp->indexReceiver()->setEnabled(true);
        int32_t index = -1;
        ASSERT_TRUE(app.runUntil(
            [&] {
                const auto names = popUp->allItemNames();
                for (const std::string& name : names)
                    if (trimmed(name) == row.popUpItem) index = popUp->indexOfItemWithTitle(name);
                return index >= 0;
            },
            10))
            << "no item " << row.popUpItem;
        ASSERT_TRUE(feed.send("/items/" + row.name, "f " + std::to_string(index)));
        EXPECT_TRUE(app.runUntil([&] { return valueOf(*model) == row.popUpItem; }, 20)) << valueOf(*model);
        PopUpButtonUIObject::uninspectAll();
    } else {
        // A panel made once a process keeps the receiver an earlier case bound here, latched on
        // the last value it passed on: it starts over.
        for (const Ref<KXNodeReceiver>& r : model->receiverArray()->lockCreateArrayCopy())
            if (r->srcString() == source(row)) r->resetToDefault();
        const std::vector<std::string> titles = shellxvfb::rightClickMenu(*control->window(), at, [&](ui::Menu& menu) {
            return dataSourcePath(menu, {"OSC", "items", row.name});
        });
        ASSERT_FALSE(titles.empty()) << "a right press shows no item menu";
        EXPECT_EQ(titles.front(), "Use Data Source");
        const std::vector<std::string> sources = receiverSources(*model);
        ASSERT_NE(std::find(sources.begin(), sources.end(), source(row)), sources.end()) << "no receiver set";
        ASSERT_TRUE(feed.send("/items/" + row.name, row.oscArgs));
        if (row.oscChangesValue) {
            EXPECT_TRUE(app.runUntil([&] { return valueOf(*model) != before; }, 20)) << "OSC left it at " << before;
        }
    }
    if (Ref<DataSender> s = model->createNewSender()) {
        s->useOSC();
        if (Ref<OSCSender> osc = s->oscSender()) osc->setMsgAddress(senderAddress(row));
    }
    model->createNewPreset();
}

inline std::string expectedFile(const std::string& home) { return home + "/plugin-items-expected.txt"; }
inline std::string lostFile(const std::string& home) { return home + "/plugin-items-lost.txt"; }

// Saves the project, reopens it in a second process running the test of that name (started
// with --gtest_also_run_disabled_tests) and expects it to report no loss.
inline void saveAndReopen(AppController& c, const KXPlugin& plugin, const std::vector<Row>& rows,
                          const std::string& reopenTest, const std::string& project = kProject) {
    std::ofstream expected(expectedFile(testenv::homeFolder()));
    for (const Row& row : rows) {
        Ref<KXUIObject> model = row.model(const_cast<KXPlugin&>(plugin));
        if (!model) continue;
        expected << row.name << "\t" << (row.valueRestored ? valueOf(*model) : "") << "\t" << model->presetArrayCount()
                 << "\n";
    }
    expected.close();
    const std::string folder = testenv::makeTempFolder("pluginitems");
    shellxvfb::fileMenuThroughPanel(c, "Save As...", folder + "/" + project);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + project + ".jexo5"));
    ProjPlugins::singleton()->deleteAllPlugins();
    c.tearDown();
    const int status = testenv::spawnSelf({std::string(kHomeVariable) + "=" + testenv::homeFolder()},
                                          {"--gtest_filter=" + reopenTest, "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopening process failed: " << status;
    std::ifstream lost(lostFile(testenv::homeFolder()));
    ASSERT_TRUE(lost) << "the reopening process wrote no list";
    std::ostringstream all;
    int faults = 0;
    for (std::string text; std::getline(lost, text); ++faults) all << "\n  " << text;
    EXPECT_EQ(faults, 0) << "controls lost something on reopening:" << all.str();
}

// The second process: opens the saved project and lists what each row's control lost.
template <class P>
void reopenAndCompare(const std::vector<Row>& rows, const std::string& project = kProject) {
    const char* home = std::getenv(kHomeVariable);
    ASSERT_TRUE(home);
    setenv("JEXO_HOME", home, 1);
    std::ifstream in(expectedFile(home));
    ASSERT_TRUE(in);
    std::map<std::string, std::pair<std::string, std::string>> expected;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, value, presets;
        std::getline(fields, name, '\t');
        std::getline(fields, value, '\t');
        std::getline(fields, presets, '\t');
        expected[name] = {value, presets};
    }
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, project));
    Ref<P> plugin;
    auto complete = [&] {
        for (const Ref<KXPlugin>& p : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
            if (auto found = std::dynamic_pointer_cast<P>(p)) plugin = found;
        if (!plugin) return false;
        for (const Row& row : rows) {
            Ref<KXUIObject> model = row.model(*plugin);
            if (!model || (!expected[row.name].first.empty() && valueOf(*model) != expected[row.name].first))
                return false;
        }
        return true;
    };
    app->runUntil(complete, 30);
    std::ofstream lost(lostFile(home));
    if (!plugin) lost << "the plug-in did not come back\n";
    for (const Row& row : rows) {
        Ref<KXUIObject> model = plugin ? row.model(*plugin) : nullptr;
        if (!model) continue;
        std::string missing;
        const auto& [value, presets] = expected[row.name];
        if (!value.empty() && valueOf(*model) != value)
            missing += " value " + value + " (now " + valueOf(*model) + ");";
        const auto sources = receiverSources(*model);
        if (std::find(sources.begin(), sources.end(), source(row)) == sources.end()) missing += " receiver;";
        const auto senders = senderAddresses(*model);
        if (std::find(senders.begin(), senders.end(), senderAddress(row)) == senders.end()) missing += " sender;";
        if (std::to_string(model->presetArrayCount()) != presets)
            missing += " " + presets + " presets (now " + std::to_string(model->presetArrayCount()) + ");";
        if (!missing.empty()) lost << row.name << ": lost" << missing << "\n";
    }
    lost.close();
    plugin = nullptr;
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
}  // namespace pluginitems
