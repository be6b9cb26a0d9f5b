#pragma once
// Button images of an image-tile button, one per look of the button theme: the selection
// ("selected" while inspected, else "unselected"), then the sync ("sync" while a receiver is
// in use, else "unsync"). Each image is a strip of three tiles side by side: off, transition,
// on. Filled once when made, read-only afterwards, so it is shared between threads freely.

#include <map>
#include <string>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/ui/Image.h"

class ButtonImageTileDict : public Object {
    friend struct ::ObjectFactory;

public:
    using Entries = std::map<std::pair<std::string, std::string>, Ref<ui::Image>>;
    // nullptr when no entry holds an image.
    static Ref<ButtonImageTileDict> make(Entries entries);

    // The strip under selection, then sync; nullptr when there is none.
    Ref<ui::Image> image(const std::string& selection, const std::string& sync) const;
    const Entries& entries() const { return entries_; }

protected:
    explicit ButtonImageTileDict(Entries entries) : entries_(std::move(entries)) {}

private:
    const Entries entries_;
};
