// The media bin as a performer uses it: files dropped on the grid become clips, clicks and
// quantised triggers play them on the bin's layer, next and random walk the page, and the
// settings survive the bin's snapshot.
#include <thread>

#include "app/control/ground/ControlClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/plugins/mediabin/MediaBinTestSupport.h"

using namespace mbtest;
using rendertest::RGBA;

namespace {
// Finds the cell by the clip it carries, not by its index, because the sprites are kept in drawing
// order. The result is null when no laid-out cell carries the clip, and click() uses its sprite
// unchecked, so tests size and lay out the grid first.
Ref<KXSprite> spriteFor(const Ref<MediaBrowserTriggerView>& grid, const Ref<KXFile>& clip) {
    for (const Ref<KXSprite>& s : grid->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->NRUserInfo() == clip) return s;
    return nullptr;
}
// Sends press and release at the same point, the middle of the cell, with no modifier keys, so the
// pair reads as a plain click and not as a drag or a change to the selection.
void click(const Ref<KXSprite>& sprite) {
    const gfx::Rect r = sprite->rect();
    const gfx::Point p{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    sprite->receivedEvent(kKXSpriteMouseDown, p, 0);
    sprite->receivedEvent(kKXSpriteMouseUp, p, 0);
}
}  // namespace

// Follows one file from the drag to the screen: the drop files a clip, drawing its cell brings the
// thumbnail, and a click on the cell loads the clip on the layer and announces its index. The
// early checks are ASSERTs because the later steps use the same grid, page and clip.
TEST_F(MediaBinTest, ADroppedMovieBecomesAClipThatAClickPlaysOnMainOutput) {
    const std::string movie = colorMovie("mb_red.avi", "red");
    ASSERT_FALSE(movie.empty());
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowser> bin = makeBin();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    ASSERT_TRUE(grid);
    // The name is also the first part of the bin's OSC addresses, which the index checks at the
    // end rely on.
    EXPECT_EQ(bin->pluginName(), "Media Bin 1");
    EXPECT_EQ(grid->currentLayer(), layer) << "the first layer is the bin's target";
    ASSERT_EQ(grid->currentDirectoryFile(), page_) << "the grid shows the first page";

    Ref<ui::Pasteboard> drag = ui::Pasteboard::pasteboardWithUniqueName();
    drag->writeFilePaths({movie});
    ui::DraggingInfo info;
    info.pasteboard = drag;
    EXPECT_NE(grid->draggingEntered(info), ui::kDragOperationNone);
    ASSERT_TRUE(grid->performDragOperation(info));
    Ref<KXFileClip> clip;
    // The drop is filed in the background, so the grid is polled while the main queue runs. The
    // lambda leaves the clip it found in the outer variable, which the rest of the test uses.
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            // Placeholders for empty cells are passed over; the cast gives null for an item that
            // is not a file clip, and the poll then goes on.
            for (const Ref<KXFile>& f : grid->displayedFiles())
                if (!f->isEmptyFile()) clip = std::dynamic_pointer_cast<KXFileClip>(f);
            // The comparison relies on the order of the status values: Loaded and whatever is
            // ordered after it end the wait.
            return clip && clip->mediaFile() && clip->mediaFile()->status() >= kxfilestatus::Loaded;
        },
        20))
        << "the dropped movie is a clip on the page";

    // Its cell, once drawn, gets the thumbnail.
    grid->setFrame(gfx::Rect(0, 0, 402, 300));
    grid->resizeView();
    // This grab is made for the drawing it causes; the picture itself is dropped. The grab after
    // the wait is the one whose pixels are examined.
    ASSERT_TRUE(grid->grab());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !clip->mediaFile()->copyLockRetainedIcon().empty(); }, 20))
        << "the shown clip's thumbnail";
    Ref<KXSprite> cell = spriteFor(grid, clip);
    ASSERT_TRUE(cell);
    Ref<ui::Image> shot = grid->grab();
    ASSERT_TRUE(shot);
    const gfx::Rect r = cell->rect();
    // Takes a point 6 above the middle of the cell. Sprite rects have y going up while the pixels
    // are stored from the top row down, and pixelAt turns one into the other.
    const RGBA px = pixelAt(shot, int(r.origin.x + r.size.width / 2), int(r.origin.y + r.size.height / 2 + 6));
    EXPECT_TRUE(rendertest::near(px, {254, 0, 0, 255}, 40)) << "red thumbnail " << px;

    click(cell);
    EXPECT_TRUE(showsFile(layer, clip));
    // mainOutputBecomes returns the last colour it saw even when time runs out, so a failure here
    // reports a wrong picture instead of hanging. MJPEG is lossy, which is why the colours are
    // compared with a tolerance.
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({254, 0, 0, 255}), {254, 0, 0, 255}, 24));
    // nodeValue gives NAN when the node is absent or has no value yet, and NAN equals nothing, so
    // this also proves that an index was sent.
    EXPECT_EQ(nodeValue("/Media Bin 1/Triggered Index"), 0);
    EXPECT_EQ(nodeValue("/Media Bin 1/Normalized Triggered Index"), 0);
}

// Time comes from the fixture's fake clock, which stands still until advanceTo moves it. With a
// measure of 2 seconds the readings at 0.6, 1.2 and 1.9 lie inside the first measure and 2.05 is
// the first one past its end.
TEST_F(MediaBinTest, AClipQuantisedToTheMeasureStartsOnTheNextMeasure) {
    Ref<ClockPlugin> clock = addClock();
    clock->clockDS()->setMeasureDuration(2.0);
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips = fill({still("red.png", "#ff0000"), still("blue.png", "#0000ff")});
    // Triggered before a quantisation is chosen, so it loads without waiting and gives the layer a
    // clip to keep showing while the next one waits.
    grid->triggerFile(clips[0]);
    ASSERT_TRUE(showsFile(layer, clips[0]));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({255, 0, 0, 255}), {255, 0, 0, 255}));

    // Choosing the mode is expected to connect the trigger button to the clock's downbeat, so a
    // release by the clock takes the same way as a press of the button.
    ASSERT_TRUE(grid->quantizationPopUpButton()->chooseTitle("On Measure"));
    EXPECT_EQ(grid->quantizationMode(), MediaBrowserTriggerView::kOnMeasure);
    ASSERT_TRUE(grid->quantizedTriggerButton()->receiver());
    EXPECT_EQ(grid->quantizedTriggerButton()->receiver()->srcString(), clock->clockDS()->stringOfDownbeatDataSource());

    advanceTo(0.1);
    // Moving the fake time does nothing by itself; the clocks take notice when they are evaluated,
    // so each advance is followed by this call.
    ClockPlugin::startEvaluatingClocks();
    grid->triggerFile(clips[1]);
    Ref<MBLayerItem> item = grid->layerItemForLayerName("Bin Layer");
    EXPECT_TRUE(item->waitingForTrigger());
    for (double t : {0.6, 1.2, 1.9}) {
        advanceTo(t);
        ClockPlugin::startEvaluatingClocks();
    }
    // Runs whatever the evaluations may have queued, so that a release that came too early would
    // show in the checks below.
    dispatch::drainMainQueue();
    EXPECT_TRUE(item->waitingForTrigger()) << "nothing before the measure ends";
    EXPECT_EQ(playerOf(layer)->currentFile(), clips[0]);
    advanceTo(2.05);
    ClockPlugin::startEvaluatingClocks();
    // Checked with no run of the main queue in between: the release has to happen within the
    // evaluation that crosses the measure. The loading of the clip may take longer and is waited
    // for.
    EXPECT_FALSE(item->waitingForTrigger());
    EXPECT_TRUE(showsFile(layer, clips[1]));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({0, 0, 255, 255}), {0, 0, 255, 255}));

    // Back to "Manual": the button no longer follows the clock.
    ASSERT_TRUE(grid->quantizationPopUpButton()->chooseTitle("Manual"));
    EXPECT_EQ(grid->quantizedTriggerButton()->receiver()->srcString(), "/<No Src Chosen>");
}

// Covers the ordered walk, the random walk over a full page, and the random walk after the page
// has shrunk under it.
TEST_F(MediaBinTest, NextAndRandomWalkThePage) {
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips = fill({still("c0.png", "#100000"), still("c1.png", "#200000"),
                                                 still("c2.png", "#300000"), still("c3.png", "#400000")});
    const Ref<FilePlayer> fp = playerOf(layer);
    ASSERT_TRUE(fp);
    // The first step, from a layer showing nothing, lands on clip 0, and the fifth wraps from clip
    // 3 back to 0. Each step waits for the player to settle before the next is taken.
    for (int k : {0, 1, 2, 3, 0}) {
        grid->triggerNextOnLayer(layer, false);
        ASSERT_TRUE(showsFile(layer, clips[size_t(k)])) << k;
    }

    // Every clip plays once before any plays again, whatever the generator picks.
    Ref<KXMediaPage> other = pages_->addNewEmptyPage();
    // Several seeds, so that a lucky order from one of them cannot hide a repeat.
    for (unsigned seed : {1u, 7u, 42u}) {
        ::srandom(seed);
        // A new directory item starts the list over.
        grid->setCurrentDirectoryFile(other);
        grid->setCurrentDirectoryFile(page_);
        EXPECT_TRUE(grid->recentlyTriggeredFiles().empty());
        std::set<Ref<KXFile>> played;
        // Starts as the clip already on the layer, since the wait below ends when the player shows
        // a different one. With clip 0 showing, an order such as 2, 1, 3, 0 passes, while one that
        // begins with 0 would time out.
        Ref<KXFile> last = fp->currentFile();
        for (int n = 0; n < 4; ++n) {
            grid->triggerRandOnLayer(layer);
            ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !fp->loading() && fp->currentFile() != last; }, 10));
            last = fp->currentFile();
            played.insert(last);
        }
        // Four triggers on four clips give a set of four just when none was repeated.
        EXPECT_EQ(played.size(), 4u) << "seed " << seed;
    }

    // Clips leaving the page leave random with something to play.
    page_->deleteFilesFromArray({clips[2], clips[3]}, true);
    // Lets the grid catch up with the shorter page before random chooses from it.
    dispatch::drainMainQueue();
    // The clip on the layer may be one of the two just deleted, so the first round may pick either
    // remaining clip; after that the two have to alternate.
    for (int n = 0; n < 3; ++n) {
        Ref<KXFile> before = fp->currentFile();
        grid->triggerRandOnLayer(layer);
        // Waits for loading alone, not for a change of clip, so that a repeated clip fails the
        // comparison below instead of running into the timeout.
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !fp->loading(); }, 10));
        const Ref<KXFile> now = fp->currentFile();
        EXPECT_TRUE(now == clips[0] || now == clips[1]);
        EXPECT_NE(now, before) << "random plays the other clip, round " << n;
    }
}

// Four triggers on three layers, so that the last one shows the step from L3 back to L1.
TEST_F(MediaBinTest, VoiceModeOneStepsThroughTheLayersOncePerTrigger) {
    addLayer("L1");
    addLayer("L2");
    addLayer("L3");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips = fill({still("v.png", "#00ff00")});
    grid->setVoiceMode(1);
    Ref<OSCNode> node = grid->triggeredIndexNode();
    ASSERT_TRUE(node);
    std::vector<std::string> targets;
    for (int n = 0; n < 4; ++n) {
        // Read before the trigger: the current layer is the one the coming trigger will use, and
        // the step to the next layer follows it.
        targets.push_back(grid->currentLayer()->layerNameString());
        grid->triggerFile(clips[0]);
    }
    EXPECT_EQ(targets, (std::vector<std::string>{"L1", "L2", "L3", "L1"}));
}

// Counts messages at the node rather than reading its value, because a second message with the
// same index would leave the value unchanged.
TEST_F(MediaBinTest, OneClickAnnouncesOnce) {
    addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips = fill({still("a.png", "#ff0000"), still("b.png", "#00ff00")});
    auto counter = std::make_shared<MessageCounter>();
    grid->triggeredIndexNode()->addDelegate(counter);
    grid->setFrame(gfx::Rect(0, 0, 402, 300));
    // The cells have to exist before spriteFor can find one; without a layout it would give click
    // a null sprite.
    grid->resizeView();
    // Voice mode 1 also moves on to another layer with each trigger, and that step must not add a
    // second announcement.
    for (int voice : {0, 1}) {
        grid->setVoiceMode(voice);
        counter->n = 0;
        click(spriteFor(grid, clips[1]));
        EXPECT_EQ(counter->n.load(), 1) << "voice mode " << voice;
    }
    EXPECT_EQ(nodeValue("/Media Bin 1/Triggered Index"), 1);
    // Cells past the page's clips trigger nothing.
    counter->n = 0;
    const std::vector<Ref<KXSprite>> sprites = grid->spriteManager()->spriteArray()->lockCreateArrayCopy();
    // A cell's user info is its index, so an index at or past the number of displayed files marks
    // a cell without a clip. One such cell is enough.
    for (const Ref<KXSprite>& s : sprites)
        if (s->userInfo().toInt() >= long(grid->displayedFiles().size())) {
            click(s);
            break;
        }
    EXPECT_EQ(counter->n.load(), 0);
    // A clip that is not on the page is announced as -1.
    Ref<KXFile> elsewhere =
        KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(still("x.png", "#ffffff")), nullptr);
    grid->outputTriggerToSendersForFile(elsewhere);
    EXPECT_EQ(nodeValue("/Media Bin 1/Triggered Index"), -1);
    // The index -1 is not scaled into a negative value: the normalized node stays at 0, the same
    // value the first clip gives.
    EXPECT_EQ(nodeValue("/Media Bin 1/Normalized Triggered Index"), 0);
    grid->triggeredIndexNode()->removeDelegate(counter.get());
}

// The missing file comes first on the page, so its failure has to leave both the grid and the
// layer's player fit to play the clip after it.
TEST_F(MediaBinTest, AMissingFileShowsItsErrorAndTheGridGoesOn) {
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::string gone = folder() + "/gone.mov";
    const std::vector<Ref<KXFile>> clips = fill({gone, still("ok.png", "#00ff00")});
    // The status is set in the background, so it is waited for; clicking earlier could meet the
    // clip before it is known to be missing.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return clips[0]->status() == kxfilestatus::Missing; }, 10))
        << clips[0]->status();
    grid->setFrame(gfx::Rect(0, 0, 402, 300));
    grid->resizeView();
    ASSERT_TRUE(grid->grab());
    const Ref<FilePlayer> fp = playerOf(layer);
    ASSERT_TRUE(fp);
    click(spriteFor(grid, clips[0]));
    // The result is left unchecked on purpose of the test's scope: nothing is claimed about what
    // the layer shows for a missing file, the player just gets time to settle before the next
    // click.
    dispatch::runMainQueueUntil([&] { return !fp->loading(); }, 10);
    click(spriteFor(grid, clips[1]));
    EXPECT_TRUE(showsFile(layer, clips[1]));
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({0, 255, 0, 255}), {0, 255, 0, 255}));
}

// The settings and the pop-ups and trigger button (item snapshots, so their receivers come back;
// before, a bare title and index were saved and the receivers lost) survive the snapshot, and
// older saves holding the bare values still load.
TEST_F(MediaBinTest, SettingsRoundTripThroughTheSnapshot) {
    // Saves one bin, loads the snapshot into a second, then loads edited copies in the older forms
    // into a third bin and back into the second. The original stays alive throughout, so several
    // bins share the same layers and pages.
    addLayer("L1");
    addLayer("L2");
    Ref<KXMediaPage> second = pages_->addNewEmptyPage();
    dispatch::drainMainQueue();
    Ref<MediaBrowser> bin = makeBin();
    Ref<MediaBrowserTriggerView> grid = bin->triggerView();
    // The page was added before the bin, but its title has to be in the pop-up before it can be
    // chosen, so the items are refreshed first.
    grid->updatePageItems();
    ASSERT_TRUE(grid->pagesPopUpButton()->chooseTitle(second->fileName()));
    ASSERT_TRUE(grid->layerPopUpButton()->chooseTitle("L2"));
    grid->layerItemForLayerName("L1")->setActive(false);
    grid->setIconAspectRatio(1.5);
    grid->setAutoSize(false);
    grid->setColumns(4);
    grid->setDisplayMode(0);
    grid->setVoiceMode(2);
    grid->setSkipClipsOnOtherLayers(true);
    grid->quantizationPopUpButton()->chooseTitle("Manual");
    ASSERT_TRUE(grid->metadataModePopUpButton()->chooseTitle("Dissimilar"));
    // The pop-ups and the trigger button are saved as item snapshots, receivers and all.
    auto itemsOf = [](MediaBrowserTriggerView& g) {
        return std::vector<Ref<KXUIObject>>{g.pagesPopUpButton(),        g.layerPopUpButton(),
                                            g.quantizationPopUpButton(), g.metadataLayerPopUpButton(),
                                            g.metadataModePopUpButton(), g.quantizedTriggerButton()};
    };
    const std::vector<Ref<KXUIObject>> items = itemsOf(*grid);
    // Each control gets an address of its own, ending in its position from 0 to 5, so receivers
    // that come back on the wrong control are noticed. A control that gives no receiver is passed
    // over here and then fails the check after loading.
    for (size_t k = 0; k < items.size(); ++k)
        if (Ref<KXNodeReceiver> r = items[k]->createNewReceiver()) r->setSrcString("/bin/in/" + std::to_string(k));
    dispatch::drainMainQueue();
    const Value snap = bin->createSnapshot();

    Ref<MediaBrowser> copy = makeBin();
    copy->loadSnapshot(snap);
    dispatch::drainMainQueue();
    Ref<MediaBrowserTriggerView> other = copy->triggerView();
    EXPECT_EQ(other->currentDirectoryFile(), second);
    EXPECT_EQ(other->currentLayer()->layerNameString(), "L2");
    EXPECT_FALSE(other->layerItemForLayerName("L1")->active());
    // Exact comparison is fine here because 1.5 has an exact binary form.
    EXPECT_EQ(other->iconAspectRatio(), 1.5);
    EXPECT_FALSE(other->autoSize());
    EXPECT_EQ(other->columns(), 4);
    EXPECT_EQ(other->displayMode(), 0);
    EXPECT_EQ(other->voiceMode(), 2);
    EXPECT_TRUE(other->skipClipsOnOtherLayers());
    EXPECT_EQ(other->quantizationMode(), MediaBrowserTriggerView::kManual);
    EXPECT_FALSE(other->quantizedTriggerButton()->hidden());
    EXPECT_EQ(other->metadataModePopUpButton()->selectedTitle(), "Dissimilar");
    const std::vector<Ref<KXUIObject>> loaded = itemsOf(*other);
    for (size_t k = 0; k < loaded.size(); ++k) {
        Ref<KXNodeReceiver> r = loaded[k]->receiverArray()->lockLastObject();
        EXPECT_TRUE(r && r->srcString() == "/bin/in/" + std::to_string(k)) << "control " << k;
    }
    EXPECT_FALSE(snap["triggerView"].has("NoRcrNoVis"));

    // An older save: bare titles and indices, the trigger button's bare receiver.
    Value bare = snap;
    // The title and the index disagree: the title names the second page and the index is 0. The
    // check below expects the second page, so a title that is found wins over the index.
    bare.set("pagesButton",
             Value::dictionary({{"selectedTitle", Value(second->fileName())}, {"selectedIndex", Value(int64_t(0))}}));
    // No layer is called "gone", so the index has to decide. L1 is still saved as inactive, and
    // index 0 is expected to give L2.
    bare.set("layersButton",
             Value::dictionary({{"selectedTitle", Value("gone")}, {"selectedIndex", Value(int64_t(0))}}));
    Value view = bare["triggerView"];
    // Without the saved id the page can be found through the pop-up's title alone, which is the
    // case to be tested.
    view.remove("currentDirectoryFileID");
    // Index 2 with no title has to select Movie End, so the order of the quantisation items is
    // part of the saved format.
    view.set("quantizationPopUpButton", Value::dictionary({{"selectedIndex", Value(int64_t(2))}}));
    view.set("metadataModePopUpButton", Value::dictionary({{"selectedTitle", Value("Dissimilar")}}));
    view.set("quantizedTriggerButton",
             Value::dictionary(
                 {{"hidden", Value(false)},
                  {"receiver", Value::dictionary({{"src", Value("/bin/older")}, {"wantsEnbl", Value(true)}})}}));
    bare.set("triggerView", view);
    Ref<MediaBrowser> third = makeBin();
    third->loadSnapshot(bare);
    dispatch::drainMainQueue();
    Ref<MediaBrowserTriggerView> g = third->triggerView();
    EXPECT_EQ(g->pagesPopUpButton()->selectedTitle(), second->fileName());
    EXPECT_EQ(g->currentDirectoryFile(), second);
    EXPECT_EQ(g->layerPopUpButton()->selectedTitle(), "L2") << "the saved index where the title is gone";
    EXPECT_EQ(g->quantizationMode(), MediaBrowserTriggerView::kMovieEnd);
    EXPECT_EQ(g->metadataModePopUpButton()->selectedTitle(), "Dissimilar");
    ASSERT_TRUE(g->quantizedTriggerButton()->receiver());
    EXPECT_EQ(g->quantizedTriggerButton()->receiver()->srcString(), "/bin/older");

    // Layer entries of older snapshots carry "layerName"; order and flags still come back.
    Value older = snap["triggerView"];
    // The reverse of what this bin holds: L2 comes first and is inactive, L1 second and active.
    // Order and flags that match afterwards can only come from these entries.
    older.set("layersArray",
              Value(Value::Array{Value::dictionary({{"layerName", Value("L2")}, {"active", Value(false)}}),
                                 Value::dictionary({{"layerName", Value("L1")}, {"active", Value(true)}})}));
    other->loadSnapshot(older);
    const std::vector<Ref<MBLayerItem>> layers = other->layersArray();
    // Still two: the loaded entries are matched to the existing layers and not added beside them.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0]->itemName(), "L2");
    EXPECT_FALSE(layers[0]->active());
    EXPECT_TRUE(layers[1]->active());

    // Unusable aspect ratios keep the default.
    for (double bad : {double(NAN), 0.0, 1e9, -2.0, double(INFINITY)}) {
        Value t = snap["triggerView"];
        t.set("iconAspectRatio", Value(bad));
        // A valid value other than the default is set first, so that 0.75 afterwards shows the
        // load put the default back and did not merely leave the old ratio alone.
        other->setIconAspectRatio(2.0);
        other->loadSnapshot(t);
        EXPECT_EQ(other->iconAspectRatio(), 0.75) << bad;
        // A bad ratio would do its harm in the layout, so the cells are laid out again and must
        // keep their least height of 15.
        other->resizeView();
        EXPECT_GE(other->cellSize().height, 15);
    }
}

// The expected columns agree with (width - 2) / 60 rounded down, but at least 1: 402 gives 6, 62
// gives 1, 6002 gives 100, and the widths 0 and 1 still give 1, so there is no division by zero
// columns.
TEST_F(MediaBinTest, TheGridLaysOutForAnyWidth) {
    Ref<MediaBrowserTriggerView> grid = MediaBrowserTriggerView::initWithFrame(gfx::Rect(0, 0, 402, 100));
    struct Case {
        double width;
        int columns;
    } cases[] = {{402, 6}, {62, 1}, {0, 1}, {1, 1}, {6002, 100}};
    for (const Case& k : cases) {
        grid->setFrame(gfx::Rect(0, 0, k.width, 100));
        grid->resizeView();
        EXPECT_EQ(grid->columns(), k.columns) << k.width;
        const gfx::Size cell = grid->cellSize();
        EXPECT_GE(cell.height, 15);
        const size_t sprites = grid->spriteManager()->spriteArray()->count();
        // Sprites divided by columns is the number of rows; times the cell height it must reach
        // the 100 points of the frame, even on an empty page.
        EXPECT_GE(double(sprites) / k.columns * cell.height, 100) << "the visible area is full of cells";
    }
    grid->setDisplayMode(1);
    grid->resizeView();
    EXPECT_EQ(grid->cellSize().height, 15);
    // This grid was made without a bin, so no plug-in in the fixture's list takes it down and the
    // test does it.
    grid->prepareToBeDeleted();
}

// A waiting layer item has two parts, the flag and the path of the clip, written by the triggering
// thread and cleared by the releasing one. The rule under test is that they agree: waiting with a
// path, or not waiting with an empty one.
TEST_F(MediaBinTest, ConcurrentTriggersAndReleasesLeaveNoTriggerWithoutAPath) {
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips = fill({still("t0.png", "#ff0000"), still("t1.png", "#0000ff")});
    grid->quantizationPopUpButton()->chooseTitle("Manual");
    Ref<MBLayerItem> item = grid->layerItemForLayerName("Bin Layer");
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> stop{false};
        std::thread releaser([&] {
            while (!stop) grid->quantizedTriggerButton()->press();
        });
        // Alternates the clips, so the last trigger, n = 199, is for clips[1] in every round. That
        // is why this clip is the one expected on the layer at the end.
        for (int n = 0; n < 200; ++n) grid->triggerFile(clips[size_t(n % 2)]);
        stop = true;
        releaser.join();
        // Read after the join, when no other thread can change the item. Either outcome is
        // allowed, since the last press may have come before or after the last trigger.
        EXPECT_EQ(item->waitingForTrigger(), !item->filePath().empty()) << "round " << round;
        // Releases a trigger that may be left over, so that each round starts with nothing
        // waiting.
        grid->quantizedTriggerButton()->press();
        EXPECT_FALSE(item->waitingForTrigger());
        EXPECT_TRUE(item->filePath().empty());
    }
    EXPECT_TRUE(showsFile(layer, clips[1]));
}

// Between the two notifications the grid holds back its layer list; the end of the recall has to
// bring in the layer added meanwhile, in the items and in the pop-up alike.
TEST_F(MediaBinTest, APresetRecallCatchesUpWithTheLayers) {
    addLayer("L1");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    NotificationCenter::defaultCenter().post("PresetStartNotification");
    addLayer("L2");
    EXPECT_FALSE(grid->layerItemForLayerName("L2")) << "layer changes wait for the recall's end";
    NotificationCenter::defaultCenter().post("PresetDoneNotification");
    EXPECT_TRUE(grid->layerItemForLayerName("L2"));
    EXPECT_EQ(grid->layerPopUpButton()->itemTitles(), (std::vector<std::string>{"L1", "L2"}));
}

TEST_F(MediaBinTest, BinsAreListedNamedAndRenamed) {
    Ref<MediaBrowser> first = makeBin();
    Ref<MediaBrowser> second = makeBin();
    EXPECT_EQ(MediaBrowser::mediaBrowsersNamesArray(), (std::vector<std::string>{"Media Bin 1", "Media Bin 2"}));
    int renamed = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kMediaBrowserRenamedNotification, nullptr,
                                                                              [&](const Notification&) { ++renamed; });
    first->setPluginName("Clips");
    // One rename has to give one notification, not one for each place that uses the name.
    EXPECT_EQ(renamed, 1);
    EXPECT_TRUE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Clips/Triggered Index"));
    // The node moves with the name: leaving the old address behind would let messages to it reach
    // a bin that is no longer called that.
    EXPECT_FALSE(OSCAddressSpace::mainAddressSpace()->findNodeForAddress("/Media Bin 1/Triggered Index"));
    // Out of the list, this bin is no longer reached by the fixture's deleteAllPlugins, so the
    // test prepares it for deletion itself.
    list_->pluginArray()->lockRemoveObject(second);
    second->prepareToBeDeleted();
    EXPECT_EQ(MediaBrowser::mediaBrowsersNamesArray(), (std::vector<std::string>{"Clips"}));
}

TEST_F(MediaBinTest, FilesTheApplicationOpensReachTheFirstPage) {
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    EXPECT_FALSE(MediaBrowser::appendFilesToFirstPage({}));
    const std::string a = still("open_a.png", "#ff00ff"), b = still("open_b.png", "#00ffff");
    ASSERT_TRUE(MediaBrowser::appendFilesToFirstPage({a, b}));
    std::vector<std::string> shown;
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            // The list is built anew at each poll; otherwise a clip seen in two polls would count
            // twice and end the wait too soon.
            shown.clear();
            for (const Ref<KXFile>& f : grid->displayedFiles())
                if (!f->isEmptyFile()) shown.push_back(f->mediaFilePath());
            return shown.size() == 2;
        },
        10));
    EXPECT_EQ(shown, (std::vector<std::string>{a, b}));
}

// Each page is filled up to whole rows of 6, and an empty page still takes one row. Seven clips
// need 2 rows, or 12 cells, so the page followed by the empty one breaks at 12 and 18, and the
// other way round at 6 and 18.
TEST_F(MediaBinTest, MergedPagesStartOnNewRows) {
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i) paths.push_back(still("m" + std::to_string(i) + ".png", "#808080"));
    fill(paths);
    Ref<KXMediaPage> empty = pages_->addNewEmptyPage();
    grid->setAutoSize(false);
    grid->setColumns(6);
    struct Case {
        std::vector<Ref<KXFile>> items;
        std::vector<long> breaks;
    } cases[] = {{{page_, empty}, {12, 18}}, {{empty, page_}, {6, 18}}, {{empty}, {6}}};
    for (const Case& k : cases) {
        grid->loadFiles(k.items);
        dispatch::drainMainQueue();
        EXPECT_EQ(grid->lineBreaks(), k.breaks);
        // The last break is the end of the last page, so the displayed files include the
        // placeholders that fill up the rows.
        EXPECT_EQ(long(grid->displayedFiles().size()), k.breaks.back());
        ASSERT_TRUE(grid->currentDirectoryFile());
        EXPECT_TRUE(grid->currentDirectoryFile()->isReadOnly());
    }
    // The last case merged just the empty page, so its 6 cells are all placeholders.
    EXPECT_EQ(grid->nonEmptyClips().size(), 0u);
    EXPECT_EQ(page_->contents().size(), 7u) << "the merge leaves the pages as they were";
    // Taken while the merged view is showing. The grid then goes back to a real page, and loading
    // the snapshot must leave it there.
    const Value snap = grid->createSnapshot();
    grid->setCurrentDirectoryFile(page_);
    dispatch::drainMainQueue();
    grid->loadSnapshot(snap);
    EXPECT_EQ(grid->currentDirectoryFile(), page_) << "a merged view is never restored from a snapshot";
}

// The red movie lasts 2 seconds, which leaves time for two triggers while it plays. The waiting
// item holds one clip, so the green still is replaced and is not played at the end.
TEST_F(MediaBinTest, MovieEndReleasesOnlyTheLastTriggerAndStillsLoadAtOnce) {
    Ref<Layer> layer = addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    const std::vector<Ref<KXFile>> clips =
        fill({colorMovie("mb_red.avi", "red"), still("e_green.png", "#00ff00"), still("e_blue.png", "#0000ff")});
    grid->triggerFile(clips[0]);
    ASSERT_TRUE(showsFile(layer, clips[0]));
    ASSERT_TRUE(grid->quantizationPopUpButton()->chooseTitle("Movie End"));
    // The release comes from the player here, so there is no button to press.
    EXPECT_TRUE(grid->quantizedTriggerButton()->hidden());
    Ref<MBLayerItem> item = grid->layerItemForLayerName("Bin Layer");
    grid->triggerFile(clips[1]);
    grid->triggerFile(clips[2]);
    EXPECT_TRUE(item->waitingForTrigger()) << "the movie still plays";
    EXPECT_EQ(item->filePath(), clips[2]->filePath()) << "the later trigger replaces the earlier";
    // The 15 seconds cover the rest of the movie and the loading of the still. The helper also
    // calls the players' renderUpkeep at each poll.
    EXPECT_TRUE(rendertest::near(mainOutputBecomes({0, 0, 255, 255}, 15), {0, 0, 255, 255}))
        << "the movie's end loads the last clip triggered";
    EXPECT_FALSE(item->waitingForTrigger());
    EXPECT_EQ(playerOf(layer)->currentFile(), clips[2]);
    // A still on the layer has no end: the next trigger loads at once.
    grid->triggerFile(clips[1]);
    EXPECT_FALSE(item->waitingForTrigger());
    EXPECT_TRUE(showsFile(layer, clips[1]));
}

// The sizes are chosen for easy sums: rows are 15 high and the scroll view shows 30, so 2 of the 3
// rows are visible and there is something to scroll.
TEST_F(MediaBinTest, CellsFillTheScrollViewAndTheMouseSelects) {
    addLayer("Bin Layer");
    Ref<MediaBrowserTriggerView> grid = makeBin()->triggerView();
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i) paths.push_back(still("s" + std::to_string(i) + ".png", "#406080"));
    const std::vector<Ref<KXFile>> clips = fill(paths);
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, 200, 30));
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(grid);
    grid->setFrame(gfx::Rect(0, 0, scroll->contentSize().width, 30));
    grid->setAutoSize(false);
    grid->setColumns(3);
    grid->setDisplayMode(1);
    grid->resizeView();
    ASSERT_EQ(grid->cellSize().height, 15);
    ASSERT_DOUBLE_EQ(grid->visibleHeight(), 30);
    std::vector<Ref<KXSprite>> sprites = grid->spriteManager()->spriteArray()->lockCreateArrayCopy();
    ASSERT_EQ(sprites.size(), 9u) << "7 clips at 3 columns make 3 rows";
    // Sprites come in drawing order, so they are put in a map by cell index and the checks below
    // can name cells directly.
    std::map<long, Ref<KXSprite>> byIndex;
    for (const Ref<KXSprite>& s : sprites) byIndex[long(s->userInfo().toInt())] = s;
    // Cells 7 and 8 fill up the last row and exist as sprites without a clip.
    EXPECT_FALSE(byIndex[7]->NRUserInfo());
    EXPECT_FALSE(byIndex[8]->NRUserInfo());
    // With y going up, 3 rows of 15 make 45, and the top row begins at 45 - 15 = 30.
    EXPECT_EQ(byIndex[0]->rect().origin.y, 30) << "cell 0 is at the top";
    grid->setScrollPosition(2);
    EXPECT_DOUBLE_EQ(grid->scrollPosition(), 1) << "clamped to the bottom";
    grid->setScrollPosition(0);
    EXPECT_DOUBLE_EQ(grid->scrollPosition(), 0);

    // A backwards shift-drag from cell 6 to cell 2 proposes cells 2 to 6.
    const auto centre = [](const Ref<KXSprite>& s) {
        const gfx::Rect r = s->rect();
        return gfx::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    };
    byIndex[6]->receivedEvent(kKXSpriteMouseDown, centre(byIndex[6]), ui::kShiftKeyMask);
    // The event goes to the cell that was pressed, with a point over another cell, as a mouse drag
    // keeps reporting to where it began.
    byIndex[6]->receivedEvent(kKXSpriteMouseDragged, centre(byIndex[2]), ui::kShiftKeyMask);
    // The range runs by index and is not a rectangle: a box from cell 6, first in the last row, to
    // cell 2, last in the first row, would cover all 9 cells. It stays a proposal until the mouse
    // is let go.
    EXPECT_EQ(grid->proposedSelectedIndexes(), (std::set<long>{2, 3, 4, 5, 6}));
    byIndex[6]->receivedEvent(kKXSpriteMouseUp, centre(byIndex[2]), ui::kShiftKeyMask);
    EXPECT_EQ(grid->selectedIndexes(), (std::set<long>{2, 3, 4, 5, 6}));
    // Pressing a selected clip and letting go clears the selection and triggers nothing.
    click(byIndex[4]);
    EXPECT_TRUE(grid->selectedIndexes().empty());
    // Command-clicks add clips and show the selection in the inspector; one that takes a clip
    // out shows nothing new.
    std::vector<std::string> inspected;
    MediaBrowser::inspectingFiles.install([&](const std::vector<Ref<KXFile>>& files) {
        std::string names;
        for (const Ref<KXFile>& f : files) names += (names.empty() ? "" : ",") + f->fileName();
        inspected.push_back(names);
    });
    // The selection goes {1}, then {1, 3}, then {3}. The first two steps add a clip and are
    // reported; the third takes one out and is not, which leaves two entries in the list.
    for (long k : {1, 3, 1}) {
        byIndex[k]->receivedEvent(kKXSpriteMouseDown, centre(byIndex[k]), ui::kCommandKeyMask);
        byIndex[k]->receivedEvent(kKXSpriteMouseUp, centre(byIndex[k]), ui::kCommandKeyMask);
    }
    // The installed function refers to a local variable of this test, so it is removed before that
    // goes away.
    MediaBrowser::inspectingFiles.reset();
    EXPECT_EQ(grid->selectedIndexes(), (std::set<long>{3}));
    EXPECT_EQ(inspected, (std::vector<std::string>{"s1.png", "s1.png,s3.png"}));
    // NAN means that the node has had no value at all: none of the drags and clicks above
    // triggered a clip.
    EXPECT_TRUE(std::isnan(nodeValue("/Media Bin 1/Triggered Index")));
    // The bin in the fixture's list keeps the grid beyond the end of this test, while the scroll
    // view is local, so the two are separated first.
    scroll->setDocumentView(nullptr);
}
