// Text items on a file player: the text source draws the current unit of the item's text (or
// the attributes' "TXTString") in the chosen style at the render size, and the glyphs land
// where the style puts them; the stepper picks the unit.
#include <gtest/gtest.h>

#include "app/library/kinds/KXFileClip.h"
#include "app/players/sources/text/MediaPlayerText.h"
#include "app/players/sources/text/MediaPlayerTextStyle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/app/players/PlayersTestSupport.h"

using namespace playertest;
using rendertest::RGBA;

namespace {

// A text file written by the shell, at a path of its own: the library keeps an item's stored
// attributes (a stepper mode, a style) for the process, and a case run again must not find them.
Ref<KXFile> textItem(const std::string& name, const std::string& text) {
    static int made = 0;
    const std::string path = folder() + "/" + std::to_string(++made) + "-" + name;
    EXPECT_EQ(std::system(("printf '%s' '" + text + "' > '" + path + "'").c_str()), 0);
    return itemAt(path, 4);
}

Value style(const std::string& name) {
    return Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", Value(name)}})}});
}
Value rgba(double r, double g, double b, double a) { return Value::array({r, g, b, a}); }

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;  // y from the bottom
    bool empty() const { return maxX < 0; }
    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
};

template <typename Pred>
Box boxOf(const rendertest::Picture& pic, Pred pred) {
    Box box;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (pred(pic.at(x, y))) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

bool red(const RGBA& p) { return p.a > 200 && p.r > 200 && p.g < 60 && p.b < 60; }
bool black(const RGBA& p) { return p.a > 200 && p.r < 40 && p.g < 40 && p.b < 40; }
bool inked(const RGBA& p) { return p.a > 200; }

class TextPlayerTest : public PlayerTest {
protected:
    void TearDown() override {
        UserDefaults::standard().removeObjectForKey("FileDefaultTextStyle");
        PlayerTest::TearDown();
    }
    Ref<MediaPlayerText> text() { return std::dynamic_pointer_cast<MediaPlayerText>(player->currentSource()); }
    rendertest::Picture frame() {
        Ref<MediaPlayerText> source = text();
        EXPECT_TRUE(source);
        Ref<KXFrame> f = source ? source->allocAndRenderFrame() : nullptr;
        EXPECT_TRUE(f && f->img());
        return f && f->img() ? rendertest::readBuffer(f->img()) : rendertest::Picture{};
    }
};

}  // namespace

TEST_F(TextPlayerTest, DrawsTheItemsTextInTheStoredLookAtTheRenderSize) {
    Ref<KXFile> item = textItem("h.txt", "H");
    item->setAttribute(Value::dictionary({{"Size", Value(0.3)}, {"Color", rgba(1, 0, 0, 1)}}), "uiBuilderQC");
    player->setPlayerSize({200, 100});
    loadAndSettle(item);
    ASSERT_EQ(player->currentMediaSourceType(), SourceType::Text);
    ASSERT_TRUE(text());
    EXPECT_EQ(text()->fileString(), "H");
    EXPECT_EQ(text()->selectedStyleName(), "Centered Text");
    const rendertest::Picture pic = frame();
    ASSERT_EQ(pic.width, 200);
    ASSERT_EQ(pic.height, 100);
    const Box h = boxOf(pic, red);
    ASSERT_FALSE(h.empty());
    // Capitals 0.3 of the frame high, in the middle of it, in another family too.
    EXPECT_NEAR(h.height(), 30, 2.5);
    EXPECT_NEAR((h.minX + h.maxX) / 2.0, 100, 2.5);
    EXPECT_NEAR((h.minY + h.maxY) / 2.0, 50, 6);
    EXPECT_EQ(pic.at(2, 2).a, 0);

    player->setValueForAttributeKey(Value::dictionary({{"Font", Value("DejaVu Serif Condensed")}}), "uiBuilderQC");
    EXPECT_NEAR(boxOf(frame(), red).height(), 30, 2.5);

    // A new size redraws at that size; sizes out of range are clamped by the file player.
    player->setPlayerSize({0, 0});
    EXPECT_EQ(frame().width, 1);
    player->setPlayerSize({100000, 12});
    const rendertest::Picture wide = frame();
    EXPECT_EQ(wide.width, MediaPlayer::maxTextureSide());
    EXPECT_EQ(wide.height, 12);
}

TEST_F(TextPlayerTest, TheAttributesTextAndStyleWin) {
    Ref<KXFile> item = textItem("i.txt", "I");
    item->setAttribute(Value("WWWWWW"), "TXTString");
    item->setAttribute(style("Outlined Text"), "TXTStyleControl");
    item->setAttribute(Value::dictionary({{"Size", Value(0.3)}, {"Outline Width", Value(0.04)}}), "uiBuilderQC");
    player->setPlayerSize({300, 100});
    loadAndSettle(item);
    ASSERT_TRUE(text());
    EXPECT_EQ(text()->fileString(), "WWWWWW");
    EXPECT_EQ(text()->selectedStyleName(), "Outlined Text");
    EXPECT_EQ(player->valueForAttributeKey("TXTString"), Value("WWWWWW"));
    EXPECT_EQ(player->valueForAttributeKey("TXTStyleControl"), style("Outlined Text"));
    const rendertest::Picture pic = frame();
    const Box ink = boxOf(pic, inked), outline = boxOf(pic, black);
    EXPECT_GT(ink.width(), 150);
    ASSERT_FALSE(outline.empty());
    // The outline (4 pixels) surrounds the white glyphs.
    EXPECT_NEAR(outline.minX, ink.minX, 1);
    const Box fill = boxOf(pic, [](const RGBA& p) { return p.a > 200 && p.r > 230 && p.b > 230; });
    EXPECT_NEAR(fill.minX - outline.minX, 4, 1.5);

    // Outside a load, a style change takes effect at once and resets the look to the style's.
    text()->setValueForAttributeKey(style("Drop Shadow Text"), "TXTStyleControl");
    EXPECT_EQ(text()->selectedStyleName(), "Drop Shadow Text");
    EXPECT_EQ(text()->styleValues(), MediaPlayerTextStyle::valuesForStyle("Drop Shadow Text"));
    EXPECT_TRUE(boxOf(frame(), black).empty());
    // A style of another system is not among ours: the first style plays.
    text()->setValueForAttributeKey(style("Scroller.qtz"), "TXTStyleControl");
    EXPECT_EQ(text()->selectedStyleName(), "Centered Text");
}

TEST_F(TextPlayerTest, DefaultStyleOnlyForTheFirstText) {
    UserDefaults::standard().setObject("FileDefaultTextStyle", Value("Typewriter Text"));
    loadAndSettle(textItem("a.txt", "alpha"));
    ASSERT_TRUE(text());
    EXPECT_EQ(text()->selectedStyleName(), "Typewriter Text");
    text()->setValueForAttributeKey(style("Outlined Text"), "TXTStyleControl");
    // The next texts without a stored style keep the one chosen, also after an eject.
    loadAndSettle(textItem("b.txt", "beta"));
    EXPECT_EQ(text()->fileString(), "beta");
    EXPECT_EQ(text()->selectedStyleName(), "Outlined Text");
    player->eject();
    loadAndSettle(textItem("c.txt", "gamma"));
    EXPECT_EQ(text()->selectedStyleName(), "Outlined Text");
    // A default that names no style gives the first.
    UserDefaults::standard().setObject("FileDefaultTextStyle", Value("Nope"));
    Ref<FilePlayer> fresh = makePlayer();
    fresh->loadFile(textItem("c.txt", "gamma"));
    ASSERT_TRUE(settle(fresh));
    auto source = std::dynamic_pointer_cast<MediaPlayerText>(fresh->currentSource());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->selectedStyleName(), "Centered Text");
}

TEST_F(TextPlayerTest, TextChangesRedrawAndEjectEmpties) {
    player->setPlayerSize({120, 60});
    Ref<KXFile> item = textItem("d.txt", "I");
    item->setAttribute(Value::dictionary({{"Size", Value(0.5)}}), "uiBuilderQC");
    loadAndSettle(item);
    ASSERT_TRUE(text());
    const int narrow = boxOf(frame(), inked).width();
    player->setValueForAttributeKey(Value("IIIIII"), "TXTString");
    EXPECT_EQ(text()->fileString(), "IIIIII");
    const int wide = boxOf(frame(), inked).width();
    EXPECT_GT(wide, 3 * narrow);
    // Edits in the text view keep the unit's range and still redraw.
    text()->fileElement()->textDidEndEditing("WWWWWW");
    EXPECT_GT(boxOf(frame(), inked).width(), wide + narrow);
    text()->fileElement()->textViewEnterKeyPressed("IIIIII");
    EXPECT_EQ(boxOf(frame(), inked).width(), wide);
    {
        logging::Capture log;
        player->setValueForAttributeKey(Value(int64_t(5)), "TXTString");
        EXPECT_TRUE(log.contains("attribute TXTString has a value of the wrong type, skipped"));
    }
    Ref<MediaPlayerText> source = text();
    player->eject();
    EXPECT_FALSE(source->allocAndRenderFrame());
    // An item of another kind is not played.
    logging::Capture log;
    source->loadFile(imageItem(picture("red.png", "-size 4x4 xc:red")), Value());
    EXPECT_TRUE(log.contains("err, default- returning -[MediaPlayerText loadFile:withAttributes:]"));
    EXPECT_FALSE(source->allocAndRenderFrame());
}

TEST_F(TextPlayerTest, TheStepperDrawsOneUnitAtATimeAndIsStored) {
    player->setPlayerSize({240, 60});
    Ref<KXFile> item = textItem("e.txt", "I IIIIII");
    item->setAttribute(Value::dictionary({{"Size", Value(0.5)}}), "uiBuilderQC");
    loadAndSettle(item);
    ASSERT_TRUE(text());
    std::vector<std::string> keys;
    for (const Ref<FileAttributeDescriptor>& d : text()->fileAttributes()) keys.push_back(d->attributeKey());
    EXPECT_EQ(keys, (std::vector<std::string>{"localPresetItemGroup", "TXTString", "txtFileElementGroup",
                                              "txtSrcElementGroup", "QCUIBuilder"}));
    Ref<FileElement> stepper = text()->fileElement();
    EXPECT_EQ(stepper->fileString(), "I IIIIII");
    const int first = boxOf(frame(), inked).width();
    ASSERT_GT(first, 0);
    stepper->parseFwdButtonUsed();
    const int second = boxOf(frame(), inked).width();
    EXPECT_GT(second, 3 * first) << "the second word";

    // Lines: the whole text; the mode is stored with the item and comes back with it.
    stepper->parseModePopUpButton()->selectItemAtIndex(KXStringParser::kLine, false);
    stepper->parseModePopUpButtonUsed();
    EXPECT_GT(boxOf(frame(), inked).width(), second + first);
    const Value stored = player->valueForAttributeKey("TXTFileElement");
    ASSERT_TRUE(stored.isDictionary());
    item->setAttribute(stored, "TXTFileElement");
    Ref<FilePlayer> fresh = makePlayer();
    fresh->setPlayerSize({240, 60});
    fresh->loadFile(item);
    ASSERT_TRUE(settle(fresh));
    auto other = std::dynamic_pointer_cast<MediaPlayerText>(fresh->currentSource());
    ASSERT_TRUE(other);
    EXPECT_EQ(other->fileElement()->parseMode(), KXStringParser::kLine);
    EXPECT_EQ(other->fileElement()->currentString(), "I IIIIII");

    // An eject empties the text and keeps the modes.
    player->eject();
    EXPECT_EQ(stepper->fileString(), "");
    EXPECT_EQ(stepper->parseMode(), KXStringParser::kLine);
}

TEST(TextPlayerStyles, SnapshotAndLookRoundTrip) {
    Ref<MediaPlayerText> a = MediaPlayerText::make();
    EXPECT_FALSE(a->createSnapshot().has("builtInUIItems"));
    a->loadStyleSnapshot(style("Drop Shadow Text"));
    a->setStyleValues(Value::dictionary(
        {{"Size", Value(0.2)}, {"Color", rgba(0, 1, 0, 1)}, {"Alignment", Value("left")}, {"Unknown", Value(1)}}));
    a->fileElement()->parseModePopUpButton()->selectItemAtIndex(KXStringParser::kSentence, false);
    a->fileElement()->parseModePopUpButtonUsed();
    const Value snap = a->createSnapshot();
    EXPECT_EQ(snap["builtInUIItems"]["txtSrc"], style("Drop Shadow Text"));
    EXPECT_TRUE(snap["builtInUIItems"]["txtFile"].isDictionary());
    EXPECT_EQ(snap["uiBuilder"]["Size"], Value(0.2));
    EXPECT_EQ(snap["uiBuilder"]["Alignment"], Value(int64_t(1)));  // wrong type: kept
    EXPECT_FALSE(snap["uiBuilder"].has("Unknown"));
    Ref<MediaPlayerText> b = MediaPlayerText::make();
    b->loadSnapshot(snap);
    EXPECT_EQ(b->selectedStyleName(), "Drop Shadow Text");
    EXPECT_EQ(b->styleValues(), a->styleValues());
    EXPECT_EQ(b->fileElement()->parseMode(), KXStringParser::kSentence);

    // Unusable numbers in a look fall back to the style's.
    Value bad = MediaPlayerTextStyle::valuesForStyle("Centered Text");
    bad.set("Size", Value(-3.0));
    bad.set("Alignment", Value(9));
    const ui::TextRasterStyle raster = MediaPlayerTextStyle::rasterStyle(bad, 100);
    EXPECT_GE(raster.font.pointSize(), 1);
    EXPECT_EQ(raster.alignment, gfx::TextAlignment::Right);
}

// The file player keeps a text item's shown text with its snapshot and gives it back to the
// source that plays the item; a clip keeps its text with its own attributes instead.
TEST_F(TextPlayerTest, SnapshotsKeepTheTextOfATextItemOnly) {
    Ref<KXFile> item = textItem("s.txt", "from the file");
    loadAndSettle(item);
    ASSERT_TRUE(text());
    player->setValueForAttributeKey(Value("typed"), "TXTString");
    const Value snap = player->createSnapshot();
    EXPECT_EQ(snap["TXTString"], Value("typed"));
    EXPECT_TRUE(snap["currentSource"].isDictionary());

    Ref<FilePlayer> other = makePlayer();
    other->loadSnapshot(snap);
    ASSERT_EQ(other->currentFile(), item);
    auto restored = std::dynamic_pointer_cast<MediaPlayerText>(other->currentSource());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->fileString(), "typed");

    loadAndSettle(KXFileClip::createFileClipWithFile(item, nullptr));
    ASSERT_TRUE(text());
    EXPECT_FALSE(player->createSnapshot().has("TXTString"));
}
