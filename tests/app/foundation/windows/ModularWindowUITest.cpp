// Modular windows: the frame sprites, collapse, snapshots and top-left frames, snapping while
// moving and resizing, groups that follow a drag, layout matching and the key rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/ModularWindow.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowPlacement.h"
#include "platform/uitoolbox/KXSprite.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;

namespace {
// A test window paired with its content view. frame() reads the window's frame, which is in screen
// coordinates, while the view's sprites are laid out relative to its own corner.
struct Win {
    Ref<ModularWindow> window;
    Ref<ModularWindowContentView> view;
    Rect frame() const { return window->frame(); }
};

// Keeps a reference to each window a test makes, so that TearDown can take them all down. A window
// left behind could act as a snap target or a group member in a later test.
class ModularWindowTest : public ::testing::Test {
protected:
    // The main-screen lock is process-wide, so its old value is saved for TearDown. The tests run
    // with it off because some place windows partly off screen, such as the frames at x -200.
    void SetUp() override {
        lockToScreen_ = ModularWindowContentView::lockWindowsToMainScreen();
        ModularWindowContentView::setLockWindowsToMainScreen(false);
    }
    // Runs even when an ASSERT ends a test early, so the window lock and the key handler are
    // cleared here rather than at the end of the tests that set them. A view may already have been
    // prepared for deletion by its test, so that call has to stand being made twice.
    void TearDown() override {
        for (auto& w : wins_) {
            w.view->prepareToBeDeleted();
            w.window->close();
            w.window->prepareToBeDeleted();
        }
        ModularWindowContentView::setLockWindowsToMainScreen(lockToScreen_);
        appservices::setWindowLock(false);
        appservices::keyPressed.reset();
    }
    // Window and view are linked in both directions by hand, and the sprites are laid out before
    // returning, so a test can read sprite rects at once. The returned Win shares its references
    // with the copy kept in wins_.
    Win make(const Rect& f) {
        Win w{ModularWindow::initWithFrame(f),
              ModularWindowContentView::initWithFrame(Rect(0, 0, f.width(), f.height()))};
        w.window->setContentView(w.view);
        w.view->setWindow(w.window);
        w.view->updateSprites();
        wins_.push_back(w);
        return w;
    }
    // Presses one point inside the sprite's origin corner, then drags and releases at the full
    // delta from there. The modifier flags go with the press alone, so a group drag has to be
    // settled at mouse down. The origin is read once, before the press, so a layout change during
    // the drag cannot alter the points sent.
    static void drag(const Ref<KXSprite>& sprite, Point delta, uint32_t flags = 0) {
        Point p = sprite->rect().origin;
        sprite->receivedEvent(kKXSpriteMouseDown, {p.x + 1, p.y + 1}, flags);
        sprite->receivedEvent(kKXSpriteMouseDragged, {p.x + 1 + delta.x, p.y + 1 + delta.y}, 0);
        sprite->receivedEvent(kKXSpriteMouseUp, {p.x + 1 + delta.x, p.y + 1 + delta.y}, 0);
    }

    std::vector<Win> wins_;
    bool lockToScreen_ = true;
};

TEST_F(ModularWindowTest, FrameSpritesSizeTextAndCollapse) {
    Win w = make(Rect(100, 100, 300, 200));
    ModularWindowContentView& v = *w.view;
    // The title bar is 15 high and sits at the top: 200 - 15 = 185. The borders are 6 thick and
    // centred on their edge, so the left one starts at -3 and the right one at 300 - 3 = 297.
    EXPECT_EQ(v.titleBarSprite()->rect(), Rect(0, 185, 300, 15));
    EXPECT_EQ(v.bottomTitleBarSprite()->rect(), Rect(0, 0, 300, 15));
    EXPECT_EQ(v.leftBorderSprite()->rect(), Rect(-3, 0, 6, 200));
    EXPECT_EQ(v.rightBorderSprite()->rect(), Rect(297, 0, 6, 200));
    EXPECT_EQ(v.bottomBorderSprite()->rect(), Rect(0, -3, 300, 6));
    EXPECT_EQ(v.resizeHandleSprite()->rect(), Rect(286, 2, 12, 12));
    // Snap strips are in screen coordinates, unlike the sprite rects above. The top strip lies
    // inside the window, from 300 - 3 = 297 up to the top edge at 300; the right one straddles the
    // edge at 400, from 397 to 403.
    EXPECT_EQ(v.snapRectForTopSprite(), Rect(100, 297, 300, 3));
    EXPECT_EQ(v.snapRectForRightSprite(), Rect(397, 100, 6, 200));

    // The size text drops fractions rather than rounding: 250.7 reads as 250, not 251.
    w.view->setFrame(Rect(0, 0, 250.7, 120.2));
    EXPECT_EQ(v.sizeString()->string(), "250 x 120");
    EXPECT_EQ(v.titleBarText(), v.titleString()) << "the size shows only while resizing";
    w.view->setFrame(Rect(0, 0, 300, 200));

    // Collapsing leaves the title bar's height and holds the top edge still: 100 + 200 - 15 = 285.
    v.setCollapsedFlag(true);
    EXPECT_EQ(w.frame(), Rect(100, 285, 300, 15));
    EXPECT_EQ(v.expandedSize(), Size(300, 200));
    EXPECT_TRUE(v.resizeHandleSprite()->hidden());
    EXPECT_EQ(v.snapRectForTopSprite(), Rect(100, 297, 300, 3)) << "strips stay along the collapsed edges";
    EXPECT_EQ(v.snapRectForLeftSprite(), Rect(97, 285, 6, 15));
    // Changing the frame of a collapsed window must not touch the remembered size. Expanding then
    // gives back the width of 300, not 310, and hangs the window from the same top edge: 285 + 15
    // - 200 = 100.
    w.window->setFrame(Rect(100, 285, 310, 15));
    EXPECT_EQ(v.expandedSize(), Size(300, 200));
    v.setCollapsedFlag(false);
    EXPECT_EQ(w.frame(), Rect(100, 100, 300, 200));
}

// Loads an expanded and a collapsed snapshot into an expanded and a collapsed window. The target
// starts with another place and size, so a field that is not restored shows up in either the
// snapshot or the frame comparison.
TEST_F(ModularWindowTest, SnapshotsRestoreFrameAndCollapseFromEitherState) {
    for (bool savedCollapsed : {false, true})
        for (bool targetCollapsed : {false, true}) {
            Win source = make(Rect(120, 140, 260, 180));
            if (savedCollapsed) source.view->setCollapsedFlag(true);
            Value saved = source.view->createSnapshot();
            // The collapse keys are written for a collapsed window alone; their absence is what
            // tells loadSnapshot to expand a collapsed target.
            EXPECT_EQ(saved.has("clps"), savedCollapsed);
            EXPECT_EQ(saved.has("exSz"), savedCollapsed);
            Win target = make(Rect(300, 300, 100, 90));
            if (targetCollapsed) target.view->setCollapsedFlag(true);
            target.view->loadSnapshot(saved);
            EXPECT_EQ(target.view->createSnapshot(), saved) << savedCollapsed << targetCollapsed;
            EXPECT_EQ(target.frame(), source.frame()) << savedCollapsed << targetCollapsed;
        }
}

// A collapsed snapshot whose expanded size is missing or empty (a damaged file) keeps the
// window's own expanded size, so the window stays where it can be seen and grabbed.
TEST_F(ModularWindowTest, CollapsedSnapshotsWithoutAnExpandedSizeKeepTheWindowsOwn) {
    for (const char* size : {"", "{0, 0}", "{250, 0}"})
        for (bool targetCollapsed : {false, true}) {
            Win w = make(Rect(300, 300, 260, 180));
            if (targetCollapsed) w.view->setCollapsedFlag(true);
            const double screenHeight = w.window->screenFrame().height();
            // The stored y is measured down from the top of the screen to the window's bottom
            // edge, so screenHeight - 400 comes back as a frame y of 400.
            Value snap =
                Value::dictionary({{"frm", Value(windowgeom::stringFromRect(Rect(-200, screenHeight - 400, 260, 15)))},
                                   {"clps", Value(true)}});
            // The key is set only for a text with characters in it, so a missing size is tried
            // beside sizes that have a zero side.
            if (*size) snap.set("exSz", Value(size));
            w.view->loadSnapshot(snap);
            EXPECT_TRUE(w.view->collapsedFlag());
            EXPECT_EQ(w.view->expandedSize(), Size(260, 180)) << size << targetCollapsed;
            EXPECT_EQ(w.frame(), Rect(-200, 400, 260, 15)) << size << targetCollapsed;
            w.view->setCollapsedFlag(false);
            // Expanding keeps the top edge at 400 + 15 = 415, and the window's own height of 180
            // puts the bottom at 235.
            EXPECT_EQ(w.frame(), Rect(-200, 235, 260, 180)) << size << targetCollapsed;
        }
}

TEST_F(ModularWindowTest, TopLeftFramesAndUnboundedSnapshots) {
    Win w = make(Rect(100, 200, 300, 150));
    double screenHeight = w.window->screenFrame().height();
    // TLFrame flips y to count from the top of the screen, but still to the frame's bottom edge: y
    // 200 becomes screenHeight - 200, with the height of 150 playing no part.
    EXPECT_EQ(w.window->TLFrame(), Rect(100, screenHeight - 200, 300, 150));
    w.window->setFrame(Rect(0, 0, 50, 50));
    w.window->setTLFrame(Rect(100, screenHeight - 200, 300, 150));
    EXPECT_EQ(w.frame(), Rect(100, 200, 300, 150));

    // Coordinates that are infinite or not a number leave the window exactly where it was.
    for (const char* bad : {"{{1e999, 0}, {100, 100}}", "{{0, -nan}, {100, 100}}"}) {
        w.view->loadSnapshot(Value::dictionary({{"frm", Value(bad)}}));
        EXPECT_EQ(w.frame(), Rect(100, 200, 300, 150)) << bad;
    }
    // A finite but enormous frame is accepted and cut down to the union of the screens. The check
    // is skipped when no screen is reported, as there is then nothing to limit against.
    w.view->loadSnapshot(Value::dictionary({{"frm", Value("{{0, 0}, {1e7, 1e7}}")}}));
    Rect all = windowgeom::screensUnion();
    if (!all.isEmpty()) {
        EXPECT_LE(w.frame().width(), all.width());
        EXPECT_LE(w.frame().height(), all.height());
    }
}

TEST(ModularWindowScreenRule, MovesInsideTheScreenBelowTheMenuBar) {
    struct Case {
        Rect in, out;
    };
    Rect screen(0, 0, 1440, 900);
    // The rect is moved and never resized. In the second case the top may reach 900 - 22 = 878,
    // leaving room for the menu bar, so y becomes 778. In the third, x becomes 1440 - 100 = 1340
    // and y rises from -5 to 0.
    for (const Case& c : {Case{Rect(-50, 10, 100, 100), Rect(0, 10, 100, 100)},
                          Case{Rect(100, 850, 100, 100), Rect(100, 778, 100, 100)},
                          Case{Rect(1400, -5, 100, 100), Rect(1340, 0, 100, 100)}})
        EXPECT_EQ(ModularWindowContentView::moveRectSoWithinScreen(c.in, screen), c.out);
}

TEST(WindowCascade, NewWindowsOpenInTheFreeAreaPastTheOpenOnes) {
    const Rect visible(0, 0, 1920, 1080);
    struct AreaCase {
        Rect keepClear, area;
    };
    // The free area is the taller full-width part above or below the rect to keep clear. For the
    // centred bar that is 858 points below against 1080 - 880 = 200 above; for the low bar it is
    // 1080 - 62 = 1018 above against 40 below.
    for (const AreaCase& c : {AreaCase{Rect(), visible},                                  // nothing to keep clear
                              AreaCase{Rect(448, 858, 1024, 22), Rect(0, 0, 1920, 858)},  // a centred menu bar
                              AreaCase{Rect(0, 40, 1920, 22), Rect(0, 62, 1920, 1018)},   // one near the bottom
                              AreaCase{Rect(3000, 500, 100, 22), visible}})               // off this screen
        EXPECT_EQ(ui::placement::freeArea(visible, {c.keepClear}), c.area) << windowgeom::stringFromRect(c.keepClear);

    // Each new window steps past the ones open before it; none leaves the area.
    const Rect area(0, 0, 1920, 858);
    std::vector<Point> taken;
    // Sixty windows are more than one diagonal can hold. With steps of 22 down from y 550, the
    // bottom reaches 0 after 25 steps, so later windows have to start again elsewhere without
    // reusing a corner.
    for (int i = 0; i < 60; ++i) {
        const Rect f = windowgeom::cascadedFrame(Size{400, 300}, area, taken);
        if (i == 0) {
            // The first window keeps a margin of 8 from the left and top: 858 - 8 = 850 is its top
            // edge.
            EXPECT_EQ(f, Rect(8, 850 - 300, 400, 300));
        } else if (i == 1) {
            // The second is one step of 22 to the right and down: 8 + 22 = 30 and 850 - 22 = 828.
            EXPECT_EQ(f, Rect(30, 828 - 300, 400, 300));
        }
        EXPECT_TRUE(area.containsRect(f)) << i << " " << windowgeom::stringFromRect(f);
        // Places are recorded as top-left corners, since that is the corner the cascade steps
        // from, whereas a frame's origin is its bottom-left.
        const Point topLeft{f.x(), f.maxY()};
        EXPECT_EQ(
            std::count_if(taken.begin(), taken.end(), [&](Point t) { return t.x == topLeft.x && t.y == topLeft.y; }), 0)
            << "window " << i << " opens on another";
        taken.push_back(topLeft);
    }
    // A closed window's place is taken again; a window larger than the area fits it.
    EXPECT_EQ(windowgeom::cascadedFrame(Size{400, 300}, area, {taken.begin() + 1, taken.end()}),
              Rect(8, 850 - 300, 400, 300));
    // An oversized window is cut to the area less the margin on both sides: 1920 - 16 = 1904 by
    // 858 - 16 = 842.
    EXPECT_EQ(windowgeom::cascadedFrame(Size{5000, 5000}, area, {}), Rect(8, 8, 1904, 842));
}

TEST_F(ModularWindowTest, MovingSnapsToTheEdgesOfOtherWindows) {
    Win a = make(Rect(100, 100, 200, 150));
    struct Case {
        Size size;
        Point unsnapped, expected;
    };
    // The cases lie on both sides of the point where the 6-point edge strips overlap. A left edge
    // at 295 has a strip from 292 to 298, which overlaps A's strip from 297 to 303, while 294
    // gives 291 to 297, which merely touches it. Snapped windows share 3 points, hence 300 - 3 =
    // 297.
    std::vector<Case> cases = {
        {{200, 150}, {305, 102}, {297, 100}},  // left edge 3 inside A's right edge, bottoms aligned
        {{200, 150}, {310, 102}, {310, 102}}, {{200, 150}, {295, 102}, {297, 100}},
        {{200, 150}, {294, 102}, {294, 102}}, {{200, 148}, {305, 101}, {297, 102}},  // the top alignment wins
        {{200, 150}, {102, -51}, {100, -47}},  // under A: top 3 above A's bottom, lefts aligned
    };
    for (const Case& c : cases) {
        // B starts far from A, and snappedMoveFrame takes an offset from that start, so the wanted
        // origin is turned into a delta by subtracting (600, 500).
        Win b = make(Rect(600, 500, c.size.width, c.size.height));
        Rect n = b.view->snappedMoveFrame({c.unsnapped.x - 600, c.unsnapped.y - 500});
        EXPECT_EQ(n.origin, c.expected) << c.unsnapped.x << "," << c.unsnapped.y;
        // Takes this B out before the next case makes another at the same place, leaving A as the
        // window to snap to.
        b.view->prepareToBeDeleted();
    }
}

TEST_F(ModularWindowTest, GroupsFollowCommandAndOptionDrags) {
    // A column: each window's top 3 points inside the one above.
    Win top = make(Rect(100, 400, 200, 100)), mid = make(Rect(100, 303, 200, 100)),
        low = make(Rect(100, 206, 200, 100));
    // It also lies along the right side of the middle window, so its staying put shows that a
    // Command drag gathers windows downwards and does not spread sideways.
    Win corner = make(Rect(297, 303, 200, 100));  // touches the top window at a corner only
    drag(top.view->titleBarSprite(), {50, 20}, ui::kCommandKeyMask);
    EXPECT_EQ(top.frame(), Rect(150, 420, 200, 100));
    EXPECT_EQ(mid.frame(), Rect(150, 323, 200, 100));
    EXPECT_EQ(low.frame(), Rect(150, 226, 200, 100));
    EXPECT_EQ(corner.frame(), Rect(297, 303, 200, 100));

    // A row moves whole with Option on its middle window; a plain drag moves one window.
    Win l = make(Rect(100, 700, 200, 100)), m = make(Rect(297, 700, 200, 100)), r = make(Rect(494, 700, 200, 100));
    // The row overlaps by 3 points at each joint, and dragging the middle window has to gather
    // neighbours on both sides.
    drag(m.view->titleBarSprite(), {0, -150}, ui::kAlternateKeyMask);
    EXPECT_EQ(l.frame(), Rect(100, 550, 200, 100));
    EXPECT_EQ(r.frame(), Rect(494, 550, 200, 100));
    // Without a modifier the window leaves its group, even though it still overlaps both
    // neighbours when the drag starts.
    drag(m.view->titleBarSprite(), {0, -120});
    EXPECT_EQ(m.frame(), Rect(297, 430, 200, 100));
    EXPECT_EQ(l.frame(), Rect(100, 550, 200, 100));
}

TEST_F(ModularWindowTest, ResizingStopsAtTheMinimumAndWindowsBelowFollow) {
    Win w = make(Rect(100, 100, 200, 150)), below = make(Rect(100, 3, 200, 100));
    w.view->setMinSize(Size{80, 60});
    // The drag asks for far less than nothing in both directions, so both sides stop at the
    // minimum. The top edge stays at 250, giving y = 250 - 60 = 190. The bottom edge has risen by
    // 90, and the window below follows by the same amount, from 3 to 93.
    drag(w.view->resizeHandleSprite(), {-500, 500}, ui::kCommandKeyMask);
    EXPECT_EQ(w.frame(), Rect(100, 190, 80, 60));
    EXPECT_EQ(w.view->expandedSize(), Size(80, 60));
    EXPECT_EQ(below.frame(), Rect(100, 93, 200, 100));
}

TEST_F(ModularWindowTest, TheWindowLockStopsMovesAndResizes) {
    Win w = make(Rect(100, 100, 200, 150));
    // TearDown switches the lock off again, so the test can leave it on.
    appservices::setWindowLock(true);
    drag(w.view->titleBarSprite(), {40, 40});
    drag(w.view->resizeHandleSprite(), {40, -40});
    EXPECT_EQ(w.frame(), Rect(100, 100, 200, 150));
}

TEST_F(ModularWindowTest, LayoutMatchingPairsByOverlapAndSize) {
    // A higher score is a better match: 10 points apart gives -200, 490 apart with no overlap
    // gives -5900. A rect with no width gets the lowest float, so it loses to any real candidate.
    EXPECT_FLOAT_EQ(ModularWindowContentView::matchScore(Rect(0, 0, 100, 100), Rect(10, 0, 100, 100)), -200);
    EXPECT_FLOAT_EQ(ModularWindowContentView::matchScore(Rect(0, 0, 100, 100), Rect(490, 0, 100, 100)), -5900);
    EXPECT_EQ(ModularWindowContentView::matchScore(Rect(0, 0, 0, 100), Rect(0, 0, 10, 10)), -FLT_MAX);

    Win a = make(Rect(0, 300, 100, 100)), b = make(Rect(500, 300, 100, 100));
    std::vector<ModularWindowContentView::OpenSnapshot> now = {{a.view, a.view->createSnapshot()},
                                                               {b.view, b.view->createSnapshot()}};
    // Builds a snapshot holding just a shifted frame, with no collapse keys.
    auto moved = [](const Value& snap, double dx) {
        Rect r = windowgeom::rectFromString(snap["frm"].toString());
        return Value::dictionary({{"frm", Value(windowgeom::stringFromRect(r.offsetBy(dx, 0)))}});
    };
    // The saved list is in the opposite order to the open windows, so pairing by position would
    // swap them. By score, A at 0 takes the frame at 10 and B at 500 takes the one at 490.
    std::vector<Value> later = {moved(now[1].snap, -10), moved(now[0].snap, 10)};
    ModularWindowContentView::findFirstLevelMatches(now, later);
    EXPECT_EQ(now.size(), 2u) << "no exact frame, no first-level pair";
    // Matching applies each chosen snapshot to its window and removes the pair from both lists,
    // which is why both end up empty and the windows have moved.
    ModularWindowContentView::findThirdLevelMatches(now, later);
    EXPECT_TRUE(now.empty() && later.empty());
    EXPECT_EQ(a.frame().x(), 10);
    EXPECT_EQ(b.frame().x(), 490);

    std::vector<ModularWindowContentView::OpenSnapshot> same = {{a.view, a.view->createSnapshot()}};
    std::vector<Value> again = {same[0].snap};
    // An identical frame is paired at the first level already, and the window stays at 10.
    ModularWindowContentView::findFirstLevelMatches(same, again);
    EXPECT_TRUE(same.empty() && again.empty());
    EXPECT_EQ(a.frame().x(), 10);
}

TEST_F(ModularWindowTest, APressOnTheBackgroundEmptiesTheLowLevelInspectors) {
    Win w = make(Rect(100, 100, 300, 200));
    int emptied = 0;
    // The callback refers to a local counter and TearDown does not clear this hook, so the test
    // resets it before the counter goes out of scope.
    appservices::uninspectLowLevelUIItems.install([&] { ++emptied; });
    struct Case {
        Point at;
        int expected;
    };
    // y 100 falls on the bare background; y 192 lies in the title bar, which covers 185 to 200,
    // and a press there leaves the inspectors alone.
    for (const Case& c : {Case{{150, 100}, 1}, Case{{150, 192}, 0}}) {
        emptied = 0;
        w.view->mouseDown(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, c.at));
        w.view->mouseUp(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, c.at));
        EXPECT_EQ(emptied, c.expected) << c.at.y;
    }
    appservices::uninspectLowLevelUIItems.reset();
}

TEST_F(ModularWindowTest, KeysReachTheKeyHandlerUnlessATableHasFocus) {
    Win w = make(Rect(100, 100, 200, 150));
    int published = 0;
    appservices::keyPressed.install([&](const ui::Event&) { ++published; });
    auto down = ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::A, "a");
    auto up = ui::Event::keyEvent(ui::EventType::KeyUp, ui::keycode::A, "a");
    w.view->keyDown(down);
    w.view->keyUp(up);
    EXPECT_EQ(published, 2);
    auto table = ui::TableView::initWithFrame(Rect(10, 20, 100, 80));
    w.view->addSubview(table);
    // Has to succeed for the rest to mean anything: without focus in the table, the keys would
    // still be published.
    ASSERT_TRUE(w.window->makeFirstResponder(table.get()));
    w.view->keyDown(down);
    // The key up goes in through the window rather than the view, so both routes are held to the
    // same rule.
    w.window->keyUp(up);
    EXPECT_EQ(published, 2);
}
}  // namespace

namespace {
// Works on the colour dictionary shared by the whole process, so its contents are copied first and
// merged back at the end. The checks are EXPECTs, which do not return early, so a failed one still
// reaches that last step.
TEST(WindowColorEditor, FontsGoToTheChosenSetAndOnlyTheWindowsRedraw) {
    auto manager = std::static_pointer_cast<ModularWindowColorManager>(ModularWindowContentView::_modWinColorManager());
    auto dict = ModularWindowContentView::_windowColorDict();
    Value original = dict->copyValue();
    std::vector<std::string> posted;
    // Declared after posted, so the tokens are destroyed before the list their observers write to.
    std::vector<NotificationToken> tokens;
    for (const char* name : {kRedrawTablesNotification, kRedrawLabelsNotification, kRedrawWindowsNotification})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const Notification& n) { posted.push_back(n.name); }));
    struct Case {
        int locked;
        std::string fontName, set, label;
    };
    // The last case names a font that cannot be found: the size field then reads zero instead of
    // the 12 on the slider, yet the windows are still told to redraw.
    for (const Case& c :
         {Case{0, "DejaVu Sans", "unlocked", "12.000000"}, Case{1, "DejaVu Sans", "locked", "12.000000"},
          Case{0, "No Such Font Family", "unlocked", "0.000000"}}) {
        posted.clear();
        // The set is chosen before the font fields are filled in. The name and size are then both
        // in place when the single fontAttributeChanged call applies them.
        manager->setShownValue("lockedButton", Value(c.locked));
        manager->stateChanged();
        manager->setShownValue("fontNameField", Value(c.fontName));
        manager->setShownValue("fontSizeSlider", Value(12.0));
        manager->fontAttributeChanged("fontSizeSlider");
        EXPECT_EQ(posted, std::vector<std::string>{kRedrawWindowsNotification}) << c.fontName;
        EXPECT_EQ(manager->shownValue("fontSizeField").toString(), c.label);
        Value font = dict->valueAt({c.set, "ModWindowColorTitleAttribs", "NSFont"});
        if (c.label != "0.000000") {
            EXPECT_EQ(font["$fontSize"].toDouble(), 12) << c.set;
        }
    }
    // The wells write device colours into the chosen set; an unknown well still redraws windows.
    posted.clear();
    manager->setShownValue("lockedButton", Value(0));
    manager->setShownValue("bg", keyedarchive::colorValue(ui::Color::redColor()));
    manager->colorAttributeChanged("bg");
    manager->colorAttributeChanged("noSuchWell");
    EXPECT_EQ(dict->colorAt({"unlocked", "ModWindowColorBG"}), ui::Color::redColor());
    // The bg well posts for labels and windows, the unknown well for windows alone, which makes
    // three in this order.
    EXPECT_EQ(posted, (std::vector<std::string>{kRedrawLabelsNotification, kRedrawWindowsNotification,
                                                kRedrawWindowsNotification}));
    dict->mergeStoredTheme(original);
}
}  // namespace
