// The slider and button colour managers without their panels: which variant an edit reaches,
// the mark lock, the rounding and stroke-width numbers, copy and paste (also into the
// variant or state copied from), the redraw notifications, and drawing threads reading the
// dictionaries while the managers edit them.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/inspectors/ButtonColorManager.h"
#include "app/elements/inspectors/SliderColorManager.h"
#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
Value color(double r, double g, double b) { return keyedarchive::colorValue(ui::Color{r, g, b, 1}); }

// Counts a notification while it lives.
struct Heard {
    explicit Heard(const char* name)
        : token(NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const Notification&) { ++n; })) {}
    ~Heard() { NotificationCenter::defaultCenter().removeObserver(token); }
    std::atomic<int> n{0};
    NotificationToken token;
};

// Each test starts from the managers' first state and leaves the dictionaries as it found them.
class ColorManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        sliderTheme = slidercolors::dict()->copyValue();
        buttonTheme = buttontheme::colorDict()->copyValue();
        for (VariantColorManager* m :
             {static_cast<VariantColorManager*>(slider.get()), static_cast<VariantColorManager*>(button.get())}) {
            m->setShownValue(VariantColorManager::kInspected, Value(0));
            m->setShownValue(VariantColorManager::kSynced, Value(0));
        }
        slider->setShownValue(SliderColorManager::kMarkLock, Value(0));
        slider->markLockChanged();
        button->setShownValue(ButtonColorManager::kStateMatrix, Value(0));
        button->buttonStateChanged();
    }
    void TearDown() override {
        slidercolors::dict()->setContents(sliderTheme);
        buttontheme::colorDict()->setContents(buttonTheme);
    }
    // Sets a well as the panel does and runs the action.
    static void pick(VariantColorManager& m, const std::string& outlet, const Value& c) {
        m.setShownValue(outlet, c);
        m.colorAttributeChanged(outlet);
    }
    static Value sliderAt(const ColorDict::Path& p) { return slidercolors::dict()->valueAt(p); }
    static Value buttonAt(const ColorDict::Path& p) { return buttontheme::colorDict()->valueAt(p); }

    Ref<SliderColorManager> slider = SliderColorManager::shared();
    Ref<ButtonColorManager> button = ButtonColorManager::shared();
    Value sliderTheme, buttonTheme;
};
}  // namespace

TEST_F(ColorManagersTest, AnEditReachesOnlyTheVariantTheCheckBoxesChoose) {
    const Value red = color(1, 0, 0);
    const std::vector<std::pair<int, int>> variants = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (auto [inspected, synced] : variants) {
        SCOPED_TRACE(std::to_string(inspected) + std::to_string(synced));
        TearDown();
        slider->setShownValue(VariantColorManager::kInspected, Value(inspected));
        slider->setShownValue(VariantColorManager::kSynced, Value(synced));
        slider->stateChanged();
        Heard heard(kKXRedrawSlidersNotification);
        pick(*slider, "fill", red);
        EXPECT_EQ(heard.n.load(), 1);
        for (auto [i, s] : variants) {
            const ColorDict::Path path{i ? "selected" : "unselected", s ? "sync" : "unsync", "SliderColorFill"};
            EXPECT_EQ(sliderAt(path) == red, i == inspected && s == synced) << path[0] << " " << path[1];
        }
    }
    // The button family in the same way: the chosen state's fill in the chosen variant.
    button->setShownValue(VariantColorManager::kInspected, Value(1));
    button->setShownValue(ButtonColorManager::kStateMatrix, Value(2));
    button->buttonStateChanged();
    Heard heard(kRedrawButtonsNotification);
    pick(*button, "bg", red);
    EXPECT_EQ(buttonAt({"selected", "unsync", "offFillColor"}), red);
    EXPECT_NE(buttonAt({"selected", "unsync", "onFillColor"}), red);
    EXPECT_NE(buttonAt({"unselected", "unsync", "offFillColor"}), red);
    EXPECT_EQ(heard.n.load(), 1);
}

TEST_F(ColorManagersTest, TheMarkWellFollowsTheLockAndNumbersAreStoredByFamily) {
    const Value locked = sliderAt({"unselected", "unsync", "SliderColorIPs"});
    slider->setShownValue(SliderColorManager::kMarkLock, Value(1));
    slider->markLockChanged();
    pick(*slider, "mark", color(0, 1, 0));
    EXPECT_EQ(sliderAt({"unselected", "unsync", "SliderColorUnlockedIPs"}), color(0, 1, 0));
    EXPECT_EQ(sliderAt({"unselected", "unsync", "SliderColorIPs"}), locked);
    slider->setShownValue(SliderColorManager::kMarkLock, Value(0));
    slider->markLockChanged();
    EXPECT_EQ(slider->shownValue("mark"), locked) << "the locked colour is shown again";

    struct Case {
        VariantColorManager* manager;
        std::string outlet, key;
        Value stored;
    };
    for (const Case& c : std::vector<Case>{{slider.get(), "rounding", "radius", Value(int64_t(4))},
                                           {button.get(), "rounding", "radius", Value(double(4.7f))},
                                           {button.get(), "strokeWidth", "strokeWidth", Value(double(4.7f))}}) {
        SCOPED_TRACE(c.outlet);
        c.manager->setShownValue(c.outlet, Value(4.7));
        c.manager->colorAttributeChanged(c.outlet);
        const Value v = c.manager->getRelevantColorDict()->valueAt({c.key});
        EXPECT_EQ(v.toDouble(), c.stored.toDouble());
        EXPECT_EQ(c.manager->shownValue(c.outlet + "Label").toString(), "4.700000");
    }
    // Not a number, or not finite: nothing is stored.
    slider->setShownValue("rounding", Value(std::nan("")));
    slider->colorAttributeChanged("rounding");
    EXPECT_EQ(sliderAt({"unselected", "unsync", "radius"}).toDouble(), 4);
}

TEST_F(ColorManagersTest, CopyAndPasteCarryTheLookAtTheTimeOfThePaste) {
    // Slider: copied from one variant, edited there, pasted into another.
    slider->copyPressed();
    pick(*slider, "fill", color(0, 0, 1));
    slider->setShownValue(VariantColorManager::kInspected, Value(1));
    slider->stateChanged();
    Heard sliders(kKXRedrawSlidersNotification);
    slider->pastePressed();
    EXPECT_EQ(sliderAt({"selected", "unsync", "SliderColorFill"}), color(0, 0, 1));
    EXPECT_EQ(slider->shownValue("fill"), color(0, 0, 1)) << "the pasted look is shown";
    EXPECT_EQ(sliders.n.load(), 1);

    // Button: the on state copied, pasted into the off state.
    button->copyPressed();
    button->setShownValue(ButtonColorManager::kStateMatrix, Value(2));
    button->buttonStateChanged();
    button->pastePressed();
    for (const char* part : {"FillColor", "StrokeColor", "FontAttribs"})
        EXPECT_EQ(buttonAt({"unselected", "unsync", std::string("off") + part}),
                  buttonAt({"unselected", "unsync", std::string("on") + part}))
            << part;
    // A copy taken with no state row pastes nothing, but the buttons still redraw.
    const Value before = buttontheme::colorDict()->copyValue();
    button->setShownValue(ButtonColorManager::kStateMatrix, Value(5));
    button->buttonStateChanged();
    button->copyPressed();
    button->setShownValue(ButtonColorManager::kStateMatrix, Value(0));
    button->buttonStateChanged();
    Heard buttons(kRedrawButtonsNotification);
    button->pastePressed();
    EXPECT_EQ(buttontheme::colorDict()->copyValue(), before);
    EXPECT_EQ(buttons.n.load(), 1);
}

// Pasting into the variant or state copied from merged a dictionary into itself while walking
// it; now nothing changes.
TEST_F(ColorManagersTest, PastingWhereTheCopyCameFromChangesNothing) {
    const Value slidersBefore = slidercolors::dict()->copyValue(),
                buttonsBefore = buttontheme::colorDict()->copyValue();
    slider->copyPressed();
    slider->pastePressed();
    button->copyPressed();
    button->pastePressed();
    EXPECT_EQ(slidercolors::dict()->copyValue(), slidersBefore);
    EXPECT_EQ(buttontheme::colorDict()->copyValue(), buttonsBefore);
}

// Drawing threads take the published dictionaries while the managers edit them (run under
// TSan too): every dictionary they take is whole.
TEST_F(ColorManagersTest, DrawingThreadsReadWholeDictionariesDuringEdits) {
    std::atomic<bool> stop{false};
    std::atomic<int> broken{0};
    std::thread drawer([&] {
        while (!stop.load()) {
            const slidercolors::Theme theme = slidercolors::current();
            if (!(*theme)["unselected"]["unsync"]["SliderColorFill"].isDictionary()) ++broken;
            const auto buttons = buttontheme::colorDict()->published();
            if (!(*buttons)["unselected"]["unsync"]["onFillColor"].isDictionary()) ++broken;
        }
    });
    for (int i = 0; i < 500; ++i) {
        pick(*slider, "fill", color(i % 2, 0, 0));
        pick(*button, "bg", color(0, i % 2, 0));
        slider->copyPressed();
        slider->setShownValue(VariantColorManager::kSynced, Value(i % 2));
        slider->pastePressed();
    }
    stop.store(true);
    drawer.join();
    EXPECT_EQ(broken.load(), 0);
}
