// The scratch slider driven by mouse events as the window system delivers them: the drag moves
// the linked time slider while the pause is held, and the cursor and pause come back however the
// gesture ends.

#include <gtest/gtest.h>

#include "app/foundation/additions/PlatformAdditions.h"
#include "app/players/sources/movie/ScratchSliderView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"

namespace {

// Plays a press, two drags and one of several endings straight into a slider view, then checks the
// linked time, the pause flag and the cursor. Each case builds a fresh strip whose control reads
// and writes the pause through two functions, so the flag shows at once what the gesture did. The
// press must come first, since it takes the pause and pins the pointer that the ending has to give
// back. The release is sent in all cases, even to a view already torn down.
ui::Event mouse(ui::EventType type, double travel = 0) {
    ui::Event e = ui::Event::mouseEvent(type, gfx::Point{10, 5});
    e.deltaX = travel;
    return e;
}

// The pause functions hold this, so a strip has to stay where it was built.
struct Strip {
    Strip() {
        time->setMaxRange(10);
        // Half of the range of 10 leaves the drag room on both sides, so no limit hides a wrong
        // distance.
        time->setValueWithRangedValue(5, false);
        control->setTimeSlider(time);
        control->setPauseButton({[this] { return paused; }, [this](bool on) { paused = on; }});
        view = ScratchSliderView::initWithFrame(gfx::Rect(0, 0, 200, 20), control);
        view->layOutSpritesIfNeeded();
    }
    ~Strip() {
        // One case tears the view down itself, so the destructor must not do it a second time. The
        // view goes before the control it shows.
        if (!view->deleted()) view->prepareToBeDeleted();
        control->prepareToBeDeleted();
    }
    bool cursorBack() const { return ui::Cursor::associatedWithMouse() && !cursors::isSafelyHidden(); }

    bool paused = false;
    Ref<SliderUIObject> time = SliderUIObject::make();
    Ref<ScratchSliderControl> control = ScratchSliderControl::make();
    Ref<ScratchSliderView> view;
};

}  // namespace

TEST(ScratchSliderViewTest, TheViewShowsTheControlsModel) {
    Strip s;
    EXPECT_EQ(s.view->slider(), s.control->sliderUIObject());
    EXPECT_FALSE(s.view->sliderUIObject()) << "its own model was dropped";
}

TEST(ScratchSliderViewTest, ADragScrubsAndEveryEndGivesCursorAndPauseBack) {
    // With smoothing at zero the time can be compared exactly right after the drags.
    gSliderSmoothing = 0;
    enum class End { Release, DisableThenRelease, TearDownView, TearDownControlThenRelease };
    struct Case {
        const char* what;
        bool pausedBefore;
        End end;
        double time;  // after two drags of 45 points
    } cases[] = {
        {"a release", false, End::Release, 6},
        {"a release, paused before", true, End::Release, 6},
        {"the model disabled mid-drag", false, End::DisableThenRelease, 6},
        {"the strip torn down mid-drag", false, End::TearDownView, 6},
        {"the player's control torn down mid-drag", false, End::TearDownControlThenRelease, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strip s;
        // Starting paused tells restoring the earlier state apart from simply resuming playback.
        s.paused = c.pausedBefore;
        s.view->mouseDown(mouse(ui::EventType::LeftMouseDown));
        EXPECT_TRUE(s.paused) << "playback holds";
        EXPECT_FALSE(ui::Cursor::associatedWithMouse()) << "the pointer is pinned";
        EXPECT_TRUE(cursors::isSafelyHidden());
        s.view->mouseDragged(mouse(ui::EventType::LeftMouseDragged, 45));
        s.view->mouseDragged(mouse(ui::EventType::LeftMouseDragged, 45));
        EXPECT_NEAR(s.time->rangedValue(), c.time, 1e-9);
        switch (c.end) {
            case End::Release: break;
            case End::DisableThenRelease: s.control->sliderUIObject()->setEnabled(false); break;
            case End::TearDownView: s.view->prepareToBeDeleted(); break;
            case End::TearDownControlThenRelease:
                s.control->prepareToBeDeleted();
                // Checked before the release is sent, so the mouse up cannot be what gave the
                // pause back.
                EXPECT_EQ(s.paused, c.pausedBefore) << "given back by the teardown";
                break;
        }
        s.view->mouseUp(mouse(ui::EventType::LeftMouseUp));
        EXPECT_EQ(s.paused, c.pausedBefore) << "the pause the gesture found";
        EXPECT_TRUE(s.cursorBack());
        // A later drag without a press moves nothing.
        s.view->mouseDragged(mouse(ui::EventType::LeftMouseDragged, 90));
        // The two drags of 45 points moved the time from 5 to 6, so 90 more would show as 7 if
        // they still counted.
        EXPECT_NEAR(s.time->rangedValue(), c.time, 1e-9);
    }
    dispatch::drainMainQueue();  // the window system's cursor calls
}
