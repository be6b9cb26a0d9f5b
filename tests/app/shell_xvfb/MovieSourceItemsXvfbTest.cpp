// The Source tab of a layer that plays an ffmpeg-made movie from a media bin: its transport
// buttons (pause, reverse, mute, quantised playback, a jump, an in point) and its clock and
// sound pop-ups are the movie player's own item controls. A right press shows each one's item
// menu, a receiver set there moves it with a message from oscsend, and a reopen of the saved
// project by a second process finds each control's value, receiver, sender and preset again.

#include <gtest/gtest.h>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/players/sources/movie/MoviePlayerTransportView.h"
#include "app/render/controllers/LayerSrcController.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ItemTableXvfbSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace {
// Both processes need these two names: the second reads its home folder from the environment
// variable kHome and opens the project saved as kProject.
constexpr const char* kHome = "JEXO_MOVIE_ITEMS_HOME";
constexpr const char* kProject = "Movie Items";

// The first process writes this file under its own home and the second looks for it under the home
// in kHome, so the two must be the same folder.
std::string heldFile(const std::string& home) { return home + "/movie-items-held.txt"; }

// Null for a null layer, for a player that is not a FilePlayer and for a source that is not a
// MediaPlayerAVF, so a caller can poll it while the clip is still loading.
Ref<MediaPlayerAVF> movieOf(const Ref<Layer>& layer) {
    auto player = layer ? std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer()) : nullptr;
    return player ? std::dynamic_pointer_cast<MediaPlayerAVF>(player->currentSource()) : nullptr;
}

// The first layer in array order whose movie has a duration above 0 wins. A movie still without
// one is skipped, which lets the reopening process wait on this for the movie to be ready.
Ref<MediaPlayerAVF> theMovie() {
    for (const Ref<Layer>& l : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy())
        if (Ref<MediaPlayerAVF> m = movieOf(l); m && m->duration() > 0) return m;
    return nullptr;
}

// The two pop-ups have accessors of their own; any other key goes to transportButton as it is. The
// reopened process looks models up through the same keys, so a renamed key has to change in the
// rows too.
Ref<KXUIObject> modelOf(MediaPlayerAVF& m, const std::string& key) {
    if (key == "clockPickerButton") return m.clockPickerButton();
    if (key == "audioOutputsPopUpButton") return m.audioOutputsPopUpButton();
    return m.transportButton(key);
}
}  // namespace

TEST(MovieSourceItemsXvfbTest, TheMovieTransportsButtonsAndPopUpsAreItemControlsThatAReopenKeeps) {
    Ref<AppController> c = itemtable::launch();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    itemtable::OSCFeed osc;
    ASSERT_TRUE(osc.open());
    Ref<KXPlugin> clock = shellxvfb::newPluginFromThePluginsTab(*c, "Clock");
    ASSERT_TRUE(clock);
    Ref<Layer> layer = shellxvfb::newLayerFromTheLayersTab(*app, *c);
    ASSERT_TRUE(layer);
    Ref<MediaBrowser> bin = shellxvfb::newMediaBinFromTheFileMenu(*app, *c);
    ASSERT_TRUE(bin);
    // 20 s at 10 frames a second leaves room for the in point row, which seeks to 5 s.
    const std::string file = mediafix::make("movie_items_20s.avi",
                                            "ffmpeg -v error -y -f lavfi -i \"testsrc=s=64x48:r=10:d=20\" "
                                            "-c:v mjpeg -q:v 2");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(shellxvfb::dropAndClickTheFirstClip(*app, *bin, {file}));
    Ref<MediaPlayerAVF> m;
    // The condition also assigns m, so the movie found by the last poll is the one used below.
    ASSERT_TRUE(app->runUntil([&] { return (m = movieOf(layer)) && m->duration() > 0; }, 30)) << "no movie plays";

    Ref<FilePlayerSourceView> sourceView = shellxvfb::showSourceTab(*app, *c, layer);
    ASSERT_TRUE(sourceView);
    ASSERT_TRUE(app->runUntil([&] { return sourceView->stripView() != nullptr; }, 30)) << "no transport strip";
    auto strip = std::dynamic_pointer_cast<MoviePlayerTransportView>(sourceView->stripView());
    ASSERT_TRUE(strip);
    // The setInBtn check writes into these by reference, so they have to outlive the rows.
    double in = 0, out = 0;
    using itemtable::Row;
    // The checks capture m by reference and read the player itself, not the button. For setInBtn
    // the seek to 5 s makes the difference: an in point left at 0 fails in > 4, one set near 5
    // passes.
    const std::vector<Row> rows = {
        {"playPauseButton", modelOf(*m, "playPauseButton"), "f 1", [&] { return m->paused(); }},
        {"reverseButton", modelOf(*m, "reverseButton"), "f 1", [&] { return m->reversed(); }},
        {"muteButton", modelOf(*m, "muteButton"), "f 1", [&] { return m->muted(); }},
        {"quantizedPlaybackButton", modelOf(*m, "quantizedPlaybackButton"), "f 1",
         [&] { return m->quantizer()->enabled(); }},
        {"setInBtn", modelOf(*m, "setInBtn"), "f 1", [&] { return m->selection(&in, &out) && in > 4; }, false,
         [&] { m->seekToTime(5); }},
        {"clockPickerButton", modelOf(*m, "clockPickerButton"), "s '" + clock->pluginName() + "'",
         [&] { return m->quantizer()->desiredClockName() == clock->pluginName(); }},
        {"audioOutputsPopUpButton", modelOf(*m, "audioOutputsPopUpButton"), "s '<Default Output>'",
         [&] { return m->audioPopUps().outputIndex == 0; }},
    };
    itemtable::driveTable(*app, strip, rows, osc);
    // A fatal assertion inside driveTable only returns from that helper, so without this line the
    // test would go on and save a half-driven table.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    app->processEvents(0.2);
    itemtable::writeHeld(rows, heldFile(testenv::homeFolder()));
    // Once m is null the rows' checks must not run again, as they dereference it.
    m.reset();
    strip.reset();
    sourceView.reset();
    layer.reset();
    bin.reset();
    // The last argument has to match the suite and name of the test below, DISABLED_ prefix
    // included.
    itemtable::saveAndReopenElsewhere(*c, kProject, kHome,
                                      "MovieSourceItemsXvfbTest.DISABLED_ReopenedMovieHoldsWhatWasSaved");
}

// The second process, started by the test above on its home.
TEST(MovieSourceItemsXvfbTest, DISABLED_ReopenedMovieHoldsWhatWasSaved) {
    Ref<AppController> c = itemtable::reopen(kHome, kProject, [] { return theMovie() != nullptr; });
    Ref<MediaPlayerAVF> m = theMovie();
    ASSERT_TRUE(c && m);
    itemtable::expectHeld(heldFile(std::getenv(kHome)), [&](const std::string& key) { return modelOf(*m, key); });
    m.reset();
    ProjPlugins::singleton()->deleteAllPlugins();
    c->tearDown();
}
