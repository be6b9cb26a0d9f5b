// The movie source on movies made by ffmpeg with a grey code per frame (frame n is grey 8n).
#include <gtest/gtest.h>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/library/kinds/KXAVFFile.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/players/sources/movie/PreloadedMovieHolder.h"
#include "platform/foundation/Log.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"

using namespace playertest;

namespace {

// Plays short generated movies through a file player and recognises a frame by the grey in the
// middle of the rendered picture, so a seek is judged by what is shown. A load and a picture both
// arrive later, so the helpers run the main queue until the state they wait for is reached or a
// limit passes. Further tests compare attributes, notifications, snapshots, pre-rolled holders and
// chapter lists. Library items outlive a test, so tests that store attributes work on a copy of
// the movie or take the attribute off again.
Ref<KXFile> movieItem(const std::string& path) { return itemAt(path, 1); }

class MoviePlayerTest : public PlayerTest {
protected:
    Ref<MediaPlayerAVF> movie() {
        return std::dynamic_pointer_cast<MediaPlayerAVF>(player->sourcePlayer(SourceType::Movie));
    }
    // Loads and waits for the holder's report on the main queue.
    bool loadMovie(const Ref<KXFile>& item) {
        player->loadFile(item);
        // Settling covers the file player, while the movie source may still be loading after it.
        // Both are needed before the duration or the span can be read.
        return settle(player) && dispatch::runMainQueueUntil([&] { return !movie()->isLoading(); }, 10);
    }
    // The frame code shown once the picture for the current time has arrived.
    int shownCode(int expected) {
        // Stays -1 if no picture ever comes. After a timeout the caller gets the last code seen,
        // so a failed check tells a wrong frame from a missing one.
        int code = -1;
        dispatch::runMainQueueUntil(
            [&] {
                // Upkeep and rendering are repeated on every turn of the wait, because here
                // nothing else drives the player. An absent or empty picture only means another
                // turn.
                player->renderUpkeep();
                Ref<KXFrame> frame = player->allocAndRenderFrame();
                if (!frame || !frame->img()) return false;
                rendertest::Picture pic = rendertest::readBuffer(frame->img());
                if (pic.width == 0) return false;
                code = mediafix::frameCode(pic.at(pic.width / 2, pic.height / 2).r);
                // Waits for the expected code and not for the first picture, since a picture of
                // the position before the seek may still be delivered first.
                return code == expected;
            },
            10);
        return code;
    }
};

}  // namespace

TEST_F(MoviePlayerTest, PausedSeeksShowTheFrameForTheTime) {
    const std::string path = mediafix::video("h264.mp4");
    ASSERT_FALSE(path.empty());
    Ref<KXFile> item = movieItem(path);
    ASSERT_TRUE(loadMovie(item));
    EXPECT_EQ(player->currentMediaSourceType(), SourceType::Movie);
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    EXPECT_NEAR(player->playerFPS(), 10, 0.01);
    EXPECT_TRUE(player->fileAttributes().size() == 1) << "a movie offers its own controls only";

    movie()->setPaused(true);
    // The order jumps back and then forward, so a picture left over from the time before never
    // happens to be the right one.
    for (double t : {1.0, 0.3, 1.55}) {
        SCOPED_TRACE(t);
        movie()->seekToTime(t);
        // Cut off, not rounded, because a frame stays up until the next one starts: at 10 fps the
        // time 1.55 falls in frame 15.
        const int expected = int(t * mediafix::kFps);
        EXPECT_EQ(shownCode(expected), expected);
    }
    // The in/out span decides the normalised time.
    movie()->setSelection(1.0, 2.0);
    movie()->seekToTime(1.5);
    // Measured within the span: (1.5 - 1.0) / (2.0 - 1.0) = 0.5. Over the whole 2 s movie it would
    // be 0.75.
    EXPECT_NEAR(player->normalizedAdjustedCurrentTime(), 0.5, 1e-6);
    EXPECT_NEAR(player->timeRemaining(), 0.5, 1e-6);
}

TEST_F(MoviePlayerTest, StoredAttributesAreCheckedAndClampTheStart) {
    // A copy of its own: the attributes stay with the library's item for the cases after this one.
    Ref<KXFile> item =
        movieItem(mediafix::writeFile(folder(), "attributes.avi", mediafix::readFile(mediafix::video("mjpeg.avi"))));
    // A start beyond the stored span begins at the span's end.
    item->setAttribute(
        Value::dictionary(
            {{"start", Value::dictionary({{"timeValue", Value(300)}, {"timeScale", Value(600)}, {"flags", Value(1)}})},
             {"duration",
              Value::dictionary({{"timeValue", Value(300)}, {"timeScale", Value(600)}, {"flags", Value(1)}})}}),
        "movRange");
    // The range above begins at 300/600 = 0.5 s and lasts 0.5 s, so it ends at 1.0. A start of 1.8
    // is beyond that and is brought back to 1.0, which is frame 10.
    item->setAttribute(Value(1.8), "start");
    // A number is accepted as a truth value here, unlike the text given for the rate, which is
    // logged and leaves the rate at 1.0.
    item->setAttribute(Value(1), "pause");
    item->setAttribute(Value("fast"), "rate");
    item->setAttribute(Value(7), "timeControl");
    logging::Capture log;
    ASSERT_TRUE(loadMovie(item));
    EXPECT_TRUE(log.contains("attribute rate has a value of the wrong type, skipped"));
    EXPECT_EQ(movie()->rate(), 1.0);
    EXPECT_TRUE(movie()->paused());
    double in = 0, out = 0;
    ASSERT_TRUE(movie()->selection(&in, &out));
    EXPECT_NEAR(in, 0.5, 1e-6);
    EXPECT_NEAR(out, 1.0, 1e-6);
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-6);
    EXPECT_EQ(shownCode(10), 10);

    struct Bad {
        const char* key;
        Value value;
    } bad[] = {{"movRange", Value(3)}, {"loop", Value("Loop")}, {"volume", Value(std::nan(""))}};
    for (const Bad& b : bad) {
        // A new capture for each key, so a message from an earlier entry cannot satisfy this one.
        logging::Capture each;
        player->setValueForAttributeKey(b.value, b.key);
        EXPECT_TRUE(each.contains(std::string("attribute ") + b.key + " has a value of the wrong type")) << b.key;
    }
    EXPECT_EQ(movie()->loopMode(), kLoopModeLoop);
    EXPECT_EQ(movie()->volume(), 1.0);
    // Both signs, because the limit applies to the size of the rate and must hold in reverse as
    // well.
    for (double r : {1e9, -1e9}) {
        movie()->setRate(r);
        EXPECT_EQ(std::abs(movie()->rate()), MediaPlayerAVF::kMaxRate);
    }
}

TEST_F(MoviePlayerTest, AFailedLoadShowsNothingAndEndsTheLoad) {
    ASSERT_TRUE(loadMovie(movieItem(mediafix::video("h264.mp4"))));
    movie()->setPaused(true);
    // A picture has to be on show before the bad load. Without it, the later check that none is
    // left would prove nothing.
    ASSERT_EQ(shownCode(0), 0);
    const std::string whole = mediafix::readFile(mediafix::video("h264.mp4"));
    // Only the first 200 bytes of a good movie, so the file exists and begins properly but cannot
    // be loaded.
    const std::string cut = mediafix::writeFile(folder(), "cut.mp4", whole.substr(0, 200));
    logging::Capture log;
    player->loadFile(movieItem(cut));
    ASSERT_TRUE(settle(player));
    EXPECT_FALSE(movie()->isLoading());
    EXPECT_TRUE(log.contains("couldn't load the movie"));
    EXPECT_FALSE(player->allocAndRenderFrame()) << "no picture of the previous movie";
    // The failed file is still the current one, and its duration is 0. With nothing loaded, as
    // after an eject, it is -1.
    EXPECT_EQ(player->duration(), 0);
}

TEST_F(MoviePlayerTest, TheEndOfTheSpanIsAnnouncedWithTheLayerName) {
    Ref<KXFile> item = movieItem(mediafix::video("mjpeg.avi"));
    ASSERT_TRUE(loadMovie(item));
    std::vector<Value> infos;
    NotificationToken token = NotificationCenter::defaultCenter().addObserver(
        kKXMovieEndedNotification, nullptr, [&](const Notification& n) { infos.push_back(n.userInfo); });
    // Holding at the end lets playback stop at the out point instead of going round. The late
    // start and the doubled rate keep the wait short.
    movie()->setLoopMode(kLoopModeHoldOnEnd);
    movie()->seekToTime(1.7);
    movie()->setRate(2);
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            // Playback is followed by upkeep and rendering, so both must keep running for the end
            // to be noticed. The frame itself is not used.
            player->renderUpkeep();
            player->allocAndRenderFrame();
            return !infos.empty();
        },
        10));
    ASSERT_FALSE(infos.empty());
    // Compares the whole dictionary, so the layer name must be the only entry.
    EXPECT_EQ(infos.front(), Value::dictionary({{"layerName", Value("Layer 1")}}));
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(MoviePlayerTest, LoadsAndEjectsRepeatedly) {
    Ref<KXFile> a = movieItem(mediafix::video("h264.mp4")), b = movieItem(mediafix::video("mjpeg.avi"));
    // The movies alternate, and only every fifth load is waited for, so the others are replaced or
    // ejected without a wait. The eject on every seventh turn falls on a settled load only once,
    // at i = 34.
    for (int i = 0; i < 50; ++i) {
        player->loadFile(i % 2 ? a : b);
        if (i % 5 == 4) {
            settle(player);
            player->allocAndRenderFrame();
        }
        if (i % 7 == 6) player->eject();
    }
    ASSERT_TRUE(settle(player));
    player->eject();
    // The condition is never true, so the queue simply runs for the given time. Reports of
    // abandoned loads get their chance to arrive, and must not bring a movie back after the eject.
    dispatch::runMainQueueUntil([] { return false; }, 0.2);
    EXPECT_EQ(player->duration(), -1);
}

TEST_F(MoviePlayerTest, AMovieOnALayerReachesMainOutput) {
    FilePlayer::installLayerPlayerMaker();
    Ref<Layer> layer = Layer::create();
    // The maker was needed only while the layer was created. It is a static hook, so it is taken
    // out at once and later tests do not get layers with file players.
    LayerSrcController::filePlayerMaker.reset();
    ASSERT_TRUE(layer->setLayerName("Movie Layer"));
    auto fp = std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
    ASSERT_TRUE(fp);
    // Canvas, layer and movie share one size, so the centre of the output is the centre of the
    // movie frame and its grey can be read there.
    c->setCanvasSize({mediafix::kWidth, mediafix::kHeight});
    layer->setLayerSize({mediafix::kWidth, mediafix::kHeight});
    c->insertLayers({layer}, 0, nullptr);
    auto avf = std::dynamic_pointer_cast<MediaPlayerAVF>(fp->sourcePlayer(SourceType::Movie));
    fp->loadFile(movieItem(mediafix::video("prores.mov")));
    ASSERT_TRUE(settle(fp));
    // The fixture's helper loads into the fixture's own player, so the same two waits are written
    // out for the layer's player.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !avf->isLoading(); }, 10));
    avf->setPaused(true);
    avf->seekToTime(1.2);
    int code = -1;
    EXPECT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            rendertest::Picture out = renderMainOutput();
            if (out.width == 0) return false;
            code = mediafix::frameCode(out.at(out.width / 2, out.height / 2).r);
            // 1.2 s at 10 fps is frame 12, shown as grey 96.
            return code == 12;
        },
        10))
        << "last code " << code;
}

TEST_F(MoviePlayerTest, SnapshotsKeepTheTransport) {
    Ref<KXFile> item = movieItem(mediafix::video("mjpeg.avi"));
    ASSERT_TRUE(loadMovie(item));
    movie()->setRate(0.5);
    movie()->setReversed(true);
    movie()->setLoopMode(kLoopModeReversingLoop);
    movie()->setMuted(true);
    const Value snap = player->createSnapshot();
    EXPECT_TRUE(snap["srcAVF"].isDictionary());
    EXPECT_FALSE(snap.has("currentSource")) << "the movie's settings travel under srcAVF only";
    EXPECT_EQ(snap["path"], Value(item->filePath()));

    Ref<FilePlayer> other = makePlayer();
    other->loadSnapshot(snap);
    auto restored = std::dynamic_pointer_cast<MediaPlayerAVF>(other->sourcePlayer(SourceType::Movie));
    // The same item object, not merely an equal path: the snapshot stores the path, and the
    // library leads it back to the item it already has.
    EXPECT_EQ(other->currentFile(), item);
    // Read without waiting for the load, so these come from the snapshot itself. The mute is
    // checked again at the end, once the load has finished and applied its own settings.
    EXPECT_EQ(restored->rate(), 0.5);
    EXPECT_TRUE(restored->reversed());
    EXPECT_EQ(restored->loopMode(), kLoopModeReversingLoop);
    EXPECT_TRUE(restored->muted());
    // The older key name restores the same settings.
    Value older = snap;
    // The settings move to the other key and the current one is removed, so they can be found only
    // under "srcQT".
    older.set("srcQT", snap["srcAVF"]);
    older.remove("srcAVF");
    Ref<FilePlayer> third = makePlayer();
    third->loadSnapshot(older);
    EXPECT_EQ(std::dynamic_pointer_cast<MediaPlayerAVF>(third->sourcePlayer(SourceType::Movie))->loopMode(),
              kLoopModeReversingLoop);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !restored->isLoading(); }, 10));
    EXPECT_TRUE(restored->muted()) << "the load's own settings do not undo the restored ones";
}

TEST_F(MoviePlayerTest, APreRolledMovieIsTakenOverAndHandedBack) {
    PreloadedMovieHolder::installAsPreloadedHolderFactory();
    auto item = std::dynamic_pointer_cast<KXAVFFile>(
        KXFileManager::fileAtPathOfType(mediafix::video("h264_faststart.mp4"), kxfiletype::Movie));
    ASSERT_TRUE(item);
    // A user that wants the movie cached makes the item pre-roll a holder.
    Ref<Keeper> cacheUser = Keeper::make(kxfilestatus::LoadedAndCached);
    item->addDelegate(cacheUser, true);
    // Used to ask whether the item's preload claim is free. The attempt fails while the player
    // holds the claim and succeeds once it has been given back.
    Ref<Object> probe = Keeper::make();
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] {
            // The holder appears first and becomes ready later, so both conditions are polled.
            // Loading before that would not test the takeover of a finished pre-roll.
            auto preloaded = std::dynamic_pointer_cast<PreloadedMovieHolder>(item->playerHolder());
            return preloaded && preloaded->playerStatus() == 1;
        },
        10));
    auto preloaded = std::dynamic_pointer_cast<PreloadedMovieHolder>(item->playerHolder());
    // The holder exists and is kept by the local reference, so the factory is no longer needed and
    // is taken out for later tests.
    KXAVFFile::playerHolderFactory.reset();

    player->loadFile(item);
    ASSERT_TRUE(settle(player));
    EXPECT_FALSE(movie()->isLoading()) << "no second load, no report to wait for";
    // Compares identity: the player must use the very holder that was pre-rolled. The cast brings
    // both sides to the same base type, since the address of a base part can differ from that of
    // the whole object.
    EXPECT_EQ(movie()->playerHolder().get(), static_cast<TimeBasedMediaPlayerProtocol*>(preloaded->holder().get()));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    movie()->setPaused(true);
    movie()->seekToTime(0.5);
    EXPECT_EQ(shownCode(5), 5);
    EXPECT_FALSE(item->trySetPreloadDelegate(probe)) << "claimed by the player";

    player->eject();
    EXPECT_TRUE(item->trySetPreloadDelegate(probe)) << "handed back on eject";
    // The successful attempt above made the probe the item's delegate, so it is cleared again. The
    // item belongs to the library and stays after this test.
    item->trySetPreloadDelegate(nullptr);
    item->removeDelegate(cacheUser, true);
}

TEST_F(MoviePlayerTest, ChaptersComeWithTheMovieAndFollowTheMarks) {
    Ref<KXFile> item = movieItem(mediafix::chapters());
    // The list this case stores goes with it: the library's item outlives the case.
    const std::shared_ptr<void> storedGone(nullptr, [item](void*) { item->removeAttributeForKey("chapters"); });
    ASSERT_TRUE(loadMovie(item));
    const auto titles = [&] {
        std::vector<std::pair<double, std::string>> out;
        const Value list = movie()->chapters();
        // Rounded to hundredths so that times read from the movie's own time scale can be compared
        // with plain decimal literals.
        for (size_t i = 0; i < list.size(); ++i)
            out.emplace_back(std::round(list.at(i)["time"].toDouble() * 100) / 100, list.at(i)["title"].asString());
        return out;
    };
    using List = std::vector<std::pair<double, std::string>>;
    EXPECT_EQ(titles(), (List{{0, "Intro"}, {0.5, "Middle"}, {1.5, "New Chapter"}}));
    EXPECT_EQ(player->valueForAttributeKey("chapters"), movie()->chapters());

    // The chapters are the time slider's marks; the user's edits there edit the chapters.
    const Ref<SliderUIObject>& slider = movie()->timeSlider();
    const auto sliderMarks = [&] {
        std::vector<double> out;
        for (const Ref<SliderUIObjectMark>& m : slider->markArray()->lockCreateArrayCopy())
            out.push_back(m->markValue());
        return out;
    };
    EXPECT_EQ(sliderMarks(), movie()->chapterMarks());
    // An ASSERT, because the edits below address marks by index and need all three.
    ASSERT_EQ(sliderMarks().size(), 3u);

    // Dragging a mark keeps its title; an added mark is a new chapter in time order; a deleted
    // mark takes its chapter away.
    slider->markArray()->lockObjectAtIndex(1)->setMarkValue(0.7);
    EXPECT_EQ(titles(), (List{{0, "Intro"}, {0.7, "Middle"}, {1.5, "New Chapter"}}));
    ASSERT_TRUE(slider->createMarkWithRangedValue(1.2));
    // The new mark at 1.2 is placed between 0.7 and 1.5, so the chapter that was at index 2 is now
    // at index 3.
    EXPECT_EQ(titles(), (List{{0, "Intro"}, {0.7, "Middle"}, {1.2, "New Chapter"}, {1.5, "New Chapter"}}));
    slider->deleteMarkAtIndex(0);
    EXPECT_EQ(titles(), (List{{0.7, "Middle"}, {1.2, "New Chapter"}, {1.5, "New Chapter"}}));

    // Edited in a preview (not on a layer), the marks ask the file inspector to refresh.
    int refreshes = 0;
    MediaPlayerAVF::chaptersEditedInPreview.install([&refreshes] { ++refreshes; });
    // A null pointer with a deleter serves as a scope guard: shared_ptr runs the deleter even for
    // null. The hook refers to the local counter and so must go when the test ends, also on an
    // early return by an ASSERT.
    const std::shared_ptr<void> hookGone(nullptr, [](void*) { MediaPlayerAVF::chaptersEditedInPreview.reset(); });
    ASSERT_TRUE(slider->createMarkWithRangedValue(1.8));
    // The refresh is asked for through the main queue, so the count is right only after the queue
    // has been emptied.
    dispatch::drainMainQueue();
    EXPECT_EQ(refreshes, 1);
    // Index 3 is the mark just added: three chapters were left, and 1.8 comes last in time order.
    slider->deleteMarkAtIndex(3);
    dispatch::drainMainQueue();
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(titles(), (List{{0.7, "Middle"}, {1.2, "New Chapter"}, {1.5, "New Chapter"}}));
    EXPECT_EQ(movie()->chapterClosestToTime(1.2)["time"], Value(1.2));
    // Despite its name the lookup has a reach: 1.1 is only 0.1 away from the chapter at 1.2 and
    // still finds nothing.
    EXPECT_TRUE(movie()->chapterClosestToTime(1.1).isNull());

    // A list set anew keeps the second mark's receiver on the new second mark.
    auto second = slider->markArray()->lockObjectAtIndex(1)->nodeReceiver();
    // The receiver belongs to the mark's place in the list and not to its time or title. It is set
    // on index 1 and must be found on index 1 after the marks were rebuilt.
    second->loadSnapshot(BoolNodeReceiver::createGenericValFromInputSnapshot());
    second->setSrcString("/OSC/chapter/two");
    movie()->setChapters(Value::array({Value::dictionary({{"title", Value("X")}, {"time", Value(0.1)}}),
                                       Value::dictionary({{"title", Value("Y")}, {"time", Value(0.3)}})}));
    EXPECT_EQ(titles(), (List{{0.1, "X"}, {0.3, "Y"}})) << "the rebuild's own mark reports edit nothing";
    EXPECT_EQ(sliderMarks(), (std::vector<double>{0.1, 0.3}));
    EXPECT_EQ(slider->markArray()->lockObjectAtIndex(1)->nodeReceiver()->srcString(), "/OSC/chapter/two");

    // A stored list is checked against the movie before it becomes the marks.
    logging::Capture log;
    player->setValueForAttributeKey(Value("Intro"), "chapters");
    EXPECT_TRUE(log.contains("attribute chapters has a value of the wrong type, skipped"));
    // Two of the four entries must go, the one at 9.0 for lying past the movie's end and the one
    // whose time is not a number. The other two are out of order and have to be sorted to 0.25 and
    // 1.0.
    const Value stored = Value::array({
        Value::dictionary({{"title", Value("B")}, {"time", Value(1.0)}}),
        Value::dictionary({{"title", Value("past the end")}, {"time", Value(9.0)}}),
        Value::dictionary({{"title", Value("nan")}, {"time", Value(std::nan(""))}}),
        Value::dictionary({{"title", Value("A")}, {"time", Value(0.25)}}),
    });
    item->setAttribute(stored, "chapters");
    // The same item is loaded again, and its file still carries the three chapters seen at the
    // start, so the stored list has to take precedence over them.
    ASSERT_TRUE(loadMovie(item));
    EXPECT_EQ(titles(), (List{{0.25, "A"}, {1.0, "B"}})) << "the item's own list wins, checked and sorted";

    player->resetToDefault();
    EXPECT_TRUE(movie()->chapters().empty());
    EXPECT_TRUE(sliderMarks().empty());
    player->eject();
    // The slider outlives the movie and can still be clicked. With nothing loaded, a new mark must
    // not start a chapter list.
    slider->createMarkWithRangedValue(1.0);
    EXPECT_TRUE(movie()->chapters().empty()) << "no movie, no edits";
}
