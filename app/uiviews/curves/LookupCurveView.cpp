/*
 * Builds the element view of a lookup-curve filter around a curve editor and passes curve changes
 * on to that editor. The view is also the editor's data source. The registered builder creates it
 * through createForElement().
 */
#include "app/uiviews/curves/LookupCurveView.h"

#include "platform/ui/InterfaceRegistry.h"

Ref<LookupCurveView> LookupCurveView::createForElement(const Ref<LookupCurve>& element) {
    if (!element) return nullptr;
    const gfx::Rect frame(0, 0, defaultFrame().width(), kHeight);
    auto view = makeView<LookupCurveView>(frame);
    view->addEnableButton();
    // The editor fills the space between 26 points at the bottom and 4 points below the bar. With
    // a bar of 20, top is 166 and the editor is 140 high.
    const double top = frame.height() - view->barHeight() - 4, bottom = 26;
    view->waveformView_ = KXWaveformGLView::initWithFrame(gfx::Rect(4, bottom, frame.width() - 8, top - bottom));
    view->waveformView_->setAutoresizingMask(ui::kViewWidthSizable);
    view->waveformView_->setDataSource(view);
    view->waveformView_->setGrid(4, 2, 4);
    view->waveformView_->setWaveforms({element->waveform()});
    view->addSubview(view->waveformView_);
    view->attachElement(element);
    view->setExpandedSize(frame.size);
    view->bindControls();
    return view;
}

void LookupCurveView::prepareToBeDeleted() {
    // The editor is shut down first, while the view that serves as its data source is still
    // intact.
    if (waveformView_) waveformView_->prepareToBeDeleted();
    NumFXObjectView::prepareToBeDeleted();
}

void LookupCurveView::waveformDidChange(KXWaveform&) {
    // Only marks the sprites for a new layout.
    if (waveformView_ && !viewDeleted()) waveformView_->setSpritesNeedUpdate(true);
}

namespace {
std::vector<Ref<Object>> buildLookupCurve(const Ref<Object>& owner) {
    return NumFXObjectView::buildInterface(owner, [](const Ref<NumFXObject>& filter) -> Ref<NumFXObjectView> {
        return LookupCurveView::createForElement(std::dynamic_pointer_cast<LookupCurve>(filter));
    });
}
}  // namespace

JEXO_REGISTER_INTERFACE(LookupCurve, buildLookupCurve)
