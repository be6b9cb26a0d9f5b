// "Audio Analysis Inspector"'s Input, Play-thru and Channel pop-ups, shown while an audio analysis
// made from the Plugins tab is inspected, are item controls: a right press inspects each one, a
// receiver set on it takes an item index from oscsend on 127.0.0.1, and the choice reaches the
// plug-in (its input device, its play-through device, its channel) as a choice in the menu does.
// The filter list's add button is a button item control: its receiver adds a filter.

#include "app/plugins/audioanalysis/AAInspectors.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "platform/audio/NullAudioBackend.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::Row;

AAOptionsControllerInspector& options() { return *AAOptionsControllerInspector::instance(); }

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"input", [](KXPlugin&) { return Ref<KXUIObject>(options().inputsPopUpButton->popUp()); }, "Null Mic"},
        {"playthru", [](KXPlugin&) { return Ref<KXUIObject>(options().playThruPopUpButton->popUp()); },
         "Null Speakers"},
        {"channel", [](KXPlugin&) { return Ref<KXUIObject>(options().channelSelectionPopUpButton->popUp()); }, "2"},
        // A press adds a filter; the button keeps no value.
        {"addfilter", [](KXPlugin&) { return Ref<KXUIObject>(options().addButton->buttonUIObject()); }, "", "f 1", true,
         false}};
    return table;
}
}  // namespace

TEST(AudioOptionsItemsXvfbTest, TheInputPlayThruAndChannelPopUpsAreItemControlsMovedOverOSC) {
    auto backend = NullAudioBackend::make();
    AudioDeviceInfo in;
    in.name = "Null Mic";
    in.uid = "null-mic";
    in.inputChannels = 2;
    backend->addDevice(in);
    AudioDeviceInfo out;
    out.name = "Null Speakers";
    out.uid = "null-speakers";
    out.outputChannels = 2;
    backend->addDevice(out);
    AudioDeviceBackend::setCurrent(backend);
    KXBuiltInAudioDevicesController::defaultController()->useBackend(backend);
    AudioAnalysisPlugin::setPassesRunOnClassLoop(false);
    KXAudioOutputNode::setRenderTimeSource([] { return 0.0; });
    {
        pluginitems::Session s;
        ASSERT_TRUE(s.ready());
        auto plugin = std::dynamic_pointer_cast<AudioAnalysisPlugin>(
            shellxvfb::newPluginFromThePluginsTab(*s.c, "Audio Analysis"));
        ASSERT_TRUE(plugin);
        KXPlugin::inspectThisObject(plugin);
        ASSERT_TRUE(s.app->runUntil(
            [&] {
                return options().objectView() && options().objectView()->window() &&
                       options().channelSelectionPopUpButton->menuItemCount() == 3;
            },
            10));
        ASSERT_TRUE(options().addButton && options().removeButton);
        const size_t filters = plugin->filtersArray()->lockCount();
        for (const Row& row : rows())
            pluginitems::driveRow(*s.app, s.osc, options().objectView(), row, row.model(*plugin));
        EXPECT_TRUE(s.app->runUntil([&] { return plugin->filtersArray()->lockCount() == filters + 1; }, 10))
            << "the add button's receiver added no filter";
        EXPECT_TRUE(s.app->runUntil([&] { return plugin->deviceID() == "Null Mic"; }, 10));
        EXPECT_TRUE(s.app->runUntil([&] { return plugin->outputDeviceID() == "Null Speakers"; }, 10));
        EXPECT_TRUE(s.app->runUntil([&] { return plugin->activeChannel() == 1; }, 10));
        for (const auto& [row, suffix] : {std::pair{0, " -> Input Device"}, {1, " -> Play-thru"}, {2, " -> Channel"}}) {
            const std::string described = rows()[size_t(row)].model(*plugin)->uiItemDescription();
            EXPECT_EQ(described.rfind(options().uiItemDescription() + suffix, 0), 0u) << described;
        }
        plugin->setOutputDeviceUniqueID(std::nullopt);
        plugin = nullptr;
        ProjPlugins::singleton()->deleteAllPlugins();
        s.c->tearDown();
    }
    KXBuiltInAudioDevicesController::defaultController()->useBackend(nullptr);
    AudioDeviceBackend::setCurrent(nullptr);
    KXAudioOutputNode::setRenderTimeSource(nullptr);
}
