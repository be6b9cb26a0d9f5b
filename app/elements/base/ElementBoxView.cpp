/*
 * Lays out and draws an element box as a title strip beside a content view, and turns both when
 * the box is taller than wide. The orientation is stored in the element as its vertical flag:
 * layOut sets it from the bounds, and turned() reads it for the content frame, the text fields and
 * the title drawing. Title changes and label redraw notifications are sent to the main thread
 * through weak references. The title's font and colour come from the nearest format supplier,
 * looked up again whenever the view moves or the supplier may have changed.
 */
#include "app/elements/base/ElementBoxView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/foundation/ground/AppServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/gfx/Context.h"

namespace {
// Tells its box of each view the kind adds, so a text field joining a turned box turns too.
class ElementBoxContentView : public ui::View {
    friend struct ::ObjectFactory;

public:
    // Empty until generalInit assigns it; subviews added before that are not reported.
    std::function<void(ui::View&)> subviewAdded;
    void didAddSubview(ui::View* subview) override {
        if (subview && subviewAdded) subviewAdded(*subview);
    }

protected:
    explicit ElementBoxContentView(const gfx::Rect& frame) : ui::View(frame) {}
};
}  // namespace

Ref<ElementBoxView> ElementBoxView::initWithFrame(const gfx::Rect& frame, const Ref<ElementBox>& element) {
    auto view = makeObject<ElementBoxView>(frame);
    view->generalInit(element);
    return view;
}

void ElementBoxView::generalInit(const Ref<ElementBox>& element) {
    element_ = element;
    const gfx::Size size = bounds().size;
    auto content =
        makeObject<ElementBoxContentView>(gfx::Rect(0, 0, size.width, std::max(size.height - kTitleHeight, 0.0)));
    // The view owns the content view, which owns the callback, so a strong capture would form a
    // cycle and keep the box alive for good.
    WeakRef<ElementBoxView> weak = selfRef<ElementBoxView>();
    content->subviewAdded = [weak](ui::View& added) {
        if (Ref<ElementBoxView> v = weak.lock()) v->turnTextFields(added);
    };
    contentView_ = content;
    contentView_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    setAutoresizesSubviews(true);
    contentView_->setAutoresizesSubviews(true);
    addSubview(contentView_);
    if (element) element->setView(selfRef<ElementBoxView>());
    redrawToken_ = NotificationCenter::defaultCenter().addObserver("KXRedrawLabelsNotification", nullptr,
                                                                   [weak](const Notification&) {
                                                                       // The weak reference is locked only inside the
                                                                       // block, so a queued redraw does not prolong the
                                                                       // view's life.
                                                                       dispatch::asyncMainOrNow([weak] {
                                                                           if (Ref<ElementBoxView> v = weak.lock())
                                                                               v->reapplyFormatSupplier();
                                                                       });
                                                                   });
    // Comes last because it needs the content view and the element in place.
    layOut();
}

void ElementBoxView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Removed before the base teardown, so later notifications no longer reach this view.
    NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    ui::View::prepareToBeDeleted();
}

std::string ElementBoxView::title() const {
    Ref<ElementBox> e = element();
    return e ? e->title() : std::string();
}

gfx::Size ElementBoxView::minGridSize() const {
    Ref<ElementBox> e = element();
    // The fallback sizes here and in initialGridSize equal ElementBox's own defaults, so a view
    // whose element is gone still reports usable ones.
    return e ? e->minGridSize() : gfx::Size{3, 2};
}

gfx::Size ElementBoxView::initialGridSize() const {
    Ref<ElementBox> e = element();
    return e ? e->initialGridSize() : gfx::Size{8, 2};
}

bool ElementBoxView::turned() const {
    Ref<ElementBox> e = element();
    // skipBoundsRotation wins over the vertical flag, and without an element nothing is turned.
    return e && e->vertFlag() && !e->skipBoundsRotation();
}

void ElementBoxView::turnTextFields(ui::View& view) const {
    if (auto* field = dynamic_cast<ui::TextField*>(&view)) field->setTurned(turned());
    // Walks the whole subtree, since a field may sit inside a container that was added as one
    // subview.
    for (const Ref<ui::View>& sub : view.subviews()) turnTextFields(*sub);
}

void ElementBoxView::setFrame(const gfx::Rect& frame) {
    if (deleted()) return;
    ui::View::setFrame(frame);
    layOut();
}

void ElementBoxView::layOut() {
    const gfx::Size size = bounds().size;
    Ref<ElementBox> e = element();
    // 40 x 100 counts as vertical, while 100 x 40 and a square 60 x 60 do not. An empty size
    // leaves the flag alone, so a collapsed box keeps its orientation.
    if (e && !e->skipBoundsRotation() && size.width > 0 && size.height > 0) e->setVertFlag(size.height > size.width);
    const bool vertical = turned();
    // Vertical: the strip runs along the left edge, the content right of it.
    if (vertical)
        contentView_->setFrame(gfx::Rect(kTitleHeight, 0, std::max(size.width - kTitleHeight, 0.0), size.height));
    else
        contentView_->setFrame(gfx::Rect(0, 0, size.width, std::max(size.height - kTitleHeight, 0.0)));
    // Must follow the flag update above, because each field is set from turned().
    turnTextFields(*contentView_);
    setNeedsDisplay(true);
}

void ElementBoxView::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    Ref<ElementBox> e = element();
    if (deleted() || !e) return;
    // Nine-point system font and black stand in until a supplier has provided attributes.
    const ui::Font font = titleAttribs_.font.value_or(ui::Font::systemFont(9));
    ctx.saveGState();
    ctx.setFont(font);
    ctx.setFillColor(titleAttribs_.color.value_or(ui::Color::blackColor()));
    const gfx::Size size = bounds().size;
    // Distance of the baseline from the strip's inner edge. A font as tall as the strip gives 0 /
    // 2 + 1 = 1, which is raised to 2 to leave room for descenders.
    const double descent = std::max(2.0, (kTitleHeight - font.pointSize()) / 2 + 1);
    if (turned()) {
        // Turned a quarter to the left, reading upwards along the left edge.
        ctx.translate(kTitleHeight - descent, 0);
        // Rotating after the translation keeps the offset in unturned coordinates; in the other
        // order it would shift the text along the turned axes.
        ctx.rotate(M_PI / 2);
        ctx.drawText(e->title(), {0, 0});
    } else {
        ctx.drawText(e->title(), {0, size.height - kTitleHeight + descent});
    }
    ctx.restoreGState();
}

void ElementBoxView::mouseDown(const ui::Event& e) {
    // When the box reports the press as taken, the inspection must not be cleared below, or it
    // would undo what the follower just did.
    if (deleted()) return;
    // A follower inspects (or lets go) what it stands for itself.
    if (Ref<ElementBox> box = element(); box && box->boxPressed(e.shift())) return;
    appservices::uninspectLowLevelUIItems();
}

void ElementBoxView::viewDidMoveToSuperview() {
    ui::View::viewDidMoveToSuperview();
    // The nearest supplier depends on the place in the view tree, so a move can change it.
    reapplyFormatSupplier();
}

void ElementBoxView::formatSupplierMayHaveChanged() {
    reapplyFormatSupplier();
    views::passFormatSupplierChange(this);
}

void ElementBoxView::reapplyFormatSupplier() {
    if (deleted()) return;
    // Without a supplier, or with one that has no label attributes, the previous attributes stay
    // in use; the redraw is requested either way.
    if (FormatSupplier* supplier = views::nearestFormatSupplier(this))
        if (std::optional<TextAttribs> attribs = supplier->textLabelAttribs()) titleAttribs_ = *attribs;
    setNeedsDisplay(true);
}

void ElementBoxView::elementTitleChanged() {
    WeakRef<ElementBoxView> weak = selfRef<ElementBoxView>();
    dispatch::asyncMainOrNow([weak] {
        // The view can be deleted between the title change and this block, hence the second test
        // on the main thread.
        if (Ref<ElementBoxView> v = weak.lock(); v && !v->deleted()) v->setNeedsDisplay(true);
    });
}
