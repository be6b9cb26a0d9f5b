// The packer, and atlases: sizing, growth, the in-place glyph path, the size cap, colour bytes
// and fallback fonts.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kits/glkit/text/FontAtlas.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "kits/glkit/text/GlyphRasterizer.h"
#include "kits/glkit/text/SkylineBinPack.h"
#include "platform/bufferpool/KXBuffer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/kits/glkit/text/TextTestSupport.h"

namespace {

// Edges are half-open: rectangles that merely touch, such as x 0 to 10 beside x 10 to 20, do not
// overlap. The packer may therefore place items side by side with no gap.
bool overlaps(const SkylineBinPack::Rect& a, const SkylineBinPack::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(SkylineBinPackTest, PlacesWithoutOverlapTurnsWhenOnlyTurnedFitsAndFailsWhenFull) {
    // Expected placements follow from the areas: a 20 x 20 bin takes four 10 x 10 items and
    // refuses the fifth. Zero-sized items are never placed, and a failed insert must leave the
    // packer usable for the items after it.
    struct Case {
        const char* name;
        int binW, binH;
        std::vector<std::pair<int, int>> items;
        size_t expectPlaced;
        int expectTurn;  // -1: either
    };
    const Case cases[] = {
        {"mixed sizes", 64, 64, {{10, 20}, {30, 5}, {7, 7}, {20, 20}, {64, 3}, {3, 40}}, 6, -1},
        {"only fits turned", 10, 100, {{50, 5}}, 1, 1},
        {"too big either way", 16, 16, {{17, 17}}, 0, 0},
        {"bin fills up", 20, 20, {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {10, 10}}, 4, 0},
        {"empty item", 20, 20, {{0, 5}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkylineBinPack packer;
        // One large placement in a large bin comes first, so that a second Init which kept any old
        // skyline or bin size would spoil the results below.
        packer.Init(999, 999);
        packer.Insert(500, 500, SkylineBinPack::LevelMinWasteFit);
        packer.Init(c.binW, c.binH);  // forgets the earlier placement
        std::vector<SkylineBinPack::Rect> placed;
        bool turned = false;
        for (auto [w, h] : c.items) {
            SkylineBinPack::Rect r = packer.Insert(w, h, SkylineBinPack::LevelMinWasteFit);
            // A rectangle with no width or height is the packer's way of saying that the item was
            // not placed.
            if (r.width == 0 || r.height == 0) continue;
            EXPECT_TRUE((r.width == w && r.height == h) || (r.width == h && r.height == w));
            // A turn shows only as a changed width, so a square never counts as turned. The 50 x 5
            // item in a bin 10 wide comes back as 5 x 50.
            turned |= r.width != w;
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.width, c.binW);
            EXPECT_LE(r.y + r.height, c.binH);
            for (const auto& other : placed) EXPECT_FALSE(overlaps(r, other));
            placed.push_back(r);
        }
        EXPECT_EQ(placed.size(), c.expectPlaced);
        if (c.expectTurn >= 0) {
            EXPECT_EQ(turned, c.expectTurn == 1);
        }
    }
}

using gltexttest::TextTest;

// Fixture for atlases made outside the registry, with a shared check of their bitmap and glyph
// rectangles. Tests hold on to glyph infos, which stay current only until the atlas is laid out
// again.
class FontAtlasTest : public TextTest {
protected:
    void TearDown() override {
        // The cap is static and applies to all atlases, so a test that sets it would otherwise
        // limit the tests that run after it.
        FontAtlas::setAtlasSideCap(0);
        TextTest::TearDown();
    }
    // The registry keeps every atlas for the life of the process: each test starts with an
    // atlas of its own, outside the registry.
    static gfx::FontDescription dejaVu(double size) { return gfx::FontDescription{"DejaVu Sans", size}; }
    static Ref<FontAtlas> freshAtlas(double size) { return FontAtlas::initWithFont(dejaVu(size)); }

    // Every covered pixel is white; glyph rectangles lie inside the bitmap and do not overlap.
    static void expectSoundLayout(const Ref<FontAtlas>& atlas, const std::vector<Ref<FontAtlasGlyphInfo>>& infos) {
        // The infos must all belong to the present layout and none may be null. Rectangles
        // gathered before a growth would be compared with a bitmap they no longer describe.
        const gfx::Size side = atlas->cpuBufferSize();
        EXPECT_EQ(side.width, side.height);
        const std::vector<uint8_t> bytes = atlas->copyCPUBuffer();
        size_t covered = 0, offWhite = 0;
        // A pixel is 4 bytes with alpha last. Pixels with alpha 0 are skipped, as their colour
        // never shows.
        for (size_t i = 0; i < bytes.size(); i += 4) {
            if (!bytes[i + 3]) continue;
            ++covered;
            if (bytes[i] != 255 || bytes[i + 1] != 255 || bytes[i + 2] != 255) ++offWhite;
        }
        EXPECT_GT(covered, 0u);
        EXPECT_EQ(offWhite, 0u) << "colour bytes changed where glyphs are drawn";
        for (size_t i = 0; i < infos.size(); ++i) {
            const gfx::Rect& r = infos[i]->rect();
            EXPECT_GE(r.minX(), 0);
            EXPECT_GE(r.minY(), 0);
            EXPECT_LE(r.maxX(), side.width);
            EXPECT_LE(r.maxY(), side.height);
            for (size_t j = i + 1; j < infos.size(); ++j) {
                // A text with repeated letters gives the same info several times, such as the
                // three "l" in "Hello, world"; those are one rectangle, not an overlap.
                if (infos[j] != infos[i]) {
                    EXPECT_FALSE(r.intersects(infos[j]->rect())) << i << " " << j;
                }
            }
        }
    }
};

TEST_F(FontAtlasTest, FirstGlyphSetSizesTheAtlasAndLaterSetsRestartFromTheLargestMultiplier) {
    const gfx::FontDescription font = dejaVu(13);
    Ref<FontAtlas> registered = FontAtlas::fontAtlasForFont(font);
    ASSERT_TRUE(registered);
    EXPECT_EQ(FontAtlas::fontAtlasForFont(gfx::FontDescription{"DejaVu Sans", 13}), registered);
    EXPECT_FALSE(FontAtlas::fontAtlasForFont(std::nullopt));
    EXPECT_FALSE(FontAtlas::initWithFont(std::nullopt));
    Ref<FontAtlas> atlas = freshAtlas(13);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(FontAtlas::defaultGlyphString().size(), 94u);
    // An atlas has no bitmap until a first lookup tells it which multiplier to lay out.
    EXPECT_EQ(atlas->cpuBufferSize(), gfx::Size());

    ASSERT_TRUE(atlas->glyphInfoForGlyphString(u"a", 1.0, true));
    const double width = glyphs::widthOf(font, 1.0, FontAtlas::defaultGlyphString());
    // The starting side is a quarter of the width of the default string set on one line, cut to a
    // whole number: a width of 751 gives 187. Looking up just "a" is enough, because the first
    // lookup at a multiplier brings in the whole default set.
    const double initial = std::trunc(width / 4);
    EXPECT_EQ(atlas->cpuBufferSize(), (gfx::Size{initial, initial})) << "fits at the initial side";
    ASSERT_TRUE(atlas->atlasBuffer());
    EXPECT_EQ(atlas->atlasBuffer()->size(), atlas->cpuBufferSize());
    expectSoundLayout(atlas, atlas->glyphInfoForString(std::string("Hello, world"), 1.0, true));

    // A second glyph set restarts from the initial side of multiplier 2 and grows as needed.
    ASSERT_TRUE(atlas->glyphInfoForGlyphString(u"a", 2.0, true));
    const double side = atlas->cpuBufferSize().width;
    EXPECT_GE(side, std::trunc(width * 2 / 4));
    // Both sets are collected after the new layout is in place, so their infos describe one
    // bitmap. The same 94 characters appear once per multiplier, which makes 188 separate glyphs.
    std::vector<Ref<FontAtlasGlyphInfo>> both = atlas->glyphInfoForString(FontAtlas::defaultGlyphString(), 1.0, true);
    for (auto& info : atlas->glyphInfoForString(FontAtlas::defaultGlyphString(), 2.0, true)) both.push_back(info);
    EXPECT_EQ(both.size(), 188u);
    expectSoundLayout(atlas, both);
}

TEST_F(FontAtlasTest, LookupsOfBadArgumentsGiveNothing) {
    Ref<FontAtlas> atlas = freshAtlas(14);
    // A key is exactly one UTF-16 unit with a multiplier above 0. NaN has its own case because
    // every ordered comparison with it is false, so a plain test for "less than or equal to 0"
    // would let it through.
    struct Case {
        std::u16string glyph;
        double multiplier;
    } cases[] = {{u"ab", 1.0}, {u"", 1.0}, {u"a", 0.0}, {u"a", -1.0}, {u"a", std::nan("")}};
    for (const Case& c : cases) EXPECT_FALSE(atlas->glyphInfoForGlyphString(c.glyph, c.multiplier, true));
    // Outside the basic plane: two halves, each a glyph of its own.
    EXPECT_EQ(atlas->glyphInfoForString(std::string("\xF0\x9D\x84\x9E"), 1.0, true).size(), 2u);
}

TEST_F(FontAtlasTest, NewGlyphsGoIntoTheSameTextureAndEarlierGlyphsStayWhite) {
    Ref<FontAtlas> atlas = freshAtlas(15);
    ASSERT_TRUE(atlas->glyphInfoForGlyphString(u"a", 1.0, true));
    dispatch::runMainQueueUntil([] { return false; }, 0.05);  // the first layout's notice
    Ref<KXBuffer> texture = atlas->atlasBuffer();
    const gfx::Size side = atlas->cpuBufferSize();
    // Declared before the token, and so destroyed after it, because the observer writes to the
    // counter by reference. The first layout's notice was delivered above and is not counted.
    std::atomic<int> notices{0};
    NotificationToken token = FontAtlas::notificationCenter().addObserver(
        FontAtlas::kFontAtlasBufferRefreshNotification, atlas, [&](const Notification&) { ++notices; });

    std::vector<Ref<FontAtlasGlyphInfo>> infos = atlas->glyphInfoForString(FontAtlas::defaultGlyphString(), 1.0, true);
    // These lie beyond the default set, so each one has to be packed into the free space of the
    // existing bitmap.
    for (char16_t c : std::u16string(u"\u00e9\u00e8\u00fc\u00df\u0416\u03a9")) {
        Ref<FontAtlasGlyphInfo> info = atlas->glyphInfoForGlyphString(std::u16string(1, c), 1.0, true);
        ASSERT_TRUE(info);
        infos.push_back(info);
    }
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    // The same texture object, the same side and no notice together show that the glyphs were
    // added in place; labels already built from this atlas stay valid.
    EXPECT_EQ(atlas->atlasBuffer(), texture);
    EXPECT_EQ(atlas->cpuBufferSize(), side);
    EXPECT_EQ(notices.load(), 0);
    expectSoundLayout(atlas, infos);

    // The texture holds what the bitmap holds.
    const glkittest::Pixels uploaded = read(texture);
    const std::vector<uint8_t> bytes = atlas->copyCPUBuffer();
    // The texture is read as pixels and the bitmap as bytes, hence the factor 4. Both have the
    // same row order, so the loop below compares them index by index.
    ASSERT_EQ(uploaded.size() * 4, bytes.size());
    size_t differing = 0;
    for (size_t i = 0; i < uploaded.size(); ++i) differing += uploaded[i].a != bytes[i * 4 + 3];
    EXPECT_EQ(differing, 0u);
}

TEST_F(FontAtlasTest, AGlyphThatDoesNotFitGrowsTheAtlasOnceAndAnnouncesTheNewLayout) {
    Ref<FontAtlas> atlas = freshAtlas(30);
    ASSERT_TRUE(atlas->glyphInfoForGlyphString(u"a", 1.0, true));
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    std::atomic<int> notices{0};
    NotificationToken token = FontAtlas::notificationCenter().addObserver(
        FontAtlas::kFontAtlasBufferRefreshNotification, atlas, [&](const Notification& n) {
            // The observer is registered for this atlas alone, and the notice has to name it as
            // its object.
            EXPECT_EQ(n.object, atlas);
            ++notices;
        });

    logging::Capture capture;
    double side = atlas->cpuBufferSize().width;
    Ref<KXBuffer> texture = atlas->atlasBuffer();
    char16_t c = 0x00C0;
    Ref<FontAtlasGlyphInfo> last;
    // Adds one character at a time until the side changes, with 0x0250 as a stop after 400 of
    // them. c is advanced as part of the call, so c - 1 is the character that caused the growth.
    while (atlas->cpuBufferSize().width == side && c < 0x0250)
        last = atlas->glyphInfoForGlyphString(std::u16string(1, c++), 1.0, true);
    ASSERT_NE(atlas->cpuBufferSize().width, side) << "the atlas never had to grow";
    // The new side is 1.1 times the old one, rounded up to a multiple of 256 unless it already is
    // one: 200 gives 220 and then 256, 450 gives 495 and then 512.
    int expected = int(1.1 * side);
    if (expected % 256) expected = (expected / 256 + 1) * 256;
    EXPECT_EQ(atlas->cpuBufferSize().width, expected);
    EXPECT_NE(atlas->atlasBuffer(), texture);
    ASSERT_TRUE(last);
    EXPECT_EQ(atlas->glyphInfoForGlyphString(std::u16string(1, char16_t(c - 1)), 1.0, true), last)
        << "the lookup that caused the growth answers in the new layout";
    // The failed attempt to place the glyph is logged before the atlas grows, even though the
    // lookup itself succeeds.
    EXPECT_TRUE(capture.contains("couldnt cache glyph for string"));
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return notices.load() >= 1; }, 5.0));
    // The wait above ends at the first notice; this further time lets a second one arrive, so that
    // the count of exactly 1 means something.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
    EXPECT_EQ(notices.load(), 1);
    expectSoundLayout(atlas, atlas->glyphInfoForString(FontAtlas::defaultGlyphString(), 1.0, true));
}

TEST_F(FontAtlasTest, AtTheSizeCapNewGlyphsAreLeftOutAndEarlierOnesStay) {
    Ref<FontAtlas> atlas = freshAtlas(31);
    ASSERT_TRUE(atlas->glyphInfoForGlyphString(u"a", 1.0, true));
    const double side = atlas->cpuBufferSize().width;
    // With the cap at the present side the atlas cannot grow, so new glyphs get only the space
    // still free.
    FontAtlas::setAtlasSideCap(int(side));
    size_t leftOut = 0;
    for (char16_t c = 0x00C0; c < 0x0250; ++c)
        leftOut += !atlas->glyphInfoForGlyphString(std::u16string(1, c), 1.0, true);
    EXPECT_GT(leftOut, 0u);
    EXPECT_EQ(atlas->cpuBufferSize().width, side);
    EXPECT_EQ(atlas->glyphInfoForString(FontAtlas::defaultGlyphString(), 1.0, true).size(), 94u);

    // A new glyph set at the cap keeps what fits instead of growing without end.
    ASSERT_NO_FATAL_FAILURE(atlas->glyphInfoForGlyphString(u"a", 3.0, true));
    // At multiplier 3 the starting side alone would be larger than the cap, so the cap must limit
    // the first size as well as later growth. How many glyphs fit is left open; those that do must
    // form a sound layout.
    EXPECT_LE(atlas->cpuBufferSize().width, side);
    expectSoundLayout(atlas, atlas->glyphInfoForString(FontAtlas::defaultGlyphString(), 3.0, true));
}

TEST_F(FontAtlasTest, AMissingFontFallsBackToAnInstalledOne) {
    Ref<FontAtlas> atlas = FontAtlas::fontAtlasForFont(gfx::FontDescription{"No Such Family Qzx", 12});
    ASSERT_TRUE(atlas);
    std::vector<Ref<FontAtlasGlyphInfo>> infos = atlas->glyphInfoForString(std::string("Abc"), 1.0, true);
    ASSERT_EQ(infos.size(), 3u);
    for (auto& info : infos) EXPECT_GT(info->rect().size.width, 0);
    Ref<FontAtlasLabel> label = FontAtlasLabel::initWithString("Abc", gfx::FontDescription{"No Such Family Qzx", 12});
    // An empty label is already 2 wide from its padding, so only more than 2 shows that glyphs
    // were found.
    EXPECT_GT(label->labelSize().width, 2);
}

TEST_F(FontAtlasTest, DiagnosticExportWritesNumberedPNGsOrSaysWhy) {
    namespace fs = std::filesystem;
    Ref<FontAtlas> atlas = freshAtlas(17);
    logging::Capture capture;
    atlas->_writeAtlasToDisk();
    EXPECT_TRUE(capture.contains("rep nil")) << "nothing to write before the first glyph set";
    ASSERT_TRUE(atlas->glyphInfoForGlyphString(u"a", 1.0, true));

    const fs::path desktop = fs::path(paths::homeFolder()) / "Desktop";
    // Without the folder the export has nowhere to write and must report that rather than create
    // it.
    fs::remove_all(desktop);
    atlas->_writeAtlasToDisk();
    EXPECT_TRUE(capture.contains("null destination"));

    fs::create_directories(desktop);
    atlas->_writeAtlasToDisk();
    atlas->_writeAtlasToDisk();
    std::vector<fs::path> files;
    for (auto& entry : fs::directory_iterator(desktop)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u) << "the second export takes the next free number";
    for (auto& file : files) {
        EXPECT_NE(file.filename().string().find("-FontAtlasTestExport-"), std::string::npos);
        std::ifstream in(file, std::ios::binary);
        // The 8 bytes are the signature that opens every PNG file. The buffer starts as zeros, so
        // a file that is too short compares unequal, and the length is passed because nothing
        // terminates the bytes.
        char signature[8] = {};
        in.read(signature, 8);
        EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    }
    fs::remove_all(desktop);
}

TEST_F(FontAtlasTest, ThreadsLookingUpWhileTheAtlasGrowsSeeConsistentLayouts) {
    Ref<FontAtlas> atlas = freshAtlas(32);
    std::vector<std::thread> threads;
    std::atomic<int> missing{0};
    // Each thread has its own 30 characters, from 0x0100 up to 0x0177 for all four, and odd
    // threads use multiplier 2. New glyphs and a new glyph set thus arrive at the same time.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (char16_t c = char16_t(0x0100 + t * 30); c < char16_t(0x0100 + t * 30 + 30); ++c) {
                Ref<FontAtlasGlyphInfo> info =
                    atlas->glyphInfoForGlyphString(std::u16string(1, c), t % 2 ? 2.0 : 1.0, true);
                // Only the presence of the info is checked here: another thread may replace the
                // layout at any moment, so its rectangle is judged after the join.
                if (!info) ++missing;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(missing.load(), 0);
    // Cache the rest first: a lookup that grows the atlas replaces every earlier info.
    for (double m : {1.0, 2.0})
        for (char16_t c = 0x0100; c < 0x0178; ++c) atlas->glyphInfoForGlyphString(std::u16string(1, c), m, true);
    // By now everything is cached, so this pass cannot grow the atlas and its infos share one
    // layout.
    std::vector<Ref<FontAtlasGlyphInfo>> all;
    for (double m : {1.0, 2.0})
        for (char16_t c = 0x0100; c < 0x0178; ++c)
            if (auto info = atlas->glyphInfoForGlyphString(std::u16string(1, c), m, true)) all.push_back(info);
    expectSoundLayout(atlas, all);
    // Delivers the notices of these growths here, so that they do not arrive during a later test.
    dispatch::runMainQueueUntil([] { return false; }, 0.05);
}

}  // namespace
