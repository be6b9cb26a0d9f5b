#pragma once
// The render settings of a group layer or of the canvas (no layer): the render size the group
// composites at and, for the canvas, the render rate. Typed and restored values are checked
// here, so no zero, negative, huge or non-finite size or rate reaches a texture or a timer.
// While its handles are shown, the group's corner-pin editor (made by the layer above through
// groupEditorMaker) is handed to the compositors that draw the group.

#include <functional>
#include <mutex>
#include <string>

#include "app/control/panel/ControlPanel.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class Layer;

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

    // The group layer whose sub-layers are edited; none for the canvas's own controller.
    void setLayer(const Ref<Layer>& layer);
    Ref<Layer> layer() const;
    // Showing makes the editor when there is none yet; false when none can be made (the handles
    // stay hidden) or once deleted.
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
    // {"RndInt": seconds (when there is a rate), "wide", "high"}. Loading resizes the group or
    // the canvas and sets the canvas's interval; a value out of range keeps the current one.
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

protected:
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
};
