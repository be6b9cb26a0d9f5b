#pragma once
// The players' button images: black-and-white PNG strips in the resources folder.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/uiobjects/button/ButtonImageTileDict.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/Image.h"

class ButtonUIObject;

namespace buttonimages {
// The PNG resource of that name (without ".png"), or nullptr when it is missing or unreadable.
Ref<ui::Image> readImageResource(const std::string& name);

// The named strip tinted with the button's off, transition and on text colours (nullptr when
// the strip is missing); nullopt, with a log line naming `method`, without the colours.
std::optional<Ref<ui::Image>> tintedStrip(const ButtonUIObject& button, const std::string& name, const char* method);

// The colour-state tile dictionaries of a fixed list of strips, one slot per name, shared by
// every button that shows them. A missing strip leaves its slot empty. Any thread.
class TileDictSet {
public:
    explicit TileDictSet(std::vector<std::string> names);

    // Reads every strip anew.
    void load();
    void clear();
    // nullptr for an empty slot or one past the list.
    Ref<ButtonImageTileDict> dict(size_t slot) const;
    const std::vector<std::string>& names() const { return names_; }

private:
    const std::vector<std::string> names_;
    mutable std::mutex lock_;
    std::vector<Ref<ButtonImageTileDict>> slots_;
};

// One tile of a dictionary's strips: a third of the width and the full height of its
// "selected", "sync" strip; empty without one.
gfx::Size tileSizeOf(const Ref<ButtonImageTileDict>& dict);
}  // namespace buttonimages
