// The slider control's drawing pieces painted into an image in the order the control's sprites
// draw them, checked pixel by pixel against the colours of the default theme.

#include <cmath>
#include <functional>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/SliderBadges.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiobjects/slider/SliderControlDrawing.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"

namespace {
using namespace uitest;
using namespace sliderlayout;
using SliderDrawingTest = SliderFixture;

// Size of the bar in pixels. The tests' sample points are worked out from it: value 0.5 falls at x
// = 80 and mid-height is y = 12.
constexpr int kW = 160, kH = 24;

struct Painted {
    Ref<ui::Image> image;
    // Must equal the image's real height, because at() uses it to flip y. The default fits only
    // images made kH high.
    int height = kH;
    // The pixel at (x, y) of the drawing's coordinates (y up), as 0..255 components.
    std::array<int, 4> at(double x, double y) const {
        // Image rows count from the top, so y = 0 reads row 23 of a 24-high image and y = 23 reads
        // row 0. Fractions are cut off, so (100.5, 12.0) reads column 100, row 11.
        uint32_t p = image->rgbaAt(int(x), height - 1 - int(y));
        return {int(p >> 24), int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
};

// Unpacks in the same order as Painted::at, red in the top byte, so the two can be compared
// directly. The optional is dereferenced unchecked: pass only a colour that is present.
std::array<int, 4> rgba8(const std::optional<ui::Color>& c) {
    uint32_t p = c->rgba8();
    return {int(p >> 24), int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

// Compares component by component, alpha included. The default tolerance of 3 absorbs rounding in
// blending, while a larger one also accepts partly covered edge pixels.
bool near(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance = 3) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string str(const std::array<int, 4>& a) {
    return std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2]) + "," + std::to_string(a[3]);
}

// Paints s as the control does: sprites bottom first, then decorations and overlays.
Painted paint(const SliderUIObject& s, const Layout& l, const sliderdraw::Colors& c, bool marksLocked,
              const sliderdraw::Overlay& overlay, int width = kW, int height = kH) {
    Painted out{ui::Image::make(width, height), height};
    auto ctx = gfx::Context::forImage(out.image);
    // A known base colour, 0.1 * 255 rounded to 26, lets a test recognise pixels that no drawing
    // step touched.
    ctx->setFillColor(ui::Color::white(0.1));
    ctx->fillRect(gfx::Rect(0, 0, width, height));
    sliderdraw::Outline outline;
    // The outline is worked out from this layout before its first use, since both the background
    // and the decorations draw with it.
    outline.update(l.bgPath, l.barBand);
    // The result has to reach drawRightEnv below, so the background, head and both envelope steps
    // belong to one pass over the same context and keep this order.
    const bool saved = sliderdraw::drawBackground(*ctx, l, c, outline, std::nullopt);
    sliderdraw::drawHead(*ctx, l, c, s.value(), s.fillValue());
    sliderdraw::drawLeftEnv(*ctx, l, c, s.minEnv(), s.inspected());
    sliderdraw::drawRightEnv(*ctx, l, c, s.maxEnv(), s.inspected(), saved);
    for (const auto& m : l.marks) sliderdraw::drawMark(*ctx, l, m, c, marksLocked, gfx::Rect(0, 0, width, height));
    sliderdraw::drawDecorations(*ctx, l, c, outline, s);
    sliderdraw::drawOverlays(*ctx, l, overlay);
    // Pending drawing must reach the image before the caller reads its pixels.
    ctx->flush();
    return out;
}

// An overlay with nothing but its area set, which leaves the bar's colours unchanged. Tests switch
// on single effects from this starting point.
sliderdraw::Overlay bounds() {
    sliderdraw::Overlay o;
    o.bounds = gfx::Rect(0, 0, kW, kH);
    return o;
}

// Takes the slider's value and envelope as they are at the call, so set those first. Marks are
// fractions of the width, not pixels: 0.5 means x = 80.
Layout barOf(const SliderUIObject& s, std::vector<double> marks = {}) {
    return layoutSlider(gfx::Rect(0, 0, kW, kH), false, s.value(), s.minEnv(), s.maxEnv(), marks, false, 0.0);
}

// With the width of 160, the envelope runs from x = 32 (0.2) to x = 144 (0.9) and the head stands
// at 80. So x = 10 and x = 150 lie outside the envelope, 50 in the fill and 120 in bare
// background. The sample at 150 is taken low, at y = 3, because the value text sits at mid-height
// near the right edge.
TEST_F(SliderDrawingTest, BarShowsFillHeadEnvelopeAndMarksInThemeColours) {
    auto s = slider();
    s->setSliderName(std::string());  // no name: the middle of the bar stays clear of text
    s->setDoubleValue(0.5);
    s->setMinEnv(0.2);
    s->setMaxEnv(0.9);
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    const double mid = kH / 2.0;
    struct Case {
        const char* what;
        bool locked;
        double x, y;
        std::optional<ui::Color> want;
    } cases[] = {
        {"fill between origin and value", true, 50, mid, c.fill},
        {"head", true, 80, mid, c.slider},
        {"below the envelope", true, 10, mid, c.env},
        {"above the envelope", true, 150, 3, c.env},
        {"background", true, 120, mid, c.bg},
        {"locked mark: line only", true, 100, 19, c.ips},
        {"locked mark: no body beside the line", true, 98, 19, c.bg},
        {"unlocked mark body", false, 98, 19, c.unlockedIPs},
    };
    for (const auto& k : cases) {
        // The extra half pixel centres the mark on column 100, which the line case samples. Column
        // 98 is then beside the line but still within the body of an unlocked mark.
        Painted p = paint(*s, barOf(*s, {100.5 / kW}), c, k.locked, bounds());
        EXPECT_TRUE(near(p.at(k.x, k.y), rgba8(k.want))) << k.what << ": " << str(p.at(k.x, k.y));
    }
}

TEST_F(SliderDrawingTest, ColoursFollowThePublishedThemeAndTheSlidersState) {
    auto s = slider();
    // A separate copy of the defaults, which the edits below do not reach, so it can serve as the
    // expected value throughout.
    const Value theme = slidercolors::generateDefaultColorDict();
    EXPECT_EQ(sliderdraw::Colors::forSlider(*s)->bg,
              keyedarchive::colorFromValue(theme["unselected"]["unsync"]["SliderColorBG"]));
    // Changes only the "unselected" branch of the published theme. The later check on the
    // inspected slider therefore still expects the default from "selected".
    slidercolors::edit([](Value& t) {
        t["unselected"]["unsync"].set("SliderColorBG", keyedarchive::colorValue(ui::Color::redColor()));
    });
    EXPECT_EQ(sliderdraw::Colors::forSlider(*s)->bg, ui::Color::redColor());
    s->setInspected(true);
    EXPECT_EQ(sliderdraw::Colors::forSlider(*s)->bg,
              keyedarchive::colorFromValue(theme["selected"]["unsync"]["SliderColorBG"]));
    // The slider is still inspected, so the branch it needs is now gone and forSlider has to
    // return no colours instead of falling back to "unselected".
    slidercolors::edit([](Value& t) { t.remove("selected"); });
    EXPECT_FALSE(sliderdraw::Colors::forSlider(*s));
    // The published theme is shared by all sliders, so the defaults go back for whatever runs
    // next.
    slidercolors::publish(slidercolors::generateDefaultColorDict());
}

TEST_F(SliderDrawingTest, OverlaysForDisabledLearnAndDrops) {
    auto s = slider();
    s->setSliderName(std::string());
    // At 0 the fill and head stay at the left end, so the sample at x = 120 shows plain background
    // under the overlay.
    s->setDoubleValue(0);
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    const ui::Color clear = ui::Color::white(0.1);
    const auto bg = rgba8(c.bg);
    // Expected result of an additive tint: each colour component is summed and capped at 255, and
    // alpha is left alone. Adding 51 to 230 gives 255, not 281.
    auto plus = [](std::array<int, 4> a, ui::Color add) {
        const auto b = rgba8(add);
        for (int i = 0; i < 3; ++i) a[i] = std::min(255, a[i] + b[i]);
        return a;
    };
    // Expected result of the disabled veil: 35% of the bar's colour and 65% of the clear colour. A
    // component of 100 over a clear colour of 26 becomes 35 + 16.9, rounded to 52.
    auto veil = [&](std::array<int, 4> a) {
        const auto b = rgba8(clear);
        for (int i = 0; i < 3; ++i) a[i] = int(std::lround(a[i] * 0.35 + b[i] * 0.65));
        return a;
    };
    const ui::Color learn{0.2, 0.1, 0.0, 1};
    using O = sliderdraw::Overlay;
    struct Case {
        const char* what;
        std::function<void(O&)> set;
        std::array<int, 4> want;
    } cases[] = {
        {"plain", [](O&) {}, bg},
        {"disabled",
         [&](O& o) {
             o.enabled = false;
             o.clearColor = clear;
         },
         veil(bg)},
        {"disabled without clear colour", [](O& o) { o.enabled = false; }, bg},
        {"hardware learn",
         [&](O& o) {
             o.hardwareLearn = true;
             o.hlmColor = learn;
         },
         plus(bg, learn)},
        {"data-source drop", [](O& o) { o.dataSourceDrop = true; }, plus(bg, ui::Color::redColor())},
        {"both drops: red wins", [](O& o) { o.dataSourceDrop = o.oscSendDrop = true; },
         plus(bg, ui::Color::redColor())},
        {"OSC-send drop", [](O& o) { o.oscSendDrop = true; }, plus(bg, ui::Color::greenColor())},
        {"no inspection clicks: no learn tint",
         [&](O& o) {
             o.preventClickInspect = o.hardwareLearn = true;
             o.hlmColor = learn;
         },
         bg},
    };
    for (const auto& k : cases) {
        // Each case starts from a fresh overlay, so no flag carries over from the case before.
        O overlay = bounds();
        k.set(overlay);
        Painted p = paint(*s, barOf(*s), c, true, overlay);
        EXPECT_TRUE(near(p.at(120, kH / 2.0), k.want)) << k.what << ": " << str(p.at(120, kH / 2.0));
    }
}

TEST_F(SliderDrawingTest, LockedSliderShowsTheLockIcon) {
    auto s = slider();
    s->setSliderName(std::string());
    s->setDoubleValue(0);
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    // One layout serves both paintings, so the icon's appearance can come only from the slider's
    // lock state, which the decorations read while drawing.
    const Layout l = barOf(*s);
    // Counts bright pixels in the icon's box by their red component. The first check expects 0,
    // which also shows that the background there is too dark to be counted.
    auto lit = [&](const Painted& p) {
        int n = 0;
        for (double x = l.lockIcon.minX(); x < l.lockIcon.maxX(); ++x)
            for (double y = l.lockIcon.minY(); y < l.lockIcon.maxY(); ++y) n += p.at(x, y)[0] > 200;
        return n;
    };
    EXPECT_EQ(lit(paint(*s, l, c, true, bounds())), 0);
    s->setLockUIFlag(true);
    EXPECT_GT(lit(paint(*s, l, c, true, bounds())), 10);
}

// The box spans x 10 to 110 and is 40 high. Widths of 30 put the value at 78 and the name at 12 to
// 42, so both are centred at y = (40 - 10) / 2 = 15. Widths of 60 would overlap, the value
// starting at 48 and the name ending at 72, so the value drops to 0 and the name rises to 30.
TEST_F(SliderDrawingTest, TextsStackWhenTheyOverlap) {
    const gfx::Rect B(10, 0, 100, 40);
    struct Case {
        double valueWidth, nameWidth;
        double valueY, nameY;
    } cases[] = {{30, 30, 15, 15}, {60, 60, 0, 30}};
    for (const auto& c : cases) {
        sliderdraw::TextPlacement t = sliderdraw::placeTexts(B, {c.valueWidth, 10}, {c.nameWidth, 10});
        EXPECT_EQ(t.value.x(), 110 - c.valueWidth - 2);
        EXPECT_EQ(t.name.x(), 12);
        EXPECT_EQ(t.value.y(), c.valueY) << c.valueWidth;
        EXPECT_EQ(t.name.y(), c.nameY) << c.nameWidth;
    }
}

TEST_F(SliderDrawingTest, NamesDrawInTheColourTheirAttributesGiveNow) {
    // The render thread keeps what it works out from a text's attributes; each new set, and
    // the first one again, must show.
    auto s = slider();
    s->setSliderName(std::string("WWWW"));
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    const Value first = s->sliderNameText()->fontAttributes();
    // Searches the left half only, where the name is drawn, to keep the value text out of the
    // count. The tolerance of 40 takes in glyph edges blended with the background.
    auto countNear = [&](const Painted& p, ui::Color colour) {
        int n = 0;
        for (int x = 0; x < kW / 2; ++x)
            for (int y = 0; y < kH; ++y) n += near(p.at(x, y), rgba8(colour), 40);
        return n;
    };
    const ui::Color red = ui::Color::redColor(), green = ui::Color::greenColor();
    std::vector<Painted> painted;
    for (const ui::Color& colour : {red, green, red}) {
        // Starting from the same copy each round makes the colour the only difference between the
        // attribute sets.
        Value attribs = first;
        attribs.set("NSColor", keyedarchive::colorValue(colour));
        s->sliderNameText()->setFontAttributes(attribs);
        painted.push_back(paint(*s, barOf(*s), c, true, bounds()));
    }
    // The count is compared with the painting in the other colour, not with zero, because some
    // pixels of the bar itself may be near the colour.
    EXPECT_GT(countNear(painted[0], red), countNear(painted[1], red) + 3);
    EXPECT_GT(countNear(painted[1], green), countNear(painted[0], green) + 3);
    // Red after green must match the first red exactly, so a result kept from the green round
    // would show up here.
    EXPECT_EQ(painted[2].image->pixels(), painted[0].image->pixels());
    s->sliderNameText()->setFontAttributes(first);
}

TEST_F(SliderDrawingTest, BadgesSitRightToLeftLeftOfTheValue) {
    gSliderSoftTakeoverMode = 2;
    auto s = slider();
    s->setSliderName(std::string("N"));
    // Keeps the head at about x = 3, well away from the badge's box near the value text.
    s->setDoubleValue(0.02);
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->createNewReceiver());
    r->setSrcString(uniquePath("/OSC/drawbadges"));
    r->setEnabled(true);
    s->setLastReceivedMouseValue(0.8);
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    // The reference picture has to be painted before the soft-takeover flag goes on.
    Painted none = paint(*s, barOf(*s), c, true, bounds());

    s->setSoftTakeoverFlag(true);
    // Stops the test here if the flag was not accepted, since the pixel counts below mean
    // something only with a badge showing.
    ASSERT_TRUE(s->softTakeoverFlag());
    SliderBadges::loadBadgeImageResources();
    // Read again after the flag change, as the relevant dictionary depends on the slider's state.
    const sliderdraw::Colors cs = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    Painted one = paint(*s, barOf(*s), cs, true, bounds());

    const std::string value = s->valueText()->string();
    // Repeats the placement of the value text, 2 pixels in from the right edge. For a text 30 wide
    // it starts at 128, and the 13-wide badge with its gap of 2 then covers x 113 to 126.
    const double valueX = kW - 2 - sliderdraw::textSize(value, s->valueText()->fontAttributes()).width;
    const double badgeX = valueX - 13 - 2;
    // Somewhere in the badge's box the image differs from the bar without badges; nothing
    // changes left of it.
    int changed = 0, changedOutside = 0;
    // Ends just short of the value text, so that its blended edge is not taken for a change.
    for (int x = 0; x < int(valueX) - 1; ++x)
        for (int y = 0; y < kH; ++y) {
            // A pixel counts only if it matches neither the earlier picture nor the current
            // background, so a mere change of background colour with the flag is not mistaken for
            // a badge.
            bool differs = !near(one.at(x, y), none.at(x, y), 1) && !near(one.at(x, y), rgba8(cs.bg), 1);
            if (!differs) continue;
            (x >= badgeX && x < badgeX + 13 ? changed : changedOutside)++;
        }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(changedOutside, 0);
}

TEST_F(SliderDrawingTest, PresetButtonsRoundTheOuterCorners) {
    auto s = slider();
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    struct Case {
        int index, count;
        bool leftCorner, rightCorner;  // filled at that top corner
    } cases[] = {{0, 3, false, true}, {1, 3, true, true}, {2, 3, true, false}, {0, 1, false, true}};
    for (const auto& k : cases) {
        // Unlike paint, this lays down no base colour, so alpha alone tells whether the button
        // covers a corner.
        Painted p{ui::Image::make(kW, kH)};
        {
            auto ctx = gfx::Context::forImage(p.image);
            sliderdraw::drawPreset(*ctx, gfx::Rect(10, 0, 20, kH), c, k.index, k.count, "", Value());
            ctx->flush();
        }
        // The button covers columns 10 to 29 and the image's full height, so these two samples are
        // its outermost pixels in the top row.
        EXPECT_EQ(p.at(10, kH - 1)[3] > 128, k.leftCorner) << k.index << "/" << k.count;
        EXPECT_EQ(p.at(29, kH - 1)[3] > 128, k.rightCorner) << k.index << "/" << k.count;
        EXPECT_TRUE(near(p.at(20, kH / 2.0), rgba8(c.presetFill))) << k.index;
    }
}

TEST_F(SliderDrawingTest, DialDrawsNoWedgeAtTheFillOrigin) {
    auto s = slider();
    s->setSliderName(std::string());
    const sliderdraw::Colors c = sliderdraw::Colors::fromDict(s->getRelevantColorDict());
    auto dial = [&](double value) {
        s->setDoubleValue(value);
        // The value must be set before this line, because the layout takes it as a number. The
        // second argument selects the dial instead of the bar.
        Layout l = layoutSlider(gfx::Rect(0, 0, 64, 64), true, s->value(), 0, 1, {}, false, 0.0);
        return paint(*s, l, c, true, bounds(), 64, 64);
    };
    // A point on the ring at 150 degrees (between 0 at 240 and 0.5 at the top), above the text.
    const double a = 150 * M_PI / 180, rad = 32 * 0.8;
    // Gives about (9.8, 44.8) on a ring of radius 25.6 around the centre (32, 32).
    const double x = 32 + std::cos(a) * rad, y = 32 + std::sin(a) * rad;
    EXPECT_TRUE(near(dial(0).at(x, y), rgba8(c.bg))) << str(dial(0).at(x, y));
    EXPECT_TRUE(near(dial(0.5).at(x, y), rgba8(c.fill))) << str(dial(0.5).at(x, y));
    // The hole in the middle and the gap at the bottom stay unpainted by the ring.
    EXPECT_TRUE(near(dial(0.5).at(32, 2), {26, 26, 26, 255})) << str(dial(0.5).at(32, 2));
    // 26 is the base colour from paint, so a match proves that neither the ring nor its fill
    // reached the middle.
    EXPECT_TRUE(near(dial(0.5).at(32, 33), {26, 26, 26, 255})) << str(dial(0.5).at(32, 33));
}

}  // namespace
