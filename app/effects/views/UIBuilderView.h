#pragma once
// The view of a UI builder: each item's own view (a slider or button control of the item's model,
// or the element box's view with the kind's controls), in the builder's order, stacked from the
// top at the view's width less the builder's side pads, 4 points apart, each as tall as its kind
// (heightForKind). In the builder's grid mode each item takes its frame in whole cells instead
// (a cell is the width shown over the grid's columns, at least 14 points; the view is as wide
// as shown, wider only for cells of 14, and as tall as the grid's rows), inset by 2 points; the
// width shown is the content width of the scroll view the view is the document of, else its own. Moving a control reaches the builder through the item's model,
// so the host picks the value up at its next pass. The view follows the builder's changes
// (kRebuiltNotification, on the main thread): new or deleted items, grid and size changes. The
// view fills its bounds with its clear colour, the nearest format supplier's background colour
// (none without a supplier). Main thread.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/views/UIBuilderGridEditor.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

class UIBuilderView : public ui::View, public FormatSupplierConsumer {
    friend struct ::ObjectFactory;

public:
    // Between two stacked items.
    static constexpr double kGap = 4;
    // The smallest grid cell, and the inset of an item in its cells.
    static constexpr double kMinCell = 14, kCellInset = 2;
    // A view as wide as given and as tall as its items; nullptr for no builder.
    static Ref<UIBuilderView> initWithPanel(const Ref<UIBuilder>& panel, double width);
    // The view of a host's source element in that frame, made by the asset library's side
    // (installed by the shell); nullptr without it.
    static Hook<Ref<ui::View>(const Ref<ElementBox>& element, const gfx::Rect& frame)> sourceElementView;
    // The stacked height of an item of a kind: controls 17, most element boxes 27, positions 50,
    // strings 37, RGB colours 90, rectangles and file elements 100, grids 17 a row plus 20 (`rows`).
    static double heightForKind(UIBuilder::Kind kind, double rows = 1);
    // The stacked height of a key's item (a grid's rows read from its element).
    static double heightForKey(const UIBuilder& panel, const std::string& key);
    // The height of a view of these items, with the builder's top and bottom pads; in grid mode
    // the grid's rows at the cell size of that width.
    static double heightForPanel(const UIBuilder& panel, double width = 0);
    // Grid mode: the cell size of a view of that width.
    static double cellSizeForWidth(const UIBuilder& panel, double width);
    // The inspect hint of an empty builder that shows it, as lines and their frames in a view of
    // that size: one centred line when it fits in the width less 10 points, else two lines 8
    // points above and below the middle. `measure` gives a text's size in the hint's font.
    struct HintLine {
        std::string text;
        gfx::Rect frame;
        bool operator==(const HintLine&) const = default;
    };
    static std::vector<HintLine> inspectHintLines(gfx::Size size,
                                                  const std::function<gfx::Size(const std::string&)>& measure);
    void drawRect(const gfx::Rect& dirty, gfx::Context& context) override;
    // The background the view fills its bounds with; none until it was fetched or without one.
    std::optional<ui::Color> clearColor() const { return clearColor_; }
    void viewDidMoveToSuperview() override;
    void formatSupplierMayHaveChanged() override;
    void resizeWithOldSuperviewSize(gfx::Size oldSuperSize) override;

    Ref<UIBuilder> panel() const { return panel_.lock(); }
    // The keys shown, in order.
    const std::vector<std::string>& keys() const { return keys_; }
    // Places the items in the builder's layout at the view's width (in grid mode also sizes the
    // view to the grid).
    void autoPositionInterface();
    // Makes the items' views again when the builder's keys changed, then lays them out.
    void reload();
    void prepareToBeDeleted() override;
    Ref<SliderUIObjectControl> sliderForKey(const std::string& key) const;
    Ref<ButtonUIObjectControl> buttonForKey(const std::string& key) const;
    // The pop-up control inside a pop-up element's box, or a pop-up button's own.
    Ref<PopUpButtonUIObjectControl> popUpForKey(const std::string& key) const;
    // The view of a key's item, whatever its kind; nullptr for an unknown key.
    Ref<ui::View> controlForKey(const std::string& key) const;

    // ---- grid editing (UIBuilderViewEditing.cpp): with the builder's grid mode and edit flag on,
    // the view takes every press itself (its items get none) and edits the grid with
    // UIBuilderGridEditor; the selection box and handles are drawn above the items.
    bool gridEditing() const;
    UIBuilderGridEditor& gridEditor() { return editor_; }
    // The grid's points (x right, y down from the top edge) of a point of the view.
    gfx::Point gridPointOfViewPoint(gfx::Point p) const;
    // The cell of the current layout.
    double cellSize() const;
    // Grid editing: the one-point lines of the grid that cross the dirty rectangle (view points),
    // a vertical one at x = k x cell - 1 for each k up to the grid's width and a horizontal one a
    // cell apart from the top edge for each k up to its height; none outside grid editing.
    std::vector<gfx::Rect> gridLinesInRect(const gfx::Rect& dirty) const;
    // After a change of the builder or the selection: out of grid editing nothing stays
    // selected; the selection is drawn again.
    void refreshGridEditing();
    // A right or Control press in grid editing (default: logged); a second click on a selected item.
    void setGridContextMenu(std::function<void(const ui::Event&)> menu) { gridContextMenu_ = std::move(menu); }
    void setGridDoubleClick(std::function<void(const std::string& key)> f) { gridDoubleClick_ = std::move(f); }
    View* hitTest(gfx::Point pointInSuperview) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;

protected:
    explicit UIBuilderView(const gfx::Rect& frame) : ui::View(frame) {}

private:
    void build(const Ref<UIBuilder>& panel);
    // One maker per kind: the view of a key's item in the given frame (nullptr when the item is
    // gone meanwhile).
    Ref<ui::View> makeSliderView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeButtonView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeTapView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeAudioSpectrumView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeOSCNodeView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makePopUpView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makePopUpButtonView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    // A clock element's box with its clock picker.
    Ref<ui::View> makeClockView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    // An element box whose content view is the pop-up model's own control.
    static Ref<ui::View> boxWithPopUp(const gfx::Rect& frame, const Ref<ElementBox>& element,
                                      const Ref<PopUpButtonUIObject>& popUp);
    // A button or slider grid: its element box over the grid's cells.
    Ref<ui::View> makeGridView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeColorView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeDMXReceiverView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeRectangleView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    // An element box with the position element's pad and sliders.
    Ref<ui::View> makePositionView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    Ref<ui::View> makeFileView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);
    // An element box with the string element's text field.
    Ref<ui::View> makeStringView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame);

    // Keeps the selection overlay above the items (UIBuilderViewEditing.cpp).
    void raiseSelectionOverlay();
    // The clear colour from the nearest format supplier's background colour, when it has one.
    void fetchClearColor();
    // The width the grid lays out in.
    double visibleWidth() const;

    WeakRef<UIBuilder> panel_;
    UIBuilderGridEditor editor_{WeakRef<UIBuilder>()};
    Ref<ui::View> overlay_;
    std::function<void(const ui::Event&)> gridContextMenu_;
    std::function<void(const std::string&)> gridDoubleClick_;
    std::vector<std::string> keys_;
    std::optional<ui::Color> clearColor_;
    // The item each view shows, by key order: an item made again under its key (a preset
    // recalled, a layout imported) gets a new view.
    std::vector<WeakRef<Object>> items_;
    std::map<std::string, Ref<ui::View>> views_;
    NotificationToken changed_;
};
