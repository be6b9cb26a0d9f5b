// Network video through the shell: the Plugins tab's new-plug-in menu makes an "NDI® Output",
// which sends "Main Output" (a test pattern layer) as "JEXO-<name>"; inspecting it shows
// "NDI® Output Opts". Windows > Workspace Inspector > Vid In ▸ "NDI®" lists the source it
// announces; a click in its running column starts it, its tap carries the pattern, and
// selecting its row shows its tab in its inspector and its picture in the shared preview.
// "BlackMagic Output" from the same menu lists a card and plays Main Output out on it, and Vid In
// ▸ "BlackMagic capture devices" starts the card's input and shows its tab. A new layer plays the
// source chosen from its sources pop-up, shows nothing while the source is away and the picture
// again once it is back, also after the source came and went ten times a second.

#include <gtest/gtest.h>

#include "../render/RenderTestSupport.h"
#include "app/assets/AssetRefBufferViewInspector.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/live/KXNDIClientFile.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/bmoutput/BlackMagicOutput.h"
#include "app/plugins/ndioutput/NDIOutput.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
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

// The first pop-up control of a view tree.
Ref<KXPopUpButton> firstPopUp(const Ref<ui::View>& view) {
    if (auto p = std::dynamic_pointer_cast<KXPopUpButton>(view)) return p;
    for (const Ref<ui::View>& sub : view ? view->subviews() : std::vector<Ref<ui::View>>{})
        if (auto p = firstPopUp(sub)) return p;
    return nullptr;
}

// The entry of a sources pop-up's menu for the library path.
Ref<KXMenuItemRep> sourceEntry(PopUpButtonUIObject& popUp, const std::string& path) {
    std::shared_lock lock(popUp.menuLock());
    Ref<KXMenuRep> menu = popUp.buttonMenuRep();
    for (long i = 0; menu && i < menu->hierNumberOfItems(); ++i) {
        Ref<KXMenuItemRep> item = menu->hierItemAtIndex(i);
        auto entry = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
        if (entry && entry->path() == path) return item;
    }
    return nullptr;
}

// The shell launched with a test pattern layer and an "NDI® Output" made from the Plugins
// tab, with its window's tap pop-up (false, and the test told, when a step fails).
struct PatternAndOutput {
    Ref<AppController> c;
    shellxvfb::CompositionTab pattern;
    Ref<NDIOutput> plugin;
    Ref<KXPopUpButton> taps;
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
    Ref<KXPopUpButton> taps = made.taps;
    ASSERT_EQ(taps->myObject(), plugin->tapPopUpButton()) << "the control shows the plug-in's own model";
    ASSERT_TRUE(app->runUntil(
        [&] {
            const auto titles = taps->allItemNames();
            return std::find(titles.begin(), titles.end(), "Main Output") != titles.end();
        },
        10));
    const auto titles = taps->allItemNames();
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
    // The pop-up's action runs on the main queue.
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil(
        [&] { return inputs->currentCtrlr() && inputs->currentCtrlr()->kind() == LiveInputKind::NDI; }, 10));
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
    ASSERT_TRUE(plugin && plugin->contentView());
    // Its window shows item controls on the plug-in's models: the tap, device and mode
    // pop-ups and "Black".
    std::vector<Ref<KXPopUpButton>> popUps;
    Ref<KXButton> black;
    std::function<void(const Ref<ui::View>&)> walk = [&](const Ref<ui::View>& v) {
        if (auto p = std::dynamic_pointer_cast<KXPopUpButton>(v)) popUps.push_back(p);
        if (auto b = std::dynamic_pointer_cast<KXButton>(v)) black = b;
        for (const Ref<ui::View>& sub : v->subviews()) walk(sub);
    };
    walk(plugin->contentView());
    ASSERT_EQ(popUps.size(), 3u);
    ASSERT_TRUE(black);
    EXPECT_EQ(popUps[0]->popUp(), plugin->tapPopUpButton());
    EXPECT_EQ(popUps[1]->popUp(), plugin->devicePUB());
    EXPECT_EQ(popUps[2]->popUp(), plugin->modePUB());
    EXPECT_EQ(black->button(), plugin->blackOutButton());
    EXPECT_EQ(plugin->devicePUB()->allItemNames(), (std::vector<std::string>{"DeckLink Studio / DeckLink Studio"}));
    ASSERT_TRUE(app->runUntil(
        [&] {
            const std::vector<std::string> taps = plugin->tapPopUpButton()->allItemNames();
            return std::find(taps.begin(), taps.end(), "Main Output") != taps.end();
        },
        10));
    plugin->tapPopUpButton()->selectItemWithTitle(std::string("Main Output"));
    popUps[1]->noteActivated(0);
    popUps[2]->noteActivated(1);
    EXPECT_EQ(device->outputMode(), 0x48703330u);
    ASSERT_TRUE(app->runUntil([&] { return device->playedCount() > 2; }, 20)) << "nothing played out";
    EXPECT_GT(device->lastPlayed()->width, 8);

    // Each control keeps a receiver, a sender and a preset through a snapshot, and the restored
    // plug-in plays the same tap on the same device and mode.
    const std::vector<Ref<KXUIObject>> items{plugin->tapPopUpButton(), plugin->devicePUB(), plugin->modePUB(),
                                             plugin->blackOutButton()};
    for (const Ref<KXUIObject>& item : items) {
        Ref<KXNodeReceiver> r = item->createNewReceiver();
        ASSERT_TRUE(r);
        r->setSrcString("/bm/in");
        ASSERT_TRUE(item->createNewSender());
        ASSERT_TRUE(item->createNewPreset());
    }
    const Value snap = plugin->createSnapshot();
    auto other =
        std::dynamic_pointer_cast<BlackMagicOutput>(shellxvfb::newPluginFromThePluginsTab(*c, "BlackMagic Output"));
    ASSERT_TRUE(other);
    other->loadSnapshot(snap);
    const std::vector<Ref<KXUIObject>> restored{other->tapPopUpButton(), other->devicePUB(), other->modePUB(),
                                                other->blackOutButton()};
    for (size_t i = 0; i < restored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(restored[i]->receiverArray()->count(), 1u);
        EXPECT_EQ(restored[i]->senderArray()->count(), 1u);
        EXPECT_EQ(restored[i]->presetArrayCount(), 1);
    }
    EXPECT_EQ(other->tapReceiver()->desiredName(), std::optional<std::string>("Main Output"));
    EXPECT_EQ(other->modePUB()->titleOfSelectedItem(), "HD 1080p 30");

    popUps[2]->noteActivated(0);  // "<DISABLED>"
    EXPECT_EQ(device->outputMode(), 0u);

    // The card's input in Vid In: listed with the kit's status, started from its running
    // column, its tab in its inspector.
    Ref<ui::View> tab = shellxvfb::openWorkspaceTab(*c, "Vid In");
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(tab && inputs);
    inputs->inputTypeButton()->noteActivated(int(LiveInputKind::Blackmagic));
    // The pop-up's action runs on the main queue.
    ASSERT_TRUE(ui::Application::sharedApplication()->runUntil(
        [&] { return inputs->currentCtrlr() && inputs->currentCtrlr()->kind() == LiveInputKind::Blackmagic; }, 10));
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

TEST(NDIXvfbTest, ANewLayerPlaysASourceFromItsSourcesPopUpWhileTheSourceGoesAndComesBack) {
    PatternAndOutput made;
    ASSERT_TRUE(launchWithAnOutput(made));
    Ref<AppController> c = made.c;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const shellxvfb::CompositionTab& pattern = made.pattern;
    Ref<NDIOutput> plugin = made.plugin;
    // The output sends the pattern layer's own tap, so the new layer is not in what it sends. That
    // tap renders once (a still): the output sends the frame it already holds.
    Ref<KXPopUpButton> taps = made.taps;
    ASSERT_TRUE(pattern.layer->sTap());
    const std::string patternTap = pattern.layer->sTap()->name();
    ASSERT_TRUE(app->runUntil([&] { return taps->indexOfItemWithTitle(patternTap) >= 0; }, 10))
        << "no tap " << patternTap;
    taps->noteActivated(int(taps->indexOfItemWithTitle(patternTap)));
    ASSERT_EQ(plugin->tapReceiver()->desiredName(), std::optional<std::string>(patternTap));
    const std::string pluginName = plugin->pluginName();
    const std::string source = NDIOutput::senderNameFor(pluginName);
    Ref<ProjVideoInputs> inputs = ProjVideoInputs::mainInstance();
    ASSERT_TRUE(inputs);
    auto listed = [&] { return inputs->inputWithJEXOName(LiveInputKind::NDI, source) != nullptr; };
    ASSERT_TRUE(app->runUntil(listed, 20)) << "no input for " << source;

    // A new layer: its sources pop-up lists the source under "/NDI®"; choosing it plays it.
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer && layer->srcController());
    auto player = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(player);
    const std::string& path = source;  // an entry of its "/NDI®" submenu
    Ref<PopUpButtonUIObject> popUp;
    ASSERT_TRUE(app->runUntil(
        [&] { return popUp = player->sourcesPopUpButton(), popUp && sourceEntry(*popUp, path) != nullptr; }, 20))
        << "no entry " << path;
    popUp->itemChosen(sourceEntry(*popUp, path), true);
    ASSERT_TRUE(app->runUntil(
        [&] { return std::dynamic_pointer_cast<KXNDIClientFile>(player->currentFile()) != nullptr; }, 20));

    // The layer's own picture is the pattern's.
    Picture sent, shown;
    auto showsThePattern = [&] {
        sent = readBuffer(pattern.layer->sTap()->allocAndSafelyGetBuffer());
        shown = readBuffer(layer->sTap()->allocAndSafelyGetBuffer());
        return sent.width > 8 && shown.width > 8 &&
               near(shown.at(shown.width / 4, shown.height / 4), sent.at(sent.width / 4, sent.height / 4), 8) &&
               near(shown.at(3 * shown.width / 4, shown.height / 2), sent.at(3 * sent.width / 4, sent.height / 2), 8);
    };
    auto showsNothing = [&] {
        shown = readBuffer(layer->sTap()->allocAndSafelyGetBuffer());
        return shown.width == 0 || shown.at(shown.width / 4, shown.height / 4).a == 0;
    };
    ASSERT_TRUE(app->runUntil(showsThePattern, 20)) << "the layer shows " << shown.width << " x " << shown.height;
    ASSERT_FALSE(showsNothing()) << "the pattern has no transparent quarter";

    // The source goes (the output renamed withdraws it): its input goes, the layer shows nothing.
    plugin->setPluginName(pluginName + " away");
    ASSERT_TRUE(app->runUntil([&] { return !listed(); }, 20));
    EXPECT_TRUE(app->runUntil(showsNothing, 20)) << "the layer still shows a picture of the withdrawn source";
    // Back under its name: the layer shows the picture again.
    plugin->setPluginName(pluginName);
    ASSERT_TRUE(app->runUntil(listed, 20));
    EXPECT_TRUE(app->runUntil(showsThePattern, 20)) << "the layer shows " << shown.width << " x " << shown.height;

    // Ten times a second away and back, thirty times, while the layer plays and the shell runs;
    // then it settles on the source and shows it.
    for (int k = 0; k < 30; ++k) {
        plugin->setPluginName(k % 2 == 0 ? pluginName + " away" : pluginName);
        app->runUntil([] { return false; }, 0.05);
    }
    plugin->setPluginName(pluginName);
    ASSERT_TRUE(app->runUntil(listed, 20));
    EXPECT_TRUE(app->runUntil(showsThePattern, 20))
        << "after the flapping the layer shows " << shown.width << " x " << shown.height;

    ProjPlugins::singleton()->pluginArray()->lockRemoveObject(plugin);
    plugin->prepareToBeDeleted();
    Canvas::mainCanvas()->deleteAllLayers();
    c->tearDown();
}
