#pragma once
// Window geometry shared by the modular and drag-tab windows: the rectangle and size texts of
// window snapshots ("{{x, y}, {w, h}}", "{w, h}"), the primary screen, top-left frames and the
// bounds that frames read from snapshots are kept within.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"

// Posted by the application shell when screens come, go or change their mode.
inline constexpr const char* kApplicationDidChangeScreenParametersNotification =
    "ApplicationDidChangeScreenParametersNotification";

namespace windowgeom {
std::string stringFromRect(const gfx::Rect& r);
std::string stringFromSize(gfx::Size s);
// The numbers of the text in order (missing ones are 0), as the platform's parser reads them.
gfx::Rect rectFromString(const std::string& text);
gfx::Size sizeFromString(const std::string& text);

// The first screen's frame (the one with the menu bar), the zero rectangle without screens.
gfx::Rect primaryScreenFrame();
// The union of all screens' frames (the zero rectangle without screens).
gfx::Rect screensUnion();
// y' = primary screen height − y; the same formula converts back.
gfx::Rect topLeftFrame(const gfx::Rect& frame, const gfx::Rect& screenFrame);

// A frame from outside input: nullopt when a value is not finite; otherwise its size is at
// most the screens' union and it keeps at least one point on a screen (without screens only
// the values are bounded).
std::optional<gfx::Rect> boundedFrame(const gfx::Rect& frame);
std::optional<gfx::Size> boundedSize(gfx::Size size);

// Where a new window of that size opens in `area`: near its top-left corner, stepped down and
// right past the top-left corners open windows hold (`taken`), in a new column once a step would
// leave the area. The size shrinks to the area where it is larger.
gfx::Rect cascadedFrame(gfx::Size size, const gfx::Rect& area, const std::vector<gfx::Point>& taken);
}  // namespace windowgeom
