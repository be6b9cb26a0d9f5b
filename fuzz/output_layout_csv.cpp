// An output-layout CSV from another program: the CSV reader and the layout checks on it.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/outputs/csv/OutputLayoutCSV.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<gfx::Rect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 720}};
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto result = OutputLayoutCSV::readString(text, screens);
    if (!result.ok() && !result.windows.empty()) std::abort();
    if (result.windows.size() > OutputLayoutCSV::kMaxWindows) std::abort();
    // Every window comes from a line with content (a file with content and no window is refused).
    if (result.windows.size() > result.linesWithFields) std::abort();
    for (const auto& w : result.windows) {
        if (!CanvasWindowPtr::isUsableWindowFrame(w->displayFrame())) std::abort();
        if (!CanvasWindowPtr::isUsableSourceRect(w->sourceRect())) std::abort();
        // What is written reads back to the same windows.
        const auto again = OutputLayoutCSV::readString(OutputLayoutCSV::layoutLine(*w), screens);
        if (!again.ok() || again.windows.size() != 1 || again.windows[0]->source() != w->source()) std::abort();
    }
    return 0;
}
