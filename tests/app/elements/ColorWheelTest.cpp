// The colour wheel item and the HSV colour element: the hit test and marker, RGB edits of an
// HSV colour, snapshots, XY mode, the layouts and the element and wheel in step.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "app/elements/color/ColorElementHSV.h"

namespace {
using HSVA = ColorWheel::HSVA;

// Compares hue, saturation, value and alpha in that order. The default tolerance suits colours set
// directly; the checks after a snapshot pass a wider one.
void expectNear(const HSVA& got, const HSVA& want, double tolerance = 1e-6) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

void expectRect(const gfx::Rect& got, const gfx::Rect& want) {
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}

class Used : public Object, public ColorElementDelegate {
public:
    // Counts the calls and ignores which element made them, so the tests can check how many
    // notices one change causes.
    void colorElementUsed(ElementBox*) override { ++used; }
    std::atomic<int> used{0};
};
}  // namespace

TEST(ColorWheel, TheHitTestFollowsTheInscribedEllipseAndTheMarkerInvertsIt) {
    struct Case {
        gfx::Point at;  // on a 100 x 100 wheel
        double hue, saturation;
    };
    // Hue is a fraction of a turn that starts at the right edge and grows with y: (50, 100) is a
    // quarter turn, 0.25. The centre has saturation 0 and hue 0. The corner (100, 100) lies about
    // 1.41 radii out, so its saturation is held at 1, and its 45 degrees give 45 / 360 = 0.125.
    const Case cases[] = {{{100, 50}, 0, 1},  {{50, 100}, 0.25, 1}, {{0, 50}, 0.5, 1},
                          {{50, 0}, 0.75, 1}, {{50, 50}, 0, 0},     {{100, 100}, 0.125, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        // At width 200 the x of each point is doubled while y stays, so the wheel becomes an
        // ellipse and the results must not change. This fails if the hit test uses one radius for
        // both axes.
        for (double width : {100.0, 200.0}) {
            const auto [hue, saturation] =
                ColorWheel::hueAndSaturationAt({c.at.x * width / 100, c.at.y}, gfx::Rect(0, 0, width, 100));
            EXPECT_NEAR(hue, c.hue, 1e-6);
            EXPECT_NEAR(saturation, c.saturation, 1e-6);
        }
    }
    // Hue 0.25 at full saturation is the point (50, 100). The 14 x 14 marker is centred on it, so
    // its origin is 50 - 7 = 43 and 100 - 7 = 93, and it may reach past the wheel's bounds.
    expectRect(ColorWheel::reticleFor(0.25, 1, gfx::Rect(0, 0, 100, 100)), {43, 93, 14, 14});
}

TEST(ColorWheel, ColoursSnapshotsAndSenders) {
    Ref<ColorWheel> w = ColorWheel::make();
    // A new wheel is white with alpha 0.
    expectNear(w->rawHSVColors(), {0, 0, 1, 0});
    Value snap = w->createSnapshot();
    EXPECT_EQ(snap.size(), 1u);
    EXPECT_TRUE(snap["colorData"].isData());

    w->setRawHSVColors({0, 0, 1, 0.5});
    // White without its red is (0, 1, 1), which is hue 0.5 at full saturation and value. The alpha
    // of 0.5 must survive the trip through RGB.
    w->setR(0);
    expectNear(w->rawHSVColors(), {0.5, 1, 1, 0.5});
    w->setRawRGBColor(0, 0, 1, 1);
    expectNear(w->rawHSVColors(), {2.0 / 3, 1, 1, 1});

    Ref<ColorWheel> other = ColorWheel::make();
    // The colour is compared to 1e-3 here, not 1e-6, because it has been through the snapshot's
    // data form.
    other->loadSnapshot(w->createSnapshot());
    expectNear(other->rawHSVColors(), {2.0 / 3, 1, 1, 1}, 1e-3);
    // A snapshot without a colour leaves the colour as it was.
    other->loadSnapshot(Value::dictionary({{"rcvrs", Value::array()}}));
    expectNear(other->rawHSVColors(), {2.0 / 3, 1, 1, 1}, 1e-3);
    // A received colour that is not finite is dropped.
    other->colorReceiverValueReceived(nullptr, OSCColor{NAN, 0, 0, 1});
    expectNear(other->rawHSVColors(), {2.0 / 3, 1, 1, 1}, 1e-3);
    // A finite colour through the same call is taken, which shows that the one before was dropped
    // for its value and not because the receiver is null.
    other->colorReceiverValueReceived(nullptr, OSCColor{1, 0, 0, 1});
    expectNear(other->rawHSVColors(), {0, 1, 1, 1});

    Ref<DataSender> s = w->createNewSender();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->oscSenderType(), 16);
    EXPECT_EQ(s->dmxSenderType(), 2);
    EXPECT_EQ(s->midiSenderTypesMask(), 0);
    w->prepareToBeDeleted();
    other->prepareToBeDeleted();
}

TEST(ColorElementHSV, WheelAndSlidersFollowEachOther) {
    Ref<ColorElementHSV> e = ColorElementHSV::make();
    auto used = std::make_shared<Used>();
    e->setDelegate(used);
    // The starting hue is 1, not 0. Both ends of the hue range are red, which is why the RGB
    // colour below has red 1 and green 0.
    expectNear(e->getColorComponents(), {1, 1, 1, 1});
    expectNear(e->colorUI()->rawHSVColors(), {1, 1, 1, 1});
    EXPECT_NEAR(e->color().red, 1, 1e-9);
    EXPECT_NEAR(e->color().green, 0, 1e-9);

    // Red set through RGB comes back as hue 0, the other end of the range from the starting hue of
    // 1.
    e->setRawRGBColor(1, 0, 0, 1);
    expectNear(e->getColorComponents(), {0, 1, 1, 1});
    EXPECT_NEAR(e->sliderA()->doubleValue(), 0, 1e-9);
    // One colour change is one notice, although it reaches the wheel and the sliders.
    EXPECT_EQ(used->used.load(), 1);
    e->setRawRGBColor(0, 0, 1, 1, false);
    EXPECT_NEAR(e->sliderA()->doubleValue(), 2.0 / 3, 1e-6);
    EXPECT_EQ(used->used.load(), 1) << "without output the delegate hears nothing";

    // A slider sets the wheel; the wheel's received colour moves the sliders.
    e->sliderC()->setDoubleValueAndOutput(0.4, true, true);
    EXPECT_NEAR(e->colorUI()->rawHSVColors()[2], 0.4, 1e-9);
    EXPECT_EQ(used->used.load(), 2);
    // Pure green is hue 120 / 360 = 1/3 at value 1, so slider C also moves back from the 0.4 set
    // above. The change coming from the wheel's side is again a single notice.
    e->colorUI()->colorReceiverValueReceived(nullptr, OSCColor{0, 1, 0, 1});
    EXPECT_NEAR(e->sliderA()->doubleValue(), 1.0 / 3, 1e-6);
    EXPECT_NEAR(e->sliderC()->doubleValue(), 1.0, 1e-6);
    EXPECT_EQ(used->used.load(), 3);

    // XY mode: the colour's point in the unit square.
    e->colorUI()->setRawHSVColors({0.25, 1, 1, 1});
    // Hands the wheel's colour to the element explicitly, so that the sliders start XY mode from
    // hue 0.25.
    e->colorWheelUpdated(e->colorUI().get());
    e->xyButton()->setBoolValueAndOutput(true, true);
    EXPECT_TRUE(e->xyMode());
    EXPECT_EQ(e->sliderA()->sliderName(), "X");
    EXPECT_EQ(e->sliderB()->sliderName(), "Y");
    // Hue 0.25 is 90 degrees, so the point on the circle inside the unit square is x = 0.5 + 0.5 *
    // cos 90 = 0.5 and y = 0.5 + 0.5 * sin 90 = 1.
    EXPECT_NEAR(e->sliderA()->doubleValue(), 0.5, 1e-6);
    EXPECT_NEAR(e->sliderB()->doubleValue(), 1.0, 1e-6);
    // The first step passes through the centre (0.5, 0.5), where the saturation is 0 and the hue
    // has no meaning. The second then gives (1, 0.5), which is hue 0 at full saturation, so the
    // centre must not leave the point stuck.
    e->sliderB()->setDoubleValueAndOutput(0.5, true, true);
    e->sliderA()->setDoubleValueAndOutput(1.0, true, true);
    EXPECT_NEAR(e->colorUI()->rawHSVColors()[0], 0, 1e-6);
    EXPECT_NEAR(e->colorUI()->rawHSVColors()[1], 1, 1e-6);
    e->xyButton()->setBoolValueAndOutput(false, true);
    EXPECT_EQ(e->sliderA()->sliderName(), "Hue");

    e->setKey("Tint");
    e->setUIItemDescription("Panel");
    EXPECT_EQ(e->uiItemDescription(), "Panel -> Color UI 'Tint'");
    EXPECT_EQ(e->colorUI()->uiItemDescription(), "Panel -> Color UI 'Tint'");
    e->prepareToBeDeleted();
}

TEST(ColorElementHSV, SnapshotsAndLayouts) {
    Ref<ColorElementHSV> e = ColorElementHSV::make();
    Value snap = e->createSnapshot();
    for (const char* key : {"A", "B", "C", "D", "xy", "colorWheel"}) EXPECT_TRUE(snap.has(key)) << key;
    e->setRawRGBColor(0, 0, 1, 0.5);
    Ref<ColorElementHSV> f = ColorElementHSV::make();
    f->loadSnapshot(e->createSnapshot());
    expectNear(f->getColorComponents(), {2.0 / 3, 1, 1, 0.5}, 1e-2);
    EXPECT_NEAR(f->sliderD()->doubleValue(), 0.5, 1e-2);

    struct Case {
        double w, h;
        gfx::Rect wheel;
    };
    // The wheel is a centred square in each case. In 100 x 200 it takes the full width and sits at
    // (200 - 100) / 2 = 50. In 120 x 100 it shrinks to 68, leaving 16 above and below and 26 on
    // each side. In 100 x 164 the bands of 32 above and below still let it keep the full width.
    const Case cases[] = {{100, 200, {0, 50, 100, 100}},
                          {200, 100, {50, 0, 100, 100}},
                          {120, 100, {26, 16, 68, 68}},
                          {100, 164, {0, 32, 100, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        expectRect(ColorElementHSV::framesFor(c.w, c.h).wheel, c.wheel);
    }
    e->prepareToBeDeleted();
    f->prepareToBeDeleted();
}
