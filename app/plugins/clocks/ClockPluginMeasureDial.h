#pragma once
// The clock panel's measure dial: a disc whose remaining part of the measure is covered by a
// sector that shrinks clockwise from twelve o'clock as the measure proceeds (red for the first
// draws of a new measure), with the measure, beat and division at the top left and the time
// since the reset at the bottom left. The numbers may be set from any thread; drawing runs on
// the main thread.
//
// A right drag (or a Control-drag) from the dial offers a boolean and a decimal receiver of the
// clock's measure position, which any control takes as a data source.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

namespace ui {
class Pasteboard;
}

class ClockPluginMeasureDial : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<ClockPluginMeasureDial> initWithFrame(const gfx::Rect& frame);

    void setCurrentPosition(int64_t measure, int64_t beat, int64_t division, double position);
    void setSMPTE(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames);
    double currentPosition() const { return currentPosition_.load(); }
    double lastPosition() const { return lastPosition_.load(); }
    // "measure : beat : division" and "hh:mm:ss.ff" as drawn.
    std::string measuresText() const;
    std::string timeText() const;
    // In audio-tracking mode the picture "wavesum" (read once from the resources) is drawn in
    // the dial.
    void setZeroziduz(bool on) { zeroziduz_ = on; }
    bool zeroziduz() const { return zeroziduz_.load(); }
    static Ref<ui::Image> wavesumImage();

    // The remaining sector in degrees: (1 - position) × 360, down to a multiple of 12.
    static double sectorDegrees(double position);
    // The dial's square: the view's height at its right end.
    gfx::Rect dialRect() const;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    // The full address of the measure position the drag offers ("" for none: no drag).
    void setMeasurePositionSource(std::function<std::string()> source);
    // {"BoolNodeReceiver": …, "FloatNodeReceiver": …} with "src" the measure position; null
    // without one.
    Value dataSourceDragDict() const;
    bool writeDragToPasteboard(ui::Pasteboard& pasteboard) const;
    // Not while one runs already.
    void beginDataSourceDrag();
    bool actingAsDSDragSource() const { return actingAsDSDragSource_.load(); }
    // Takes a starting drag in place of the window system's, which blocks until the drop
    // (tests); true: taken.
    static Hook<bool(ClockPluginMeasureDial& dial, const Ref<ui::Pasteboard>& pasteboard)> dragStarting;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void rightMouseDragged(const ui::Event& e) override;
    void draggingSessionEnded(unsigned operation) override;

protected:
    explicit ClockPluginMeasureDial(const gfx::Rect& frame) : ui::View(frame) {}

private:
    std::atomic<double> currentPosition_{0}, lastPosition_{0};
    std::atomic<int> redrawCount_{0};
    std::atomic<bool> zeroziduz_{false};
    std::atomic<bool> actingAsDSDragSource_{false};
    std::function<std::string()> source_;  // main thread
    std::optional<gfx::Point> dragFrom_;   // a right (or Control) press, in the view
    mutable std::mutex textLock_;
    int64_t measure_ = 1, beat_ = 1, division_ = 1;
    int64_t hours_ = 0, minutes_ = 0, seconds_ = 0, frames_ = 0;
};
