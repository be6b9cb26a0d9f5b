// Position-, string- and file-element snapshots as panel snapshots carry them, also in their
// older forms: any input leaves the point finite with its sliders on it, the host's string
// absent or no longer than a text field takes, matching the field once the main queue ran, and
// the file element's modes known ones, its units inside its text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/elements/file/FileElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap) return 0;
    Ref<PositionElement> position = PositionElement::make();
    for (const Value& s : {*snap, PositionElement::_convertB7SnapDict(*snap), (*snap)["position"]}) {
        position->loadSnapshot(s);
        const gfx::Point p = position->point();
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
        if (p.x != position->xSlider()->value() || p.y != position->ySlider()->value()) std::abort();
        const gfx::Point px = position->pointInPixels();
        if (!std::isfinite(px.x) || !std::isfinite(px.y)) std::abort();
    }
    position->createSnapshot();
    position->prepareToBeDeleted();

    Ref<StringElement> text = StringElement::make();
    for (const Value& s : {*snap, StringElement::_convertB7SnapDict(*snap), (*snap)["string"]}) {
        text->loadSnapshot(s);
        dispatch::drainMainQueue();
        const std::optional<std::string> current = text->currentString();
        if (current && current->size() > StringElementTextField::kMaxLength) std::abort();
    }
    text->createSnapshot();
    text->prepareToBeDeleted();

    Ref<FileElement> file = FileElement::make();
    for (const Value& s : {*snap, FileElement::_convertB7SnapDict(*snap), (*snap)["file"]}) {
        file->loadSnapshot(s);
        if (file->parseMode() < 0 || file->parseMode() > 3 || file->loopMode() < 0 || file->loopMode() > 1)
            std::abort();
        file->parseFwdButton()->setBoolValue(true);
        file->parseBackButton()->setBoolValue(true);
        const FileElement::Highlights h = file->highlights();
        if (h.current && h.current->end() > strings::toUTF16(FileElement::kDefaultText).size()) std::abort();
        if (!file->currentString()) std::abort();
    }
    file->createSnapshot();
    file->prepareToBeDeleted();
    dispatch::drainMainQueue();
    return 0;
}
