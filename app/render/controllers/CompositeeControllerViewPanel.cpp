// The composition tab's parameter area: a scroll view whose document view is the parameter
// panel of the image-filter mode in use, or nothing.

#include "app/effects/views/UIBuilderView.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

// The scroll view sits 4 points inside the panel strip on every side, so it is 320 - 8 = 312 wide
// and 120 - 8 = 112 high.
void CompositeeControllerView::buildParameterArea() {
    parameterScrollView_ = ui::ScrollView::initWithFrame(gfx::Rect(4, 4, kWidth - 8, kPanelHeight - 8));
    parameterScrollView_->setHasVerticalScroller(true);
    addSubview(parameterScrollView_);
}

// Gives nullptr before buildParameterArea has run, when the scroll view is empty, and when its
// document view is of another type.
Ref<UIBuilderView> CompositeeControllerView::parameterPanelView() const {
    return parameterScrollView_ ? std::dynamic_pointer_cast<UIBuilderView>(parameterScrollView_->documentView())
                                : nullptr;
}

void CompositeeControllerView::showParameterPanel(const Ref<UIBuilder>& panel) {
    if (!parameterScrollView_) return;
    if (!dispatch::isMainThread()) {
        KXLog("err: %s off the main thread", "-[CompositeeControllerView showParameterPanel:]");
        return;
    }
    Ref<UIBuilderView> shown = parameterPanelView();
    if (!panel) {
        if (parameterScrollView_->documentView()) parameterScrollView_->setDocumentView(nullptr);
        return;
    }
    if (panel->rebuildPending()) {
        // The rebuild is queued on the main queue: look again behind it.
        if (panel->objectDeleted()) return;
        // The queued block holds the view weakly, so a tab closed in the meantime is not kept
        // alive. It asks the controller for its panel again, because the mode may have changed by
        // then.
        WeakRef<CompositeeControllerView> weak = selfRef<CompositeeControllerView>();
        dispatch::async(dispatch::main(), [weak] {
            Ref<CompositeeControllerView> v = weak.lock();
            Ref<CompositeeController> c = v ? v->controller() : nullptr;
            if (c) v->showParameterPanel(c->parameterPanel());
        });
        return;
    }
    // Equal keys mean the panel still has the same items, so the existing view is just laid out
    // again. Another panel or a changed key list gets a new view below.
    if (shown && shown->panel() == panel && shown->keys() == panel->keys()) {
        shown->autoPositionInterface();
        return;
    }
    // A scroll view without a visible width yet falls back to the 312 points it was built with.
    const double width = parameterScrollView_->documentVisibleRect().width();
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(panel, width > 0 ? width : kWidth - 8);
    view->setAutoresizingMask(ui::kViewWidthSizable);
    parameterScrollView_->setDocumentView(view);
}
