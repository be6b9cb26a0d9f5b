// Button-grid and slider-grid snapshots as project files carry them (the panel's "element"
// entries): any property list loads into both groups and into a button-grid element, with and
// without output, without crashing; the grid keeps within 64 x 64 cells with one cell per
// position, the echo velocities within MIDI's range, and a button grid saves a snapshot that
// loads back to itself.
#include <cstdlib>

#include "app/elements/grids/GridElements.h"
#include "platform/foundation/PropertyList.h"

namespace {
void check(const CellGroup& g) {
    const CellGroup::Counts c = g.counts();
    if (c.columns < 0 || c.rows < 0 || c.columns > CellGroup::kMaxCount || c.rows > CellGroup::kMaxCount) std::abort();
    if (g.cellCount() != long(c.cells())) std::abort();
    for (int32_t v : {g.echoNoteOnVel(), g.echoNoteOffVel()})
        if (v < 0 || v > 127) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    std::optional<Value> snap = plist::parse(bytes);
    if (!snap) return 0;
    auto buttons = MultiButtonGroup::make();
    buttons->loadSnapshotAndOutput(*snap, false);
    check(*buttons);
    buttons->loadSnapshot(*snap);
    check(*buttons);
    const Value saved = buttons->createSnapshot();
    auto copy = MultiButtonGroup::make();
    copy->loadSnapshot(saved);
    check(*copy);
    if (copy->createSnapshot() != saved) std::abort();

    auto sliders = MultiSliderGroup::make();
    sliders->loadSnapshot(*snap);
    check(*sliders);
    const Value kept = sliders->createSnapshot();
    auto again = MultiSliderGroup::make();
    again->loadSnapshot(kept);
    if (again->counts() != sliders->counts() || again->titleFlag() != sliders->titleFlag()) std::abort();

    auto element = MultiButtonElement::make();
    element->loadSnapshot(*snap);
    check(*element->mbg());
    for (const auto& g :
         {Ref<CellGroup>(buttons), Ref<CellGroup>(copy), Ref<CellGroup>(sliders), Ref<CellGroup>(again)})
        g->prepareToBeDeleted();
    element->prepareToBeDeleted();
    return 0;
}
