// What the windows say: every control of Preferences > Recording has its label on its row, the
// User Paths pane shows no path of another system, the "Report a Bug" fields have labels, the
// two channel mixer's crossfader is named, and an effect's item controls and the Inspector's
// pages for them show their names and titles whole.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "app/effects/luts/KXLUT.h"
#include "app/effects/views/KXLUTObjectView.h"
#include "app/elements/inspectors/ButtonInspector.h"
#include "app/elements/inspectors/PUBInspector.h"
#include "app/elements/inspectors/SliderInspector.h"
#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/shell/preferences/J5UserPathPrefsController.h"
#include "app/shell/preferences/RecordingPrefsController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/app/shell_xvfb/ShellXvfbTexts.h"

using namespace shellxvfb;

namespace {
constexpr long kRecordingPane = 9, kUserPathsPane = 13;

// The texts of the labels under a view, each with its frame in the view.
std::vector<std::pair<std::string, gfx::Rect>> labelsIn(const Ref<ui::View>& root) {
    std::vector<std::pair<std::string, gfx::Rect>> found;
    std::function<void(const Ref<ui::View>&)> walk = [&](const Ref<ui::View>& v) {
        for (const auto& sub : v->subviews()) {
            if (auto t = std::dynamic_pointer_cast<ui::TextField>(sub); t && !t->isEditable())
                found.emplace_back(t->stringValue(), t->convertRectToView(t->bounds(), root.get()));
            walk(sub);
        }
    };
    walk(root);
    return found;
}

// The label left of the control on its row ("" for none).
std::string labelOf(const Ref<ui::View>& root, const Ref<ui::View>& control) {
    const gfx::Rect at = control->convertRectToView(control->bounds(), root.get());
    for (const auto& [text, frame] : labelsIn(root))
        if (!text.empty() && frame.maxX() <= at.minX() && std::abs(frame.midY() - at.midY()) < 6) return text;
    return "";
}
}  // namespace

TEST(WindowLabelsXvfbTest, PreferencesAndBugReportFieldsAreLabelledAndNameNoOtherSystemsPaths) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();

    auto recording = openPreferencesPane<RecordingPrefsController>(*c, kRecordingPane);
    ASSERT_TRUE(recording);
    const Ref<ui::View> pane = recording->view();
    const std::pair<Ref<ui::View>, const char*> controls[] = {
        {recording->fileOutputDestinationTextField, "Capture input folder"},
        {recording->kxCapDestFolderField, "Recorder folder"},
        {recording->kxCapImgTypePUB, "Recorder image type"},
        {recording->kxCapVidCodecPUB, "Recorder video codec"},
        {recording->kxCapAudCodecPUB, "Recorder audio codec"}};
    for (const auto& [control, label] : controls) {
        ASSERT_TRUE(control) << label;
        EXPECT_EQ(labelOf(pane, control), label);
    }

    auto userPaths = openPreferencesPane<J5UserPathPrefsController>(*c, kUserPathsPane);
    ASSERT_TRUE(userPaths);
    for (const Ref<ui::TextField>& field :
         {userPaths->directoryField, userPaths->recordingField, userPaths->flashField})
        for (const char* foreign : {"/Library/", "/Users/", ".plugin", "/Applications/"})
            EXPECT_EQ(field->stringValue().find(foreign), std::string::npos) << field->stringValue();

    // Help > Report a Bug: the e-mail field and the description have labels above them.
    Ref<ui::MenuItem> help = c->menu()->itemWithTitle("Help");
    ASSERT_TRUE(help && help->submenu());
    help->submenu()->itemWithTitle("Report a Bug")->performAction();
    ui::Window* report = nullptr;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (ui::Window* w : app->windows())
                if (w->title() == "Report a Bug" && w->isVisible()) report = w;
            return report != nullptr;
        },
        10));
    Ref<ui::View> content = report->contentView();
    std::vector<std::string> above;
    for (const auto& sub : content->subviews()) {
        if (std::dynamic_pointer_cast<ui::TextField>(sub) &&
            !std::dynamic_pointer_cast<ui::TextField>(sub)->isEditable())
            continue;
        if (!std::dynamic_pointer_cast<ui::TextField>(sub) && sub->frame().height() < 100) continue;
        // An editable field or the description: a label right above it.
        std::string label;
        for (const auto& [text, frame] : labelsIn(content))
            if (!text.empty() && frame.minY() >= sub->frame().maxY() && frame.minY() - sub->frame().maxY() < 8 &&
                frame.minX() <= sub->frame().minX() + 4)
                label = text;
        above.push_back(label);
    }
    EXPECT_EQ(above, (std::vector<std::string>{"Your e-mail", "What happened"}));
    report->orderOut();

    // The two channel mixer's crossfader carries its own name.
    Ref<KXPlugin> plugin = newPluginFromThePluginsTab(*c, "Two Channel Mixer");
    auto mixer = std::dynamic_pointer_cast<TwoChannelMixer>(plugin);
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->crossfadeSlider()->sliderName(), "Crossfader");
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}

// A LUT Mixer chosen from a layer's effect menu: its controls, and the Inspector's pages for
// its slider, pop-up and switch, each page chosen by its tab, show every text whole.
TEST(WindowLabelsXvfbTest, AnEffectsItemControlsAndTheirInspectorPagesShowTheirTextsWhole) {
    Ref<AppController> c = launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> inspectorWindow = openInspectorWindow(*c);
    ASSERT_TRUE(inspectorWindow);
    const CompositionTab tab = openEffectsTabOfANewTestPattern(*c);
    ASSERT_TRUE(tab.window);
    auto mixer = std::dynamic_pointer_cast<KXLUTMixer>(chooseFromEffectMenu(tab, "LUT", "LUT Mixer"));
    ASSERT_TRUE(mixer);
    // Its view, laid out in the tab, the slider's sprites too (the item render loop lays them out
    // on its own thread).
    const auto laidOut = [&] {
        auto v = std::dynamic_pointer_cast<KXLUTObjectView>(mixer->objectView());
        return v && v->window() == tab.window.get() && v->lutPopUp(1) && v->enableButton() && v->mixSlider() &&
                       v->mixSlider()->frame().width() > 10 && !v->mixSlider()->shownTexts().empty() &&
                       v->mixSlider()->shownTexts().front().room > 0 && tab.window->isExposed()
                   ? v
                   : nullptr;
    };
    ASSERT_TRUE(app->runUntil([&] { return laidOut() != nullptr; }, 20));
    const Ref<KXLUTObjectView> view = laidOut();
    std::vector<std::string> faults;
    auditWindow(*tab.window, "LUT Mixer", faults);

    // Each inspector's pages, as its tabs show them.
    const auto auditPages = [&](KXNSTabView& tabs, const std::string& name) {
        for (int page = 0; page < int(tabs.tabViewItems().size()); ++page) {
            if (!choosePage(*app, inspectorWindow, tabs, page)) {
                faults.push_back(name + ": page " + std::to_string(page) + " never shown");
                continue;
            }
            app->processEvents(0.05);
            auditWindow(*inspectorWindow, name + " > " + tabs.tabViewItems()[size_t(page)]->label(), faults);
        }
    };
    const auto pressUntilInspected = [&](ui::View& control, InspectorObject& inspector, const Ref<Object>& model,
                                         ui::EventType down, ui::EventType up, unsigned modifiers) {
        return app->runUntil(
                   [&] {
                       const gfx::Point at =
                           control.convertPointToView({control.bounds().midX(), control.bounds().midY()}, nullptr);
                       tab.window->sendEvent(ui::Event::mouseEvent(down, at, modifiers, 1));
                       tab.window->sendEvent(ui::Event::mouseEvent(up, at, modifiers, 1));
                       return inspector.firstInspectedObject() == model;
                   },
                   10) &&
               shownIn(*app, inspector, inspectorWindow);
    };
    Ref<SliderInspector> sliders = SliderInspector::install();
    ASSERT_TRUE(pressUntilInspected(*view->mixSlider(), *sliders, mixer->mixSlider(), ui::EventType::LeftMouseDown,
                                    ui::EventType::LeftMouseUp, 0));
    auditPages(*sliders->tabView, "Slider Inspector");
    SliderUIObject::uninspectAll();

    Ref<PUBInspector> pubs = PUBInspector::install();
    ASSERT_TRUE(pressUntilInspected(*view->lutPopUp(1), *pubs, mixer->lutPopUp(1), ui::EventType::LeftMouseDown,
                                    ui::EventType::LeftMouseUp, ui::kShiftKeyMask));
    auditPages(*pubs->tabView, "Pop-up Inspector");
    PopUpButtonUIObject::uninspectAll();

    Ref<ButtonInspector> buttons = ButtonInspector::install();
    ui::Menu::setTestHandler([](ui::Menu&) -> Ref<ui::MenuItem> { return nullptr; });
    const bool buttonInspected = pressUntilInspected(*view->enableButton(), *buttons, mixer->enableButton(),
                                                     ui::EventType::RightMouseDown, ui::EventType::RightMouseUp, 0);
    ui::Menu::setTestHandler(nullptr);
    ASSERT_TRUE(buttonInspected);
    auditPages(*buttons->tabView, "Button Inspector");
    ButtonUIObject::uninspectAll();

    std::ostringstream all;
    for (const std::string& f : faults) all << "\n  " << f;
    EXPECT_TRUE(faults.empty()) << faults.size() << " clipped or unnamed:" << all.str();
    c->tearDown();
}
