// The preset strip in an offscreen window: the cells and page buttons as the presets grow, the
// page turns of the buttons and of triggers, clicks on cells (inspecting the list, Shift-click
// toggling it, the learn mode's row), the render of the inspected empty
// strip, resizing while receive threads trigger presets and the render loop draws, and the
// strip that owns its list.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/elements/LocalPresetTestSupport.h"
#include "tests/support/ScopedInspectorHook.h"
#include "tests/support/TestEnvironment.h"

namespace {
using gfx::Rect;

class StripTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = ui::Application::sharedApplication();
        window = ui::Window::initWithContentRect(Rect(50, 50, 400, 100), ui::kTitledWindowMask);
        window->setContentView(ui::View::make());
        list = LocalPresetUIObject::make();
        target = lptest::Target::make();
        list->addPresetTarget(target, "t");
        strip = LocalPresetUIObjectControl::initWithFrame(Rect(10, 10, 200, 20), list);
        window->contentView()->addSubview(strip);
    }
    void TearDown() override {
        strip->removeFromSuperview();
        window->close();
        dispatch::drainMainQueue();
    }
    void addPresets(int n) {
        for (int i = 0; i < n; ++i) list->plusButtonUsed();
        layOut();
    }
    void layOut() {
        dispatch::drainMainQueue();
        strip->layOutSpritesIfNeeded();
    }
    std::vector<Ref<KXSprite>> cells() const { return strip->presetSprites(); }
    std::vector<Ref<KXSprite>> shownCells() const {
        std::vector<Ref<KXSprite>> shown;
        for (const auto& c : cells())
            if (!c->hidden()) shown.push_back(c);
        return shown;
    }
    void click(const KXSprite& sprite) {
        const gfx::Point at = strip->convertPointToView({sprite.rect().midX(), sprite.rect().midY()}, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, 1));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, 1));
    }

    Ref<ui::Application> app;
    Ref<ui::Window> window;
    Ref<LocalPresetUIObject> list;
    Ref<lptest::Target> target;
    Ref<LocalPresetUIObjectControl> strip;
};

TEST_F(StripTest, CellsFitOnOnePageOrSplitIntoPages) {
    struct Case {
        int presets;
        bool paged;
    } cases[] = {{0, false}, {3, false}, {40, true}};
    for (const auto& c : cases) {
        list->deleteAllPresets();
        addPresets(c.presets);
        EXPECT_EQ(strip->prevPageControl()->isHidden(), !c.paged) << c.presets;
        EXPECT_EQ(strip->nextPageControl()->isHidden(), !c.paged) << c.presets;
        const double left =
            c.paged ? strip->nextPageControl()->frame().origin.x + strip->nextPageControl()->frame().size.width + 2 : 0;
        const double right = strip->plusButtonControl()->frame().origin.x - 2;
        const auto shown = shownCells();
        if (c.presets == 0) {
            EXPECT_EQ(strip->bgSprite()->rect(), Rect(0, 0, 200, 20)) << "the background covers the strip";
            continue;
        }
        ASSERT_FALSE(shown.empty()) << c.presets;
        // A cell that opens a later page sits at the area's edge itself.
        EXPECT_EQ(shown[0]->rect().origin.x, strip->currentPage() > 0 ? left : left + 1) << c.presets;
        for (size_t k = 0; k + 1 < shown.size(); ++k)
            EXPECT_EQ(shown[k + 1]->rect().origin.x, shown[k]->rect().maxX() + 1) << c.presets << " cell " << k;
        EXPECT_LE(shown.back()->rect().maxX(), right) << c.presets;
        EXPECT_GE(strip->bgSprite()->rect().origin.x, shown.back()->rect().maxX()) << c.presets;
        if (!c.paged) {
            EXPECT_EQ(shown.size(), size_t(c.presets));
            EXPECT_EQ(strip->pageCount(), 1);
            continue;
        }
        EXPECT_GT(strip->pageCount(), 1);
        EXPECT_LT(shown.size(), size_t(c.presets));
        for (const auto& cell : cells()) EXPECT_EQ(cell->hidden(), cell->locked()) << "hidden cells are locked";
    }
}

TEST_F(StripTest, PagesTurnByButtonsAndByTriggers) {
    addPresets(40);
    const int32_t pages = strip->pageCount();
    ASSERT_GT(pages, 2);
    EXPECT_EQ(strip->currentPage(), pages - 1) << "the plus button shows the new preset's page";
    strip->nextPageButtonUsed();
    EXPECT_EQ(strip->currentPage(), pages - 1) << "> on the last page";
    list->presetTriggered(list->presetAtIndex(0));
    layOut();
    EXPECT_EQ(strip->currentPage(), 0) << "a trigger on a hidden page turns to it";
    strip->prevPageButtonUsed();
    EXPECT_EQ(strip->currentPage(), 0) << "< on the first page";
    list->prevPageButtonObject()->setBoolValue(true);  // "<" and ">" reach every strip of the list
    list->nextPageButtonObject()->setBoolValue(true);
    layOut();
    EXPECT_EQ(strip->currentPage(), 1);
    const std::vector<int32_t> firsts = strip->pageFirstIndices();
    ASSERT_EQ(firsts.size(), size_t(pages));
    // A preset on the last page that is not the last preset shows the last page.
    list->presetTriggered(list->presetAtIndex(firsts.back()));
    layOut();
    EXPECT_EQ(strip->currentPage(), pages - 1);
    for (const auto& cell : shownCells()) {
        auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(cell->NRUserInfo());
        ASSERT_TRUE(preset);
        EXPECT_GE(list->presetArray()->lockIndexOfIdenticalPtr(preset.get()), firsts.back());
    }
}

TEST_F(StripTest, AClickOnACellRecallsItsPreset) {
    target->value = 1;
    list->plusButtonUsed();
    target->value = 2;
    list->plusButtonUsed();
    layOut();
    target->value = 0;
    const auto shown = shownCells();
    ASSERT_EQ(shown.size(), 2u);
    click(*shown[0]);
    EXPECT_EQ(target->value, 1);
    EXPECT_EQ(list->lastTriggeredPresetName(), "1");
    list->setEnabled(false);
    click(*shown[1]);
    EXPECT_EQ(target->value, 1) << "a disabled list takes no clicks";
}

// The one local-preset-list inspector as a stand-in: inspecting marks the list.
class InspectorProbe : public LocalPresetInspectorHook {
public:
    void setNeedsRefresh(bool) override {}
    void setTablesNeedRefresh(bool) override {}
    void inspectThisObject(const Ref<Object>& obj) override { mark(obj.get(), true); }
    void inspectThisObjectToo(const Ref<Object>& obj) override { mark(obj.get(), true); }
    void uninspectThisObject(const Object* obj) override { mark(obj, false); }
    void uninspectAll() override {}
    Ref<Object> firstInspectedObject() const override { return nullptr; }
    void showPresetRow(int64_t row) override { rows.push_back(row); }
    std::vector<int64_t> rows;

private:
    static void mark(const Object* obj, bool flag) {
        if (auto* list = dynamic_cast<LocalPresetUIObject*>(const_cast<Object*>(obj))) list->setInspected(flag);
    }
};

// A click inspects the list and recalls the cell; Shift-click toggles the inspection without a
// recall; in hardware-learn mode the inspector shows the clicked preset's row.
TEST_F(StripTest, ClicksInspectAndShiftClicksToggleInspection) {
    auto probe = std::make_shared<InspectorProbe>();
    const ScopedInspectorHook showProbe(LocalPresetUIObject::inspectorInstance(), probe);
    addPresets(3);
    const auto shown = shownCells();
    ASSERT_EQ(shown.size(), 3u);
    auto press = [&](const KXSprite& sprite, uint64_t modifiers) {
        const gfx::Point at = strip->convertPointToView({sprite.rect().midX(), sprite.rect().midY()}, nullptr);
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, modifiers, 1));
        window->sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, modifiers, 1));
    };
    constexpr uint64_t kShift = 1ull << 17;
    press(*shown[0], 0);
    EXPECT_TRUE(list->inspected());
    EXPECT_EQ(list->lastTriggeredPresetName(), "1");
    press(*shown[1], kShift);
    EXPECT_FALSE(list->inspected());
    EXPECT_EQ(list->lastTriggeredPresetName(), "1") << "Shift-click recalls nothing";
    press(*shown[1], kShift);
    EXPECT_TRUE(list->inspected());
    appservices::hardwareLearnFlag.install([] { return true; });
    press(*shown[2], 0);
    appservices::hardwareLearnFlag.reset();
    EXPECT_EQ(probe->rows, (std::vector<int64_t>{2}));
    list->setInspected(false);
}

// An inspected list without presets fills its strip with the preset fill; the empty slots are
// squares in the off fill.
TEST_F(StripTest, AnInspectedEmptyStripIsFilled) {
    const Value colors = [&] {
        list->setInspected(true);
        return list->getRelevantColorDict();
    }();
    const auto fill = keyedarchive::colorFromValue(colors["presetFill"]);
    const auto off = keyedarchive::colorFromValue(colors["offFillColor"]);
    ASSERT_TRUE(fill && off);
    layOut();
    strip->renderToBitmap();
    Ref<ui::Image> img = strip->grab();
    ASSERT_TRUE(img);
    // Rows from the top: the gap between the first two squares, then inside the first.
    EXPECT_EQ(img->rgbaAt(20, 10), fill->rgba8());
    EXPECT_EQ(img->rgbaAt(10, 10), off->rgba8());
    list->setInspected(false);
}

// The main thread resizes the strip (and lays it out) while a receive thread triggers presets
// and the render loop draws: the layout and the page state are recorded on main and the render
// reads them under their locks (the thread checker's run of this test stays clean).
TEST_F(StripTest, ResizeWhileTriggersAndRenders) {
    addPresets(30);
    list->setTriggerOnMain(false);
    std::atomic<bool> done{false};
    testenv::finishWithin(std::chrono::seconds(120), "resize against triggers and renders", [&] {
        std::thread triggers([&] {
            for (int i = 0; i < 300; ++i) list->presetTriggered(list->presetAtIndex((i * 7) % 30));
            done = true;
        });
        std::thread renders([&] {
            while (!done) {
                strip->setNeedsRender();
                LocalPresetUIObject::_renderAllLocalPresetObjects();
            }
        });
        for (int w = 120; !done; w = w >= 400 ? 120 : w + 7) {
            strip->setFrame(Rect(10, 10, w, 20));
            strip->layOutSpritesIfNeeded();
            dispatch::drainMainQueue();
        }
        triggers.join();
        renders.join();
    });
    layOut();
    EXPECT_FALSE(shownCells().empty());
}
}  // namespace

namespace {
// The strip panels embed owns its list: targets and the type string go through it, and its
// teardown tears the list down.
TEST(OwningStripTest, TheStripMakesAndTearsDownItsList) {
    auto strip = LocalPresetControl::initWithFrame(gfx::Rect(0, 0, 200, 20));
    const Ref<LocalPresetUIObject> list = strip->localPresetUIObject();
    ASSERT_TRUE(list);
    EXPECT_EQ(strip->list(), list);
    auto target = lptest::Target::make(4);
    strip->addPresetTarget(target, "t");
    strip->setPresetTypeString("LFX");
    EXPECT_EQ(list->presetTypeString(), "LFX");
    list->plusButtonUsed();
    EXPECT_EQ(strip->createLocalSnapshot(), Value::dictionary({{"t", Value::dictionary({{"v", 4.0}})}}));
    EXPECT_EQ(strip->plusButtonControl()->button(), list->plusButtonObject());
    strip->prepareToBeDeleted();
    EXPECT_TRUE(list->deleted());
    EXPECT_TRUE(strip->createLocalSnapshot().isNull());
}
}  // namespace
