#pragma once
// A control surface's JSON layout file: the canvas's local-preset snapshot ({"classArray",
// "keyArray", "uiBuilder"}) as indented UTF-8 JSON, without data values. A file is outside
// input: it is read only up to kMaxFileBytes and kMaxDepth levels (measured before parsing,
// without recursion), and what it holds is cleaned before the canvas sees it: both arrays cut
// to ControlSurfaceView::kMaxItems, item settings kept only for the keys listed, numbers that
// are not finite dropped, grid counts within kMaxGridSide a side and kMaxGridCells cells, pop-up
// menus within kMaxMenuItems entries.
// Writing is atomic: a temporary file beside the path, moved into place. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ControlSurfaceLayoutFile {
public:
    static constexpr size_t kMaxFileBytes = 16u << 20;
    static constexpr int kMaxDepth = 64;
    static constexpr int kMaxGridSide = 64;
    static constexpr int kMaxGridCells = 1024;
    static constexpr int kMaxMenuItems = 1024;

    // The layout in a text; nullopt (error set) past the bounds, for text that is not JSON or a
    // top level that is not an object.
    static std::optional<Value> parse(std::string_view text, std::string* error = nullptr);
    // A parsed layout cleaned as above (changes logged).
    static Value sanitize(const Value& layout);
    // The bytes of a regular file of at most limit bytes; nullopt (error set) for a larger one or
    // when it cannot be read.
    static std::optional<std::string> readCapped(const std::string& path, size_t limit, std::string* error = nullptr);
    // parse and sanitize of a file's text.
    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
    // The layout as indented JSON, data values removed.
    static std::string text(const Value& layout);
    static bool writeFile(const std::string& path, const Value& layout, std::string* error = nullptr);
};
