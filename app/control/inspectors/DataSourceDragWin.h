#pragma once
// The arrow drawn while a data source is dragged onto a control: one shared borderless,
// transparent window above the others that ignores the mouse and is moved and resized on
// every movement of the drag so that it just covers the arrow from where the drag started
// to the pointer. Its view draws the arrow between two opposite corners, inset by 12
// points. Main thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

class DataSourceDragView : public ui::View {
public:
    static Ref<DataSourceDragView> initWithFrame(const gfx::Rect& frame);

    // The tail's corner: 0 lower left, 1 lower right, 2 upper left, 3 upper right; the tip is
    // at the opposite corner.
    void setOrigin(int64_t origin);
    int32_t origin() const { return static_cast<int32_t>(origin_); }
    void setArrowColor(const ui::Color& c);
    const ui::Color& arrowColor() const { return arrowColor_; }

    bool isOpaque() const override { return false; }
    ui::View* hitTest(gfx::Point) override { return nullptr; }
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void drawArrowFromTail(gfx::Point tail, gfx::Point tip, gfx::Context& ctx);
    // Tail and tip for the bounds and the corner code; nullopt for an unknown code.
    static std::optional<std::pair<gfx::Point, gfx::Point>> arrowEnds(const gfx::Rect& bounds, int64_t origin);

protected:
    explicit DataSourceDragView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    int64_t origin_ = 0;
    ui::Color arrowColor_ = ui::Color::redColor();
};

class DataSourceDragWin : public ui::Window {
public:
    // The given style mask is not used: the window is always borderless.
    static Ref<DataSourceDragWin> initWithContentRect(const gfx::Rect& rect, unsigned styleMask);
    static Ref<DataSourceDragWin> mainDataSourceDragWin();

    // Hides the arrow and stops following the pointer.
    void hide();
    // Gives the view the corner code; moves the window when the frame differs; shows it.
    void setFrame(const gfx::Rect& frame, int64_t origin);
    // The tail in screen coordinates.
    gfx::Point tailCoords() const;

    // The frame and corner code for a drag from tail to the pointer (both in screen coordinates).
    static std::pair<gfx::Rect, int64_t> frameForDrag(gfx::Point tail, gfx::Point pointer);
    // One movement of a drag: the tail is tailCoords while the window shows, else the given start.
    void dragMovedTo(gfx::Point pointer, gfx::Point startInScreen);
    // A drag whose source hears nothing of the pointer while the window system runs it: the
    // arrow follows the pointer from startInScreen on the main thread every 30 ms until hide.
    void followPointerFrom(gfx::Point startInScreen);
    bool followingPointer() const { return following_.load(); }

protected:
    DataSourceDragWin(const gfx::Rect& rect, unsigned styleMask) : ui::Window(rect, styleMask) {}
    friend struct ::ObjectFactory;

private:
    void followStep(uint64_t generation, gfx::Point startInScreen);

    std::atomic<uint64_t> followGeneration_{0};
    std::atomic<bool> following_{false};
};
