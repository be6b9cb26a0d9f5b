/*
 * Checks what a slider shows: its value and name texts, theme colours, state badges, and which
 * object the inspectors hold. Texts are compared with strings worked out from range, value and
 * display mode, and badges both as image objects and as pixels on a small canvas. The theme, the
 * inspector's decimal separator and the low-level uninspect service are shared by the whole
 * process, so a test that changes one puts it back at its end. Several tests read or render on
 * other threads, to show that readers get whole themes and final texts.
 */
#include <atomic>
#include <thread>

#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/filters/Multiply.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/control/senders/OSCSender.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/LowLevelInspection.h"
#include "app/uiobjects/slider/SliderBadges.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/uiobjects/UIObjectsTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"

namespace {
using namespace uitest;
using SliderTextTest = SliderFixture;
using SliderColorTest = SliderFixture;

// An inspector that shows one object.
class Recorder : public SliderInspectorHook {
public:
    void setNeedsRefresh(bool) override {}
    // Refresh requests are counted, so a test can tell that the inspector was asked to rebuild its
    // tables.
    void setTablesNeedRefresh(bool) override { ++tables; }
    void inspectThisObject(const Ref<Object>& o) override { shown = o; }
    void inspectThisObjectToo(const Ref<Object>& o) override { shown = o; }
    // The object passed in is ignored: whatever is shown is dropped, which is enough for an
    // inspector of one object.
    void uninspectThisObject(const Object*) override { shown.reset(); }
    void uninspectAll() override { shown.reset(); }
    Ref<Object> firstInspectedObject() const override { return shown; }
    Ref<Object> shown;
    int tables = 0;
};

TEST_F(SliderTextTest, DisplayModes) {
    struct Case {
        const char* what;
        // The value is a fraction of the range from lo to hi: 0.5 of 0 to 127 displays 63.5, and
        // 0.25 of -10 to 10 displays minus 5 seconds.
        double lo, hi, value;
        std::function<void(SliderUIObject&)> mode;
        // The two texts differ by mode: the display pads to two decimals or to full hours, while
        // the inspector drops trailing zeros and leading empty fields. Clock fields count from 1
        // and each is a quarter of the one before: 2.375 is two whole units, then 1.5 quarters,
        // then half of a quarter, which reads 3:2:3.
        std::string display, inspector;
    } cases[] = {
        {"plain", 0, 127, 0.5, nullptr, "63.50", "63.5"},
        {"SMPTE", 0, 3600, 0.5,
         [](SliderUIObject& s) {
             s.setSMPTEFPS(30);
             s.setSMPTEMode(true);
         },
         "00:30:00.00", "30:00.00"},
        {"negative SMPTE", -10, 10, 0.25,
         [](SliderUIObject& s) {
             s.setSMPTEFPS(30);
             s.setSMPTEMode(true);
         },
         "-00:00:05.00", "-05.00"},
        {"clock", 0, 16, 0.5, [](SliderUIObject& s) { s.setClockMode(true); }, "9:1:1", "9:1:1"},
        {"clock 2.375", 0, 16, 2.375 / 16, [](SliderUIObject& s) { s.setClockMode(true); }, "3:2:3", "3:2:3"},
    };
    for (const auto& c : cases) {
        auto s = slider();
        s->setMinRange(c.lo);
        s->setMaxRange(c.hi);
        // The plain case has no mode function, and calling an empty std::function would throw.
        if (c.mode) c.mode(*s);
        s->setDoubleValue(c.value);
        EXPECT_EQ(s->valueText()->string(), c.display) << c.what;
        EXPECT_EQ(s->valueGLText()->string(), c.display) << c.what;
        EXPECT_EQ(s->inspectorValueString(), c.inspector) << c.what;
    }
    // The separator belongs to the class, not to one slider, so it is set back to a point below
    // for the sliders that follow.
    SliderUIObject::setInspectorDecimalSeparator(',');
    auto s = slider();
    s->setMaxRange(127);
    // No value was set: a new slider stands at 0.5, which is 63.5 of 127.
    EXPECT_EQ(s->inspectorValueString(), "63,5");
    SliderUIObject::setInspectorDecimalSeparator('.');
}

TEST_F(SliderTextTest, ModesExcludeEachOtherAndNamesDescribe) {
    auto s = slider();
    s->setMaxRange(3600);
    s->setSMPTEFPS(25);
    s->setSMPTEMode(true);
    s->setClockMode(true);
    EXPECT_FALSE(s->SMPTEMode());
    EXPECT_EQ(s->valueText()->string(), "1801:1:1");
    // Leaving clock mode ends in the plain number, not in the SMPTE mode that clock mode had
    // switched off.
    s->setClockMode(false);
    EXPECT_EQ(s->valueText()->string(), "1800.00");
    s->setSMPTEMode(true);
    s->setDoubleValue(0.50001);  // 1800.036 s
    // 0.036 s at 25 frames a second is 0.9 of a frame, shown as frame 1, so frames are rounded and
    // not cut off.
    EXPECT_EQ(s->valueText()->string(), "00:30:00.01");
    s->setSMPTEFPS(100);
    EXPECT_EQ(s->valueText()->string(), "00:30:00.01");  // follows at the next value change
    s->setDoubleValue(0.50002);
    // 0.50002 of 3600 is 1800.072 s, which at 100 frames a second is 7.2 frames, shown as 07.
    EXPECT_EQ(s->valueText()->string(), "00:30:00.07");

    s->setSliderName("Opacity");
    EXPECT_EQ(s->sliderNameText()->string(), "Opacity");
    auto r = s->createNewReceiver();
    auto m = s->createMarkWithRangedValue(1);
    // The description is set after the receiver and the mark exist, so it has to be passed on to
    // them and not just read at their creation.
    s->setUIItemDescription("Layer 1 FX");
    EXPECT_EQ(s->uiItemDescription(), "Layer 1 FX -> 'Opacity' Slider");
    EXPECT_EQ(r->receiverDescription(), "Layer 1 FX -> 'Opacity' Slider");
    EXPECT_EQ(m->nodeReceiver()->receiverDescription(), "Layer 1 FX -> 'Opacity' Slider Mark");
    // Clearing the name empties the name itself, but the text made from it keeps its last content.
    s->setSliderName(std::nullopt);
    EXPECT_EQ(s->sliderName(), "");
    EXPECT_EQ(s->sliderNameText()->string(), "Opacity");
}

// Value texts are made when read: a drawing thread reading while another thread sets values
// ends on the text of the last value, never an older one.
TEST_F(SliderTextTest, ValueTextReadWhileValuesChangeEndsOnTheLastValue) {
    auto s = slider();
    s->setMaxRange(1000);
    std::atomic<bool> reading{false}, done{false};
    // The writer waits for the first finished read, and the reader goes on until the writer is
    // done, so reads and writes are sure to overlap.
    std::thread writer([&] {
        while (!reading) std::this_thread::yield();  // a started thread may otherwise finish before any read
        for (int i = 0; i <= 2000; ++i) s->setDoubleValue(i / 2000.0);
        done = true;
    });
    std::string seen;
    do {
        seen = s->valueGLText()->string();
        reading = true;
    } while (!done);
    writer.join();
    EXPECT_FALSE(seen.empty());
    // The last value set is 2000 / 2000.0 = 1, the top of the range. A text cached from an earlier
    // value during the race would show here.
    EXPECT_EQ(s->valueGLText()->string(), "1000.00");
    EXPECT_EQ(s->valueText()->string(), "1000.00");
    s->setDoubleValue(0.25);
    EXPECT_EQ(s->valueText()->string(), "250.00");
    s->prepareToBeDeleted();
    EXPECT_EQ(s->valueText()->string(), "250.00");  // a deleted slider's text stays as it was
}

TEST_F(SliderColorTest, ThemeDefaultsAndSavedThemes) {
    auto defaults = slidercolors::generateDefaultColorDict();
    // The process number in the name keeps test runs going on side by side from sharing a store.
    auto path = std::string(::testing::TempDir()) + "uiobjects-colors-" + std::to_string(::getpid()) + ".plist";
    auto store = UserDefaults::openAt(path);
    // A store with nothing saved yields the defaults.
    EXPECT_EQ(slidercolors::loadedColorDict(*store), defaults);

    Value saved = defaults;
    Value red = Value::dictionary({{"$rgba", Value::array({1.0, 0.0, 0.0, 1.0})}});
    // Red goes into both sets, so the two version checks below can tell which of them the loader
    // kept.
    saved["unselected"]["unsync"].set("SliderColorBG", red);
    saved["unselected"]["sync"].set("SliderColorBG", red);
    // Saved colours are a keyed archive with the theme under one key, not a plain dictionary, so
    // the test stores them in that form.
    auto archive = keyedarchive::archive(Value::dictionary({{"sliderColorDict", saved}}));
    ASSERT_TRUE(archive);
    store->setObject("colors", Value(*archive));
    store->setObject("colorVersion", 0.9);
    // For a theme saved under version 0.9 the unsync background is kept and the sync one comes
    // from the defaults; under version 1 the theme comes back exactly as saved.
    Value old = slidercolors::loadedColorDict(*store);
    EXPECT_EQ(old["unselected"]["unsync"]["SliderColorBG"], red);
    EXPECT_EQ(old["unselected"]["sync"]["SliderColorBG"], defaults["unselected"]["sync"]["SliderColorBG"]);
    store->setObject("colorVersion", 1);
    EXPECT_EQ(slidercolors::loadedColorDict(*store), saved);
    // Junk in the saved colours leaves the defaults.
    store->setObject("colors", Value("junk"));
    EXPECT_EQ(slidercolors::loadedColorDict(*store), defaults);
    std::remove(path.c_str());
}

TEST_F(SliderColorTest, SyncAndSelectedSets) {
    auto s = slider();
    const Value& theme = *slidercolors::current();
    EXPECT_EQ(s->getRelevantColorDict(), theme["unselected"]["unsync"]);
    auto r = s->createNewReceiver();
    r->setSrcString("/OSC/colour");
    r->setEnabled(true);
    // An enabled receiver is what moves a slider from the unsync to the sync set, and its text
    // attributes move along.
    EXPECT_EQ(s->getRelevantColorDict(), theme["unselected"]["sync"]);
    EXPECT_EQ(s->valueText()->fontAttributes(), theme["unselected"]["sync"]["SliderColorEnvTextAttribs"]);
    s->setInspected(true);
    // The partial dictionary stops one level higher: it is the whole selected half, with its sync
    // and unsync sets still inside.
    EXPECT_EQ(s->getPartialRelevantColorDict(), theme["selected"]);

    // The class method inspects enabled sliders only.
    auto recorder = std::make_shared<Recorder>();
    const ScopedInspectorHook showRecorder(SliderUIObject::inspectorInstance(), recorder);
    auto off = slider();
    off->setEnabled(false);
    SliderUIObject::inspectThisObject(off);
    // Inspecting the disabled slider must leave the inspector empty, so this is checked before the
    // enabled one is shown.
    EXPECT_FALSE(recorder->shown);
    SliderUIObject::inspectThisObject(s);
    EXPECT_EQ(recorder->shown, s);
    // A new receiver on the inspected slider asks the inspector to rebuild its tables; how often
    // is left open.
    s->createNewReceiver();
    EXPECT_GT(recorder->tables, 0);
}

TEST_F(SliderColorTest, ThemeEditsPublishWholeWhileSlidersDraw) {
    std::vector<Ref<SliderUIObject>> sliders;
    for (int i = 0; i < 100; ++i) sliders.push_back(slider());
    std::atomic<bool> stop{false};
    std::atomic<long> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                for (const auto& s : sliders) {
                    // The pointer is held for both reads. Calling current() twice could return two
                    // themes with an edit in between and count a mismatch that is none.
                    auto theme = slidercolors::current();
                    // A theme is never seen half edited: both sets carry the same generation.
                    const Value& a = (*theme)["unselected"]["unsync"]["radius"];
                    const Value& b = (*theme)["selected"]["sync"]["radius"];
                    if (a != b) ++mismatches;
                    (void)s->getRelevantColorDict();
                }
            }
        });
    // Every edit writes one number into all four sets. The readers start before the first edit, so
    // the default theme must agree between the sets too.
    for (int gen = 3; gen < 60; ++gen)
        slidercolors::edit([gen](Value& theme) {
            for (const char* sel : {"selected", "unselected"})
                for (const char* sync : {"sync", "unsync"}) theme[sel][sync].set("radius", gen);
        });
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(mismatches, 0);
    // The loop ends at 59, and no edit may be lost on the way.
    EXPECT_EQ((*slidercolors::current())["selected"]["unsync"]["radius"], Value(59));
    slidercolors::publish(slidercolors::generateDefaultColorDict());
}

TEST_F(SliderColorTest, RenderPassSkipsGLControls) {
    class Control : public SliderRenderTarget {
    public:
        explicit Control(bool gl) : gl(gl) {}
        bool drawsInGL() const override { return gl; }
        bool needsRender() const override { return true; }
        void renderToBitmap() override { ++renders; }
        bool renderedNeedsDisplay() const override { return true; }
        void setNeedsDisplay(bool) override { ++displays; }
        bool gl;
        // The counters are atomic because rendering happens on the loop thread while the checks
        // run here.
        std::atomic<int> renders{0}, displays{0};
    };
    auto bitmap = std::make_shared<Control>(false);
    auto gl = std::make_shared<Control>(true);
    SliderRenderTarget::renderQueue()->lockAddObject(bitmap);
    SliderRenderTarget::renderQueue()->lockAddObject(gl);
    // The pass runs off the main thread, as the display request that follows it has to find its
    // own way to the main queue.
    std::thread loop([] { SliderUIObject::_renderAllSliders(); });
    loop.join();
    EXPECT_EQ(bitmap->renders, 1);
    EXPECT_EQ(gl->renders, 0);
    // setNeedsDisplay arrives through the main queue, so the queue is run until it does, for at
    // most 5 seconds.
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return bitmap->displays == 1; }, 5));
    EXPECT_EQ(gl->displays, 0);
}

// The pixel at (x, y from the top) of a drawing, as 0..255 red, alpha.
std::pair<int, int> redAlphaAt(const Ref<ui::Image>& image, int x, int y) {
    // A pixel is packed with red in the top byte and alpha in the lowest, so 0x0000ffff is opaque
    // blue.
    uint32_t p = image->rgbaAt(x, y);
    return {int(p >> 24), int(p & 0xff)};
}

TEST_F(SliderColorTest, BadgesShowTheSliderStateInTheThemeColours) {
    // Pick-up mode keeps the takeover flag armed until hardware comes near, and no hardware value
    // is sent in this test.
    gSliderSoftTakeoverMode = 2;
    auto s = slider();
    EXPECT_TRUE(SliderBadges::imagesToDraw(*s).empty());

    // Lock, soft takeover armed, smoothing under way and a numeric-effect chain at once.
    s->setLockUIFlag(true);
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s->createNewReceiver());
    r->setSrcString(uniquePath("/OSC/badges"));
    r->setEnabled(true);
    s->setLastReceivedMouseValue(0.8);
    s->setSoftTakeoverFlag(true);
    // A run of 10 s on a clock this test never moves stays under way for all the checks.
    s->setSmoothDuration(10);
    s->setDoubleValue(0.2);
    auto chain = NumFXChainManager::mainManager()->createNumFXChain();
    chain->addObject(Multiply::make());
    r->setNumFXChain(chain);
    // Should one of these states be missing, the badge list would be shorter and the later
    // failures hard to read, so the test stops here.
    ASSERT_TRUE(s->softTakeoverFlag());
    ASSERT_TRUE(s->sliderMayBeSmoothing());
    ASSERT_TRUE(s->hasAtLeastOneEnabledNumFX());

    // Right to left: numeric effects, soft takeover, smoothing, lock; the "unselected, sync" set.
    auto badge = [](SliderBadges::Badge b) { return SliderBadges::badgeDict(b).unselectedSync; };
    std::vector<Ref<ui::Image>> expected{badge(SliderBadges::kNumFX), badge(SliderBadges::kSoftTakeover),
                                         badge(SliderBadges::kSmoothing), SliderBadges::lockIcon()};
    EXPECT_EQ(SliderBadges::imagesToDraw(*s), expected);
    for (const auto& image : expected) ASSERT_TRUE(image);
    // The first two images must differ, or the comparison above could not notice a wrong order.
    EXPECT_NE(expected[0], expected[1]);

    // Drawn 13 points wide, 2 apart, left of the value text (at x 75), bottoms at y 3.
    auto canvas = ui::Image::make(80, 20);
    {
        auto ctx = gfx::Context::forImage(canvas);
        // The returned x is the left edge of the last badge: four badges of 13 points with 2
        // points of space each take 60, from 75 down to 15.
        EXPECT_DOUBLE_EQ(SliderBadges::drawBadges(*ctx, *s, 75, 3), 75 - 4 * 15);
    }
    for (int i = 0; i < 3; ++i) {
        // Left edges are 60, 45 and 30; the pixel just left of each lies in the space before the
        // next badge.
        int left = 75 - 15 * (i + 1);
        EXPECT_EQ(redAlphaAt(canvas, left + 2, 10), std::make_pair(255, 255)) << i;  // tinted white
        EXPECT_EQ(redAlphaAt(canvas, left - 1, 10).second, 0) << i;                  // the gap
    }
    EXPECT_GT(redAlphaAt(canvas, 15 + 4, 14).second, 200);  // the lock's body
    // x 10 is left of the lock, which begins at 15, so nothing may be drawn there.
    EXPECT_EQ(redAlphaAt(canvas, 10, 10).second, 0);

    // A new theme retints the badges of the set it changes, and only those.
    slidercolors::edit([](Value& theme) {
        theme["unselected"]["sync"]["SliderColorEnvTextAttribs"].set("NSColor",
                                                                     keyedarchive::colorValue(ui::Color{0, 0, 1, 1}));
    });
    auto shown = SliderBadges::imagesToDraw(*s);
    ASSERT_EQ(shown.size(), 4u);
    // The unselected sync set now has blue text, and its badges follow; the selected set keeps its
    // white one.
    EXPECT_EQ(shown[0]->rgbaAt(2, 6), 0x0000ffffu);
    EXPECT_EQ(SliderBadges::badgeDict(SliderBadges::kNumFX).selectedSync->rgbaAt(2, 6), 0xffffffffu);
    s->setInspected(true);
    // Inspecting the slider switches it to the selected set's images without any theme edit.
    EXPECT_EQ(SliderBadges::imagesToDraw(*s)[0], SliderBadges::badgeDict(SliderBadges::kNumFX).selectedSync);
    slidercolors::publish(slidercolors::generateDefaultColorDict());
    // Publishing the defaults retints as an edit does: the blue badge is white again.
    EXPECT_EQ(SliderBadges::badgeDict(SliderBadges::kNumFX).unselectedSync->rgbaAt(2, 6), 0xffffffffu);
}

TEST_F(SliderColorTest, InspectingASliderEmptiesTheOtherLowLevelInspectors) {
    auto sliders = std::make_shared<Recorder>();
    auto receivers = std::make_shared<Recorder>();
    auto senders = std::make_shared<Recorder>();
    const ScopedInspectorHook showSliders(SliderUIObject::inspectorInstance(), sliders);
    const ScopedInspectorHook showReceivers(FloatNodeReceiver::inspectorInstance(), receivers);
    const ScopedInspectorHook showSenders(OSCSender::inspectorSlot(), senders);
    // Inspecting a slider empties the other inspectors through this service, so it has to be
    // installed before the first inspection.
    appservices::uninspectLowLevelUIItems.install(lowlevelinspection::uninspectLowLevelUIItems);

    auto s = slider();
    auto other = slider();
    auto ds = oscSender(other, 4);
    // The slider is inspected first, since doing so clears the receiver and sender inspectors; in
    // any other order one of them would be empty at the check below.
    SliderUIObject::inspectThisObject(other);
    FloatNodeReceiver::inspectorInstance().inspectThisObject(other->createNewReceiver());
    OSCSender::inspectorSlot().inspectThisObject(ds->oscSender());
    ASSERT_TRUE(sliders->shown && receivers->shown && senders->shown);
    SliderUIObject::inspectThisObject(s);
    EXPECT_EQ(sliders->shown, s);
    EXPECT_FALSE(receivers->shown);
    EXPECT_FALSE(senders->shown);

    // The service outlives the test's own objects, so it is taken out again.
    appservices::uninspectLowLevelUIItems.reset();
}

}  // namespace
