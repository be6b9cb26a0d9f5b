#pragma once
// A control surface's JSON layout file: the canvas's local-preset snapshot ({"classArray",
// "keyArray", "uiBuilder"}) as indented UTF-8 JSON, without data values. A file is outside
// input: only a regular file is read (regularfile::read), up to kMaxFileBytes and kMaxDepth levels (measured before parsing,
// without recursion), and what it holds is cleaned before the canvas sees it: both arrays cut
// to ControlSurfaceView::kMaxItems, item settings kept only for the keys listed, numbers that
// are not finite dropped, grid counts within kMaxGridSide a side and kMaxGridCells cells, pop-up
// menus within kMaxMenuItems entries, and the whole layout within kMaxCells cells (capCells).
// What a canvas holds stays within the same bounds, so what it exports imports again.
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
    static constexpr int kMaxGridCells = kMaxGridSide * kMaxGridSide;
    static constexpr int kMaxMenuItems = 1024;
    // The cells a whole layout makes: a grid counts its cells, a pop-up its entries, any other item
    // one. An export of a canvas at this bound stays well within kMaxFileBytes.
    static constexpr size_t kMaxCells = 16384;

    // The layout in a text; nullopt (error set) past the bounds, for text that is not JSON or a
    // top level that is not an object.
    static std::optional<Value> parse(std::string_view text, std::string* error = nullptr);
    // A parsed layout cleaned as above (changes logged).
    static Value sanitize(const Value& layout);
    // The layout within kMaxCells cells, in item order: the item that passes the bound keeps the
    // cells left (a grid fewer rows, a pop-up fewer entries), the items after it are dropped
    // (logged).
    static Value capCells(const Value& layout);
    // The cells an item's settings make (its entry in the builder's snapshot) for a kind name.
    static size_t cellsOfEntry(const std::string& kindName, const Value& entry);
    // The entry cut to at most `cells` cells (at least one); *changed tells whether it was.
    static Value entryWithin(const std::string& kindName, const Value& entry, size_t cells, bool* changed = nullptr);
    // parse and sanitize of a file's text.
    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
    // The layout as indented JSON, data values removed.
    static std::string text(const Value& layout);
    static bool writeFile(const std::string& path, const Value& layout, std::string* error = nullptr);
};
