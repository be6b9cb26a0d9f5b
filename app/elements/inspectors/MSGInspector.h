#pragma once
// "Multi-Slider": the inspector of slider grids. One group at a time: its key in the title,
// the per-slider receivers (the shared receive table), the title switch and the echo switch of
// every receiver. Main thread.

#include "app/elements/inspectors/GridInspector.h"
#include "app/uiviews/groups/MultiSliderGroup.h"

class MSGInspector : public GridInspector<MultiSliderGroup> {
public:
    static Ref<MSGInspector> install() { return installOnce<MSGInspector>(); }

    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;

protected:
    MSGInspector() : GridInspector("Multi-Slider") {}
    friend struct ::ObjectFactory;
};
