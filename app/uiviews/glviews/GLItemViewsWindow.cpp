/*
 * Builds a window of five item views in one sprite container and takes it down again. make sets up
 * the container before the views, since its multiplier turns their fixed point frames into backing
 * pixels.
 */
#include "app/uiviews/glviews/GLItemViewsWindow.h"

namespace {
// A view frame in points made the container's sprite coordinates (backing pixels).
gfx::Rect backing(const gfx::Rect& r, double m) { return {r.x() * m, r.y() * m, r.width() * m, r.height() * m}; }
}  // namespace

Ref<GLItemViewsWindow> GLItemViewsWindow::make() {
    Ref<GLItemViewsWindow> w = makeObject<GLItemViewsWindow>();
    const gfx::Rect content(0, 0, 324, 120);
    w->window_ = ui::Window::initWithContentRect(content, ui::kTitledWindowMask | ui::kClosableWindowMask);
    w->window_->setTitle("GL Item Views");
    w->container_ = UIObjectViewContainer::initWithFrame(content);
    w->container_->setClearColor(ui::Color{0.1, 0.1, 0.1, 1});
    w->window_->setContentView(w->container_);
    // At a multiplier of 2 the bar's frame (10, 10, 200, 30) becomes (20, 20, 400, 60).
    const double m = w->container_->localToBackingBoundsMultiplier();
    w->bar_ = SliderUIObjectView::initWithFrame(backing(barFrame(), m));
    w->bar_->setSliderName("Bar");
    w->dial_ = SliderUIObjectView::initWithFrame(backing(dialFrame(), m));
    w->dial_->setSliderName("Dial");
    w->tallBar_ = SliderUIObjectView::initWithFrame(backing(tallBarFrame(), m));
    w->tallBar_->setSliderName("Tall");
    w->button_ = ButtonUIObjectView::initWithFrame(backing(buttonFrame(), m));
    w->button_->setButtonType(ButtonUIObject::kToggle);
    w->popUp_ = PopUpButtonUIObjectView::initWithFrame(backing(popUpFrame(), m));
    w->popUp_->addItemsWithTitles({"First", "Second", "Third"});
    w->popUp_->selectItemAtIndex(0, false);
    for (const Ref<KXView>& v : std::vector<Ref<KXView>>{w->bar_, w->dial_, w->tallBar_, w->button_, w->popUp_}) {
        // The same colour as the container's, because the views paint their corner masks and
        // disabled veil in their clear colour and would otherwise show patches against the
        // background.
        v->setClearColor(ui::Color{0.1, 0.1, 0.1, 1});
        w->container_->addKXSubview(v);
    }
    return w;
}

void GLItemViewsWindow::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Done before the rest, so that a repeated call stops at the check above; the container is
    // then taken down while its window still exists.
    Object::prepareToBeDeleted();
    if (container_) container_->prepareToBeDeleted();
    if (window_) window_->close();
}
