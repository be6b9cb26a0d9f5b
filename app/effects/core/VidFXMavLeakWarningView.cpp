/*
 * Builds a view whose one subview is a centred text label, created with the size of the view's
 * bounds.
 */
#include "app/effects/core/VidFXMavLeakWarningView.h"

#include <string>

#include "app/foundation/controls/KXNSTextLabel.h"

Ref<VidFXMavLeakWarningView> VidFXMavLeakWarningView::initWithFrame(const gfx::Rect& frame) {
    Ref<VidFXMavLeakWarningView> view = makeObject<VidFXMavLeakWarningView>(frame);
    // Runs after construction, when the view is already held by a Ref.
    view->generalInit();
    return view;
}

void VidFXMavLeakWarningView::generalInit() {
    setAutoresizesSubviews(true);
    tf_ = KXNSTextLabel::initWithFrame(bounds());
    tf_->setAutoresizingMask(18);
    tf_->setAlignment(gfx::TextAlignment::Center);
    // The \r splits the text into two lines.
    tf_->setStringValue(std::string("* Disabled for Safety *\rInfo in \"Rendering\" Preferences"));
    addSubview(tf_);
}

void VidFXMavLeakWarningView::prepareToBeDeleted() {
    tf_.reset();
    ui::View::prepareToBeDeleted();
}
