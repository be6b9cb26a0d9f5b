// The players' button images: the movie player's cache of tile dictionaries read from the
// resources folder, and the file player's shared eject strip tinted with the button colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/players/sources/movie/MediaPlayerAVF.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/app/players/PlayersTestSupport.h"
#include "tests/support/SpawnSelf.h"

namespace fs = std::filesystem;
using namespace playertest;

namespace {

// The movie player's image table: button and slot.
const std::pair<const char*, size_t> kImageButtons[] = {{"reverseButton", 0},  {"playPauseButton", 1},
                                                        {"jumpBackButton", 2}, {"jumpFwdButton", 3},
                                                        {"muteButton", 4},     {"resetInBtn", 5},
                                                        {"resetOutBtn", 6},    {"setInBtn", 7},
                                                        {"setOutBtn", 7},      {"quantizedPlaybackButton", 8},
                                                        {"clockSyncButton", 9}};

// A copy of the shipped button images without the named ones; the process reads its resources
// from there.
std::string resourcesWithout(std::initializer_list<std::string> missing) {
    // Taken before the setenv below points the process at the copy; read afterwards, the copy
    // would be its own source.
    const std::string shipped = paths::resourcesFolder();
    const std::string copy = testenv::makeTempFolder("resources");
    for (const std::string name : MediaPlayerAVF::buttonImageNames()) {
        // Names are compared whole and without ".png", so a caller passes "FilePlayerButton-Mute",
        // not the file name.
        if (std::find(missing.begin(), missing.end(), name) != missing.end()) continue;
        fs::copy_file(shipped + "/" + name + ".png", copy + "/" + name + ".png");
    }
    // The redirection lasts for the rest of the process, so callers run in a child and call this
    // before they touch MediaPlayerAVF.
    setenv("JEXO_RESOURCES", copy.c_str(), 1);
    return copy;
}

// The movie player reads its button images once a process, and a case that reads them from a
// copy of its own runs in a child of its own: true in the parent, which has checked the child.
bool ranInAChild() {
    // The variable marks the child. Returning false there lets the case's body run, and without
    // this check each child would spawn another.
    if (std::getenv("JEXO_TEST_BUTTON_IMAGES_CHILD")) return false;
    // The filter is built from the running case's own suite and name, so the child runs that case
    // alone.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const int status =
        testenv::spawnSelf({"JEXO_TEST_BUTTON_IMAGES_CHILD=1"},
                           {std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()});
    // The exit code means something only after a normal exit, so a child ended by a signal fails
    // here too. The child's own failed expectations reach the parent as a non-zero status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case failed in its child, status " << status;
    return true;
}

// The strips are compared as whole packed pixels, so alpha is forced to 1 to match a fully covered
// pixel.
uint32_t opaque(const ui::Color& c) { return c.withAlpha(1).rgba8(); }

// One colour for each tile, in strip order, read from the theme at each call. If the lookup fails,
// default colours come back so that callers can still index all three.
std::array<ui::Color, 3> themeColors() {
    auto colors = ButtonUIObject::stateTextColors(buttontheme::colorDict()->valueAt({"unselected", "unsync"}));
    EXPECT_TRUE(colors);
    return colors.value_or(std::array<ui::Color, 3>{});
}

TEST(MovieButtonImagesTest, EveryPlayerSharesTheCacheWithTilesAThirdOfTheStrip) {
    Ref<MediaPlayerAVF> a = MediaPlayerAVF::make(), b = MediaPlayerAVF::make();
    // "setInBtn" and "setOutBtn" both map to slot 7, so eleven buttons are checked against ten
    // cached dictionaries.
    for (const auto& [keyPath, slot] : kImageButtons) {
        SCOPED_TRACE(keyPath);
        Ref<ButtonImageTileDict> cached = MediaPlayerAVF::buttonImageTileDict(slot);
        ASSERT_TRUE(cached);
        // Compares references, not pixels: both players must hold the very object the cache holds.
        EXPECT_EQ(a->transportButton(keyPath)->imageTiles().imageTileDict(), cached);
        EXPECT_EQ(b->transportButton(keyPath)->imageTiles().imageTileDict(), cached);
        EXPECT_EQ(a->transportButton(keyPath)->imageTiles().tileSize(), gfx::Size(24, 18));
    }
    EXPECT_FALSE(a->transportButton("clockPickerButton")) << "a pop-up, not a button";
}

TEST(MovieButtonImagesTest, AMissingImageLeavesItsButtonsBareAndAnotherProgramsStripLoads) {
    if (ranInAChild()) return;
    // The two names are left out for different ends: the mute image stays missing, while the play
    // direction image is replaced by the strip drawn below.
    const std::string folder = resourcesWithout({"FilePlayerButton-Mute", "FilePlayerButton-PlayDirection"});
    // ImageMagick's strip of three 10×10 tiles, a white square in each.
    const std::string made = folder + "/FilePlayerButton-PlayDirection.png";
    ASSERT_EQ(std::system(("convert -size 30x10 xc:black -fill white -draw 'rectangle 2,2 7,7' -draw 'rectangle "
                           "12,2 17,7' -draw 'rectangle 22,2 27,7' '" +
                           made + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // Made only once the folder is complete, since the images are read a single time.
    Ref<MediaPlayerAVF> movie = MediaPlayerAVF::make();
    EXPECT_FALSE(MediaPlayerAVF::buttonImageTileDict(4));
    EXPECT_FALSE(movie->transportButton("muteButton")->imageTiles().shown(false, false));
    EXPECT_TRUE(movie->transportButton("playPauseButton")->imageTiles().shown(false, false));

    ButtonImageTiles::Shown reverse = movie->transportButton("reverseButton")->imageTiles().shown(false, false);
    ASSERT_TRUE(reverse);
    EXPECT_EQ(reverse.tileSize, gfx::Size(10, 10));
    const std::array<ui::Color, 3> colors = themeColors();
    for (int tile = 0; tile < 3; ++tile) {
        // The samples fall at x = 5, 15 and 25, each inside its tile's white square (2 to 7, 12 to
        // 17, 22 to 27).
        EXPECT_EQ(reverse.strip->rgbaAt(tile * 10 + 5, 5), opaque(colors[size_t(tile)])) << "tile " << tile;
        // The corners at x = 0, 10 and 20 lie outside the squares; the low byte of the packed
        // pixel is its alpha.
        EXPECT_EQ(reverse.strip->rgbaAt(tile * 10, 0) & 0xFF, 0u) << "black goes transparent";
    }
}

TEST(MovieButtonImagesTest, WithoutTheFirstImageNoButtonGetsTiles) {
    if (ranInAChild()) return;
    resourcesWithout({"FilePlayerButton-PlayDirection"});
    Ref<MediaPlayerAVF> movie = MediaPlayerAVF::make();
    // Slot 1 is filled although slot 0 is not, so the bare buttons below come from the missing
    // first image and not from an unread cache.
    EXPECT_TRUE(MediaPlayerAVF::buttonImageTileDict(1)) << "the others were read";
    for (const auto& [keyPath, slot] : kImageButtons)
        EXPECT_FALSE(movie->transportButton(keyPath)->imageTiles().imageTileDict()) << keyPath;
}

class EjectImageTest : public PlayerTest {};

TEST_F(EjectImageTest, FilePlayersShareTheTintedStripAndRebuildItWhenColoursChange) {
    Ref<ui::Image> shared = FilePlayer::sharedEjectImage();
    ASSERT_TRUE(shared);
    ButtonImageTiles::Shown eject = player->ejectButton()->imageTile();
    EXPECT_EQ(eject.strip, shared);
    EXPECT_EQ(eject.tileSize, gfx::Size(24, 18));
    const std::array<ui::Color, 3> colors = themeColors();
    // With 24-pixel tiles the samples fall at x = 12, 36 and 60.
    for (int tile = 0; tile < 3; ++tile)  // inside the triangle of the glyph
        EXPECT_EQ(shared->rgbaAt(tile * 24 + 12, 8), opaque(colors[size_t(tile)])) << "tile " << tile;

    // Made directly and not through makePlayer(), whose list would keep a reference and stop the
    // player from going away below.
    Ref<FilePlayer> other = FilePlayer::make();
    EXPECT_EQ(other->ejectButton()->imageTile().strip, shared);

    // Changes only the "off" colour, which tints the first tile; that is why the pixel read later
    // is at x = 12.
    ASSERT_TRUE(buttontheme::colorDict()->setValueAt({"unselected", "unsync", "offFontAttribs", "NSColor"},
                                                     keyedarchive::colorValue(ui::Color::redColor())));
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    Ref<ui::Image> rebuilt = FilePlayer::sharedEjectImage();
    ASSERT_TRUE(rebuilt);
    // The old image is still held by this case, so its address can't be reused and the inequality
    // proves a new object.
    EXPECT_NE(rebuilt, shared);
    // Opaque red, packed with red in the high byte and alpha in the low one.
    EXPECT_EQ(rebuilt->rgbaAt(12, 8), 0xFF0000FFu);
    EXPECT_EQ(player->ejectButton()->imageTile().strip, rebuilt);
    EXPECT_EQ(other->ejectButton()->imageTile().strip, rebuilt);

    // A player gone no longer follows the notification.
    Ref<ButtonUIObject> goneButton = other->ejectButton();
    // The button is held apart from its player so its strip can still be read, and the weak
    // reference shows when the player has really gone.
    WeakRef<FilePlayer> gone = other;
    other.reset();
    // The library's threads may hold it a moment longer.
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return gone.expired(); }, 10));
    NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
    EXPECT_EQ(goneButton->imageTile().strip, rebuilt);
    // Compared with the current shared image, not with the earlier one, because this second post
    // may have built another.
    EXPECT_EQ(player->ejectButton()->imageTile().strip, FilePlayer::sharedEjectImage());
}

TEST_F(EjectImageTest, MissingColoursAreLoggedAndTheButtonKeepsItsImage) {
    struct Case {
        // Where the theme is broken: the first case puts a number in place of the whole
        // dictionary, the second empties the attributes of one state.
        ColorDict::Path path;
        Value broken;
        const char* line;
    };
    const Case cases[] = {
        {{"unselected", "unsync"},
         Value(1),
         "\t\terr: couldn't get a color dict, -[FilePlayer _loadButtonImageResources]"},
        {{"unselected", "unsync", "transitionFontAttribs"},
         Value::dictionary(),
         "\t\terr: couldn't get a color, -[FilePlayer _loadButtonImageResources]"},
    };
    Ref<ColorDict> theme = buttontheme::colorDict();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Saved before it is overwritten, because the theme is shared and the second case's path
        // lies inside the first's.
        const Value saved = theme->valueAt(c.path);
        Ref<ui::Image> before = player->ejectButton()->imageTile().strip;
        ASSERT_TRUE(before);
        ASSERT_TRUE(theme->setValueAt(c.path, c.broken));
        // Capturing starts just before the post, so the count of one covers this rebuild alone.
        logging::Capture log;
        NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
        EXPECT_EQ(log.count(c.line), 1u);
        // A failed rebuild leaves no shared image, yet the button keeps the strip it already had.
        EXPECT_FALSE(FilePlayer::sharedEjectImage());
        EXPECT_EQ(player->ejectButton()->imageTile().strip, before);
        ASSERT_TRUE(theme->setValueAt(c.path, saved));
        // Rebuilds from the restored colours, so the next case starts with a shared image again.
        NotificationCenter::defaultCenter().post(kRedrawButtonsNotification);
        EXPECT_TRUE(FilePlayer::sharedEjectImage());
    }
}

}  // namespace
