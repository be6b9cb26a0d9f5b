// Level views in a modular window on the X server: the bar of every kind for empty, half and
// full levels in the colours of the level family, values from other threads and colour edits
// reaching the screen, and the switched-off title-bar level blending into the title bar.
// Checked through the pixels the X server shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "app/foundation/windows/ModularWindow.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

using gfx::Rect;

namespace {
// Packs a colour as 0xRRGGBB, rounding each component to the nearest of 255 steps: 0.4 gives 102,
// so (0.4, 0, 0.4) becomes 0x660066. Alpha is dropped. Components must lie in 0 to 1, as a larger
// one would spill into the next channel's bits.
uint32_t rgb(const ui::Color& c) {
    auto b = [](double v) { return uint32_t(std::lround(v * 255)); };
    return b(c.red) << 16 | b(c.green) << 8 | b(c.blue);
}

// Compares the three colour bytes one by one and ignores the top byte, so whatever a grabbed pixel
// carries there doesn't matter. A channel may be off by up to 3; a difference of 4 fails.
bool near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
    return true;
}

// What the view should show: the bar (top-down view coordinates) in the level colour, the
// rest in the background colour.
struct Look {
    // A bar without width or height holds no pixel, so the whole view is then expected in the
    // background colour.
    Rect bar;
    ui::Color level, background;
};

class LevelViewsXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
        app = ui::Application::sharedApplication();
        ASSERT_EQ(app->platformName(), "xcb");
        // The level colours are shared by all the level views, so they are kept before a case
        // edits them. This comes before the window is made: once a window exists, saved_ holds a
        // colour for each entry.
        for (const Entry& e : kEntries) saved_.push_back(colour(e.set, e.key));
        window = ModularWindow::initWithFrame(Rect(300, 300, 200, 160));
        content = ModularWindowContentView::initWithFrame(Rect(0, 0, 200, 160));
        window->setContentView(content);
        content->setWindow(window);
        content->updateSprites();
        window->orderFront();
        ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 10)) << "window never exposed";
    }
    void TearDown() override {
        // gtest runs this after a skipped or failed SetUp too; without a window there is nothing
        // to close and no case has edited a colour.
        if (!window) return;
        content->prepareToBeDeleted();
        window->close();
        window->prepareToBeDeleted();
        // saved_ was filled in the order of kEntries, so the same index gives the outlet and its
        // old colour. Without this, the edits would leak into cases that expect the default
        // colours.
        for (size_t i = 0; i < saved_.size(); ++i) manager()->wellChanged(kEntries[i].outlet, saved_[i]);
        dispatch::drainMainQueue();
    }

    static Ref<LevelViewColorManager> manager() { return SimpleLevelView::_levelViewColorManager(); }
    // Reads the colour the views' dictionary holds now, under the path set, then key. A missing
    // entry gives the clear colour instead of a failure.
    static ui::Color colour(const char* set, const char* key) {
        return SimpleLevelView::_levelViewColorDict()->colorAt({set, key}).value_or(ui::Color::clearColor());
    }

    // Moves the view without changing its size and hands it back in its own type, so a caller can
    // create, place and keep it in one expression.
    template <class V>
    Ref<V> show(Ref<V> view, double x, double y) {
        view->setFrameOrigin({x, y});
        content->addSubview(view);
        return view;
    }

    // Empty once the X server shows the view as `look`, else the first pixel that differs.
    static std::string differs(const ui::View& view, const Look& look) {
        const Rect b = view.bounds();
        // The view's origin goes to screen coordinates first and from there to those of the window
        // system, which the grab needs.
        const Rect x = ui::Screen::toWindowSystem(Rect(view.convertPointToScreen(b.origin), b.size));
        const int w = int(b.width()), h = int(b.height());
        std::vector<uint32_t> px = xshot::grab(int(x.x()), int(x.y()), w, h);
        // A failed or partial grab counts as a difference, so shows() tries again; it also keeps
        // the index below inside the vector.
        if (px.size() != size_t(w * h)) return "nothing grabbed";
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                // The right and bottom edges are exclusive: a bar of (1, 1, 50, 10) covers columns
                // 1 to 50 and rows 1 to 10, leaving column 0 and row 0 to the background.
                bool inBar =
                    col >= look.bar.x() && col < look.bar.maxX() && row >= look.bar.y() && row < look.bar.maxY();
                // Pixels lie row by row from the top: in a view 102 wide, column 3 of row 2 is at
                // index 2 * 102 + 3 = 207.
                uint32_t want = rgb(inBar ? look.level : look.background), got = px[size_t(row * w + col)];
                if (near(got, want)) continue;
                std::ostringstream s;
                s << "at (" << col << ", " << row << ") 0x" << std::hex << got << ", want 0x" << want;
                return s.str();
            }
        return {};
    }
    // Grabs again and again while the application handles its events, since a redraw reaches the
    // screen some time after the change. On a timeout the text of the last mismatch comes back, so
    // the result of runUntil isn't needed.
    std::string shows(const ui::View& view, const Look& look) {
        std::string last;
        app->runUntil([&] { return (last = differs(view, look)).empty(); }, 5);
        return last;
    }

    // Ties the outlet name that wellChanged takes to the set and key under which colour() finds
    // the same colour.
    struct Entry {
        const char* outlet;
        const char* set;
        const char* key;
    };
    static constexpr Entry kEntries[] = {{"simpleBG", "simpleLevelView", "backgroundColor"},
                                         {"simpleLevel", "simpleLevelView", "levelColor"},
                                         {"titleBG", "titleBarLevelView", "backgroundColor"},
                                         {"titleLevel", "titleBarLevelView", "levelColor"}};
    Ref<ui::Application> app;
    Ref<ModularWindow> window;
    Ref<ModularWindowContentView> content;

private:
    std::vector<ui::Color> saved_;
};

TEST_F(LevelViewsXvfb, BarsOfEveryKindForEmptyHalfAndFullLevels) {
    // Colours of their own per set, so that a view drawing with the other set shows.
    const ui::Color simpleBG = ui::Color::deviceRGB(0, 0, 0.4), simpleLevel = ui::Color::deviceRGB(0.2, 0.8, 0.2);
    const ui::Color titleBG = ui::Color::deviceRGB(0.4, 0, 0.4), titleLevel = ui::Color::deviceRGB(0.9, 0.6, 0.1);
    auto m = manager();
    m->wellChanged("simpleBG", simpleBG);
    m->wellChanged("simpleLevel", simpleLevel);
    m->wellChanged("titleBG", titleBG);
    m->wellChanged("titleLevel", titleLevel);

    using Make = Ref<SimpleLevelView> (*)(const Rect&);
    const Make simple = [](const Rect& f) { return SimpleLevelView::initWithFrame(f); };
    // The return type is spelled out because a lambda converts to the Make pointer only if it
    // returns exactly Ref<SimpleLevelView>.
    const Make title = [](const Rect& f) -> Ref<SimpleLevelView> { return TitleBarLevelView::initWithFrame(f); };
    const Make expanded = [](const Rect& f) -> Ref<SimpleLevelView> {
        return TitleBarOnlyExpandedLevelView::initWithFrame(f);
    };
    const Make collapsed = [](const Rect& f) -> Ref<SimpleLevelView> {
        return TitleBarOnlyCollapsedLevelView::initWithFrame(f);
    };
    // One pixel of edge on each side leaves 100 by 10 for the bar, so a level of 0.5 is exactly 50
    // pixels and no rounding is involved.
    const Rect wide(0, 0, 102, 12), tall(0, 0, 12, 102);
    struct Case {
        const char* what;
        Make make;
        Rect frame;
        double val;
        Rect bar;  // y from the top
        bool titleColours;
    };
    // An upright half bar growing from the bottom starts at row 1 + (100 - 50) = 51, one growing
    // from the top at row 1.
    const Case cases[] = {
        {"simple, empty", simple, wide, 0, Rect(), false},
        {"simple, half", simple, wide, 0.5, Rect(1, 1, 50, 10), false},
        {"simple, full", simple, wide, 1, Rect(1, 1, 100, 10), false},
        {"simple upright, half from the bottom", simple, tall, 0.5, Rect(1, 51, 10, 50), false},
        {"simple upright, full", simple, tall, 1, Rect(1, 1, 10, 100), false},
        {"title bar, full", title, wide, 1, Rect(1, 1, 100, 10), true},
        {"title bar upright, empty", title, tall, 0, Rect(), true},
        {"title bar upright, half from the top", title, tall, 0.5, Rect(1, 1, 10, 50), true},
        {"expanded-only upright, half from the bottom", expanded, tall, 0.5, Rect(1, 51, 10, 50), true},
        {"collapsed-only, half", collapsed, wide, 0.5, Rect(1, 1, 50, 10), true},
    };
    for (const Case& c : cases) {
        Ref<SimpleLevelView> view = show(c.make(c.frame), 20, 30);
        view->setVal(c.val);
        Look look{c.bar, c.titleColours ? titleLevel : simpleLevel, c.titleColours ? titleBG : simpleBG};
        EXPECT_EQ(shows(*view, look), "") << c.what;
        // Each view takes the same place, so the last one has to go before the next is compared.
        view->removeFromSuperview();
    }
}

TEST_F(LevelViewsXvfb, ValuesFromOtherThreadsAndColourEditsReachTheScreen) {
    // The default level colour of both sets, 0x991516 after rounding. The first checks hold only
    // while no earlier case has left an edited colour behind.
    const ui::Color level = ui::Color::deviceRGB(0.601572, 0.081865, 0.085191);
    auto simple = show(SimpleLevelView::initWithFrame(Rect(0, 0, 102, 12)), 20, 30);
    auto title = show(TitleBarLevelView::initWithFrame(Rect(0, 0, 102, 12)), 20, 60);
    // The join ends both calls before anything is checked; the drawing then happens while shows()
    // runs the application on this thread.
    std::thread([&] {
        simple->setVal(0.5);
        title->setValue(0.25);
    }).join();
    // A value of 0.25 fills 25 of the 100 inner columns, 1 to 25.
    const Rect half(1, 1, 50, 10), quarter(1, 1, 25, 10);
    EXPECT_EQ(shows(*simple, {half, level, ui::Color::white(0.076768)}), "") << "default simple colours";
    EXPECT_EQ(shows(*title, {quarter, level, ui::Color::white(0.072831)}), "") << "default title-bar colours";

    // An edit in the colour editor redraws every level view; only the edited set changes.
    const ui::Color green = ui::Color::deviceRGB(0, 1, 0), blue = ui::Color::deviceRGB(0, 0, 1);
    manager()->wellChanged("titleLevel", green);
    EXPECT_EQ(shows(*title, {quarter, green, colour("titleBarLevelView", "backgroundColor")}), "");
    manager()->wellChanged("simpleBG", blue);
    EXPECT_EQ(shows(*simple, {half, level, blue}), "");
    // A single grab without waiting: the edit of the other set must have left this view as it was.
    EXPECT_EQ(differs(*title, {quarter, green, colour("titleBarLevelView", "backgroundColor")}), "");
}

TEST_F(LevelViewsXvfb, SwitchedOffTitleBarLevelShowsTheTitleBarColour) {
    const ui::Color titleBG = ui::Color::deviceRGB(0.4, 0, 0.4), titleLevel = ui::Color::deviceRGB(0.9, 0.6, 0.1);
    manager()->wellChanged("titleBG", titleBG);
    manager()->wellChanged("titleLevel", titleLevel);
    auto view = show(TitleBarOnlyExpandedLevelView::initWithFrame(Rect(0, 0, 102, 12)), 20, 30);
    view->setVal(1);
    const Rect full(1, 1, 100, 10);
    // The lit state is checked first, so that the later match can only come from switching the
    // level off.
    ASSERT_EQ(shows(*view, {full, titleLevel, titleBG}), "");

    auto bar = content->titleBarColor();
    ASSERT_TRUE(bar);
    // The two colours must differ by more than the tolerance of near(), or a background that never
    // changed would pass the next check.
    ASSERT_FALSE(near(rgb(*bar), rgb(titleBG)));
    view->setActive(false);
    // Level and background are the same colour here, so every pixel of the view is compared with
    // the title bar, the edge included.
    EXPECT_EQ(shows(*view, {Rect(), *bar, *bar}), "") << "only the title-bar colour";
    view->setActive(true);
    EXPECT_EQ(shows(*view, {full, titleLevel, titleBG}), "") << "the bar again";
}
}  // namespace
