#pragma once
// Displays. Frames are in global unflipped coordinates: y up from the bottom edge of the
// union of all screens, x from its left edge.

#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace ui {
class Screen : public Object {
public:
    static std::vector<Ref<Screen>> screens();
    // The primary screen (nullptr without an Application or screens).
    static Ref<Screen> mainScreen();

    gfx::Rect frame() const { return frame_; }
    gfx::Rect visibleFrame() const { return visibleFrame_; }
    const std::string& name() const { return name_; }
    // Hz; 0 when unknown.
    double refreshRate() const { return refreshRate_; }
    double backingScaleFactor() const { return scale_; }
    int index() const { return index_; }  // position in screens()

    // Global unflipped rectangles ↔ the window system's top-left coordinates.
    static gfx::Rect toWindowSystem(const gfx::Rect& r);
    static gfx::Rect fromWindowSystem(const gfx::Rect& r);

protected:
    Screen() = default;
    friend struct ::ObjectFactory;

private:
    gfx::Rect frame_, visibleFrame_;
    std::string name_;
    double refreshRate_ = 0;
    double scale_ = 1;
    int index_ = 0;
};
}  // namespace ui
