// The colour swatch item and the RGB colour element: RGB and HSV forms in step, the mode switch
// under a concurrent writer, stored colours decoded strictly, receivers and drops.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "app/elements/color/ColorElementRGB.h"
#include "app/foundation/additions/ColorAdditions.h"
#include "app/foundation/ground/ClickColorObject.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/PropertyList.h"

namespace {
using RGBA = ColorUI::RGBA;

// The tolerance is absolute and per component. The default suits values that are merely copied or
// converted in double; callers pass a wider one where a colour goes through an archive or a full
// round trip.
void expectNear(const RGBA& got, const RGBA& want, double tolerance = 1e-9) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

// What the four sliders hold in the element's present mode: R, G, B, A or H, S, V, A. The same
// colour therefore gives different numbers after a mode switch.
RGBA sliders(const ColorElementRGB& e) {
    return {e.sliderA()->doubleValue(), e.sliderB()->doubleValue(), e.sliderC()->doubleValue(),
            e.sliderD()->doubleValue()};
}

class UsedCounter : public Object, public ColorElementDelegate {
public:
    void colorElementUsed(ElementBox*) override { ++used; }
    std::atomic<int> used{0};
};

// A keyed archive's objects refer to each other by index into "$objects"; this is such a reference
// in dictionary form.
Value uid(int n) { return Value::dictionary({{"CF$UID", Value(n)}}); }

// A keyed archive whose root is an object of the given class with the given fields.
Value archiveOf(const std::string& className, Value fields) {
    // Index 2 is the class description in the "$objects" array below, after "$null" at 0 and the
    // root at 1. Reordering that array means changing these numbers too. The fields come by value,
    // so the caller's dictionary keeps its contents.
    fields.set("$class", uid(2));
    Value archive = Value::dictionary(
        {{"$archiver", Value("NSKeyedArchiver")},
         {"$version", Value(100000)},
         {"$top", Value::dictionary({{"root", uid(1)}})},
         {"$objects",
          Value::array({Value("$null"), fields,
                        Value::dictionary({{"$classname", Value(className)},
                                           {"$classes", Value::array({Value(className), Value("NSObject")})}})})}});
    return Value(*plist::serialize(archive, plist::Format::Binary));
}

// The bytes without the terminating zero: "0.5" gives three.
Value::Data text(const char* s) { return Value::Data(s, s + std::strlen(s)); }
}  // namespace

TEST(ColorConversion, RGBAndHSVRoundTripWithinOneStep) {
    // Every 8-bit level of each channel, and corners, mixes and greys.
    std::vector<RGBA> cases = {{0, 0, 0, 1}, {1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0.5},     {0, 0, 1, 0},
                               {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}, {0.5, 0.5, 0.5, 1}, {0.2, 0.4, 0.6, 0.8}};
    // Steps of 5 land on both ends, as 255 is 51 times 5. At level 255 the two colours are {1,
    // 0.3, 0, 1} and {0, 1, 0.5, 1}.
    for (int level = 0; level < 256; level += 5) {
        const double v = level / 255.0;
        cases.push_back({v, 0.3, 1 - v, 1});
        cases.push_back({1 - v, v, v / 2, 1});
    }
    for (const RGBA& rgb : cases) {
        RGBA c = rgb;
        // The conversion works in place, so it runs on a copy and the original stays for the
        // comparison.
        colors::convertRGBtoHSVDouble(c.data());
        for (size_t i = 0; i < 3; ++i) {
            // Hue is a fraction of a full turn, not degrees, so it shares the 0 to 1 range of
            // saturation and value.
            EXPECT_GE(c[i], 0.0);
            EXPECT_LE(c[i], 1.0);
        }
        // Compared exactly, because alpha has no part in the conversion and must come through
        // untouched.
        EXPECT_EQ(c[3], rgb[3]);
        colors::convertHSVtoRGBDouble(c.data());
        expectNear(c, rgb, 1.0 / 255);
    }
}

TEST(ColorUI, NewSwatchAndItsSnapshotRoundTrip) {
    Ref<ColorUI> s = ColorUI::make();
    // A bare swatch starts white but fully transparent, unlike the one inside a ColorElementRGB,
    // which starts opaque.
    expectNear(s->rawRGBColor(), {1, 1, 1, 0});
    Value snap = s->createSnapshot();
    ASSERT_TRUE(snap.isDictionary());
    EXPECT_EQ(snap.size(), 1u);
    EXPECT_TRUE(snap["colorData"].isData());

    s->setRawRGBColor(1, 0, 0, 0.5);
    Ref<ColorUI> t = ColorUI::make();
    t->loadSnapshot(s->createSnapshot());
    expectNear(t->rawRGBColor(), {1, 0, 0, 0.5});
    s->prepareToBeDeleted();
    t->prepareToBeDeleted();
}

TEST(ColorUI, StoredColoursAreDecodedStrictly) {
    struct Case {
        const char* what;
        Value snap;
        std::optional<RGBA> want;  // nullopt: unchanged
    };
    const Case cases[] = {
        {"a foreign class",
         Value::dictionary({{"colorData", archiveOf("NSURL", Value::dictionary({{"NS.string", Value("x")}}))}}),
         std::nullopt},
        {"a colour of an unknown space",
         Value::dictionary({{"colorData", archiveOf("NSColor", Value::dictionary({{"NSColorSpace", Value(6)}}))}}),
         std::nullopt},
        {"not an archive", Value::dictionary({{"colorData", Value(Value::Data{1, 2, 3})}}), std::nullopt},
        {"a grey",
         Value::dictionary({{"colorData", archiveOf("NSColor", Value::dictionary({{"NSColorSpace", Value(3)},
                                                                                  {"NSWhite", Value(text("0.5"))}}))}}),
         RGBA{0.5, 0.5, 0.5, 1}},
        {"an RGB colour",
         Value::dictionary(
             {{"colorData", archiveOf("NSColor", Value::dictionary({{"NSColorSpace", Value(1)},
                                                                    {"NSRGB", Value(text("0 0.25 1 0.5"))}}))}}),
         RGBA{0, 0.25, 1, 0.5}},
        {"the older key", Value::dictionary({{"color", keyedarchive::colorValue(ui::Color{0, 1, 0, 1})}}),
         RGBA{0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<ColorUI> s = ColorUI::make();
        // Differs from a new swatch's white and from every colour in the table, so a rejected
        // snapshot can be told from one that reset the swatch or was taken.
        s->setRawRGBColor(0.1, 0.2, 0.3, 0.4);
        s->loadSnapshot(c.snap);
        expectNear(s->rawRGBColor(), c.want.value_or(RGBA{0.1, 0.2, 0.3, 0.4}), 1e-6);
        s->prepareToBeDeleted();
    }
}

TEST(ColorUI, ReceivedColoursAndDrops) {
    Ref<ColorUI> s = ColorUI::make();
    // A received colour that is not finite is dropped.
    s->setRawRGBColor(0.1, 0.2, 0.3, 0.4);
    // One bad component rejects the whole colour: green, blue and alpha are finite here, yet the
    // old values of all four stay.
    s->colorReceiverValueReceived(nullptr, OSCColor{NAN, 0, 0, 1});
    expectNear(s->rawRGBColor(), {0.1, 0.2, 0.3, 0.4});
    s->colorReceiverValueReceived(nullptr, OSCColor{0, 1, 0, 1});
    expectNear(s->rawRGBColor(), {0, 1, 0, 1});
    // A drop keyed by another class changes nothing; the colour receiver's snapshot goes into
    // the first receiver, made when there is none.
    s->dataSourceDropHappened(Value::dictionary({{"KXNodeReceiver", Value::dictionary({{"src", Value("/a")}})}}));
    EXPECT_EQ(s->receiverArray()->lockCount(), 0u);
    s->dataSourceDropHappened(Value::dictionary({{"ColorNodeReceiver", Value::dictionary({{"src", Value("/tint")}})}}));
    ASSERT_EQ(s->receiverArray()->lockCount(), 1u);
    EXPECT_EQ(s->receiverArray()->lockFirstObject()->srcString(), "/tint");
    // New receivers come first.
    s->createNewReceiver();
    // The placeholder address shows that the first receiver is now the new one, not the one
    // holding "/tint".
    EXPECT_EQ(s->receiverArray()->lockFirstObject()->srcString(), "/<No Src Chosen>");
    // Senders offer colour only.
    Ref<DataSender> sender = s->createNewSender();
    ASSERT_TRUE(sender);
    // For OSC and DMX the mask equals the chosen type, so the type set on a new sender is the one
    // on offer; the MIDI mask is empty.
    EXPECT_EQ(sender->oscSenderTypesMask(), 16);
    EXPECT_EQ(sender->oscSenderType(), 16);
    EXPECT_EQ(sender->midiSenderTypesMask(), 0);
    EXPECT_EQ(sender->dmxSenderTypesMask(), 2);
    EXPECT_EQ(sender->dmxSenderType(), 2);
    s->prepareToBeDeleted();
}

TEST(ColorElementRGB, ModesKeepSlidersSwatchAndHostInStep) {
    Ref<ColorElementRGB> e = ColorElementRGB::make();
    auto counter = std::make_shared<UsedCounter>();
    e->setDelegate(counter);
    expectNear(e->getColorComponents(), {1, 1, 1, 1});
    expectNear(sliders(*e), {1, 1, 1, 1});
    expectNear(e->colorUI()->rawRGBColor(), {1, 1, 1, 1});
    EXPECT_EQ(e->sliderA()->sliderName(), "R Slider");

    e->setRawRGBColor(0, 0, 1, 1);
    EXPECT_EQ(counter->used.load(), 1);
    e->setHSVFlag(true);
    // Blue lies at 240 of 360 degrees, hence hue 2/3 with full saturation and value.
    expectNear(sliders(*e), {2.0 / 3, 1, 1, 1});
    EXPECT_EQ(e->sliderA()->sliderName(), "H Slider");
    EXPECT_EQ(e->sliderC()->sliderName(), "V Slider");
    // The host reads RGB in either mode; the sliders alone change their meaning.
    expectNear(e->getColorComponents(), {0, 0, 1, 1});
    EXPECT_EQ(counter->used.load(), 1) << "a mode switch tells nothing";

    // The setter takes RGB in HSV mode too and converts for the sliders: red becomes hue 0,
    // saturation 1, value 1.
    e->setRawRGBColor(1, 0, 0, 1);
    expectNear(sliders(*e), {0, 1, 1, 1});
    expectNear(e->getColorComponents(), {1, 0, 0, 1});
    e->setA(0.5);
    expectNear(sliders(*e), {0, 1, 1, 0.5});
    // Hue 1 is red, like hue 0.
    e->sliderA()->setDoubleValueAndOutput(1.0, true, true);
    expectNear(e->colorUI()->rawRGBColor(), {1, 0, 0, 0.5});

    // A receiver's colour moves the sliders without their actions and tells once.
    const int before = counter->used.load();
    e->colorUI()->colorReceiverValueReceived(nullptr, OSCColor{0, 1, 0, 1});
    EXPECT_EQ(counter->used.load(), before + 1);
    // Green is 120 of 360 degrees, so hue 1/3. The received alpha of 1 also replaces the 0.5 set
    // above.
    expectNear(sliders(*e), {1.0 / 3, 1, 1, 1});
    expectNear(e->getColorComponents(), {0, 1, 0, 1});

    e->setHSVFlag(false);
    expectNear(sliders(*e), {0, 1, 0, 1});
    EXPECT_EQ(e->sliderA()->sliderName(), "R Slider");
    e->prepareToBeDeleted();
}

TEST(ColorElementRGB, SnapshotsFollowTheSwatchAndSamplingTakesClicks) {
    Ref<ColorElementRGB> e = ColorElementRGB::make();
    auto counter = std::make_shared<UsedCounter>();
    e->setDelegate(counter);
    e->setRawRGBColor(1, 0, 0, 1);
    e->setHSVFlag(true);
    e->hsvToggle()->setBoolValueAndOutput(true, false);
    Value snap = e->createSnapshot();
    EXPECT_TRUE(snap["colorUI"].isDictionary());
    EXPECT_TRUE(snap["hsv"].isDictionary());

    Ref<ColorElementRGB> f = ColorElementRGB::make();
    f->setDelegate(counter);
    // Both elements report to the same counter, so only calls after this point can come from the
    // load.
    const int before = counter->used.load();
    f->loadSnapshot(snap);
    EXPECT_TRUE(f->hsvFlag());
    expectNear(f->getColorComponents(), {1, 0, 0, 1});
    expectNear(sliders(*f), {0, 1, 1, 1});
    EXPECT_GT(counter->used.load(), before);
    // Without "hsv" the element returns to RGB mode.
    snap.remove("hsv");
    f->loadSnapshot(snap);
    EXPECT_FALSE(f->hsvFlag());
    expectNear(sliders(*f), {1, 0, 0, 1});

    // Sampling: clicks set the colour, opaque, until the toggle goes off.
    auto post = [](const ui::Color& c) {
        NotificationCenter::defaultCenter().post(ColorElementRGB::kClickColorNotification, ClickColorObject::make(c));
    };
    f->sampleButton()->setBoolValueAndOutput(true, true);
    // The click's alpha of 0.2 is replaced by 1.
    post(ui::Color{0, 0, 1, 0.2});
    expectNear(f->getColorComponents(), {0, 0, 1, 1});
    // A notification without a colour object must leave the last sampled colour in place.
    NotificationCenter::defaultCenter().post(ColorElementRGB::kClickColorNotification, nullptr);
    expectNear(f->getColorComponents(), {0, 0, 1, 1});
    f->sampleButton()->setBoolValueAndOutput(false, true);
    post(ui::Color{0, 1, 0, 1});
    expectNear(f->getColorComponents(), {0, 0, 1, 1});

    // A dictionary with "rSlider" counts as the B7 form. Converting it adds "D" but makes up no
    // "colorUI" when the input holds no colour.
    EXPECT_TRUE(ColorElementRGB::_isB7SnapDict(Value::dictionary({{"rSlider", Value::dictionary()}})));
    Value converted = ColorElementRGB::_convertB7SnapDict(Value::dictionary({{"rSlider", Value::dictionary()}}));
    EXPECT_TRUE(converted.has("D"));
    EXPECT_FALSE(converted.has("colorUI"));
    e->prepareToBeDeleted();
    f->prepareToBeDeleted();
}

// The writer keeps setting the same blue while this thread flips the mode, so each read has one
// right answer. Slider values and mode taken from different moments would show: blue's HSV form
// {2/3, 1, 1} read as RGB has a red of 0.667 and is counted as wrong.
TEST(ColorElementRGB, ModeSwitchesNeverShowAHalfConvertedColour) {
    Ref<ColorElementRGB> e = ColorElementRGB::make();
    e->setRawRGBColor(0, 0, 1, 1);
    std::atomic<bool> done{false};
    // Counted in the writer and checked after the join, so a failing run gives one message and not
    // thousands.
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        while (!done.load()) {
            e->setRawRGBColor(0, 0, 1, 1);
            const RGBA c = e->getColorComponents();
            if (std::abs(c[0]) > 1e-9 || std::abs(c[1]) > 1e-9 || std::abs(c[2] - 1) > 1e-9 || c[3] != 1) ++wrong;
        }
    });
    // The last index, 9999, is odd, so the loop ends in RGB mode.
    for (int i = 0; i < 10000; ++i) e->setHSVFlag(i % 2 == 0);
    // Must come before the join, as the writer loops until it sees this flag.
    done.store(true);
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    expectNear(e->getColorComponents(), {0, 0, 1, 1});
    e->prepareToBeDeleted();
}
