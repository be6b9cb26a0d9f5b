#include "app/uiviews/curves/LookupCurveView.h"

#include "app/foundation/chains/ObjectChain.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"

Ref<LookupCurveView> LookupCurveView::createForElement(const Ref<LookupCurve>& element) {
    if (!element) return nullptr;
    const gfx::Rect frame(0, 0, defaultFrame().width(), kHeight);
    auto view = makeView<LookupCurveView>(frame);
    view->addEnableButton();
    const double top = frame.height() - view->barHeight() - 4, bottom = 26;
    view->waveformView_ = KXWaveformGLView::initWithFrame(gfx::Rect(4, bottom, frame.width() - 8, top - bottom));
    view->waveformView_->setAutoresizingMask(ui::kViewWidthSizable);
    view->waveformView_->setDataSource(view);
    view->waveformView_->setGrid(4, 2, 4);
    view->waveformView_->setWaveforms({element->waveform()});
    view->addSubview(view->waveformView_);
    view->attachElement(element);
    view->setExpandedSize(frame.size);
    view->enableButton->setState(element->enabled() ? ui::ControlState::On : ui::ControlState::Off);
    return view;
}

void LookupCurveView::prepareToBeDeleted() {
    if (waveformView_) waveformView_->prepareToBeDeleted();
    NumFXObjectView::prepareToBeDeleted();
}

void LookupCurveView::viewDidMoveToSuperview() {
    NumFXObjectView::viewDidMoveToSuperview();
    auto filter = std::dynamic_pointer_cast<NumFXObject>(object());
    if (filter && enableButton && superview())
        enableButton->setState(filter->enabled() ? ui::ControlState::On : ui::ControlState::Off);
}

void LookupCurveView::waveformDidChange(KXWaveform&) {
    if (waveformView_ && !viewDeleted()) waveformView_->setSpritesNeedUpdate(true);
}

namespace {
Ref<LookupCurveView> makeAwakeView(const Ref<LookupCurve>& filter) {
    Ref<LookupCurveView> view = LookupCurveView::createForElement(filter);
    if (view) view->awakeFromNib();
    return view;
}

// Without a window system a filter has no view; one made on another thread (a loading
// project) gets it on the main thread, and joins its chain's view when it is in a shown chain.
std::vector<Ref<Object>> buildLookupCurve(const Ref<Object>& owner) {
    auto filter = std::dynamic_pointer_cast<LookupCurve>(owner);
    if (!filter || !ui::Application::exists()) return {};
    if (dispatch::isMainThread()) {
        Ref<LookupCurveView> view = makeAwakeView(filter);
        return view ? std::vector<Ref<Object>>{view} : std::vector<Ref<Object>>{};
    }
    WeakRef<LookupCurve> weak = filter;
    dispatch::async(dispatch::main(), [weak] {
        Ref<LookupCurve> f = weak.lock();
        if (!f || f->deleted() || f->objectView()) return;
        Ref<LookupCurveView> view = makeAwakeView(f);
        Ref<ObjectChain> chain = f->chain();
        Ref<ui::View> chainView = chain ? chain->chainView() : nullptr;
        if (!view || !chainView) return;
        chainView->addSubview(view);
        chain->updateChainViewSize();
        chain->recalculateObjectLocations();
    });
    return {};
}
}  // namespace

JEXO_REGISTER_INTERFACE(LookupCurve, buildLookupCurve)
