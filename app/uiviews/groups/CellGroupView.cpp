/*
 * Keeps one control on screen for each cell of a group that it can build a control for, and passes
 * the group's requests back to the view. A link object, registered with the group, turns those
 * requests into main-thread rebuilds, redraws and answers about the window and visible area. The
 * answers come from values copied under a lock, because the view's own geometry belongs to the
 * main thread. Presses on a cell pass through the group view before the cell's control sees them.
 */
#include "app/uiviews/groups/CellGroupView.h"

#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Event.h"

namespace {
// The group as its model sees this view.
class CellGroupViewLink : public UIObjectViewProtocol {
public:
    // The view owns this link, so the link keeps only a weak reference back; a strong one would
    // form a cycle and neither would be freed.
    explicit CellGroupViewLink(const Ref<CellGroupView>& view) : view_(view) {}
    Ref<KXUIObject> myObject() const override { return object_.lock(); }
    void setMyObject(const Ref<KXUIObject>& object) override { object_ = object; }
    void setSpritesNeedUpdate() override {
        WeakRef<CellGroupView> weak = view_;
        // The rebuild is queued with a weak reference, so one that comes due after the view is
        // gone does nothing.
        dispatch::main()->async([weak] {
            if (auto v = weak.lock()) v->rebuildCells();
        });
    }
    void setNeedsRender() override {
        if (auto v = view_.lock()) v->setNeedsDisplay(true);
    }
    bool hasWindow() const override {
        auto v = view_.lock();
        return v && v->recordedInWindow();
    }
    gfx::Rect visibleRect() const override {
        auto v = view_.lock();
        return v ? v->recordedVisibleRect() : gfx::Rect();
    }

private:
    WeakRef<CellGroupView> view_;
    WeakRef<KXUIObject> object_;
};

// A cell's control: a press reaches the group view first.
template <class Base>
class GroupCellControl : public Base {
public:
    void mouseDown(const ui::Event& e) override {
        // A true answer swallows the press: the base control does not see it and the cell's value
        // stays. A control whose superview is not a group view behaves as a plain one.
        if (auto* v = dynamic_cast<CellGroupView*>(this->superview()); v && v->cellPressed(e)) return;
        Base::mouseDown(e);
    }

protected:
    using Base::Base;
    friend struct ::ObjectFactory;
};

Ref<KXUIObjectControl> controlFor(const Ref<KXUIObject>& cell) {
    Ref<KXUIObjectControl> c;
    // The 10 by 10 frame is only a placeholder until repositionCells gives the control its real
    // one. A cell that is neither button nor slider yields null, and rebuildCells leaves it out.
    if (std::dynamic_pointer_cast<ButtonUIObject>(cell))
        c = KXUIObjectControl::makeControl<GroupCellControl<ButtonUIObjectControl>>(gfx::Rect(0, 0, 10, 10));
    else if (std::dynamic_pointer_cast<SliderUIObject>(cell))
        c = KXUIObjectControl::makeControl<GroupCellControl<SliderUIObjectControl>>(gfx::Rect(0, 0, 10, 10));
    if (!c) return nullptr;
    c->setPreventClickInspect(true);
    c->setAutoresizingMask(0);
    c->showModel(cell);
    return c;
}
}  // namespace

CellGroupView::CellGroupView(const gfx::Rect& frame, const Ref<CellGroup>& group) : ui::View(frame), group_(group) {}

Ref<CellGroupView> CellGroupView::make(const gfx::Rect& frame, const Ref<CellGroup>& group) {
    auto v = makeObject<CellGroupView>(frame, group);
    // The link needs a shared reference to the view, which does not exist while the constructor
    // runs, so linking and the first build happen here.
    v->link_ = std::make_shared<CellGroupViewLink>(v);
    if (group) group->addView(v->link_);
    v->rebuildCells();
    return v;
}

void CellGroupView::prepareToBeDeleted() {
    if (auto g = group()) g->removeView(link_);
    for (const auto& c : controls_) c->prepareToBeDeleted();
    controls_.clear();
    shown_.clear();
    ui::View::prepareToBeDeleted();
}

void CellGroupView::rebuildCells() {
    auto g = group();
    auto cells = g && !g->deleted() ? g->cells()->lockCreateArrayCopy() : std::vector<Ref<KXUIObject>>{};
    std::vector<Ref<KXUIObjectControl>> controls;
    std::vector<Ref<KXUIObject>> shown;
    for (const auto& cell : cells) {
        // controls_ and shown_ run in parallel, so a cell's position in one finds its control in
        // the other. Taking a control over leaves null in its old slot; whatever is still non-null
        // after the loop belongs to a departed cell and is torn down.
        auto it = std::find(shown_.begin(), shown_.end(), cell);
        Ref<KXUIObjectControl> c;
        if (it != shown_.end()) {
            c = controls_[size_t(it - shown_.begin())];
            controls_[size_t(it - shown_.begin())] = nullptr;
        } else {
            c = controlFor(cell);
        }
        if (!c) continue;
        controls.push_back(c);
        shown.push_back(cell);
    }
    for (const auto& old : controls_)
        if (old) {
            old->removeFromSuperview();
            old->prepareToBeDeleted();
        }
    controls_ = std::move(controls);
    shown_ = std::move(shown);
    // Kept controls are already subviews, so only new ones are added.
    for (const auto& c : controls_)
        if (c->superview() != this) addSubview(c);
    repositionCells();
    setNeedsDisplay(true);
}

void CellGroupView::setFrame(const gfx::Rect& frame) {
    ui::View::setFrame(frame);
    repositionCells();
    recordGeometry();
}

void CellGroupView::repositionCells() {
    auto g = group();
    if (!g) return;
    const gfx::Rect b = bounds();
    const auto frames = CellGroup::cellFrames(b.size.width, b.size.height, g->counts());
    for (size_t i = 0; i < controls_.size() && i < frames.size(); ++i) controls_[i]->setFrame(frames[i]);
}

bool CellGroupView::cellPressed(const ui::Event& e) {
    auto g = group();
    // Without a live group the press is reported as handled, so a cell control does not act on it.
    if (!g || g->deleted()) return true;
    if (e.shift()) {
        if (g->inspected())
            g->inspector().uninspectThisObject(g.get());
        else
            g->inspectGroup(true);
        return true;
    }
    if (!g->inspected()) g->inspectGroup(false);
    return false;
}

void CellGroupView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    auto g = group();
    if (!g || !g->inspected()) return;
    auto colors = ButtonUIObject::_buttonColorDict();
    if (!colors) return;
    if (auto c = colors->colorAt({"selected", "unsync", "onStrokeColor"})) {
        ctx.setFillColor(*c);
        ctx.fillRect(dirty);
    }
}

void CellGroupView::viewDidMoveToWindow() {
    // The geometry is recorded first because the group learns about its window through the link,
    // which answers from these recorded values.
    recordGeometry();
    auto g = group();
    if (g && g->ignoreReceiversIfNotVisible() && !g->skipReceivedValBecauseNotVisible()) g->resendLastEchoMsg();
}

void CellGroupView::recordGeometry() {
    std::lock_guard lk(geometryLock_);
    inWindow_ = window() != nullptr;
    visible_ = visibleRect();
}

bool CellGroupView::recordedInWindow() const {
    std::lock_guard lk(geometryLock_);
    return inWindow_;
}

gfx::Rect CellGroupView::recordedVisibleRect() const {
    std::lock_guard lk(geometryLock_);
    return visible_;
}
