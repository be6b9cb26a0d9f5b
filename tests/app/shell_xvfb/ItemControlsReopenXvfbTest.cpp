// Every item control of every panel the shell opens keeps what a performer gave it through a
// save and a reopen by another process: the workspace inspector's tabs, a layer's tabs with one
// effect of each kind in its chain, the canvas's own tabs and a window of each plug-in kind.
// Each button, slider and pop-up gets a value, a receiver, an OSC sender and a preset (one that
// refuses any of them fails the test, unless it does so by design, listed with the reason); the
// project is saved from File > Save As..., and a fresh JEXO5 process opens it from File > Open
// Recent and names each control that lost one of them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/control/receivers/KXNodeReceiver.h"
#include "app/control/senders/DataSender.h"
#include "app/control/senders/OSCSender.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerWinUIController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/PanelSweepXvfbSupport.h"
#include "tests/support/SpawnSelf.h"
#include "tests/support/TestEnvironment.h"

namespace {
constexpr const char* kHome = "JEXO_ITEMS_HOME";
constexpr const char* kProject = "Items";

std::string expectedFile(const std::string& home) { return home + "/items-expected.txt"; }
std::string lostFile(const std::string& home) { return home + "/items-lost.txt"; }

// One item control's model as found in a panel, under a name that another process finds again:
// the panel, the kind, the item's description and its place among those of that description.
struct Item {
    std::string name;
    Ref<KXUIObject> model;
};

std::string kindOf(const KXUIObject& model) {
    if (dynamic_cast<const SliderUIObject*>(&model)) return "slider";
    if (dynamic_cast<const PopUpButtonUIObject*>(&model)) return "pop-up";
    if (dynamic_cast<const ButtonUIObject*>(&model)) return "button";
    return "";
}

// A button's or a slider's own title, for controls without a description.
std::string titleOf(const KXUIObject& model) {
    if (!model.uiItemDescription().empty()) return "";
    if (auto* button = dynamic_cast<const ButtonUIObject*>(&model)) return " '" + button->title() + "'";
    if (auto* slider = dynamic_cast<const SliderUIObject*>(&model)) return " '" + slider->sliderName() + "'";
    return "";
}

// The models shown by the controls in the panel's view tree, each once, in tree order.
void collect(const std::string& panel, const Ref<ui::View>& root, std::vector<Item>& items) {
    if (!root) return;
    std::map<std::string, int> seen;
    std::vector<KXUIObject*> models;
    for (const Item& item : items) models.push_back(item.model.get());
    std::function<void(const ui::View&)> walk = [&](const ui::View& view) {
        for (const Ref<ui::View>& sub : view.subviews()) {
            if (auto* control = dynamic_cast<KXUIObjectControl*>(sub.get()))
                if (Ref<KXUIObject> model = control->myObject(); model && !model->deleted()) {
                    const std::string kind = kindOf(*model);
                    if (!kind.empty() && std::find(models.begin(), models.end(), model.get()) == models.end()) {
                        models.push_back(model.get());
                        const std::string base =
                            panel + " | " + kind + " \"" + model->uiItemDescription() + "\"" + titleOf(*model);
                        items.push_back({base + " #" + std::to_string(++seen[base]), model});
                    }
                }
            walk(*sub);
        }
    };
    walk(*root);
}

// Every panel's item controls.
std::vector<Item> allItems() {
    std::vector<Item> items;
    panelsweep::forEachPanel([&](const std::string& panel, const Ref<ui::View>& root) { collect(panel, root, items); });
    return items;
}

// Controls that refuse a receiver, a sender or a preset by design, with the reason.
struct Refuser {
    const char* name;  // a part of the control's name
    const char* why;
};
const Refuser kRefusesByDesign[] = {
    {"'R' Button\"", "a local preset list's read/write switch takes no presets of its own"},
};

// Controls the project does not save, with the reason.
const Refuser kNotSaved[] = {
    {"Workspace 'Assets' | pop-up \"Assets -> Asset Type",
     "the asset window is the library's, not the project's: it starts on the video effects"},
    {"Workspace 'Presets' | button \"Workspace Inspector -> 'Presets' -> 'Copy' Button",
     "the presets section saves its six preset buttons only"},
    {"Workspace 'Presets' | button \"Workspace Inspector -> 'Presets' -> 'Paste' Button",
     "the presets section saves its six preset buttons only"},
    {"Workspace 'Files' | pop-up \"Workspace Inspector -> 'Files' -> Media Type",
     "the Files tab's filter of the chosen pages' files: the project keeps no tab state, the tab starts on every "
     "type"},
};

template <size_t N>
bool listed(const Refuser (&list)[N], const std::string& name) {
    for (const Refuser& r : list)
        if (name.find(r.name) != std::string::npos) return true;
    return false;
}

// What a control holds: its value, its receivers' sources, its OSC senders' addresses, its
// preset count.
struct Held {
    std::string value;  // empty for a control without a stored value (a momentary button)
    std::vector<std::string> receivers, senders;
    long presets = 0;
};

std::string valueOf(const KXUIObject& model) {
    if (auto* slider = dynamic_cast<const SliderUIObject*>(&model)) {
        std::ostringstream out;
        out.precision(4);
        out << std::fixed << slider->value();
        return out.str();
    }
    if (auto* popUp = dynamic_cast<const PopUpButtonUIObject*>(&model)) return popUp->titleOfSelectedItem();
    if (auto* button = dynamic_cast<const ButtonUIObject*>(&model))
        return button->buttonType() == ButtonUIObject::kMomentary ? "" : button->boolValue() ? "on" : "off";
    return "";
}

Held heldBy(const KXUIObject& model) {
    Held held;
    held.value = valueOf(model);
    model.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) { held.receivers.push_back(r->srcString()); });
    model.senderArray()->lockForEach([&](const Ref<DataSender>& s) {
        if (Ref<OSCSender> osc = s->oscSender()) held.senders.push_back(osc->msgAddress());
    });
    held.presets = long(model.presetArrayCount());
    return held;
}

// A value other than the control's own: the slider moved, the toggle flipped, the pop-up on
// its next item.
void changeValue(KXUIObject& model) {
    if (auto* slider = dynamic_cast<SliderUIObject*>(&model)) {
        slider->setDoubleValue(std::fabs(slider->value() - 0.37) < 0.05 ? 0.61 : 0.37, true);
    } else if (auto* popUp = dynamic_cast<PopUpButtonUIObject*>(&model)) {
        if (popUp->menuItemCount() > 1) popUp->selectItemAtIndex((popUp->indexOfSelectedItem() + 1) % 2, true);
    } else if (auto* button = dynamic_cast<ButtonUIObject*>(&model)) {
        if (button->buttonType() != ButtonUIObject::kMomentary)
            button->setBoolValueAndOutput(!button->boolValue(), true);
    }
}

// Values not restored by design: a local preset list comes back in read mode ("R"), recording
// does not start again from a file, the output handles come back hidden, a transport's play
// head ("Measures", "Seconds") moves with its clock, a cue list without a sync source starts at
// its beginning, and the frame-sharing output shows the page its availability calls for.
bool valueNotRestored(const std::string& name) {
    for (const char* kept :
         {"'R' Button\"", "\"\" 'R'", "-> Record -> ", "'Rec' Button", "'Show Handles'", "| slider \"\" 'Measures'",
          "| slider \"\" 'Seconds'", "Plug-in 'Cue List 1' | slider", "Plug-in 'Syphon Output 1' | button \"\" '"})
        if (name.find(kept) != std::string::npos) return true;
    return false;
}

// One line a control: name, value, receiver, sender, preset count (tab-separated).
std::string line(const std::string& name, const Held& held) {
    return name + "\t" + held.value + "\t" + (held.receivers.empty() ? "" : held.receivers.back()) + "\t" +
           (held.senders.empty() ? "" : held.senders.back()) + "\t" + std::to_string(held.presets);
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '\t');) parts.push_back(part);
    while (parts.size() < 5) parts.emplace_back();
    return parts;
}

}  // namespace

class ItemControlsReopenXvfbTest : public ::testing::TestWithParam<int> {};

TEST_P(ItemControlsReopenXvfbTest, EveryItemControlKeepsItsValueReceiverSenderAndPreset) {
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    const panelsweep::Opened opened = panelsweep::openPanels(*c, GetParam());
    panelsweep::expectOpened(opened, GetParam());

    // Values first: a choice may rebuild the controls that follow it.
    for (Item& item : allItems()) changeValue(*item.model);
    app->processEvents(0.2);
    std::vector<Item> items = allItems();
    int n = 0;
    for (Item& item : items) {
        const std::string id = std::to_string(++n);
        if (Ref<KXNodeReceiver> r = item.model->createNewReceiver()) r->setSrcString("/items/in/" + id);
        if (Ref<DataSender> s = item.model->createNewSender()) {
            s->useOSC();
            if (Ref<OSCSender> osc = s->oscSender()) osc->setMsgAddress("/items/out/" + id);
        }
        item.model->createNewPreset();
    }
    app->processEvents(0.2);
    std::ostringstream expected, refused;
    int kept = 0, refusers = 0;
    for (Item& item : allItems()) {
        const Held held = heldBy(*item.model);
        // A control that refused one of the three is a fault unless it does so by design.
        if (held.receivers.empty() || held.senders.empty() || held.presets == 0) {
            if (listed(kRefusesByDesign, item.name)) continue;
            refused << "\n  " << item.name << ":" << (held.receivers.empty() ? " no receiver" : "")
                    << (held.senders.empty() ? " no sender" : "") << (held.presets == 0 ? " no preset" : "");
            ++refusers;
            continue;
        }
        if (listed(kNotSaved, item.name)) continue;
        Held saved = held;
        if (valueNotRestored(item.name)) saved.value.clear();
        expected << line(item.name, saved) << "\n";
        ++kept;
    }
    EXPECT_GE(kept, 40) << "too few item controls found in " << items.size();
    EXPECT_EQ(refusers, 0) << refusers << " controls refused what a performer gives them:" << refused.str();
    std::ofstream(expectedFile(testenv::homeFolder())) << expected.str();

    const std::string folder = testenv::makeTempFolder("items");
    shellxvfb::fileMenuThroughPanel(*c, "Save As...", folder + "/" + kProject);
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + kProject + ".jexo5"));
    items.clear();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();

    const int status =
        testenv::spawnSelf({std::string(kHome) + "=" + testenv::homeFolder()},
                           {"--gtest_filter=ItemControlsReopenedXvfbTest.DISABLED_ReopenedControlsHoldWhatWasSaved",
                            "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reopening process failed: status " << status;
    std::ifstream lost(lostFile(testenv::homeFolder()));
    ASSERT_TRUE(lost) << "the reopening process wrote no list";
    std::ostringstream all;
    int faults = 0;
    for (std::string text; std::getline(lost, text); ++faults) all << "\n  " << text;
    EXPECT_EQ(faults, 0) << faults << " of " << kept << " controls lost something on reopening:" << all.str();
}

// The second process: started by the test above, on its home.
TEST(ItemControlsReopenedXvfbTest, DISABLED_ReopenedControlsHoldWhatWasSaved) {
    const char* home = std::getenv(kHome);
    ASSERT_TRUE(home);
    setenv("JEXO_HOME", home, 1);
    std::ifstream in(expectedFile(home));
    ASSERT_TRUE(in);
    std::vector<std::vector<std::string>> expected;
    for (std::string text; std::getline(in, text);) expected.push_back(split(text));
    shell::installProjectProviders();
    setAlertTestAnswer(kAlertDefaultReturn);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(shellxvfb::openTheFirstRecentProject(*c, kProject));
    // The panels a name lists, once their controls show.
    std::map<std::string, Ref<KXUIObject>> found;
    app->runUntil(
        [&] {
            for (const Ref<Layer>& layer : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy())
                if (Ref<LayerPanels> panels = LayerPanels::panelsForLayer(layer)) panels->openInWindow();
            // A plug-in whose window the project did not open shows its panel in a new one.
            for (const Ref<KXPlugin>& plugin : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
                if (!plugin->contentView()) plugin->openInNewWindow();
            found.clear();
            for (const Item& item : allItems()) found[item.name] = item.model;
            for (const auto& e : expected)
                if (!found.count(e[0])) return false;
            return true;
        },
        30);
    app->processEvents(0.5);
    found.clear();
    for (const Item& item : allItems()) found[item.name] = item.model;

    std::ofstream lost(lostFile(home));
    for (const auto& e : expected) {
        auto it = found.find(e[0]);
        if (it == found.end()) {
            lost << e[0] << ": not found\n";
            continue;
        }
        const Held held = heldBy(*it->second);
        std::vector<std::string> missing;
        if (!e[1].empty() && held.value != e[1]) missing.push_back("value " + e[1] + " (now " + held.value + ")");
        if (std::find(held.receivers.begin(), held.receivers.end(), e[2]) == held.receivers.end())
            missing.push_back("receiver " + e[2]);
        if (std::find(held.senders.begin(), held.senders.end(), e[3]) == held.senders.end())
            missing.push_back("sender " + e[3]);
        if (std::to_string(held.presets) != e[4])
            missing.push_back(e[4] + " presets (now " + std::to_string(held.presets) + ")");
        if (missing.empty()) continue;
        lost << e[0] << ": lost";
        for (const std::string& m : missing) lost << " " << m << ";";
        lost << "\n";
    }
    lost.close();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

INSTANTIATE_TEST_SUITE_P(Parts, ItemControlsReopenXvfbTest, ::testing::Range(0, panelsweep::kParts),
                         [](const auto& info) { return panelsweep::partName(info.param); });
