#pragma once
// The element view of a lookup-curve filter: the "On" switch under a curve editor of the
// filter's one curve (4 divisions of 2 subdivisions, 4 rows, no play position, no label, no
// drops). Clicking the curve inspects it in the curve inspector. Main thread, except
// waveformDidChange, which only asks the editor to lay out again.

#include <optional>
#include <string>

#include "app/control/numfx/filters/LookupCurve.h"
#include "app/uiviews/curves/KXWaveformGLView.h"
#include "app/uiviews/numfx/NumFXObjectView.h"

class LookupCurveView : public NumFXObjectView, public WaveformViewDataSourceProtocol, public WaveformDelegateProtocol {
public:
    static constexpr double kHeight = 190;

    // The filter's view, made its element view; nullptr without a filter.
    static Ref<LookupCurveView> createForElement(const Ref<LookupCurve>& element);
    const Ref<KXWaveformGLView>& waveformView() const { return waveformView_; }
    void prepareToBeDeleted() override;

    double timeForWaveform(KXWaveformGLView&) override { return -1; }
    Ref<KXWaveform> addWaveformFromSnapshot(const Value&) override { return nullptr; }
    std::optional<std::string> labelString() override { return std::nullopt; }
    void waveformDidChange(KXWaveform& waveform) override;

protected:
    using NumFXObjectView::NumFXObjectView;
    friend struct ::ObjectFactory;

private:
    Ref<KXWaveformGLView> waveformView_;
};
