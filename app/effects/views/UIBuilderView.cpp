/*
 * Shows a builder's items in one column or, in grid mode, on a grid of cells. Building makes the
 * views key by key and records the keys, the views and the items behind them. When the builder
 * announces a rebuild, reload compares those records with it and either makes the views anew or
 * just lays them out again. Both ways end in autoPositionInterface, which sizes this view and
 * places the items, using the same height and cell calculations that give the initial frame.
 * Drawing covers the background and the hint of an empty builder.
 */
#include "app/effects/views/UIBuilderView.h"

#include <cmath>

#include "app/elements/color/ColorElementHSV.h"
#include "app/elements/grids/GridElements.h"
#include "app/elements/popup/PopUpElement.h"
#include "app/elements/position/PositionElement.h"
#include "app/elements/text/StringElement.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/ui/ScrollView.h"

// build calls this hook for SourceElement items, so their views are made by code set from outside
// this class.
Hook<Ref<ui::View>(const Ref<ElementBox>&, const gfx::Rect&)> UIBuilderView::sourceElementView(
    "UIBuilderView::sourceElementView");

Ref<UIBuilderView> UIBuilderView::initWithPanel(const Ref<UIBuilder>& panel, double width) {
    if (!panel) return nullptr;
    Ref<UIBuilderView> view = makeObject<UIBuilderView>(gfx::Rect(0, 0, width, heightForPanel(*panel, width)));
    view->editor_ = UIBuilderGridEditor(panel);
    view->build(panel);
    // The observer holds the view weakly; a strong reference in the closure would keep the view
    // alive for as long as it observes the builder.
    WeakRef<UIBuilderView> weak = view;
    view->changed_ = NotificationCenter::defaultCenter().addObserver(UIBuilder::kRebuiltNotification, panel,
                                                                     [weak](const Notification&) {
                                                                         if (Ref<UIBuilderView> v = weak.lock())
                                                                             v->reload();
                                                                     });
    return view;
}

void UIBuilderView::prepareToBeDeleted() {
    changed_ = {};
    ui::View::prepareToBeDeleted();
}

namespace {
// The object a key's item is made of.
Ref<Object> itemOf(const UIBuilder& panel, const std::string& key) {
    // The first lookup that finds something wins, and the general elementForKey is the last
    // resort. build and reload both go through this function, so they compare like with like.
    if (Ref<Object> slider = panel.sliderForKey(key)) return slider;
    if (Ref<Object> button = panel.buttonForKey(key)) return button;
    if (Ref<Object> popUp = panel.popUpElementForKey(key)) return popUp;
    if (Ref<Object> text = panel.stringElementForKey(key)) return text;
    if (Ref<Object> position = panel.positionElementForKey(key)) return position;
    return panel.elementForKey(key);
}

// Weak references let the view recognise the items later without keeping removed ones alive.
std::vector<WeakRef<Object>> itemsOf(const UIBuilder& panel, const std::vector<std::string>& keys) {
    std::vector<WeakRef<Object>> out;
    out.reserve(keys.size());
    for (const std::string& key : keys) out.push_back(itemOf(panel, key));
    return out;
}

// Whether each key still has the item it had (an item gone reads as changed).
bool sameItems(const UIBuilder& panel, const std::vector<std::string>& keys, const std::vector<WeakRef<Object>>& had) {
    // The sizes must match before the loop, which uses one index for both lists.
    if (keys.size() != had.size()) return false;
    for (size_t i = 0; i < keys.size(); ++i)
        if (had[i].lock() != itemOf(panel, keys[i])) return false;
    return true;
}
}  // namespace

void UIBuilderView::reload() {
    Ref<UIBuilder> panel = panel_.lock();
    // With the builder gone, deleted or still waiting for a rebuild, the views are left as they
    // are.
    if (!panel || panel->objectDeleted() || panel->rebuildPending()) return;
    refreshGridEditing();
    // Equal keys are not enough: a rebuild may put a new object under an old key, and the existing
    // control would stay attached to the former model.
    if (keys_ != panel->keys() || !sameItems(*panel, keys_, items_)) {
        // build empties keys_ but not views_, so the old views have to leave the superview and the
        // map here; otherwise those of removed keys would stay on screen.
        for (const auto& [key, view] : views_) view->removeFromSuperview();
        views_.clear();
        build(panel);
        return;
    }
    autoPositionInterface();
}

// `rows` counts just for the two grid kinds; the other kinds have a fixed height.
double UIBuilderView::heightForKind(UIBuilder::Kind kind, double rows) {
    using K = UIBuilder::Kind;
    switch (kind) {
        case K::Slider:
        case K::Toggle:
        case K::Momentary:
        case K::PopUpButton: return 17;
        case K::Position: return 50;
        case K::Rectangle:
        case K::File: return 100;
        case K::Color: return 90;
        case K::String: return 37;
        case K::ButtonGrid:
        // Three rows give 3 * 17 + 20 = 71 points; zero rows count as one and give 37.
        case K::SliderGrid: return std::max(rows, 1.0) * 17 + 20;
        case K::TapInput:
        case K::AudioInput:
        case K::AudioFFTInput:
        case K::AudioSpectrum:
        case K::OSCNode:
        case K::PopUp:
        case K::MeasurePos:
        case K::BPM:
        case K::DMXReceiver:
        case K::SourceElement: return 27;
    }
    // Reached for a value outside the enumerators. As the switch has no default, a compiler can
    // warn when a new kind lacks a height.
    return 27;
}

// An unknown key has height 0, which heightForPanel takes as not shown. Items that are not grids
// keep rows at 1, since the casts below give null for them and for a missing element.
double UIBuilderView::heightForKey(const UIBuilder& panel, const std::string& key) {
    const auto kind = panel.kindForKey(key);
    if (!kind) return 0;
    double rows = 1;
    Ref<ElementBox> element = panel.elementForKey(key);
    if (std::dynamic_pointer_cast<ColorElementHSV>(element)) return 120;  // the wheel's colour item
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(element)) rows = b->buttonCounts().rows;
    if (auto s = std::dynamic_pointer_cast<MultiSliderElement>(element)) rows = s->sliderCounts().rows;
    return heightForKind(*kind, rows);
}

namespace {
// The grid to lay out: the one set, at least the one the items need, at least one cell.
gfx::Size gridOf(const UIBuilder& panel) {
    const gfx::Size set = panel.gridSize(), needed = panel.calculateMinGridSize();
    return {std::max({set.width, needed.width, 1.0}), std::max({set.height, needed.height, 1.0})};
}
}  // namespace

// Rounded down to whole points: 330 points over 4 columns give 82, leaving 2 spare. Below kMinCell
// the cells stop shrinking, and the grid becomes wider than the width given.
double UIBuilderView::cellSizeForWidth(const UIBuilder& panel, double width) {
    return std::max(std::floor(std::max(width, 0.0) / gridOf(panel).width), kMinCell);
}

// In grid mode the height is just rows times cell size, without pads or gaps. In a column two
// sliders take 17 + 17 + kGap plus the top and bottom pads. autoPositionInterface places the items
// by the same sums, so a change to one needs the same change in the other.
double UIBuilderView::heightForPanel(const UIBuilder& panel, double width) {
    if (panel.gridMode()) return gridOf(panel).height * cellSizeForWidth(panel, width);
    double height = 0;
    size_t shown = 0;
    for (const std::string& key : panel.keys())
        if (const double h = heightForKey(panel, key); h > 0) {
            // Whole points after each item.
            height = std::trunc(height + h);
            ++shown;
        }
    if (shown > 1) height += kGap * double(shown - 1);
    // An empty builder is as tall as its hint, or nothing.
    if (shown == 0 && panel.showInspectInstructions()) height = 40;
    return height + panel.tPad() + panel.bPad();
}

// Measuring is passed in, so the layout itself needs no drawing context.
std::vector<UIBuilderView::HintLine> UIBuilderView::inspectHintLines(
    gfx::Size size, const std::function<gfx::Size(const std::string&)>& measure) {
    const std::string whole = "(Inspect to make new UI items)";
    const gfx::Size one = measure(whole);
    // Tops measured down from the top edge; frames from the bottom edge.
    const auto line = [&](const std::string& text, double top) {
        // Turns a distance from the top into a frame measured from the bottom: in a view 40 high,
        // a 12-point line with its top at 14 gets y = 40 - 14 - 12 = 14.
        const gfx::Size s = measure(text);
        return HintLine{
            text, gfx::Rect(std::floor((size.width - s.width) / 2), size.height - top - s.height, s.width, s.height)};
    };
    // One line needs more than 10 points to spare: in a width of 200, text 150 wide stays whole
    // and text 195 wide is split.
    if (one.width < size.width - 10) return {line(whole, std::floor((size.height - one.height) / 2))};
    // In a view 40 high with 12-point lines the tops are 20 - 12 - 8 = 0 and 20 - 12 + 8 = 16,
    // which leaves 4 points between the lines.
    return {line("(Inspect to make", size.height / 2 - measure("(Inspect to make").height - 8),
            line("new UI items)", size.height / 2 - measure("new UI items)").height + 8)};
}

void UIBuilderView::fetchClearColor() {
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    // Without a supplier, or with one that has no background colour, the colour found earlier
    // stays in use.
    if (std::optional<ui::Color> bg = supplier ? supplier->bgColor() : std::nullopt) {
        clearColor_ = bg;
        setNeedsDisplay(true);
    }
}

void UIBuilderView::viewDidMoveToSuperview() { fetchClearColor(); }

void UIBuilderView::formatSupplierMayHaveChanged() {
    fetchClearColor();
    views::passFormatSupplierChange(this);
}

void UIBuilderView::drawRect(const gfx::Rect& dirty, gfx::Context& context) {
    ui::View::drawRect(dirty, context);
    // Tries again when no colour has been found so far, for instance because no supplier was
    // reachable when the view joined its superview.
    if (!clearColor_) {
        FormatSupplier* supplier = views::nearestFormatSupplier(this);
        clearColor_ = supplier ? supplier->bgColor() : std::nullopt;
    }
    if (clearColor_) {
        context.setFillColor(*clearColor_);
        context.fillRect(bounds());
    }
    Ref<UIBuilder> p = panel_.lock();
    if (!p || !keys_.empty() || !p->showInspectInstructions() || gridEditing()) return;
    FormatSupplier* supplier = views::nearestFormatSupplier(this);
    const std::optional<TextAttribs> attribs = supplier ? supplier->textLabelAttribs() : std::nullopt;
    // Without text attributes from a supplier the hint is not drawn, though heightForPanel still
    // leaves room for it.
    if (!attribs) return;
    if (attribs->font) context.setFont(*attribs->font);
    context.setFillColor(attribs->color.value_or(ui::Color::deviceRGB(0, 0, 0, 1)));
    const auto measure = [&](const std::string& text) { return context.measureText(text); };
    for (const HintLine& l : inspectHintLines(bounds().size, measure))
        context.drawTextInRect(l.text, l.frame, gfx::TextAlignment::Center);
}

// Expects views_ to hold nothing stale; reload clears it first. The frames given to the views are
// provisional, as autoPositionInterface sets the final ones at the end.
void UIBuilderView::build(const Ref<UIBuilder>& panel) {
    panel_ = panel;
    keys_.clear();
    for (const std::string& key : panel->keys()) {
        const auto kind = panel->kindForKey(key);
        if (!kind) continue;  // removed meanwhile
        const double height = heightForKey(*panel, key);
        const gfx::Rect frame(0, 0, std::max(bounds().width(), 1.0), height);
        Ref<ui::View> view;
        using K = UIBuilder::Kind;
        switch (*kind) {
            case K::Slider: view = makeSliderView(panel, key, frame); break;
            case K::Toggle:
            case K::Momentary: view = makeButtonView(panel, key, frame); break;
            case K::TapInput:
            case K::AudioInput:
            case K::AudioFFTInput: view = makeTapView(panel, key, frame); break;
            case K::AudioSpectrum: view = makeAudioSpectrumView(panel, key, frame); break;
            case K::OSCNode: view = makeOSCNodeView(panel, key, frame); break;
            case K::PopUp: view = makePopUpView(panel, key, frame); break;
            case K::PopUpButton: view = makePopUpButtonView(panel, key, frame); break;
            case K::ButtonGrid:
            case K::SliderGrid: view = makeGridView(panel, key, frame); break;
            case K::Color: view = makeColorView(panel, key, frame); break;
            case K::Rectangle: view = makeRectangleView(panel, key, frame); break;
            case K::Position: view = makePositionView(panel, key, frame); break;
            case K::String: view = makeStringView(panel, key, frame); break;
            case K::File: view = makeFileView(panel, key, frame); break;
            case K::MeasurePos:
            case K::BPM: view = makeClockView(panel, key, frame); break;
            case K::DMXReceiver: view = makeDMXReceiverView(panel, key, frame); break;
            case K::SourceElement:
                if (Ref<ElementBox> element = panel->elementForKey(key)) view = sourceElementView(element, frame);
                break;
        }
        // A key without a view is left out of both keys_ and views_, so the layout can use
        // views_[key] for every entry of keys_ without a null check.
        if (!view) continue;
        // The flexible margin is the one at the bottom, so an item keeps its distance to the top
        // edge when this view changes height.
        view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
        addSubview(view);
        keys_.push_back(key);
        views_[key] = view;
    }
    // Collected after the loop, so items_ matches keys_ index by index, as sameItems expects.
    items_ = itemsOf(*panel, keys_);
    // Later subviews lie above earlier ones, so the overlay is raised once all items have been
    // added.
    raiseSelectionOverlay();
    autoPositionInterface();
}

// As a scroll view's document this view may be wider than what is shown, so its own bounds would
// keep the grid from narrowing again. A scroll view that has no width yet falls back to the
// bounds.
double UIBuilderView::visibleWidth() const {
    auto* scroll = dynamic_cast<ui::ScrollView*>(superview());
    if (scroll && scroll->documentView().get() == this)
        if (const double width = scroll->contentSize().width; width > 0) return width;
    return bounds().width();
}

void UIBuilderView::resizeWithOldSuperviewSize(gfx::Size oldSuperSize) {
    ui::View::resizeWithOldSuperviewSize(oldSuperSize);
    // The grid follows the width shown: wider with the window, narrower again with it.
    if (Ref<UIBuilder> panel = panel_.lock(); panel && panel->gridMode()) autoPositionInterface();
}

void UIBuilderView::autoPositionInterface() {
    Ref<UIBuilder> panel = panel_.lock();
    if (panel && panel->gridMode()) {
        // Items added while on the grid take their cells below the placed ones.
        for (const std::string& key : keys_)
            if (panel->gridFrameForKey(key) == gfx::Rect()) {
                // The loop just looks for a first unplaced key; one call then deals with the grid,
                // hence the break.
                panel->autoPositionGrid();
                break;
            }
        const gfx::Size grid = gridOf(*panel);
        double cell = kMinCell;
        gfx::Size size;
        // A new height may show or hide the scroll view's bar, and with it change the width shown.
        for (int pass = 0; pass < 2; ++pass) {
            // The first pass may change the width shown, and the second then lays out for the new
            // one. Stopping after two keeps a bar that appears and disappears in turn from looping
            // without end.
            const double visible = std::floor(visibleWidth());
            cell = cellSizeForWidth(*panel, visible);
            // The view fills the width shown, or exceeds it when the cells are at their minimum.
            // With 300 points and 7 columns the cell is 42, the grid 294 and the view still 300.
            size = {cell * grid.width > visible ? cell * grid.width : visible, cell * grid.height};
            if (!(frame().size == size)) setFrame(gfx::Rect(frame().origin, size));
            if (std::floor(visibleWidth()) == visible) break;
        }
        for (const std::string& key : keys_) {
            // Rows count from the top while frames count from the bottom: with 20-point cells in a
            // view 100 high, an item in row 0 that is 2 rows high starts at 100 - 2 * 20 = 60,
            // before the inset.
            const gfx::Rect g = panel->gridFrameForKey(key);
            // Grid rows run down from the top edge.
            const gfx::Rect f(g.x() * cell + kCellInset, size.height - (g.y() + g.height()) * cell + kCellInset,
                              std::max(g.width() * cell - 2 * kCellInset, 1.0),
                              std::max(g.height() * cell - 2 * kCellInset, 1.0));
            if (views_[key]->frame() != f) views_[key]->setFrame(f);
        }
        return;
    }
    // Once the builder is gone the pads count as 0 and the views keep the heights they have.
    const double l = panel ? panel->lPad() : 0, r = panel ? panel->rPad() : 0, t = panel ? panel->tPad() : 0;
    // The view is as tall as its items.
    if (panel)
        if (const double h = heightForPanel(*panel); h != frame().height())
            setFrame(gfx::Rect(frame().origin, gfx::Size{frame().width(), h}));
    // Both side pads come off the width, and the floor of 1 keeps it positive when the view is
    // narrower than its pads.
    const double width = std::max(std::floor(bounds().width()) - l - r, 1.0);
    // The first item at the top below the top pad, each next one 4 points below.
    double top = bounds().height() - t;
    bool first = true;
    // Two 17-point sliders without pads make a view 38 high: the first goes to y = 21 and the
    // second, after the gap of 4, to y = 0.
    for (const std::string& key : keys_) {
        const Ref<ui::View>& view = views_[key];
        // Truncated as in heightForPanel; otherwise fractions would add up and push the last item
        // past the bottom edge.
        const double height = panel ? std::trunc(heightForKey(*panel, key)) : view->frame().height();
        if (!first) top -= kGap;
        first = false;
        top -= height;
        const gfx::Rect frame(l, top, width, height);
        if (view->frame() != frame) view->setFrame(frame);
    }
}

Ref<ui::View> UIBuilderView::makeSliderView(const Ref<UIBuilder>& panel, const std::string& key,
                                            const gfx::Rect& frame) {
    // The slider model's own control: its edits reach the builder through the model.
    Ref<SliderUIObject> model = panel->sliderForKey(key);
    // A null return makes build leave the key out, so the layout does not reserve a place for it.
    if (!model) return nullptr;
    Ref<SliderUIObjectControl> slider = SliderUIObjectControl::make(frame);
    model->addView(slider->viewLink());
    return slider;
}

Ref<ui::View> UIBuilderView::makeButtonView(const Ref<UIBuilder>& panel, const std::string& key,
                                            const gfx::Rect& frame) {
    Ref<ButtonUIObject> model = panel->buttonForKey(key);
    return model ? ButtonUIObjectControl::initWithFrame(frame, model) : nullptr;
}

// Uses find because operator[] would add an empty entry for an unknown key, and reload calls
// through each entry of the map.
Ref<ui::View> UIBuilderView::controlForKey(const std::string& key) const {
    auto it = views_.find(key);
    return it == views_.end() ? nullptr : it->second;
}

// Null both for an unknown key and for a key whose view is of another type, since the cast passes
// null through.
Ref<SliderUIObjectControl> UIBuilderView::sliderForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<SliderUIObjectControl>(controlForKey(key));
}

Ref<ButtonUIObjectControl> UIBuilderView::buttonForKey(const std::string& key) const {
    return std::dynamic_pointer_cast<ButtonUIObjectControl>(controlForKey(key));
}
