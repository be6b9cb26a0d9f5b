// Image-tile buttons: the tile dictionary made from a black-and-white strip (one tinted strip
// per look of the button theme) and the tiles a button model draws from.

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;

// Checks how a black-and-white strip becomes a dictionary of tinted strips, and which strip a
// button model then draws from. whiteStrip makes the input, three tiles wide and all white, so a
// tinted tile has exactly the colour it was tinted with. The tests read pixels of the results,
// compare strips by identity, and count the renders a FakeView is asked for when the tiles change.
Ref<ui::Image> whiteStrip(int tileWidth, int height) {
    Ref<ui::Image> strip = ui::Image::make(tileWidth * 3, height);
    for (int x = 0; x < strip->width(); ++x)
        for (int y = 0; y < height; ++y) strip->setColorAt(x, y, ui::Color::whiteColor());
    return strip;
}

uint32_t opaque(const ui::Color& c) { return c.withAlpha(1).rgba8(); }

TEST(ButtonImageTilesTest, TheDictionaryHoldsTheStripTintedForEveryLook) {
    EXPECT_FALSE(ButtonUIObject::_allocColorDictForImage(nullptr));
    Ref<ButtonImageTileDict> dict = ButtonUIObject::_allocColorDictForImage(whiteStrip(4, 3));
    ASSERT_TRUE(dict);
    // Two selections times two sync states.
    EXPECT_EQ(dict->entries().size(), 4u);
    const Value theme = buttontheme::defaultColors();
    for (const char* selection : {"selected", "unselected"}) {
        for (const char* sync : {"sync", "unsync"}) {
            SCOPED_TRACE(std::string(selection) + " " + sync);
            Ref<ui::Image> image = dict->image(selection, sync);
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), 12) << "three tiles side by side";
            EXPECT_EQ(image->height(), 3);
            auto colors = ButtonUIObject::stateTextColors(theme[selection][sync]);
            ASSERT_TRUE(colors);
            // Reads one pixel in each tile, at x 1, 5 and 9. The text colours come in the order of
            // the tiles.
            for (int tile = 0; tile < 3; ++tile) EXPECT_EQ(image->rgbaAt(tile * 4 + 1, 1), opaque((*colors)[tile]));
        }
    }
    // The looks differ where the theme does: the "on" text of a synced button is green.
    EXPECT_NE(dict->image("selected", "sync")->rgbaAt(9, 1), dict->image("selected", "unsync")->rgbaAt(9, 1));
}

TEST(ButtonImageTilesTest, ALookWithoutItsTextColoursIsLeftOut) {
    const ScopedButtonTheme themeBack;
    // An empty dictionary in place of the text attributes leaves the "on" tile without a colour.
    ASSERT_TRUE(buttontheme::colorDict()->setValueAt({"selected", "unsync", "onFontAttribs"}, Value::dictionary()));
    Ref<ButtonImageTileDict> dict = ButtonUIObject::_allocColorDictForImage(whiteStrip(2, 2));
    ASSERT_TRUE(dict);
    // The look is missing as a whole instead of being stored with two tinted tiles; the other
    // three are not affected.
    EXPECT_EQ(dict->entries().size(), 3u);
    EXPECT_FALSE(dict->image("selected", "unsync"));
    EXPECT_TRUE(dict->image("selected", "sync"));
}

TEST(ButtonImageTilesTest, TheModelDrawsTheTilesOfItsLookAndRedrawsWhenTheyChange) {
    Ref<ButtonUIObject> button = ButtonUIObject::make();
    Ref<FakeView> view = FakeView::make();
    button->addView(view);
    EXPECT_FALSE(button->imageTile()) << "the plain look";

    Ref<ButtonImageTileDict> dict = ButtonUIObject::_allocColorDictForImage(whiteStrip(5, 4));
    int renders = view->renders.load();
    button->useThisImageTileDict(dict, {5, 4});
    // Only a rise is checked, so the number of renders per change stays free.
    EXPECT_GT(view->renders.load(), renders);
    ButtonImageTiles::Shown shown = button->imageTile();
    EXPECT_EQ(shown.strip, dict->image("unselected", "unsync")) << "neither inspected nor driven by a receiver";
    EXPECT_EQ(shown.tileSize, gfx::Size(5, 4));
    // Asks for another look directly, without inspecting the button or giving it a receiver.
    EXPECT_EQ(button->imageTiles().shown(true, true).strip, dict->image("selected", "sync"));

    Ref<ui::Image> single = whiteStrip(1, 1);
    button->useThisImageTile(single, {1, 1});
    EXPECT_EQ(button->imageTiles().shown(true, false).strip, single) << "one strip serves every look";
    // A single strip replaces the dictionary, so the two are not held side by side.
    EXPECT_FALSE(button->imageTiles().imageTileDict());

    renders = view->renders.load();
    // A zero width is enough to count as empty, though the height is valid and a dictionary is
    // passed.
    button->useThisImageTileDict(dict, {0, 4});
    EXPECT_FALSE(button->imageTile()) << "an empty tile size removes the tiles";
    EXPECT_GT(view->renders.load(), renders);
}
TEST(ButtonImageTilesTest, StripsThatAreNotThreeTilesWideAreRefusedWithALogLine) {
    Ref<ButtonUIObject> button = ButtonUIObject::make();
    struct Case {
        int stripTileWidth;
        gfx::Size tileSize;
        // The strip is 12 wide: tiles of 4 fit, tiles of 5 would need 15. A width of 0 and a
        // height of 0.5 are refused as values.
        const char* logged;
    } cases[] = {
        {4, {4, 3}, nullptr},
        {4, {5, 3}, "isn't sized correctly"},
        {4, {0, 3}, "passed invalid value"},
        {4, {4, 0.5}, "passed invalid value"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a line logged for an earlier one cannot match.
        logging::Capture log;
        button->useThisImageTile(whiteStrip(c.stripTileWidth, 3), c.tileSize);
        // The button is the same for all cases and got tiles in the first, so a refused strip must
        // also remove the tiles set before it.
        EXPECT_EQ(bool(button->imageTile()), c.logged == nullptr) << c.tileSize.width;
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.tileSize.width;
        }
    }
}

}  // namespace
