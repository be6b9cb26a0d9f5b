#pragma once
// What a local preset list asks of the strips that show it, beyond any item view: paging, and
// whether a preset's cell lies on a page that is not shown. Answered from what the strip's
// last layout recorded, so any thread may ask.

#include <cstdint>

class KXUIObjectPreset;

class LocalPresetViewProtocol {
public:
    virtual ~LocalPresetViewProtocol() = default;
    virtual void prevPageButtonUsed() = 0;
    virtual void nextPageButtonUsed() = 0;
    virtual void showPageWithPresetAtIndex(int32_t index) = 0;
    virtual bool presetCellHidden(const KXUIObjectPreset* preset) const = 0;
};
