// The two-channel mixer made from the Plugins tab: both tap pop-ups, Cut, Fade and Auto Fade in
// its window and the fade duration in "Two Channel Mixer Opts" are item controls that oscsend
// moves through a receiver set from a right press, and that keep value, receiver, sender and
// preset through a save and a reopen by another process.

#include "app/plugins/utility/TCMOptions.h"
#include "app/plugins/utility/TwoChannelMixer.h"
#include "app/render/layers/Layer.h"
#include "app/render/taps/KXTapSend.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::Row;

TwoChannelMixer& mixerOf(KXPlugin& p) { return dynamic_cast<TwoChannelMixer&>(p); }

std::vector<Row> rows(const std::string& leftTap, const std::string& rightTap) {
    // A receiver's press toggles: Cut goes to the right side and turns Fade on with it, so the
    // press on Fade fades back to the left.
    return {{"left", [](KXPlugin& p) { return Ref<KXUIObject>(mixerOf(p).leftPopUp()); }, leftTap},
            {"right", [](KXPlugin& p) { return Ref<KXUIObject>(mixerOf(p).rightPopUp()); }, rightTap},
            {"cut", [](KXPlugin& p) { return Ref<KXUIObject>(mixerOf(p).cutButton()); }, "", "f 1"},
            {"fade", [](KXPlugin& p) { return Ref<KXUIObject>(mixerOf(p).fadeButton()); }, "", "f 1"},
            {"autofade", [](KXPlugin& p) { return Ref<KXUIObject>(mixerOf(p).autoFadeButton()); }, "", "f 1"},
            {"duration", [](KXPlugin& p) { return Ref<KXUIObject>(mixerOf(p).optionsController()->fadeTimeSlider()); },
             "", "f 0.25"}};
}

std::vector<Row> savedRows() {
    std::ifstream in(pluginitems::expectedFile(std::getenv(pluginitems::kHomeVariable)) + ".taps");
    std::string left, right;
    std::getline(in, left);
    std::getline(in, right);
    return rows(left, right);
}
}  // namespace

TEST(MixerItemsXvfbTest, TheMixersControlsAreItemControlsKeptThroughAReopen) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    const Ref<AppController>& c = s.c;
    const Ref<ui::Application>& app = s.app;
    const shellxvfb::OSCFeed& feed = s.osc;
    Ref<ui::MenuItem> pattern = c->menu()->itemWithTitle("Output")->submenu()->itemWithTitle("New Test Pattern Layer");
    ASSERT_TRUE(pattern);
    pattern->performAction();
    pattern->performAction();
    const auto layers = Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy();
    ASSERT_EQ(layers.size(), 2u);
    const std::string leftTap = layers[0]->sTap()->name(), rightTap = layers[1]->sTap()->name();
    std::ofstream(pluginitems::expectedFile(testenv::homeFolder()) + ".taps") << leftTap << "\n" << rightTap << "\n";

    auto mixer =
        std::dynamic_pointer_cast<TwoChannelMixer>(shellxvfb::newPluginFromThePluginsTab(*c, "Two Channel Mixer"));
    ASSERT_TRUE(mixer && mixer->contentView());
    if (!mixer->dragTabWindow()) mixer->openInNewWindow();
    const std::vector<Row> table = rows(leftTap, rightTap);
    for (const Row& row : table) {
        if (row.name == "duration") continue;
        pluginitems::driveRow(*app, feed, mixer->contentView(), row, row.model(*mixer));
        if (row.name == "cut") {
            EXPECT_TRUE(app->runUntil([&] { return mixer->fadeButton()->boolValue(); }, 20)) << "Cut went right";
        } else if (row.name == "fade") {
            EXPECT_TRUE(app->runUntil([&] { return mixer->crossfadeSlider()->value() == 0.0; }, 20))
                << "Fade goes back to the left: " << mixer->crossfadeSlider()->value();
        }
    }
    EXPECT_EQ(mixer->leftLayer(), layers[0]);
    EXPECT_EQ(mixer->rightLayer(), layers[1]);

    // The options' fade duration, shown in the workspace inspector while the mixer is inspected.
    KXPlugin::inspectThisObject(mixer);
    Ref<TCMOptionsInspector> options = TCMOptionsInspector::shared();
    ASSERT_TRUE(app->runUntil([&] { return options->fadeTimeSlider()->window() != nullptr; }, 10));
    pluginitems::driveRow(*app, feed, options->objectView(), table.back(), table.back().model(*mixer));
    EXPECT_NEAR(mixer->fadeDuration(), 2.5, 1e-6);
    pluginitems::saveAndReopen(*c, *mixer, table, "MixerItemsXvfbTest.DISABLED_Reopened");
}

TEST(MixerItemsXvfbTest, DISABLED_Reopened) { pluginitems::reopenAndCompare<TwoChannelMixer>(savedRows()); }
