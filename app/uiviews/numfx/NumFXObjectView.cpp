/*
 * Builds the view of a NumFXObject: an enable button and one labelled slider row per slider spec.
 * install registers a maker for each kind, buildInterface gets the work onto the main thread, and
 * createForElement sizes the view, attaches the element and calls bindControls. Binding replaces
 * the controls' own models with the element's, so a slider works directly on the element's model.
 * bindControls may run repeatedly: buttonBound_ and rows_ record what is already done.
 */
#include "app/uiviews/numfx/NumFXObjectView.h"

#include <algorithm>

#include "app/foundation/chains/ObjectChain.h"
#include "app/uiobjects/slider/NumFXItemControls.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"

Ref<NumFXObjectView> NumFXObjectView::initWithFrame(const gfx::Rect& frame) {
    auto view = makeView<NumFXObjectView>(frame);
    view->addEnableButton();
    return view;
}

// The button starts at On without output and before its action is set, so building the view
// switches nothing.
void NumFXObjectView::addEnableButton() {
    enableButton = KXButton::initWithFrame(gfx::Rect(0, 0, 35, 13));
    enableButton->setButtonType(KXButton::kToggle);
    enableButton->setTitle("Off");
    enableButton->setTitle2("On");
    enableButton->setIntValueAndOutput(1, false);
    enableButton->setAction(ui::Action::bind(selfRef<NumFXObjectView>(), &NumFXObjectView::enableButtonUsed));
    addSubview(enableButton);
}

Ref<NumFXObjectView> NumFXObjectView::createForElement(const Ref<NumFXObject>& element) {
    if (!element) return nullptr;
    const gfx::Rect base = defaultFrame();
    auto view = initWithFrame(base);
    const double rows = double(element->sliderSpecs().size());
    // The 4 is the 2 that bindControls leaves under the bar plus 2 below the last row. If the bar
    // were 20 and a row 24 high, three specs would need 20 + 4 + 72 = 96; a taller default frame
    // wins.
    const double height = std::max(base.height(), view->barHeight() + 4 + kRowHeight * rows);
    const gfx::Rect frame(0, 0, base.width(), height);
    view->setFrame(frame);
    view->setExpandedSize(frame.size);
    // bindControls finds the element through object() and lays rows out from frame(), so attaching
    // and sizing come first.
    view->attachElement(element);
    view->bindControls();
    return view;
}

void NumFXObjectView::bindControls() {
    auto filter = std::dynamic_pointer_cast<NumFXObject>(object());
    if (!filter || viewDeleted()) return;
    if (!buttonBound_) {
        // With a button model the button shows it directly. Otherwise the element's state is
        // copied once without output, and presses travel through enableButtonUsed.
        if (Ref<ButtonUIObject> item = numfxitems::buttonItem(filter->enableButton())) {
            enableButton->deleteLocalButtonUIObject();
            item->addView(enableButton->viewLink());
            buttonBound_ = true;
        } else if (filter->enableButton()) {
            enableButton->setIntValueAndOutput(filter->enabled() ? 1 : 0, false);
        }
    }
    if (!rows_.empty()) return;
    const double width = frame().width();
    double top = frame().height() - barHeight() - 2;
    for (const auto& spec : filter->sliderSpecs()) {
        // Rows are all or nothing: one missing slider model clears the list before any row becomes
        // a subview, and a later call starts over.
        Ref<SliderUIObject> item = numfxitems::sliderItem(filter->slider(spec.key));
        if (!item) {
            rows_.clear();
            return;
        }
        // Rows run downwards from the bar, first spec on top. At width 300 a slider spans 78 to
        // 294, which leaves 6 at the right.
        top -= kRowHeight;
        Row row{spec.key, ui::TextField::labelWithString(spec.label.empty() ? spec.key : spec.label),
                KXSliderControl::make(gfx::Rect(78, top + 2, std::max(10.0, width - 84), 20))};
        row.label->setFrame(gfx::Rect(4, top + 2, 72, 20));
        row.control->deleteLocalSliderUIObject();
        row.control->setAutoresizingMask(ui::kViewWidthSizable);
        item->addView(row.control->viewLink());
        rows_.push_back(std::move(row));
    }
    for (const Row& row : rows_) {
        addSubview(row.label);
        addSubview(row.control);
    }
}

// A second chance for controls whose models were missing at creation; leaving a superview binds
// nothing.
void NumFXObjectView::viewDidMoveToSuperview() {
    FXObjectView::viewDidMoveToSuperview();
    if (superview()) bindControls();
}

Ref<KXSliderControl> NumFXObjectView::sliderControl(const std::string& key) const {
    for (const Row& row : rows_)
        if (row.key == key) return row.control;
    return nullptr;
}

void NumFXObjectView::prepareToBeDeleted() {
    if (viewDeleted()) return;
    for (const Row& row : rows_) row.control->prepareToBeDeleted();
    if (enableButton) enableButton->prepareToBeDeleted();
    FXObjectView::prepareToBeDeleted();
}

// A bound button already works on the element's model, so only an unbound one has to pass its
// state on.
void NumFXObjectView::enableButtonUsed(Object*) {
    if (enableButton && !buttonBound_) enableSwitchUsed(enableButton->intValue() != 0);
}

ui::View* NumFXObjectView::enableSwitchView() const { return enableButton.get(); }

void NumFXObjectView::setElementEnabled(ObjectChainObject& element, bool on) {
    auto* filter = dynamic_cast<NumFXObject*>(&element);
    if (auto model = filter ? filter->enableButton() : nullptr) model->setBoolValue(on, true);
}

std::vector<Ref<Object>> NumFXObjectView::buildInterface(const Ref<Object>& owner, const ViewMaker& make) {
    auto filter = std::dynamic_pointer_cast<NumFXObject>(owner);
    if (!filter || !ui::Application::exists()) return {};
    // Copies make, because the queued block below can run after this call and its reference
    // parameter are gone.
    auto awake = [make](const Ref<NumFXObject>& f) {
        Ref<NumFXObjectView> view = make(f);
        if (view) view->awakeFromNib();
        return view;
    };
    if (dispatch::isMainThread()) {
        Ref<NumFXObjectView> view = awake(filter);
        return view ? std::vector<Ref<Object>>{view} : std::vector<Ref<Object>>{};
    }
    // The weak reference keeps the queued block from prolonging the element's life. By the time it
    // runs the element may be deleted or have a view, so both are checked again; the block then
    // places the view itself, since the caller has already received an empty list.
    WeakRef<NumFXObject> weak = filter;
    dispatch::async(dispatch::main(), [weak, awake] {
        Ref<NumFXObject> f = weak.lock();
        if (!f || f->deleted() || f->objectView()) return;
        Ref<NumFXObjectView> view = awake(f);
        Ref<ObjectChain> chain = f->chain();
        Ref<ui::View> chainView = chain ? chain->chainView() : nullptr;
        if (!view || !chainView) return;
        chainView->addSubview(view);
        chain->updateChainViewSize();
        chain->recalculateObjectLocations();
    });
    return {};
}

// Kinds that already have an interface keep it, which also makes a repeated call harmless to them.
// Kinds registered after this call get none from it.
void NumFXObjectView::install() {
    numfxitems::install();
    auto& interfaces = ui::InterfaceRegistry::shared();
    for (const std::string& kind : ClassRegistry::shared().kindsOf("NumFXObject")) {
        if (interfaces.hasInterface(kind)) continue;
        interfaces.registerInterface(kind, [](const Ref<Object>& owner) {
            return buildInterface(owner, [](const Ref<NumFXObject>& f) { return createForElement(f); });
        });
    }
}
