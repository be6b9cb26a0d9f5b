#pragma once
// A table of one panel's item controls driven through its window: a right press shows each
// control's item menu (a pop-up's is its inspector), a receiver bound there to an OSC input on
// 127.0.0.1 moves it with a message from liblo's oscsend, and each gets a sender and a preset.
// What each holds is written to a file a second process of the test program reads back after
// reopening the saved project.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/control/senders/DataSender.h"
#include "app/control/senders/OSCSender.h"
#include "app/devices/J5OSCManager.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "tests/app/devices/DevicesTestSupport.h"
#include "tests/app/shell_xvfb/OSCFeedXvfb.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace itemtable {

using shellxvfb::OSCFeed;

// One control of the table: its snapshot key, its model, the OSC arguments that move it and
// what shows it moved.
struct Row {
    std::string key;
    Ref<KXUIObject> model;
    std::string args;
    std::function<bool()> moved;
    bool keepsValue = true;              // false: a momentary button, a play head
    std::function<void()> prepare = {};  // run before the message
};

inline bool isPopUp(const KXUIObject& m) { return dynamic_cast<const PopUpButtonUIObject*>(&m) != nullptr; }

using pluginitems::controlOf;

// A right press on the control: the item menu's titles (buttons and sliders), or the model
// inspected (pop-ups).
inline ::testing::AssertionResult rightPressShowsItsMenu(ui::Application& app, KXUIObjectControl& control,
                                                         const KXUIObject& model) {
    if (!control.window()) return ::testing::AssertionFailure() << "not in a window";
    const gfx::Point at = control.convertPointToView({control.bounds().midX(), control.bounds().midY()}, nullptr);
    if (isPopUp(model)) {
        PopUpButtonUIObject::uninspectAll();
        shellxvfb::rightClickMenu(*control.window(), at);
        const bool inspected =
            app.runUntil([&] { return PopUpButtonUIObject::firstInspectedObject().get() == &model; }, 10);
        PopUpButtonUIObject::uninspectAll();
        return inspected ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not inspected";
    }
    const std::vector<std::string> titles = shellxvfb::rightClickMenu(*control.window(), at);
    ButtonUIObject::uninspectAll();
    SliderUIObject::uninspectAll();
    if (titles.empty() || titles.front() != "Use Data Source")
        return ::testing::AssertionFailure() << "no item menu (" << titles.size() << " items)";
    return ::testing::AssertionSuccess();
}

inline std::string addressOf(const std::string& key) { return "/items/" + key; }

// The receiver a performer binds: a pop-up's item-name receiver, another control's first one.
inline Ref<KXNodeReceiver> receiverOf(KXUIObject& model) {
    if (auto* popUp = dynamic_cast<PopUpButtonUIObject*>(&model)) return popUp->itemNameReceiver();
    return model.receiverArray()->lockFirstObject();
}

inline void bind(KXUIObject& model, const std::string& key) {
    Ref<KXNodeReceiver> r = receiverOf(model);
    // The model of a panel made once a process keeps the receiver an earlier case set, with the
    // last value it passed on: bound as a new one. Its sender and preset are kept too (presets
    // piling up would take the control's face for their buttons).
    if (r)
        r->resetToDefault();
    else
        r = model.createNewReceiver();
    ASSERT_TRUE(r) << key;
    // The node the input delivers to is there already, as when a performer picks it.
    shellxvfb::freshInputNode("/OSC" + addressOf(key));
    r->setSrcString("/OSC" + addressOf(key));
    r->setEnabled(true);
    Ref<DataSender> s = model.senderArray()->lockFirstObject();
    if (!s) s = model.createNewSender();
    ASSERT_TRUE(s) << key;
    s->useOSC();
    if (Ref<OSCSender> osc = s->oscSender()) osc->setMsgAddress("/out" + addressOf(key));
    if (model.presetArrayCount() <= 0) model.createNewPreset();
}

inline std::string valueOf(const KXUIObject& model) {
    if (auto* slider = dynamic_cast<const SliderUIObject*>(&model)) {
        std::ostringstream out;
        out.precision(3);
        out << std::fixed << slider->value();
        return out.str();
    }
    if (auto* popUp = dynamic_cast<const PopUpButtonUIObject*>(&model)) return popUp->titleOfSelectedItem();
    if (auto* button = dynamic_cast<const ButtonUIObject*>(&model)) return button->boolValue() ? "on" : "off";
    return "";
}

// key, value (empty when not kept), receiver source, sender address, preset count.
inline std::string heldBy(const std::string& key, KXUIObject& model, bool keepsValue) {
    Ref<KXNodeReceiver> r = receiverOf(model);
    std::string sender;
    model.senderArray()->lockForEach([&](const Ref<DataSender>& s) {
        if (Ref<OSCSender> osc = s->oscSender()) sender = osc->msgAddress();
    });
    return key + "\t" + (keepsValue ? valueOf(model) : "") + "\t" + (r ? r->srcString() : "") + "\t" + sender + "\t" +
           std::to_string(model.presetArrayCount());
}

// Drives every row through the window: the right press, the receiver, the OSC message.
inline void driveTable(ui::Application& app, const Ref<ui::View>& panel, const std::vector<Row>& rows, OSCFeed& osc) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_TRUE(row.model);
        Ref<KXUIObjectControl> control = controlOf(panel, row.model);
        ASSERT_TRUE(control) << "no item control shows it";
        ASSERT_TRUE(app.runUntil(
            [&] {
                return control->window() && control->window()->isExposed() && !control->isHiddenOrHasHiddenAncestor();
            },
            10));
        EXPECT_TRUE(rightPressShowsItsMenu(app, *control, *row.model));
        bind(*row.model, row.key);
        if (row.prepare) row.prepare();
        ASSERT_TRUE(osc.send(addressOf(row.key), row.args));
        EXPECT_TRUE(app.runUntil(row.moved, 20)) << "OSC did not move it: " << valueOf(*row.model)
                                                 << (row.model->viewWithMouseDown() ? " (mouse down)" : "");
    }
}

// What each row holds, for the second process.
inline void writeHeld(const std::vector<Row>& rows, const std::string& file) {
    std::ofstream out(file);
    for (const Row& row : rows) out << heldBy(row.key, *row.model, row.keepsValue) << "\n";
}

// The second process: each saved line against the model of its key.
inline void expectHeld(const std::string& file, const std::function<Ref<KXUIObject>(const std::string&)>& modelOf) {
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    int rows = 0;
    for (std::string line; std::getline(in, line); ++rows) {
        const std::string key = line.substr(0, line.find('\t'));
        Ref<KXUIObject> model = modelOf(key);
        ASSERT_TRUE(model) << key;
        const bool keepsValue = line.find('\t') + 1 < line.size() && line[line.find('\t') + 1] != '\t';
        EXPECT_EQ(heldBy(key, *model, keepsValue), line) << key << " lost something on reopening";
    }
    EXPECT_GT(rows, 0);
}

// The application launched for a table, answering alerts with their default.
inline Ref<AppController> launch() {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    return shellxvfb::launchWithNoLayers();
}

// Saves the project from File > Save As..., closes the application and runs the test
// `reopening` of this program in another process on the same home (told through `homeKey`).
inline void saveAndReopenElsewhere(AppController& c, const std::string& project, const char* homeKey,
                                   const std::string& reopening) {
    const std::string folder = testenv::makeTempFolder("item-table");
    shellxvfb::fileMenuThroughPanel(c, "Save As...", folder + "/" + project);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + project + ".jexo5"));
    ProjPlugins::singleton()->deleteAllPlugins();
    c.tearDown();
    const int status = testenv::spawnSelf({std::string(homeKey) + "=" + testenv::homeFolder()},
                                          {"--gtest_filter=" + reopening, "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopening process failed: status " << status;
}

// The reopening process: the application on the first process's home with its project
// reopened from File > Open Recent, once `ready` holds; nullptr (and the test told) otherwise.
inline Ref<AppController> reopen(const char* homeKey, const std::string& project, const std::function<bool()>& ready) {
    const char* home = std::getenv(homeKey);
    if (!home) {
        ADD_FAILURE() << "no " << homeKey;
        return nullptr;
    }
    setenv("JEXO_HOME", home, 1);
    Ref<AppController> c = launch();
    if (!shellxvfb::openTheFirstRecentProject(*c, project)) return c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    EXPECT_TRUE(app->runUntil(ready, 30)) << "the reopened project's panel did not come back";
    app->processEvents(0.5);
    return c;
}

}  // namespace itemtable
