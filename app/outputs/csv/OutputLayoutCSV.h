#pragma once
// The output-layout CSV: one output window per line, no header, '#' comments.
//   0 source tap name; 1-4 canvas region x, y, width, height; 5 display index (out of range:
//   0); 6 "TL" (window y from the display's top edge down to the window's top) or else from
//   the bottom; 7-10 window x, y, width, height relative to that display; 11 "FIT", "FILL",
//   "STRETCH" or "COPY" (any case; default stretch); 12 "CROP" clips the window to its display.
// Reading is all or nothing: the windows are returned only when the whole file is sound, else
// one error naming the line. A line without a name, or whose canvas region or (cropped) window
// is all zero, adds nothing; a value that is not finite, a size outside
// [1, CanvasWindowPtr::kMaxWindowDimension], more than kMaxWindows windows or no screen at all
// is an error. Written lines always quote the name (doubling quotes inside it).

#include <string>
#include <vector>

#include "app/render/services/CanvasWindowPtr.h"
#include "platform/foundation/Geometry.h"

class OutputLayoutCSV {
public:
    static constexpr size_t kMaxWindows = 64;

    struct Result {
        std::vector<Ref<CanvasWindowPtr>> windows;
        std::string error;           // empty on success
        size_t linesWithFields = 0;  // lines read that are neither comments nor empty
        bool ok() const { return error.empty(); }
    };

    // screens: the frames of the system's screens in its order (the first has the menu bar).
    static Result readFile(const std::string& path, const std::vector<gfx::Rect>& screens);
    static Result readString(const std::string& text, const std::vector<gfx::Rect>& screens);

    static std::string layoutLine(const CanvasWindowPtr& window);
    static std::string layoutText(const std::vector<Ref<CanvasWindowPtr>>& windows);
    // Writes atomically (a temporary file renamed over the target); false with *error set.
    static bool writeFile(const std::string& path, const std::string& text, std::string* error);
};
