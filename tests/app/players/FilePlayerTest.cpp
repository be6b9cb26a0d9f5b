// The file player on the test canvas: loading on its loader thread, source selection, the
// render pass with its last-texture rules, settings, attributes and snapshots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/items/KXFilePathObject.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/items/KXMediaOperations.h"
#include "app/library/items/KXOperationQueue.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/kinds/KXQCFile.h"
#include "app/library/kinds/KXTextFileManager.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/players/sources/receiver/MediaPlayerReceiver.h"
#include "app/uiobjects/base/UIObjectViewProtocol.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/basics/FinalTeardown.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace playertest;
using rendertest::RGBA;

namespace {

// 12 x 8: red left half, blue right half (rows from the top in the file).
std::string redBlue() { return picture("redblue.png", "-size 6x8 xc:'#ff0000' -size 6x8 xc:'#0000ff' +append"); }
std::string green() { return picture("green.jpg", "-size 10x10 xc:'#00ff00' -quality 95"); }
// Large enough that decoding it keeps a load busy for a while.
std::string big() { return picture("big.png", "-size 2000x2000 gradient:red-blue -depth 8"); }

}  // namespace

TEST_F(PlayerTest, StillImageReachesMainOutputThroughALayer) {
    FilePlayer::installLayerPlayerMaker();
    Ref<Layer> layer = Layer::create();
    LayerSrcController::filePlayerMaker.reset();
    ASSERT_TRUE(layer->setLayerName("Image Layer"));
    auto fp = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(fp);
    EXPECT_TRUE(fp->layerMode());
    c->setCanvasSize({12, 8});
    c->insertLayers({layer}, 0, nullptr);

    fp->loadFile(imageItem(redBlue()));
    ASSERT_TRUE(settle(fp));
    EXPECT_EQ(fp->currentMediaSourceType(), SourceType::Image);
    rendertest::Picture out = renderMainOutput();
    // The first pass sizes the player and, through the delegate, the layer.
    EXPECT_EQ(fp->playerSize(), (gfx::Size{12, 8}));
    EXPECT_EQ(layer->layerSize(), (gfx::Size{12, 8}));
    out = renderMainOutput();
    ASSERT_EQ(out.width, 12);
    ASSERT_EQ(out.height, 8);
    EXPECT_TRUE(rendertest::near(out.at(1, 4), RGBA{255, 0, 0, 255})) << out.at(1, 4);
    EXPECT_TRUE(rendertest::near(out.at(10, 4), RGBA{0, 0, 255, 255})) << out.at(10, 4);
    EXPECT_EQ(fp->fileDelegateDisplayName(fp->currentFile()), std::optional<std::string>("Image Layer"));

    // A deleted layer's player is torn down with it; the file it plays would keep it otherwise.
    c->deleteLayer(layer);
    EXPECT_TRUE(fp->objectDeleted());
}

TEST_F(PlayerTest, ALayersPlayerMakesASourceWhenItFirstPlaysItsKind) {
    FilePlayer::installLayerPlayerMaker();
    Ref<Layer> layer = Layer::create();
    LayerSrcController::filePlayerMaker.reset();
    ASSERT_TRUE(layer->setLayerName("Lazy Layer"));
    auto fp = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(fp);
    c->insertLayers({layer}, 0, nullptr);
    for (SourceType type : {SourceType::Movie, SourceType::Web, SourceType::Image, SourceType::Text,
                            SourceType::VuoGenerator, SourceType::Receiver, SourceType::CIGenerator,
                            SourceType::ISFGenerator, SourceType::FFGLSource, SourceType::Flash})
        EXPECT_FALSE(fp->hasSource(type)) << int(type);
    const std::string description = fp->sourcePlayer(SourceType::Movie)->uiItemDescription();
    EXPECT_FALSE(description.empty());

    fp->loadFile(imageItem(redBlue()));
    ASSERT_TRUE(settle(fp));
    EXPECT_EQ(fp->currentMediaSourceType(), SourceType::Image);
    ASSERT_TRUE(fp->hasSource(SourceType::Image));
    EXPECT_EQ(fp->sourcePlayer(SourceType::Image)->uiItemDescription(), description);
    EXPECT_FALSE(fp->hasSource(SourceType::Text));
    // Made later, a composition player takes the layer mode, and follows its changes.
    Ref<MediaPlayer> text = fp->sourcePlayer(SourceType::Text);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->layerMode());
    fp->setLayerMode(false);
    EXPECT_FALSE(text->layerMode());
    EXPECT_FALSE(fp->sourcePlayer(SourceType::VuoGenerator)->layerMode());
    fp->setLayerMode(true);
    EXPECT_TRUE(fp->sourcePlayer(SourceType::VuoGenerator)->layerMode());

    c->deleteLayer(layer);
    EXPECT_TRUE(fp->objectDeleted());
    EXPECT_TRUE(text->objectDeleted());
    EXPECT_FALSE(fp->sourcePlayer(SourceType::Receiver)) << "a deleted player makes no source";
}

// Every snapshot holds the movie's and the web page's state: a player whose sources are not made
// stores what fresh ones would, and a restore makes a source only to give it another state.
TEST_F(PlayerTest, UnmadeMovieAndWebSourcesStoreAFreshOnesStateAndAChangedStateMakesThem) {
    FilePlayer::installLayerPlayerMaker();
    std::vector<Ref<Layer>> layers;
    std::vector<Ref<FilePlayer>> players;
    for (const char* name : {"Unmade", "Made", "Restored", "Changed"}) {
        layers.push_back(Layer::create());
        ASSERT_TRUE(layers.back()->setLayerName(name));
        players.push_back(std::dynamic_pointer_cast<FilePlayer>(layers.back()->srcController()->filePlayer()));
        ASSERT_TRUE(players.back());
    }
    LayerSrcController::filePlayerMaker.reset();
    c->insertLayers(layers, 0, nullptr);
    const Ref<FilePlayer>&unmade = players[0], &made = players[1], &restored = players[2], &changed = players[3];

    for (SourceType type : {SourceType::Movie, SourceType::Web}) ASSERT_TRUE(made->sourcePlayer(type));
    const Value stored = unmade->createSnapshot();
    ASSERT_TRUE(stored["srcAVF"].isDictionary());
    ASSERT_TRUE(stored["srcWeb"].isDictionary());
    const Value fresh = made->createSnapshot();
    EXPECT_EQ(stored["srcAVF"], fresh["srcAVF"]);
    EXPECT_EQ(stored["srcWeb"], fresh["srcWeb"]);
    EXPECT_FALSE(unmade->hasSource(SourceType::Movie)) << "a snapshot makes no source";

    restored->loadSnapshot(fresh);
    EXPECT_FALSE(restored->hasSource(SourceType::Movie));
    EXPECT_FALSE(restored->hasSource(SourceType::Web));

    auto movie = std::dynamic_pointer_cast<MediaPlayerAVF>(made->sourcePlayer(SourceType::Movie));
    ASSERT_TRUE(movie);
    movie->setRate(0.5);
    const Value slower = made->createSnapshot();
    ASSERT_NE(slower["srcAVF"], fresh["srcAVF"]);
    changed->loadSnapshot(slower);
    ASSERT_TRUE(changed->hasSource(SourceType::Movie));
    EXPECT_FALSE(changed->hasSource(SourceType::Web));
    auto changedMovie = std::dynamic_pointer_cast<MediaPlayerAVF>(changed->sourcePlayer(SourceType::Movie));
    ASSERT_TRUE(changedMovie);
    EXPECT_DOUBLE_EQ(changedMovie->rate(), 0.5);
    EXPECT_EQ(changed->createSnapshot()["srcAVF"], slower["srcAVF"]);
    for (const Ref<Layer>& layer : layers) c->deleteLayer(layer);
}

TEST_F(PlayerTest, ASourceAskedForOnManyThreadsAtOnceIsMadeOnceWithTheLatestDescription) {
    for (SourceType type : {SourceType::CIGenerator, SourceType::Text, SourceType::Receiver}) {
        SCOPED_TRACE(int(type));
        ASSERT_FALSE(player->hasSource(type));
        std::atomic<bool> go{false};
        std::vector<Ref<MediaPlayer>> got(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&, i] {
                while (!go) std::this_thread::yield();
                got[i] = player->sourcePlayer(type);
            });
        go = true;
        for (int i = 0; i < 50; ++i) player->setUIItemDescription("Player " + std::to_string(i));
        for (std::thread& t : threads) t.join();
        ASSERT_TRUE(got[0]);
        for (const Ref<MediaPlayer>& each : got) EXPECT_EQ(each, got[0]);
        EXPECT_EQ(got[0]->uiItemDescription(), "Player 49");
    }
}

TEST_F(PlayerTest, LoadsOnTheLoaderThreadAndEjectsThroughNoSource) {
    EXPECT_FALSE(player->allocAndRenderFrame()) << "no item yet";
    Ref<KXFile> image = imageItem(redBlue());
    loadAndSettle(image);
    EXPECT_EQ(player->currentFile(), image);
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Image);
    EXPECT_EQ(player->statusForFile(image), 11);
    EXPECT_TRUE(isDelegateOf(image, player));
    EXPECT_EQ(recorder->itemsOf("willLoad"), std::vector<Ref<Object>>{image});
    EXPECT_EQ(recorder->count("loaded"), 1);

    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->size(), (gfx::Size{12, 8}));
    EXPECT_EQ(recorder->count("firstFrame"), 1);

    std::vector<Ref<Object>> ejected;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kKXFileEjectedNotification, nullptr, [&](const Notification& n) { ejected.push_back(n.object); });
    player->eject();
    EXPECT_EQ(ejected, std::vector<Ref<Object>>{image});
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::None);
    EXPECT_FALSE(player->currentFile());
    EXPECT_FALSE(isDelegateOf(image, player));
    // A plain eject keeps showing the last picture.
    frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    // Ejecting an empty player still posts, with no item.
    player->eject();
    EXPECT_EQ(ejected.size(), 2u);
    EXPECT_FALSE(ejected.back());
    // The user's eject drops the last picture.
    player->ejectButtonUsed();
    EXPECT_FALSE(player->allocAndRenderFrame());
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlayerTest, QueuedRequestsReplaceEachOtherAndRetriggerRules) {
    Ref<KXFile> a = imageItem(big()), b = imageItem(redBlue()), c3 = imageItem(green());
    player->loadFile(a);
    // Once the loader works on a, b and c3 queue behind it; c3 replaces b.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return player->currentFile() == a; }, 10));
    player->loadFile(b);
    player->loadFile(c3);
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(recorder->itemsOf("willLoad"), (std::vector<Ref<Object>>{a, c3}));
    EXPECT_FALSE(isDelegateOf(b, player));

    // The playing item again: ignored without retrigger, reloaded (no swap) with it.
    int posted = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kKXFileEjectedNotification, nullptr,
                                                                              [&](const Notification&) { ++posted; });
    recorder->clear();
    player->loadFile(c3, false);
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(recorder->count("willLoad"), 0);
    player->loadFile(c3, true);
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(recorder->count("willLoad"), 1);
    EXPECT_EQ(recorder->count("didEject"), 1);
    EXPECT_EQ(posted, 0) << "same kind: no switch through no source";
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(PlayerTest, SourceSelectionByItemKind) {
    Ref<KXFile> image = imageItem(redBlue());
    Ref<KXFile> receiver = TapItem::make(7, "/Layers/Other", "Other");
    // A folder of its own: the library makes items of their own kinds for what a folder holds, so
    // the pictures' folder would take the kind other cases ask of its files.
    Ref<KXFile> folderItem = itemAt(testenv::makeTempFolder("a-folder"), 13);
    Ref<KXFileClip> clip = KXFileClip::createFileClipWithFile(image, nullptr);
    ASSERT_TRUE(clip);
    Ref<KXFileClip> orphan = KXFileClip::createEmptyClip();

    struct Step {
        Ref<KXFile> item;
        SourceType source;
        bool posts;  // switches through no source, posting the eject notification
    } steps[] = {
        {image, SourceType::Image, false},       // first load: nothing to eject
        {receiver, SourceType::Receiver, true},  // another kind switches through no source
        {folderItem, SourceType::None, true},    // a folder has no source of its own
        {clip, SourceType::Image, true},         // a clip plays its media item
        {orphan, SourceType::None, true},        // a clip without a media item plays nothing
    };
    int posted = 0;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(kKXFileEjectedNotification, nullptr,
                                                                              [&](const Notification&) { ++posted; });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item->filePath());
        const int before = posted;
        recorder->clear();
        loadAndSettle(step.item);
        EXPECT_EQ(player->currentMediaSourceType(), step.source);
        EXPECT_EQ(posted > before, step.posts);
        EXPECT_EQ(recorder->itemsOf("willLoad"), std::vector<Ref<Object>>{step.item});
        EXPECT_EQ(player->currentFile(), step.item);
    }
    NotificationCenter::defaultCenter().removeObserver(token);
}

// The catalogue of source kinds picks what the player's switch on item types picked: every item
// type, its source kind, or none for the types that keep the current source.
TEST(FilePlayerSourceKinds, EveryItemTypePicksItsSourceKind) {
    using namespace kxfiletype;
    const std::map<int64_t, SourceType> plays = {
        {Base, SourceType::None},
        {Movie, SourceType::Movie},
        {GIF, SourceType::Movie},
        {PDF, SourceType::Movie},
        {QuartzComposer, SourceType::Text},
        {Text, SourceType::Text},
        {Image, SourceType::Image},
        {LiveInput, SourceType::Receiver},
        {VideoReceiver, SourceType::Receiver},
        {SyphonServer, SourceType::Receiver},
        {PluginReceiver, SourceType::Receiver},
        {WindowInput, SourceType::Receiver},
        {BlackMagicInput, SourceType::Receiver},
        {DisplayInput, SourceType::Receiver},
        {NDIClient, SourceType::Receiver},
        {Web, SourceType::Web},
        {CIGenerator, SourceType::CIGenerator},
        {FFGLSource, SourceType::FFGLSource},
        {Flash, SourceType::Flash},
        {ISFGenerator, SourceType::ISFGenerator},
        {VuoGenerator, SourceType::VuoGenerator},
    };
    for (int64_t type = -1; type <= NDIClientManager + 1; ++type) {
        SCOPED_TRACE(type);
        auto it = plays.find(type);
        EXPECT_EQ(sourcekinds::forItemType(type),
                  it == plays.end() ? std::nullopt : std::optional<SourceType>(it->second));
    }
    EXPECT_EQ(FilePlayer::sourceKindForItem(nullptr), SourceType::None);

    // Each kind is stored as its number, ranked by it, and makes a source of its own type.
    std::vector<SourceType> kinds;
    for (const sourcekinds::Entry& kind : sourcekinds::all()) {
        SCOPED_TRACE(kind.className);
        kinds.push_back(kind.traits->type);
        EXPECT_EQ(ClassRegistry::shared().storedNumberOf(kind.className), int64_t(kind.traits->type));
        Ref<MediaPlayer> source = sourcekinds::make(kind);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->sourceType(), kind.traits->type);
        source->prepareToBeDeleted();
    }
    EXPECT_EQ(kinds,
              (std::vector<SourceType>{SourceType::Movie, SourceType::Text, SourceType::Image, SourceType::Receiver,
                                       SourceType::CIGenerator, SourceType::FFGLSource, SourceType::Web,
                                       SourceType::Flash, SourceType::ISFGenerator, SourceType::VuoGenerator}));
}

TEST_F(PlayerTest, MissingItemsWaitInLayerModeAndLoadInPreviews) {
    Ref<KXFile> missing = KXFileManager::fileAtPathOfType(folder() + "/absent.png", 3);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status(), 2);
    player->setLayerMode(true);
    player->loadFile(missing);
    ASSERT_TRUE(settle(player));
    EXPECT_FALSE(player->currentFile()) << "not queued at all";

    // Not loaded by the library yet: the player stays its delegate and plays it once the library
    // reports it loaded.
    Ref<KXFile> later =
        KXFileManager::fileAtPathOfType(picture("later.png", "-size 3x3 xc:'#00ff00'"), kxfiletype::Image);
    ASSERT_TRUE(later);
    EXPECT_FALSE(isReady(later));
    loadAndSettle(later);
    EXPECT_EQ(player->currentFile(), later);
    EXPECT_TRUE(isDelegateOf(later, player));
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return player->currentMediaSourceType() == SourceType::Image && !player->loading(); }, 10));
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    ASSERT_TRUE(frame && frame->img());
    EXPECT_EQ(frame->img()->size(), (gfx::Size{3, 3}));

    // Asking for the missing item says nothing of the playing one: a change notice of that one
    // keeps it playing, with no second load (one would take the place of a load asked for).
    recorder->clear();
    player->loadFile(missing);
    player->fileDidChange(later);
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(recorder->count("willLoad"), 0);
    EXPECT_EQ(player->currentFile(), later);

    player->setLayerMode(false);
    loadAndSettle(missing);
    EXPECT_EQ(player->currentFile(), missing) << "a preview loads it anyway";
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Image);
}

// The library finishes loading an item while a layer's player is between reading the item's
// state and acting on it: its notice found no player waiting, and the player still plays it.
TEST_F(PlayerTest, AnItemLoadedWhileThePlayerReadsItsStateStillPlays) {
    Ref<KXFile> item =
        KXFileManager::fileAtPathOfType(picture("raced.png", "-size 4x2 xc:'#0000ff'"), kxfiletype::Image);
    ASSERT_TRUE(item);
    ASSERT_FALSE(isReady(item));
    player->setLayerMode(true);
    std::atomic<bool> raced{false}, noticed{false};
    FilePlayer::statusReadWindow.install([&](FilePlayer& p, const Ref<KXFile>& f) {
        if (&p != player.get() || f != item || raced.exchange(true)) return;
        // The player is the item's delegate already: the load it asked the library for ends here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(isReady(item) && recorder->count("loaded") > 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        noticed = isReady(item) && recorder->count("loaded") > 0;
    });
    // The hook holds this test's locals: it goes on every way out, a failed assertion too.
    struct ResetHook {
        ~ResetHook() { FilePlayer::statusReadWindow.reset(); }
    } resetHook;
    player->loadFile(item);
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(raced);
    ASSERT_TRUE(noticed) << "the library did not finish the load within the window";
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] { return player->currentMediaSourceType() == SourceType::Image && !player->loading(); }, 10))
        << "the load was lost";
    EXPECT_EQ(player->currentFile(), item);
}

// A reload of the playing item (a style change, a refreshed file) ejects it and takes it back.
// Nobody else needs the item: the player stays its delegate through the eject and answers for
// it there, so the library queues no unload, whether its unloading queue would run one before
// the player takes the item back or only after the reload.
TEST_F(PlayerTest, AReloadKeepsThePlayingItemNeededThroughItsEject) {
    const Ref<KXFileManager> library = KXFileManager::defaultManager();
    const Ref<KXOperationQueue>& unloading = library->fileUnloadingQueue();
    struct Restore {
        const Ref<KXOperationQueue>& queue;
        Recorder& recorder;
        ~Restore() {
            recorder.setOnDidEject(nullptr);
            queue->setSuspended(false);
        }
    } restore{unloading, *recorder};
    player->setLayerMode(true);
    enum class Unload { BeforeTheTakeBack, AfterTheReload };
    for (const auto& [name, when] : {std::pair{"reloaded.png", Unload::BeforeTheTakeBack},
                                     std::pair{"reloaded-late.png", Unload::AfterTheReload}}) {
        SCOPED_TRACE(name);
        const Ref<KXFile> item = KXFileManager::fileAtPathOfType(picture(name, "-size 4x4 xc:'#ff00ff'"), 3);
        ASSERT_TRUE(item);
        // Loaded by the library before the player takes it, then needed by the player alone.
        const Ref<Keeper> keeper = Keeper::make();
        item->addDelegate(keeper, true);
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return isReady(item) && keeper->loads > 0; }, 20));
        auto queued = [&](const Ref<KXOperationQueue>& queue) {
            for (const Ref<KXOperation>& op : queue->operations())
                if (auto m = std::dynamic_pointer_cast<KXMediaFileOperation>(op); m && m->mediaFile() == item)
                    return true;
            return false;
        };
        // Played and loaded, with nothing of the library's left to run on the item.
        auto settled = [&] {
            return player->currentFile() == item && player->currentMediaSourceType() == SourceType::Image &&
                   !player->loading() && isReady(item) && !queued(unloading) &&
                   !queued(library->queueForLoadingFile(item));
        };
        player->loadFile(item);
        ASSERT_TRUE(dispatch::runMainQueueUntil(settled, 20)) << "the first load did not play";
        item->removeDelegate(keeper, true);
        ASSERT_TRUE(settled()) << "the player alone does not keep the item loaded";

        // At each eject of the item: its state and the player's answer for it.
        std::mutex m;
        std::vector<std::pair<int64_t, int64_t>> during;
        recorder->setOnDidEject([&](const Ref<Object>& ejected) {
            if (ejected != item) return;
            {
                std::lock_guard lock(m);
                during.emplace_back(item->status(), player->statusForFile(item));
            }
            if (when == Unload::AfterTheReload) return;
            // An unload queued by the eject runs before the player takes the item back.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (item->status() == kxfilestatus::WaitingToUnload && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        recorder->clear();
        // Or an unload queued by the eject waits until the reload is done.
        if (when == Unload::AfterTheReload) unloading->setSuspended(true);
        player->loadFile(item);
        ASSERT_TRUE(settle(player));
        unloading->setSuspended(false);
        EXPECT_TRUE(dispatch::runMainQueueUntil(settled, 10))
            << "not played and loaded: state " << item->status() << ", " << recorder->count("didEject") << " ejects";
        recorder->setOnDidEject(nullptr);
        std::lock_guard lock(m);
        EXPECT_EQ(during, (std::vector<std::pair<int64_t, int64_t>>{{kxfilestatus::Loaded, kxfilestatus::Loaded}}))
            << "one eject, the item loaded and needed through it";
        EXPECT_TRUE(isDelegateOf(item, player));
    }
}

TEST_F(PlayerTest, SelectionsOfSeveralItems) {
    Ref<KXFile> image = imageItem(redBlue());
    Ref<KXFile> receiver = TapItem::make(7, "/Layers/Other", "Other");
    player->loadFiles({image, receiver});
    ASSERT_TRUE(settle(player));
    EXPECT_FALSE(player->currentFile());
    EXPECT_EQ(recorder->count("loaded"), 1);
    EXPECT_EQ(recorder->count("willLoad"), 0);

    recorder->clear();
    player->loadFiles({image, image});
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(recorder->count("willLoad"), 1) << "one path several times loads it once";
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Image);
}

TEST_F(PlayerTest, RenderPassNeverWaitsForALoadAndReservesTheLastPicture) {
    loadAndSettle(imageItem(redBlue()));
    Ref<KXFrame> first = player->allocAndRenderFrame();
    ASSERT_TRUE(first && first->img());
    const GLuint shown = first->img()->name();

    // A restore runs its load on this other thread, holding the render lock through the decode.
    Ref<KXFile> slow = imageItem(big());
    Value snap = Value::dictionary({{"path", Value(slow->filePath())}, {"type", Value(3)}});
    std::atomic<bool> done{false};
    std::thread restore([&] {
        player->loadSnapshot(snap);
        done = true;
    });
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return player->currentFile() == slow || done; }, 10));
    if (!done) {
        player->renderUpkeep();  // must not wait for the load
        Ref<KXFrame> during = player->allocAndRenderFrame();
        if (!done) {
            // The new item has not rendered yet (the image player cleared the first-frame flag)
            // or the old picture is re-served: never a wait.
            if (during) {
                EXPECT_EQ(during->img()->name(), shown);
            }
        }
    }
    restore.join();
    Ref<KXFrame> after = player->allocAndRenderFrame();
    ASSERT_TRUE(after && after->img());
    EXPECT_EQ(after->img()->size(), (gfx::Size{2000, 2000}));

    // Throttled passes re-serve the last picture and do not count as the first frame.
    player->setPlayerFPS(0.001);
    recorder->clear();
    loadAndSettle(imageItem(green()));
    Ref<KXFrame> due = player->allocAndRenderFrame();
    ASSERT_TRUE(due && due->img());
    EXPECT_EQ(due->img()->size(), (gfx::Size{10, 10}));
    Ref<KXFrame> throttled = player->allocAndRenderFrame();
    ASSERT_TRUE(throttled && throttled->img());
    EXPECT_EQ(throttled->img()->name(), due->img()->name());
    EXPECT_EQ(recorder->count("firstFrame"), 1);
}

TEST_F(PlayerTest, MainThreadEjectAndRestoreDuringALoadFinishPromptly) {
    Ref<KXFile> slow = imageItem(big()), next = imageItem(redBlue());
    const Value snap = Value::dictionary({{"path", Value(next->filePath())}, {"type", Value(3)}});
    // The slow picture's decode is held until the main thread is about to eject, so the eject
    // and the restore meet a load in progress (whose loader holds the render lock): they wait
    // for that load, never for the main thread, so this returns.
    std::mutex m;
    std::condition_variable cv;
    bool decoding = false, ejecting = false;
    MediaPlayerIMG::willDecode.install([&](const std::string& path) {
        if (path != slow->filePath()) return;
        std::unique_lock lock(m);
        decoding = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(30), [&] { return ejecting; });
    });
    struct Reset {
        ~Reset() { MediaPlayerIMG::willDecode.reset(); }
    } reset;
    player->loadFile(slow);
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            std::lock_guard lock(m);
            return decoding;
        },
        30));
    {
        std::lock_guard lock(m);
        ejecting = true;
    }
    cv.notify_all();
    player->eject();
    player->loadSnapshot(snap);
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(player->currentFile(), next);
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Image);
}

TEST_F(PlayerTest, SizesAndRatesAreClamped) {
    const double maxSide = MediaPlayer::maxTextureSide();
    struct SizeCase {
        gfx::Size in, out;
    } sizes[] = {
        {{640, 480}, {640, 480}},         {{0, 0}, {1, 1}},        {{-5, 10}, {1, 10}},
        {{1e9, 1e9}, {maxSide, maxSide}}, {{99.6, 0.2}, {100, 1}},
    };
    for (const SizeCase& c : sizes) {
        player->setPlayerSize(c.in);
        EXPECT_EQ(player->playerSize(), c.out) << c.in.width << "x" << c.in.height;
    }
    player->setPlayerSize({320, 240});
    player->setPlayerSize({std::nan(""), 5});
    player->setPlayerSize({5, std::numeric_limits<double>::infinity()});
    EXPECT_EQ(player->playerSize(), (gfx::Size{320, 240})) << "non-finite sizes are ignored";
    player->setPlayerSizeString("{64, 48}");
    EXPECT_EQ(player->playerSizeString(), "{64, 48}");
    for (const char* bad : {"", "64x48", "{64}", "{a, b}"}) player->setPlayerSizeString(bad);
    EXPECT_EQ(player->playerSize(), (gfx::Size{64, 48}));

    struct RateCase {
        double in, out;
    } rates[] = {{30, 30}, {0, 0}, {-1, 0}, {std::nan(""), 0}, {1e9, FilePlayer::kMaxPlayerFPS}, {12.5, 12.5}};
    for (const RateCase& c : rates) {
        player->setPlayerFPS(c.in);
        EXPECT_EQ(player->playerFPS(), c.out) << c.in;
    }
    recorder->clear();
    player->setPlayerFPS(12.5);
    player->setPlayerSize({64, 48});
    EXPECT_EQ(recorder->count("size"), 0) << "unchanged values do not notify";
}

TEST_F(PlayerTest, AttributesOfferWhatTheSourceTakesAndCheckTypes) {
    EXPECT_TRUE(player->fileAttributes().empty());
    loadAndSettle(imageItem(redBlue()));
    std::vector<std::string> keys;
    for (const auto& d : player->fileAttributes()) keys.push_back(d->attributeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"mediaPlayerKey", "fps"})) << "an image decides its own size";
    EXPECT_EQ(player->srcIMG()->imgSrcElement()->title(), "Image Playback Method") << "the style chooser's title";

    logging::Capture log;
    player->setValueForAttributeKey(Value("fast"), "fps");
    player->setValueForAttributeKey(Value(true), "fps");
    player->setValueForAttributeKey(Value("not a snapshot"), "IMGStyleControl");
    EXPECT_EQ(player->playerFPS(), 0);
    EXPECT_TRUE(log.contains("attribute fps has a value of the wrong type, skipped"));
    EXPECT_TRUE(log.contains("attribute IMGStyleControl has a value of the wrong type, skipped"));
    player->loadAttributesFromDictionary(Value::dictionary({{"fps", Value(24)}, {"unknown", Value(1)}}));
    EXPECT_EQ(player->valueForAttributeKey("fps"), Value(24.0));
    EXPECT_TRUE(player->valueForAttributeKey("unknown").isNull());

    // A tap offers neither size nor rate, and reports no rate.
    loadAndSettle(TapItem::make(7, "/Layers/None", "None"));
    EXPECT_TRUE(player->fileAttributes().empty());
    EXPECT_EQ(player->playerFPS(), 0);
}

TEST_F(PlayerTest, SnapshotsRestoreTheItemOnTheCallersThread) {
    Ref<KXFile> image = imageItem(redBlue());
    image->addLocalizedPath(image->filePath());
    loadAndSettle(image);
    const Value snap = player->createSnapshot();
    EXPECT_EQ(snap["path"], Value(image->filePath()));
    EXPECT_EQ(snap["type"], Value(3));
    EXPECT_TRUE(snap["lPaths"].isArray());
    EXPECT_TRUE(snap["currentSource"].isDictionary());

    Ref<FilePlayer> other = makePlayer();
    other->loadSnapshot(snap);
    EXPECT_EQ(other->currentFile(), image) << "no loader thread involved";
    EXPECT_EQ(other->currentMediaSourceType(), SourceType::Image);

    // A moved item whose localised copy is registered loads the copy.
    Ref<KXFile> copy = imageItem(green());
    Value moved = snap;
    moved.set("path", Value("/gone/away.png"));
    moved.set("lPaths", Value::array({Value(copy->filePath())}));
    logging::Capture log;
    other->loadSnapshot(moved);
    EXPECT_EQ(other->currentFile(), copy);
    EXPECT_TRUE(log.contains("Using localized file at path: " + copy->filePath()));

    // Without a path the player is left empty and shows nothing.
    ASSERT_TRUE(other->allocAndRenderFrame());
    for (const Value& empty : {Value::dictionary(), Value(), Value("junk")}) {
        other->loadSnapshot(empty);
        EXPECT_FALSE(other->currentFile());
        EXPECT_FALSE(other->allocAndRenderFrame());
    }
}

TEST_F(PlayerTest, LoadsAndDeletesRepeatedlyWithoutOutlivingThePlayer) {
    Ref<KXFile> a = imageItem(redBlue()), b = imageItem(green());
    // Other users an earlier case left (the library's keeper, a clip of the item) stay.
    const size_t aDelegates = a->delegateCount(), bDelegates = b->delegateCount();
    std::vector<WeakRef<FilePlayer>> gone;
    for (int i = 0; i < 50; ++i) {
        Ref<FilePlayer> fp = FilePlayer::make();
        fp->loadFile(i % 2 ? a : b);
        if (i % 3 == 0) fp->eject();
        gone.push_back(fp);
    }
    // The loaders hold their players until their loads are done, then let them go.
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            for (auto& w : gone)
                if (!w.expired()) return false;
            return true;
        },
        20));
    EXPECT_EQ(a->delegateCount(), aDelegates) << "no player stays among the item's delegates";
    EXPECT_EQ(b->delegateCount(), bDelegates);
}

// Teardown joins the loader: once prepareToBeDeleted returns, no load runs and none lands later,
// whether the load was inside its source, about to start or had another queued behind it. Several
// players at once keep the loaders busy.
TEST_F(PlayerTest, TeardownDuringALoadJoinsTheLoader) {
    Ref<KXFile> a = imageItem(big()), b = imageItem(redBlue());
    const size_t aDelegates = a->delegateCount(), bDelegates = b->delegateCount();
    std::vector<WeakRef<FilePlayer>> gone;
    for (int round = 0; round < 10; ++round) {
        std::vector<std::pair<Ref<FilePlayer>, Ref<Recorder>>> players;
        for (int i = 0; i < 4; ++i) {
            Ref<FilePlayer> fp = FilePlayer::make();
            Ref<Recorder> events = Recorder::make();
            fp->setDelegate(events);
            fp->loadFile(a);
            if (i == 0) {
                // This one tears down inside the source's load.
                ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return fp->currentFile() == a; }, 10));
            } else if (i % 2) {
                fp->loadFile(b);
            }
            players.emplace_back(fp, events);
        }
        for (auto& [fp, events] : players) {
            fp->prepareToBeDeleted();
            EXPECT_FALSE(fp->loading());
            const int seen = events->count("willLoad") + events->count("loaded");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(events->count("willLoad") + events->count("loaded"), seen) << "a load landed after teardown";
            gone.push_back(fp);
        }
    }
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            for (const WeakRef<FilePlayer>& w : gone)
                if (!w.expired()) return false;
            return true;
        },
        20));
    EXPECT_EQ(a->delegateCount(), aDelegates);
    EXPECT_EQ(b->delegateCount(), bDelegates);
}

TEST_F(PlayerTest, ImageSourceShowsEveryReadableFormatAndRefusesOversizedOnes) {
    struct Case {
        const char* name;
        int tolerance;
    } cases[] = {{"still.png", 0}, {"still.jpg", 40}, {"still.tif", 0}, {"still.gif", 0}, {"still.webp", 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = picture(c.name, "-size 5x4 xc:'#ff0000' -size 5x4 xc:'#0000ff' -append -quality 95");
        loadAndSettle(imageItem(path));
        Ref<KXFrame> frame = player->allocAndRenderFrame();
        ASSERT_TRUE(frame && frame->img());
        EXPECT_EQ(player->playerSize(), (gfx::Size{5, 8}));
        rendertest::Picture pic = rendertest::readBuffer(frame->img());
        ASSERT_EQ(pic.height, 8);
        // Rows from the bottom once read back: the file's top (red) lands at the top, flipped or not.
        const bool flipped = frame->img()->flipped();
        const RGBA top = pic.at(2, flipped ? 0 : 7), bottom = pic.at(2, flipped ? 7 : 0);
        EXPECT_TRUE(rendertest::near(top, RGBA{255, 0, 0, 255}, c.tolerance)) << top;
        EXPECT_TRUE(rendertest::near(bottom, RGBA{0, 0, 255, 255}, c.tolerance)) << bottom;
    }

    // A picture wider than the largest texture is refused before decoding; the last one stays.
    const int side = MediaPlayer::maxTextureSide();
    const std::string wide = folder() + "/wide.png";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=white:s=" + std::to_string(side + 16) +
                           "x2 -frames:v 1 '" + wide + "'")
                              .c_str()),
              0);
    logging::Capture log;
    loadAndSettle(imageItem(wide));
    EXPECT_TRUE(log.contains("exceeds the largest texture side"));
    EXPECT_TRUE(log.contains("\t\terr: rep was nil in -[MediaPlayerIMG prepareBufferForFile:]"));
    Ref<KXFrame> frame = player->allocAndRenderFrame();
    EXPECT_TRUE(frame && frame->img());
}

namespace {

// A view of an item that runs a call when the item lets it go, as the item's teardown does.
class ReleaseProbe : public UIObjectViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ReleaseProbe> make(std::function<void()> onRelease) {
        Ref<ReleaseProbe> probe = makeObject<ReleaseProbe>();
        probe->onRelease_ = std::move(onRelease);
        return probe;
    }
    Ref<KXUIObject> myObject() const override { return object_.lock(); }
    void setMyObject(const Ref<KXUIObject>& object) override {
        object_ = object;
        if (!object && onRelease_) std::exchange(onRelease_, nullptr)();
    }
    void setSpritesNeedUpdate() override {}
    void setNeedsRender() override {}

protected:
    ReleaseProbe() = default;

private:
    WeakRef<KXUIObject> object_;
    std::function<void()> onRelease_;
};

}  // namespace

// A reset selects the default image style by its title, and only when one is set.
TEST_F(PlayerTest, AnImageSourceResetSelectsTheDefaultImageStyle) {
    Ref<MediaPlayerIMG> source = MediaPlayerIMG::make();
    Ref<IMGSrcElement> element = source->imgSrcElement();
    ASSERT_TRUE(element);
    element->popUpButton()->addItemsWithTitles({"Glow", "Blur"});
    UserDefaults& defaults = UserDefaults::standard();
    const Value kept = defaults.objectForKey("FileDefaultImageStyle");
    const struct {
        Value stored;
        const char* selected;
    } cases[] = {{Value("Blur"), "Blur"}, {Value(), "Blur"}, {Value("Glow"), "Glow"}, {Value(int64_t(2)), "Glow"}};
    for (const auto& c : cases) {
        defaults.setObject("FileDefaultImageStyle", c.stored);
        source->resetToDefault();
        EXPECT_EQ(element->popUpButton()->titleOfSelectedItem(), c.selected) << c.stored.toString();
    }
    defaults.setObject("FileDefaultImageStyle", kept);
    source->prepareToBeDeleted();
}

// The element is let go before the source counts as deleted: a call in between makes no other.
TEST_F(PlayerTest, AnImageSourceAskedForItsElementDuringTeardownMakesNoOther) {
    Ref<MediaPlayerIMG> source = MediaPlayerIMG::make();
    Ref<IMGSrcElement> element = source->imgSrcElement();
    ASSERT_TRUE(element);
    bool asked = false;
    Ref<IMGSrcElement> late;
    const Ref<ReleaseProbe> probe = ReleaseProbe::make([&] {
        asked = true;
        late = source->imgSrcElement();
    });
    element->popUpButton()->addView(probe);
    source->prepareToBeDeleted();
    ASSERT_TRUE(asked) << "the element's teardown let its view go";
    EXPECT_FALSE(late) << "a new element, never torn down";
    if (late) late->prepareToBeDeleted();
}

namespace {

std::string entryPath(const Ref<KXMenuItemRep>& item) {
    auto path = item ? std::dynamic_pointer_cast<KXFilePathObject>(item->representedObject()) : nullptr;
    return path ? path->path() : std::string();
}

std::vector<std::string> entryPaths(const Ref<KXMenuRep>& menu) {
    std::vector<std::string> paths;
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) paths.push_back(entryPath(menu->itemAtIndex(i)));
    return paths;
}

// The entry for a path anywhere in the menu tree.
Ref<KXMenuItemRep> findEntry(const Ref<KXMenuRep>& menu, const std::string& path) {
    for (long i = 0; menu && i < menu->numberOfItems(); ++i) {
        Ref<KXMenuItemRep> item = menu->itemAtIndex(i);
        if (entryPath(item) == path) return item;
        if (Ref<KXMenuItemRep> found = item ? findEntry(item->submenu(), path) : nullptr) return found;
    }
    return nullptr;
}

}  // namespace

TEST_F(PlayerTest, SourcesMenuListsTheBuiltInSourcesAndPlaysTheChosenOne) {
    std::vector<std::string> expected = {"vide", "/ISFSources", "/CISources", "/FreeFrame", "/Text", "/QCSources"};
    if (KXVuoGeneratorManager::showVuoSources()) expected.push_back("/VuoSources");
    for (const char* path :
         {"/Layers", "/Plugins", "/Syphon", "/NDI\u00ae", "/kWindowsInputs", "/DisplayInputs", "/Web"})
        expected.push_back(path);
    EXPECT_EQ(entryPaths(player->sourcesMenu()), expected);

    FilePlayer* raw = player.get();
    std::vector<std::string> shown;  // the selection each time the pop-up is told to update
    player->setSourcesMenuObserver([raw, &shown] { shown.push_back(raw->sourcesMenuSelection()); });
    // The text directory fills in after the menu was first built; its change rebuilds the menu.
    const std::string lorem = KXTextFileManager::kLoremIpsumPath;
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return findEntry(player->sourcesMenu(), lorem) != nullptr; }, 60));
    Ref<KXMenuItemRep> entry = findEntry(player->sourcesMenu(), lorem);

    player->mediaPlayerMenuUsed(entry->representedObject());
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(player->currentFile());
    EXPECT_EQ(player->currentFile()->filePath(), lorem);
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Text);
    EXPECT_EQ(player->sourcesMenuSelection(), lorem);
    // The loader thread queues the observer's call just before it reports the load done.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return !shown.empty() && shown.back() == lorem; }, 60))
        << (shown.empty() ? std::string("not told") : "last told: \"" + shown.back() + "\"");

    // A load from anywhere else shows no choice; so does an eject.
    loadAndSettle(imageItem(green()));
    EXPECT_EQ(player->sourcesMenuSelection(), "");
    player->mediaPlayerMenuUsed(entry->representedObject());
    ASSERT_TRUE(settle(player));
    EXPECT_EQ(player->sourcesMenuSelection(), lorem);
    player->eject();
    EXPECT_EQ(player->sourcesMenuSelection(), "");
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !shown.empty() && shown.back().empty(); }, 60));

    // An entry without a path loads nothing.
    player->mediaPlayerMenuUsed(KXMenuRep::make());
    ASSERT_TRUE(settle(player));
    EXPECT_FALSE(player->currentFile());

    Ref<KXFile> textDir = player->defaultSourceFiles().at(4);
    EXPECT_TRUE(isDelegateOf(textDir, player));
    player->prepareToBeDeleted();
    EXPECT_FALSE(isDelegateOf(textDir, player));

    // At the quit a player's entry in the folders expires with it, holding nothing.
    Ref<FilePlayer> last = FilePlayer::make();
    const size_t delegates = textDir->delegateCount();
    {
        basics::FinalTeardown finalTeardown;
        last->prepareToBeDeleted();
    }
    WeakRef<FilePlayer> gone = last;
    last.reset();
    EXPECT_TRUE(gone.expired()) << "a folder's entry kept the player";
    EXPECT_EQ(textDir->delegateCount(), delegates - 1);
}

TEST_F(PlayerTest, TheSourcesMenuIsBuiltWhenReadAndOnlyMarkedOnAChange) {
    // Creation builds nothing: every layer and preview makes a file player.
    Ref<FilePlayer> fresh = FilePlayer::make();
    EXPECT_TRUE(fresh->sourcesMenuIsStale());
    // The source folders' listings may land after the first read and mark the menu, as any change
    // does: they land before the reads below.
    ASSERT_TRUE(fresh->sourcesMenu());
    KXFileManager::defaultManager()->waitUntilIdle();
    while (dispatch::drainMainQueue() > 0) {}
    int told = 0;
    fresh->setSourcesMenuObserver([&told] { ++told; });
    Ref<KXMenuRep> first = fresh->sourcesMenu();
    ASSERT_TRUE(first);
    EXPECT_FALSE(fresh->sourcesMenuIsStale());
    EXPECT_EQ(fresh->sourcesMenu(), first) << "a read of a current menu builds nothing";

    // Changes of a source directory mark the menu (the observer hears once) and build nothing.
    Ref<KXFile> textDir = fresh->defaultSourceFiles().at(4);
    fresh->fileDidChange(textDir);
    fresh->fileDidChange(textDir);
    fresh->fileDidChange(imageItem(green()));
    EXPECT_TRUE(fresh->sourcesMenuIsStale());
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return told >= 1; }, 10));
    dispatch::runMainQueueUntil([] { return false; }, 0.1);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(fresh->sourcesMenuIsStale()) << "the observer's tally read nothing";
    // The next read builds it anew.
    Ref<KXMenuRep> second = fresh->sourcesMenu();
    EXPECT_NE(second, first);
    EXPECT_FALSE(fresh->sourcesMenuIsStale());
    fresh->setSourcesMenuObserver(nullptr);
    fresh->prepareToBeDeleted();
}

// The eject button's model ejects as the user; a receiver on it is stored with the player and
// comes back quietly, and a snapshot without it resets the button.
TEST_F(PlayerTest, TheEjectButtonEjectsAndIsStoredWhenNotDefault) {
    loadAndSettle(imageItem(green()));
    ASSERT_TRUE(player->currentFile());
    const Ref<ButtonUIObject>& eject = player->ejectButton();
    ASSERT_TRUE(eject);
    EXPECT_TRUE(eject->enabled()) << "a file to eject";
    EXPECT_FALSE(player->createSnapshot().has("ejectButton")) << "default: not stored";
    eject->setBoolValue(true);
    EXPECT_FALSE(player->currentFile());
    EXPECT_FALSE(eject->enabled()) << "nothing to eject";

    loadAndSettle(imageItem(green()));
    auto receiver = std::dynamic_pointer_cast<BoolNodeReceiver>(eject->createNewReceiver());
    ASSERT_TRUE(receiver);
    receiver->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    receiver->setSrcString("/OSC/player/eject");
    const Value snap = player->createSnapshot();
    ASSERT_TRUE(snap["ejectButton"].isDictionary()) << snap.debugString();
    Ref<FilePlayer> other = makePlayer();
    other->loadSnapshot(snap);
    EXPECT_EQ(other->createSnapshot()["ejectButton"], snap["ejectButton"]);
    EXPECT_EQ(other->currentFile(), player->currentFile()) << "restored without firing the eject";
    Value without = snap;
    without.remove("ejectButton");
    other->loadSnapshot(without);
    EXPECT_TRUE(other->ejectButton()->defaultState());
    player->setUIItemDescription("Layer 4");
    EXPECT_EQ(eject->uiItemDescription().rfind("Layer 4", 0), 0u) << eject->uiItemDescription();
}

TEST_F(PlayerTest, TheSourcesPopUpPlaysItsChoiceShowsItAndIsStored) {
    // Filled when read; the text directory fills in after the menu was first built.
    const std::string lorem = KXTextFileManager::kLoremIpsumPath;
    auto itemFor = [&](const Ref<PopUpButtonUIObject>& popUp, const std::string& path) -> Ref<KXMenuItemRep> {
        std::shared_lock lock(popUp->menuLock());
        Ref<KXMenuRep> menu = popUp->buttonMenuRep();
        for (long i = 0; menu && i < menu->hierNumberOfItems(); ++i)
            if (entryPath(menu->hierItemAtIndex(i)) == path) return menu->hierItemAtIndex(i);
        return nullptr;
    };
    Ref<PopUpButtonUIObject> popUp;
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return popUp = player->sourcesPopUpButton(), popUp && itemFor(popUp, lorem) != nullptr; }, 10));
    EXPECT_FALSE(popUp->selectedItem());

    // Choosing the item (a view, or one of the pop-up's receivers) plays it; the pop-up shows it.
    popUp->itemChosen(itemFor(popUp, lorem), true);
    ASSERT_TRUE(settle(player));
    ASSERT_TRUE(player->currentFile());
    EXPECT_EQ(player->currentFile()->filePath(), lorem);
    EXPECT_EQ(entryPath(popUp->selectedItem()), lorem);
    // Another load shows no choice.
    loadAndSettle(imageItem(green()));
    EXPECT_FALSE(popUp->selectedItem());

    // Stored with the layer: a receiver on the pop-up comes back in another player.
    popUp->indexReceiver()->loadSnapshot(Value::dictionary({{"src", Value("/OSC/sources/index")}}));
    const Value snap = player->createSnapshot();
    ASSERT_TRUE(snap["sourcesPopUpButton"].isDictionary()) << snap.debugString();
    Ref<FilePlayer> other = makePlayer();
    other->loadSnapshot(snap);
    EXPECT_EQ(other->createSnapshot()["sourcesPopUpButton"], snap["sourcesPopUpButton"]);
    EXPECT_EQ(other->currentFile(), player->currentFile());
    // Described after its owner.
    player->setUIItemDescription("Layer 3");
    EXPECT_NE(popUp->uiItemDescription().find("Layer 3 -> 'Use Source'"), std::string::npos);
}

// A player leaving the live list looks at every other player there. One dropped meanwhile on
// another thread is then held only by that look, and its teardown leaves the same list.
TEST_F(PlayerTest, PlayersDroppedOnTwoThreadsLeaveTheLiveList) {
    const size_t before = FilePlayer::liveFilePlayers().size();
    testenv::finishWithin(std::chrono::seconds(90), "a player's teardown released another under the live list's lock",
                          [] {
                              auto churn = [] {
                                  for (int i = 0; i < 100; ++i) FilePlayer::make();
                              };
                              std::thread other(churn);
                              churn();
                              other.join();
                          });
    // A player's folders are read in the background, which holds it until the read ends.
    KXFileManager::defaultManager()->waitUntilIdle();
    dispatch::drainMainQueue();
    EXPECT_EQ(FilePlayer::liveFilePlayers().size(), before);
}
