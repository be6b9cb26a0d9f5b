// What the windows say: every control of Preferences > Recording has its label on its row, the
// User Paths pane shows no path of another system, the "Report a Bug" fields have labels, and the
// two channel mixer's crossfader is named.

#include <gtest/gtest.h>

#include <cmath>

#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/shell/preferences/J5UserPathPrefsController.h"
#include "app/shell/preferences/RecordingPrefsController.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/TextField.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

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
