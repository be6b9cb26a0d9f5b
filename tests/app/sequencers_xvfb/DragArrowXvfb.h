#pragma once
// Checks of the shared drag-arrow window while a data-source drag runs (from a test's stand-in
// for the window system's drag) and after it ended, and of an editor's live-resize pause.

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace dragarrowxvfb {
// During the drag: the arrow shows, follows the pointer and has its tail where the drag was
// pressed (a point of view).
inline ::testing::AssertionResult arrowRunsFrom(const ui::View& view, gfx::Point pressedInView) {
    Ref<DataSourceDragWin> arrow = DataSourceDragWin::mainDataSourceDragWin();
    if (!arrow->isVisible() || !arrow->followingPointer())
        return ::testing::AssertionFailure() << "the arrow does not show while the drag runs";
    const gfx::Point want = views::displayCoordsOfLocalPoint(&view, pressedInView);
    const gfx::Point tail = arrow->tailCoords();
    if (std::fabs(tail.x - want.x) > 1 || std::fabs(tail.y - want.y) > 1)
        return ::testing::AssertionFailure()
               << "tail " << tail.x << "," << tail.y << " not at the press " << want.x << "," << want.y;
    if (std::optional<gfx::Point> pointer = ui::Event::mouseLocation();
        pointer && !(arrow->frame() == DataSourceDragWin::frameForDrag(want, *pointer).first))
        return ::testing::AssertionFailure() << "the arrow does not reach the pointer";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult arrowGone() {
    Ref<DataSourceDragWin> arrow = DataSourceDragWin::mainDataSourceDragWin();
    if (arrow->isVisible() || arrow->followingPointer())
        return ::testing::AssertionFailure() << "the arrow stays after the drag";
    return ::testing::AssertionSuccess();
}

// Shared draw passes, waited for on the draw thread without running the main queue.
inline bool drawPassesOffMain(int passes) {
    for (int i = 0; i < passes; ++i) {
        ThreadedCallbackSpriteGLView::performDrawOnDedicatedThread();
        Ref<KXThreadLoop> thread = ThreadedCallbackSpriteGLView::drawThread();
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> ran = done->get_future();
        if (!thread || !thread->perform([done] { done->set_value(); })) return false;
        if (ran.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return false;
    }
    return true;
}

// The editor's window resized as the window system does it: while the size changes the editor
// neither draws nor lays out; once it settles, a frame of the new size is drawn.
template <class Editor>
void liveResizePausesDrawing(ui::Application& app, ui::Window& window, Editor& editor, bool (*drawFrame)(Editor&)) {
    ASSERT_TRUE(drawFrame(editor));
    const gfx::Size before = editor.frame().size;
    gfx::Rect grown = window.frame();
    grown.size.width += 80;
    grown.size.height += 40;
    window.setFrame(grown, true);
    ASSERT_TRUE(app.runUntil([&] { return editor.frame().size != before; }, 10))
        << window.frame().size.width << "x" << window.frame().size.height << " " << before.width << "x" << before.height
        << " super " << (editor.superview() ? editor.superview()->frame().size.width : -1.0) << " content "
        << (window.contentView() ? window.contentView()->frame().size.width : -1.0);
    ASSERT_TRUE(editor.inLiveResize());
    const uint64_t frames = editor.framesPresented();
    ASSERT_TRUE(drawPassesOffMain(3));
    EXPECT_EQ(editor.framesPresented(), frames) << "no frame while the window is being resized";
    EXPECT_TRUE(editor.spritesNeedUpdate()) << "the layout waits for the end of the resize";
    ASSERT_TRUE(app.runUntil([&] { return !editor.inLiveResize(); }, 10));
    ASSERT_TRUE(drawFrame(editor));
    Ref<ui::Image> frame = editor.lastFrame();
    ASSERT_TRUE(frame);
    const double m = editor.localToBackingBoundsMultiplier();
    EXPECT_EQ(frame->width(), int(std::lround(editor.frame().size.width * m)));
    EXPECT_FALSE(editor.spritesNeedUpdate());
}
}  // namespace dragarrowxvfb
