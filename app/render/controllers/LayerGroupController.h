#pragma once
// The render settings of a group layer or of the canvas (no layer): the render size the group
// composites at and, for the canvas, the render rate. Typed and restored values are checked
// here, so no zero, negative, huge or non-finite size or rate reaches a texture or a timer.
// While its handles are shown, the group's corner-pin editor (made by the layer above through
// groupEditorMaker when they are switched on, dropped when they are switched off) is handed to
// the compositors that draw the group and, for the canvas, gets the output windows' mouse. The
// tab's own editor view (sublayerViewMaker) shows the same sub-layers; its zoom buttons and the
// handles switch are button models of this controller.

#include <functional>
#include <mutex>
#include <string>

#include "app/control/panel/ControlPanel.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class ButtonUIObject;
class Layer;
namespace ui {
class View;
}

class LayerGroupController : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr double kMaxRenderSide = 16384;
    static constexpr double kMaxRenderRate = 1000;

    // setSize resizes what the controller belongs to (the group layer, or the canvas);
    // setInterval, given only by the canvas, sets its render thread's interval in seconds.
    // Their owner makes them.
    static Ref<LayerGroupController> initWithSizeSetter(std::function<void(gfx::Size)> setSize,
                                                        std::function<void(double)> setInterval = {});

    // The group's editor and how to ask it for a new layout after a sub-layer moved.
    struct GroupEditor {
        Ref<Object> manager;
        std::function<void()> needsLayout;
    };
    // Makes the editor of a controller (once, when its handles are first shown); none by default.
    static Hook<GroupEditor(LayerGroupController&)> groupEditorMaker;

    // The editor view of the group tab: its view and how to tell it of a new group size, of a
    // moved sub-layer, to zoom and to go (all on the main thread).
    struct SublayerView {
        Ref<ui::View> view;
        std::function<void(gfx::Size)> setLastGroupSize;
        std::function<void()> needsLayout;
        std::function<void()> zoomIn, zoomOut;
        std::function<void()> tearDown;
    };
    // Makes it (once, when the tab is first built); none by default.
    static Hook<SublayerView(LayerGroupController&)> sublayerViewMaker;
    // The tab's editor view, made on first use (main thread); nullptr when none can be made or
    // once deleted.
    Ref<ui::View> sublayerSpriteView();

    // The handles switch (a toggle) and the zoom buttons.
    const Ref<ButtonUIObject>& showHandlesToggle() const { return showHandlesToggle_; }
    const Ref<ButtonUIObject>& zoomInButton() const { return zoomInButton_; }
    const Ref<ButtonUIObject>& zoomOutButton() const { return zoomOutButton_; }
    // The switch's action: shows the handles while it is on (and turns it back off when no
    // editor can be made).
    void showHandlesToggleUsed(ButtonUIObject* sender);

    // The group layer whose sub-layers are edited; none for the canvas's own controller.
    void setLayer(const Ref<Layer>& layer);
    Ref<Layer> layer() const;
    // Showing makes the editor and lays it out (not again while shown); hiding drops it. The
    // switch follows. False when none can be made (the handles stay hidden) or once deleted.
    bool setShowHandles(bool show);
    // Shown and with an editor.
    bool showHandles() const;
    // The editor, or nullptr before it is made.
    Ref<Object> canvasSpriteManager() const;

    gfx::Size renderSize() const;
    double renderInterval() const;
    void _setRenderSize(gfx::Size size);
    void _setRenderInterval(double interval);
    void _sublayerSizePosChanged();

    // The width and height fields: each text is a maths expression ("1920/2"), else its
    // leading integer; rounded half away from zero and kept in [1, kMaxRenderSide].
    void sizeFieldsUsed(const std::string& widthText, const std::string& heightText);
    // The rate field (frames per second): a number, else an expression, else 30. A rate that is
    // not finite or not in (0, kMaxRenderRate] is refused; false then, or without a rate.
    bool rateFieldUsed(const std::string& text);
    static double sizeFromText(const std::string& text);
    static double rateFromText(const std::string& text);

    void setControllerTabTitle(const std::string& title);
    std::string controllerTabTitle() const;
    // Also places the controls' nodes under "/Layers/<name>/Group": "Width" and "Height" (pixels;
    // out of [1, kMaxRenderSide] keeps the size) and, for the canvas, "Rate" (frames per second).
    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    const Ref<ControlPanel>& controlPanel() const { return controlPanel_; }
    void prepareToBeDeleted() override;
    // {"RndInt": seconds (when there is a rate), "wide", "high"}, and the handles switch and
    // zoom buttons ("hndlTgl", "zoomIn", "zoomOut") when not in their default state. Loading
    // resizes the group or the canvas and sets the canvas's interval (a value out of range keeps
    // the current one) and loads the buttons, the switch keeping the handles as they are. A
    // snapshot whose tab does not restore content (panelrestore::restoresContent) changes none
    // of it.
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

protected:
    std::vector<std::pair<const char*, Ref<ButtonUIObject>>> buttonsByKey() const;
    LayerGroupController(std::function<void(gfx::Size)> setSize, std::function<void(double)> setInterval)
        : setSize_(std::move(setSize)), setInterval_(std::move(setInterval)) {}

private:
    const std::function<void(gfx::Size)> setSize_;
    const std::function<void(double)> setInterval_;
    mutable std::mutex lock_;
    gfx::Size renderSize_;
    double renderInterval_ = 0;
    std::string tabTitle_;
    std::vector<ControlDescription> describeControls();
    Ref<ControlPanel> controlPanel_;
    WeakRef<Layer> layer_;
    bool showHandles_ = false;
    GroupEditor editor_;
    Ref<ButtonUIObject> showHandlesToggle_, zoomInButton_, zoomOutButton_;
    SublayerView sublayerView_;  // main thread
};
