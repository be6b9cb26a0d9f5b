#pragma once
// The view of an element box: the element's title in a 12-point strip along the top, drawn in
// the theme's label font and colour (the nearest format supplier's label attributes, again
// when the theme posts "KXRedrawLabelsNotification"), over a content view that holds the
// kind's controls and follows the view's size. A view taller than wide marks its element
// vertical, unless the element skips the turn, and draws the title turned along its left edge
// (the content then lies right of it); the text fields in its content are turned with it (drawn
// turned while not edited). A press goes to the element's inspect follower
// (ElementBox::boxPressed), else stops the inspection of low-level items.
//
// The element is held weakly (its owner keeps it) and may change its title on any thread; the
// view redraws on the main thread. Main thread otherwise.

#include "app/elements/base/ElementBox.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

class ElementBoxView : public ui::View, public ElementBoxViewProtocol, public FormatSupplierConsumer {
    friend struct ::ObjectFactory;

public:
    static constexpr double kTitleHeight = 12;
    static Ref<ElementBoxView> initWithFrame(const gfx::Rect& frame, const Ref<ElementBox>& element);

    // Stops observing and drawing; idempotent.
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    Ref<ElementBox> element() const { return element_.lock(); }
    const Ref<ui::View>& contentView() const { return contentView_; }
    // The title as drawn and its attributes (the theme's, or the default small label).
    std::string title() const;
    TextAttribs titleAttribs() const { return titleAttribs_; }
    gfx::Size minGridSize() const;
    gfx::Size initialGridSize() const;
    // The element is shown vertically (and does not skip the turn).
    bool turned() const;

    void setFrame(const gfx::Rect& frame) override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const ui::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    void elementTitleChanged() override;

protected:
    explicit ElementBoxView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    void generalInit(const Ref<ElementBox>& element);
    // The orientation rule, then the content view's frame.
    void layOut();
    void reapplyFormatSupplier();
    // Turns the text fields among the view and its descendants with the box.
    void turnTextFields(ui::View& view) const;

    WeakRef<ElementBox> element_;
    Ref<ui::View> contentView_;
    TextAttribs titleAttribs_;
    NotificationToken redrawToken_;
};
