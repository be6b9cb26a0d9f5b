// Network video through the shell: the Plugins tab's new-plug-in menu makes an "NDI® Output",
// which sends "Main Output" (a test pattern layer) as "JEXO-<name>"; inspecting it shows
// "NDI® Output Opts". Windows > Workspace Inspector > Vid In ▸ "NDI®" lists the source it
// announces; a click in its running column starts it, its tap carries the pattern, and
// selecting its row shows its tab in its inspector and its picture in the shared preview.
// "BlackMagic Output" from the same menu lists a card and plays Main Output out on it, and Vid In
// ▸ "BlackMagic capture devices" starts the card's input and shows its tab.

#include <gtest/gtest.h>

#include "../render/RenderTestSupport.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/plugins/bmoutput/BlackMagicOutput.h"
#include "app/plugins/ndioutput/NDIOutput.h"
#include "app/video_io/BMVidInputsCtrlr.h"
#include "app/video_io/BMVideoInput.h"
#include "app/video_io/NDIInput.h"
#include "app/video_io/NDIInputController.h"
#include "app/video_io/NDIVidInputsCtrlr.h"
#include "app/video_io/ProjVideoInputs.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"

using namespace rendertest;

namespace {
Value cell(VidInputsListCtrlr& list, const char* columnID, long row) {
    ui::TableView& table = *list.tableView();
    return table.dataSourceValueForColumnRow(table.tableColumnWithIdentifier(columnID).get(), row);
}

void clickCell(ui::TableView& table, const char* columnID, long row) {
    const gfx::Rect at = table.frameOfCellAtColumn(table.columnWithIdentifier(columnID), row);
    ASSERT_TRUE(table.window());
    shellxvfb::click(*table.window(), table, {at.midX(), at.midY()});
}

// The first pop-up of a view tree.
Ref<ui::PopUpButton> firstPopUp(const Ref<ui::View>& view) {
    if (auto p = std::dynamic_pointer_cast<ui::PopUpButton>(view)) return p;
    for (const Ref<ui::View>& sub : view ? view->subviews() : std::vector<Ref<ui::View>>{})
        if (auto p = firstPopUp(sub)) return p;
    return nullptr;
}

// The shell launched with a test pattern layer and an "NDI® Output" made from the Plugins
// tab, with its window's tap pop-up (false, and the test told, when a step fails).
struct PatternAndOutput {
    Ref<AppController> c;
    shellxvfb::CompositionTab pattern;
    Ref<NDIOutput> plugin;
    Ref<ui::PopUpButton> taps;
};
bool launchWithAnOutput(PatternAndOutput& s) {
    s.c = shellxvfb::launchWithNoLayers();
    if (!shellxvfb::makeTestPatternLayer(*s.c, s.pattern)) return false;
    s.plugin = std::dynamic_pointer_cast<NDIOutput>(shellxvfb::newPluginFromThePluginsTab(*s.c, "NDI\u00ae Output"));
    s.taps = s.plugin ? firstPopUp(s.plugin->contentView()) : nullptr;
    if (!s.taps) ADD_FAILURE() << "no NDI\u00ae Output with a tap pop-up";
    return s.taps != nullptr;
}

bool paneShown(ui::Application& app, InspectorObject& inspector) {
    return app.runUntil(
        [&] {
            if (inspector.needsRefresh()) inspector.refresh();
            const Ref<ui::View> pane = inspector.objectView();
            return pane && pane->window() && pane->window()->isVisible();
        },
        10);
}
}  // namespace

TEST(NDIXvfbTest, AnOutputOfMainOutputIsReceivedThroughTheVidInTab) {
    PatternAndOutput made;
    ASSERT_TRUE(launchWithAnOutput(made));
    Ref<AppController> c = made.c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<NDIOutput> plugin = made.plugin;
    // Its window's tap menu chooses "Main Output".
    Ref<ui::PopUpButton> taps = made.taps;
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto titles = taps->itemTitles();
            return std::find(titles.begin(), titles.end(), "Main Output") != titles.end();
        },
        10));
    const auto titles = taps->itemTitles();
    taps->noteActivated(int(std::find(titles.begin(), titles.end(), "Main Output") - titles.begin()));
    EXPECT_EQ(plugin->tapReceiver()->desiredName(), std::optional<std::string>("Main Output"));
    // Inspected, it shows its picture options beside it.
    KXPlugin::inspectThisObject(plugin);
    EXPECT_TRUE(paneShown(*app, *NDIOutputOptionsInspector::instance()));
    EXPECT_EQ(NDIOutputOptionsInspector::instance()->name(), "NDI\u00ae Output Opts");
    const std::string source = NDIOutput::senderNameFor(plugin->pluginName());

    // Vid In, the NDI® list: the source's row.
    Ref<ui::View> tab = shellxvfb::openWorkspaceTab(*c, "Vid In");
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(tab && inputs);
    inputs->inputTypeButton()->noteActivated(int(LiveInputKind::NDI));
    auto list = std::dynamic_pointer_cast<NDIVidInputsCtrlr>(inputs->currentCtrlr());
    ASSERT_TRUE(list);
    const Ref<ui::TableView>& table = list->tableView();
    ASSERT_TRUE(app->runUntil([&] { return table->window() && table->window()->isExposed(); }, 10));
    long row = -1;
    ASSERT_TRUE(app->runUntil(
        [&] {
            for (long r = 0; r < table->numberOfRows(); ++r)
                if (cell(*list, VidInputsListCtrlr::kNameColumn, r).toString() == source) row = r;
            return row >= 0;
        },
        20))
        << "no row for " << source;
    Ref<NDIInput> input = std::dynamic_pointer_cast<NDIInput>(inputs->inputWithJEXOName(LiveInputKind::NDI, source));
    ASSERT_TRUE(input);
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kEnableColumn, row).toInt(-1), 0);

    // Started from its running column, its tap carries the pattern.
    clickCell(*table, VidInputsListCtrlr::kEnableColumn, row);
    ASSERT_TRUE(input->isRunning());
    Ref<KXTapSend> tap = input->sTap();
    ASSERT_TRUE(tap);
    Ref<Canvas> canvas = Canvas::mainCanvas();
    Picture sent, received;
    ASSERT_TRUE(app->runUntil(
        [&] {
            sent = readBuffer(canvas->sTap()->allocAndSafelyGetBuffer());
            received = readBuffer(tap->allocAndSafelyGetBuffer());
            return received.width == sent.width && sent.width > 8 &&
                   near(received.at(received.width / 4, received.height / 4), sent.at(sent.width / 4, sent.height / 4),
                        8);
        },
        20))
        << "the input shows " << received.width << " x " << received.height;

    // Selecting its row shows its tab in its inspector and its picture in the preview.
    clickCell(*table, VidInputsListCtrlr::kNameColumn, row);
    EXPECT_EQ(list->selectedInput(), input);
    Ref<InspectorObject> ndiInspector = NDIInputInspector::sharedInspector();
    EXPECT_TRUE(paneShown(*app, *ndiInspector));
    EXPECT_EQ(ndiInspector->firstInspectedObject(), input->controller());
    EXPECT_EQ(ndiInspector->name(), source);
    ASSERT_TRUE(input->controller()->audioOutputsPopUpButton);
    EXPECT_EQ(input->controller()->audioOutputsPopUpButton->titleOfSelectedItem(), NDIInputController::kNoPlayThru);
    Ref<AssetRefBufferViewInspector> preview = AssetRefBufferViewInspector::mainInstance();
    ASSERT_TRUE(app->runUntil([&] { return preview->lastDrawnFrame().width == sent.width; }, 20))
        << "the preview shows no frame of the source";

    // Deleting the output withdraws the source, and its input goes.
    ProjPlugins::singleton()->pluginArray()->lockRemoveObject(plugin);
    plugin->prepareToBeDeleted();
    ASSERT_TRUE(app->runUntil([&] { return !inputs->inputWithJEXOName(LiveInputKind::NDI, source); }, 20));
    EXPECT_TRUE(input->deleted());
    canvas->deleteAllLayers();
    c->tearDown();
}

TEST(NDIXvfbTest, ACaptureCardOutputFromThePluginsTabPlaysMainOutput) {
    auto device = std::make_shared<KXBMFakeDevice>("DeckLink Studio", 9,
                                                   std::vector<KXBMMode>{{0x48703330, "HD 1080p 30", true}}, false);
    KXBMHWDetector::plugIn(device);
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    shellxvfb::CompositionTab pattern;
    ASSERT_TRUE(shellxvfb::makeTestPatternLayer(*c, pattern));
    auto plugin =
        std::dynamic_pointer_cast<BlackMagicOutput>(shellxvfb::newPluginFromThePluginsTab(*c, "BlackMagic Output"));
    ASSERT_TRUE(plugin && plugin->devicePUB && plugin->tapPopUpButton);
    EXPECT_EQ(plugin->devicePUB->itemTitles(), (std::vector<std::string>{"DeckLink Studio / DeckLink Studio"}));
    ASSERT_TRUE(app->runUntil([&] { return plugin->tapPopUpButton->selectItemWithTitle("Main Output"); }, 10));
    plugin->tapPopUpButton->sendAction();
    plugin->devicePUB->noteActivated(0);
    plugin->modePUB->noteActivated(1);
    EXPECT_EQ(device->outputMode(), 0x48703330u);
    ASSERT_TRUE(app->runUntil([&] { return device->playedCount() > 2; }, 20)) << "nothing played out";
    EXPECT_GT(device->lastPlayed()->width, 8);
    plugin->modePUB->noteActivated(0);  // "<DISABLED>"
    EXPECT_EQ(device->outputMode(), 0u);

    // The card's input in Vid In: listed with the kit's status, started from its running
    // column, its tab in its inspector.
    Ref<ui::View> tab = shellxvfb::openWorkspaceTab(*c, "Vid In");
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(tab && inputs);
    inputs->inputTypeButton()->noteActivated(int(LiveInputKind::Blackmagic));
    auto list = std::dynamic_pointer_cast<BMVidInputsCtrlr>(inputs->currentCtrlr());
    ASSERT_TRUE(list);
    const Ref<ui::TableView>& table = list->tableView();
    ASSERT_TRUE(app->runUntil(
        [&] { return table->window() && table->window()->isExposed() && table->numberOfRows() == 1; }, 10));
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kNameColumn, 0).toString(), "DeckLink Studio");
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kStatusColumn, 0).toString(), "Ready...");
    clickCell(*table, VidInputsListCtrlr::kEnableColumn, 0);
    auto input = std::dynamic_pointer_cast<BMVideoInput>(
        inputs->inputWithJEXOName(LiveInputKind::Blackmagic, "DeckLink Studio"));
    ASSERT_TRUE(input && input->isRunning());
    EXPECT_EQ(cell(*list, VidInputsListCtrlr::kStatusColumn, 0).toString(), "Capturing!");
    const std::vector<uint8_t> grey(16, 0x80);
    EXPECT_TRUE(device->sendFrame(grey.data(), 2, 2, 8));
    EXPECT_EQ(input->publishedFrames(), 1u);
    clickCell(*table, VidInputsListCtrlr::kNameColumn, 0);
    Ref<InspectorObject> bmInspector = BMInputInspector::sharedInspector();
    EXPECT_TRUE(paneShown(*app, *bmInspector));
    EXPECT_EQ(bmInspector->firstInspectedObject(), input->controller());
    EXPECT_EQ(bmInspector->name(), "DeckLink Studio");
    input->stop();
    Canvas::mainCanvas()->deleteAllLayers();
    c->tearDown();
    KXBMHWDetector::unplugAll();
}
