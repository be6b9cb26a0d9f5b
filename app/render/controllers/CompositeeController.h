#pragma once
// A layer's composition tab: opacity, visibility, GL blend pair, crop, sizing mode and corner
// pins of the layer's Compositee, and the layer rectangle on its parent: the layer's size, less
// the clean-aperture insets and cropped, placed in the parent's size by the sizing mode
// (KXSizingMode), scaled by the size multiplier and moved by the position mode (CompPosMode) and
// the normalised position.
// Two corner-pin quads: the free quad, whose corners are the Compositee's while useQuad is
// on, and the rectangle-mode quad that mirrors the layer rectangle, dragging which sets size
// and position.

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/control/panel/ControlPanel.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeControllerDelegate.h"
#include "app/render/quads/CompositeeQuad.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/NotificationCenter.h"

class Layer;
class AssetRefCompMode;
class ButtonUIObject;
class CompModeButtonController;
class CompositeeControllerView;
class UIBuilder;
class FloatNodeReceiver;
class KXMenuItemRep;
class KXUIObject;
class LocalPresetUIObject;
class PopUpButtonUIObject;
class RectangleElement;
class SliderUIObject;

// How the normalised position places the layer rectangle: from just off the parent's left and
// bottom edges to just off its right and top ones, its centre over the parent, or the whole
// rectangle on the parent. The number is what snapshots store ("compPosMode"); another number
// is kept but places nothing.
enum CompPosMode : int64_t {
    kCompPosModeOffscreen = 0,
    kCompPosModeCenter = 1,
    kCompPosModeOnscreen = 2,
};

// Posted (object: the controller, on the changing thread) after a setting its tab shows changed.
inline constexpr const char* kCompositeeControllerChangedNotification = "CompositeeControllerChangedNotification";

// The corner-pin editor view of a composition tab, as its controller drives it (main thread).
class CompositeeQuadEditor {
public:
    virtual ~CompositeeQuadEditor() = default;
    virtual void setCompQuad(const Ref<CompositeeQuad>& quad) = 0;
    virtual void setLastCanvasSize(gfx::Size size) = 0;
    // The quad moved: lay out and redraw.
    virtual void quadChanged() = 0;
    virtual void uninspectVertices() = 0;
    // Brings the editor on screen under that title.
    virtual void show(const std::string& title) {}
    // The item description of the editor's zoom and reset buttons.
    virtual void setButtonsDescription(const std::string& description) {}
};

class CompositeeController : public Object, public CompositeeQuadDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<CompositeeController> initWithLayer(const Ref<Layer>& layer);

    const Ref<Compositee>& compositee() const { return compositee_; }
    void setBehaveAsLayer(bool flag) { behaveAsLayer_ = flag; }
    bool behaveAsLayer() const { return behaveAsLayer_; }
    void setDelegate(const Ref<CompositeeControllerDelegate>& delegate);

    // Composition settings.
    void setOpacity(double opacity);
    void setVisible(bool visible);
    // "OpenGL- Add" (770, 1) or "OpenGL- Over" (770, 771); false for another name.
    bool selectGLBlendModeNamed(const std::string& name);
    void setGlCompFlag(bool flag);

    // Sets the Compositee to the item of the composition-mode menu with that title (searched in
    // its submenus too) and tells the delegate (which, for a layer, moves its siblings to the
    // same path); false, changing nothing, for no such item.
    bool selectCompModeNamed(const std::string& title);
    // The title of the mode in use.
    std::string compModeTitle();
    // The parameter panel of the image-filter mode in use, which the tab shows; nullptr in the
    // other modes.
    Ref<UIBuilder> parameterPanel();
    // A composition-mode asset chosen: the mode of that title, with the asset's panel settings
    // (a panel snapshot; null for none) loaded into an image-filter mode's panel.
    bool selectCompModeAsset(const std::string& title, const Value& assetSnapDict);
    void setCropRect(const gfx::Rect& crop);
    // A KXSizingMode; another number changes nothing.
    void setSizeMode(int64_t mode);
    // Corner pins in the parent's pixels; the quad is used while useQuad is on.
    void setQuadVertices(const std::array<float, 8>& vertices);
    void setUseQuad(bool useQuad);

    // Position and size: non-finite values are refused, the position is kept in 0...1 and the
    // multiplier must not be negative.
    void setPosition(gfx::Point position);
    gfx::Point position() const;
    // The stored number of a CompPosMode.
    void setPosMode(int64_t mode);
    CompPosMode posMode() const;
    void setSizeMultiplier(gfx::Size multiplier);
    gfx::Size sizeMultiplier() const;
    // The pixel origins the x and y position sliders span (min, max) for the current size.
    std::pair<double, double> xPosRange() const;
    std::pair<double, double> yPosRange() const;
    // Derives multiplier and position from a rectangle dragged in an editor, in the parent's
    // pixels; refused when it is not finite or nothing is there to fit.
    void setLayerRectFromQuad(const gfx::Rect& rect);

    // nullptr once deleted.
    Ref<CompositeeQuad> compQuadQuad() const;
    Ref<CompositeeQuad> compQuadRect() const;
    // CompositeeQuadDelegate
    void compositeeQuadUpdated(CompositeeQuad* quad) override;
    void compositeeQuadNeedsRedraw(CompositeeQuad*) override {}

    // Makes the tab's quad editor view; none by default.
    static Hook<std::shared_ptr<CompositeeQuadEditor>()> quadEditorViewLoader;
    // Loads the quad editor view once (main thread) and hands it the free quad and the canvas
    // size; false without one. Afterwards canvas sizes and free-quad changes reach it too.
    bool loadQuadEditorView();
    std::shared_ptr<CompositeeQuadEditor> quadEditorView() const;
    // The user asks to edit the corner pins (main thread): the layer uses its free quad, and the
    // quad editor view, made the first time, is shown. False without a view.
    bool showQuadEditor();

    // The tab's controls, made the first time they are asked for (main thread); nullptr once
    // deleted.
    Ref<CompositeeControllerView> tabView();
    // The tab's controls when made, else nullptr.
    Ref<CompositeeControllerView> loadedTabView() const;

    // From the layer.
    void setLastCanvasSize(gfx::Size size);
    void setLayerSize(gfx::Size size);
    void setCleanApertureSettings(const gfx::Rect& rect);
    void parentLayerChanged();
    // Keeps the previous rectangle when the parent or the cropped source has no area.
    void calculateLayerRect();

    // Also places the controls' nodes under "/Layers/<name>/Composition" ("Opacity", "Visible",
    // "X Position", "Y Position", "Width", "Height", "Position Mode", "Size Mode", "Crop" (four
    // values), "Use Quad", "Composition Mode" (a menu title)).
    void updateUIItemDescriptionsWithLayerName(const std::string& name);
    // The tab's controls, each described once: the models, nodes and per-file keys are built
    // from the descriptions.
    const Ref<ControlPanel>& controlPanel() const { return controlPanel_; }
    void setControllerTabTitle(const std::string& title);
    std::string controllerTabTitle() const;
    // The snapshot: the composition settings (createLocalPresetSnapshot) and "localPresetItem",
    // the local presets. A snapshot whose tab does not restore content
    // (panelrestore::restoresContent) changes none of it.
    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    // Per-file attributes: "compOpacity", "compCompositionMode" (the menu index),
    // "compCrop" (a rectangle string "{{x, y}, {w, h}}"), "compCropControl" (the crop element's
    // snapshot), "sizeAndPosStyle" (0 rectangle, 1
    // quad), "compSizeMode", "compPosMode", "compXPos" and "compYPos" (the origin in the parent's
    // pixels), "compWidth" and "compHeight" (the size multiplier), "compQuad" (the free quad's
    // corner dictionary). Null for another key; a value of the wrong kind changes nothing.
    Value valueForAttributeKey(const std::string& key);
    void setValueForAttributeKey(const Value& value, const std::string& key);
    // The control whose snapshot a per-file "...Control" key holds (an inspector's editor shows
    // its model), else nullptr.
    Ref<KXUIObject> controlForAttributeKey(const std::string& key) const;

    // Local presets: named copies of the composition settings, in the order they were saved.
    // Saving a name that exists replaces its settings; an empty name, a missing preset or a
    // rename onto a name in use is refused (false). Recalling loads the settings.
    Value createLocalPresetSnapshot();
    bool saveLocalPreset(const std::string& name);
    bool recallLocalPreset(const std::string& name);
    bool renameLocalPreset(const std::string& from, const std::string& to);
    bool deleteLocalPreset(const std::string& name);
    std::vector<std::string> localPresetNames() const;
    void prepareToBeDeleted() override;

    // ---- slider models
    // The opacity slider (0...1), the x and y position sliders (normalised position; their
    // display range is the pixel origin the position mode gives, with a centre mark that follows
    // it) and the width and height sliders (the size multiplier as their display value, 0...2,
    // marks at 0.5 and 1). Receivers, marks and snapshots live on them; their actions run on the
    // thread that changed them. The programmatic setters above move them without output.
    static constexpr double kMaxSizeMultiplier = 2;
    const Ref<SliderUIObject>& alphaSlider() const { return alphaSlider_; }
    const Ref<SliderUIObject>& xPosSlider() const { return xPosSlider_; }
    const Ref<SliderUIObject>& yPosSlider() const { return yPosSlider_; }
    const Ref<SliderUIObject>& widthSlider() const { return widthSlider_; }
    const Ref<SliderUIObject>& heightSlider() const { return heightSlider_; }
    // The action of the four position and size sliders; another sender only recalculates.
    void sizeSliderUsed(SliderUIObject* sender);
    void alphaSliderUsed(SliderUIObject* sender);
    // The visibility toggle (on: visible); setVisible moves it without output.
    const Ref<ButtonUIObject>& hideButton() const { return hideButton_; }
    void hideButtonUsed(ButtonUIObject* sender);
    // The x/y slider ranges and their centre marks are recomputed at the next calculation.
    void setPosMarksNeedUpdating();
    // The opacity slider's delegate asks: it must not listen to the layer's own opacity node.
    bool isReceiverPathSafeForSlider(FloatNodeReceiver* receiver, const std::string& path, SliderUIObject* slider);

    // ---- tab pages
    // The tab's pages: 0 composition, 1 crop, 2 size and position; the selection is saved.
    static constexpr int64_t kCropSizePosTabCount = 3;
    int64_t compCropSizePosTab() const { return compCropSizePosTab_.load(); }
    // Out-of-range indices are ignored.
    void setCompCropSizePosTab(int64_t index);
    // The size-and-position style tabs: 0 rectangle (sliders and pop-ups), 1 corner-pin quad.
    // Their action: the layer uses the quad or its rectangle, and the inspectors let go of the
    // controls of the style left.
    void tabViewElementChanged(int64_t selectedIndex);
    int64_t sizeQuadTab() const { return sizeQuadTab_.load(); }
    // The selected style as an integer number; the setter selects it on the main thread (queued
    // from elsewhere) and ignores anything but 0 or 1.
    Value sizeAndPosStyle() const { return sizeQuadTab(); }
    void setSizeAndPosStyle(const Value& style);
    // The page buttons of both tab views as item snapshots (receivers, senders, presets) beside
    // the selected tab ("selectedTab"); loaded into the tab views, or kept for them until they are
    // made (main thread, when the tab's controls are made).
    void loadTabButtonsIntoView();

    // ---- pop-up models
    // Position mode ("Offscreen", "Center", "Onscreen"), size mode ("Fit", "Fill", "Stretch",
    // "Copy") and composition mode (the composition-mode library's menu, which its button
    // controller keeps current; asset items carry their AssetRefCompMode). Their receivers and
    // snapshots live on them; the setters above select in them without output. While an
    // image-filter or composition-scene mode is chosen with the caution warning type, the
    // composition pop-up's arrow is the caution image.
    const Ref<PopUpButtonUIObject>& posModePopUpButton() const { return posModePopUpButton_; }
    const Ref<PopUpButtonUIObject>& sizeModePopUpButton() const { return sizeModePopUpButton_; }
    const Ref<PopUpButtonUIObject>& compModePopUpButton() const { return compModePopUpButton_; }
    const Ref<CompModeButtonController>& compModeButtonController() const { return compModeButtonController_; }
    // The action of the position and size pop-ups; another sender only recalculates.
    void sizePopUpButtonUsed(PopUpButtonUIObject* sender);
    // The action of the composition-mode pop-up.
    void compModeButtonUsed(PopUpButtonUIObject* sender);

protected:
    explicit CompositeeController(const Ref<Layer>& layer);

private:
    // The caller holds lock_.
    gfx::Size sourceSizeLocked() const;
    std::optional<gfx::Rect> placeLocked();
    // Runs fn with the quad editor view on the main thread, when there is one.
    void withQuadEditorView(std::function<void(CompositeeQuadEditor&)> fn);
    void postChanged();
    // The image-filter mode just chosen gets its filter's panel, with the settings of a panel
    // snapshot when one is given (CompositeeControllerPanel.cpp).
    void useCompositionFilterPanel(const std::string& filterName, const Value& panelSnapshot = Value());
    static void loadPanelSnapshot(const Ref<UIBuilder>& panel, const Value& snapshot);
    // "compCropSizePosTab" (pages true) or "sizeQuadTab": the tab view's buttons and the selection.
    Value tabButtonsSnapshot(bool pages);
    void loadTabButtons(bool pages, const Value& snap);

    WeakRef<Layer> layer_;
    Ref<Compositee> compositee_;
    bool behaveAsLayer_ = false;
    mutable std::mutex lock_;
    WeakRef<CompositeeControllerDelegate> delegate_;
    gfx::Size lastCanvasSize_;
    gfx::Size layerSize_;
    gfx::Size sizeMultiplier_{1, 1};
    CompPosMode posMode_ = kCompPosModeOffscreen;
    gfx::Point position_{0.5, 0.5};
    std::pair<double, double> xRange_{0, 0}, yRange_{0, 0};
    std::string tabTitle_;
    std::string layerName_;  // the one the descriptions name
    Ref<CompositeeQuad> compQuadQuad_;
    Ref<CompositeeQuad> compQuadRect_;
    Ref<ControlPanel> controlPanel_;
    std::shared_ptr<CompositeeQuadEditor> quadSpriteView_;
    Ref<CompositeeControllerView> tabView_;  // main thread
    Value pageButtons_, styleButtons_;       // lock_: the tab views' buttons until they are made

    // ---- the crop element and the local preset list (CompositeeControllerElements.cpp)
public:
    // The crop editor: its rectangle, normalised to the layer's pixel size, is the Compositee's
    // crop; the user's and receivers' changes reach rectangleElementUsed. nullptr once deleted.
    Ref<RectangleElement> rectElement() const;
    void rectangleElementUsed(RectangleElement* element);
    // The tab's local presets: this controller is their target "compController", type "CC".
    // The list is stored under "localPresetItem"; a stored list of the older form
    // {"presets": [{"name", "snap"}]} still loads.
    Ref<LocalPresetUIObject> localPresetItem() const;

private:
    struct ElementsLink;
    void setUpElements();
    void tearDownElements();
    void updateElementDescriptions(const std::string& layerName);
    // "crop" in the local preset snapshot: the element's snapshot; loading also takes the
    // older four-number array.
    Value cropSnapshot();
    void loadCropSnapshot(const Value& crop);
    void loadLocalPresetItem(const Value& snap);
    Ref<RectangleElement> rectElement_;
    Ref<LocalPresetUIObject> localPresetItem_;
    Ref<ElementsLink> elementsLink_;

    // ---- the controls' models, made from the descriptions
    // Where a described control's model lives and the controller's action it fires.
    template <class Model>
    struct ModelSlot {
        Ref<Model> CompositeeController::*member;
        void (CompositeeController::*used)(Model*);
    };
    using ControlModel = std::variant<std::monostate, ModelSlot<SliderUIObject>, ModelSlot<ButtonUIObject>,
                                      ModelSlot<PopUpButtonUIObject>>;
    struct TabControl {
        ControlDescription description;
        ControlModel model;
    };
    std::vector<TabControl> describeControls();
    // Makes the models in the order described, then the panel.
    void makeControls();
    // The control's model, or nullptr for one without.
    Ref<KXUIObject> modelOf(const TabControl& control) const;
    std::vector<TabControl> controls_;  // set once, before the controller is handed out

    // ---- slider models
    void applyOpacity(double opacity);
    void applyVisible(bool visible);
    void tellOpacity();
    // Moves the slider to a value without output and without smoothing.
    static void mirror(SliderUIObject& slider, double normalised);
    // New display range for a position slider; its centre mark follows.
    static void followRange(SliderUIObject& slider, std::pair<double, double> range);
    std::recursive_mutex calcLock_;     // serialises whole recalculations, slider ranges included
    bool posMarksNeedUpdating_ = true;  // lock_
    Ref<SliderUIObject> alphaSlider_, xPosSlider_, yPosSlider_, widthSlider_, heightSlider_;
    Ref<ButtonUIObject> hideButton_;
    Ref<Object> alphaSliderDelegate_;  // the opacity slider holds its delegate weakly
    std::atomic<int64_t> compCropSizePosTab_{0}, sizeQuadTab_{0};

    // ---- pop-up models
    void applyPosMode(int64_t mode);
    void applySizeMode(int64_t mode);
    bool applyCompModeNamed(const std::string& title);
    // A chosen menu item: its asset's mode, or the GL blend pair its title names.
    bool applyCompModeItem(const Ref<KXMenuItemRep>& item);
    bool applyCompModeAsset(const AssetRefCompMode& asset);
    void compModeApplied();
    // Shows the mode in use in the composition pop-up without output.
    void mirrorCompMode();
    // A stored mode the pop-up does not list while the composition-mode library is still being
    // read: its title and panel values are kept, saved back as they were, and chosen once the
    // list comes (dropped when the list found does not hold it, or another mode is chosen).
    // Main thread.
    void keepPendingCompMode(const std::string& title, const Value& panel);
    void resolvePendingCompMode();
    Ref<PopUpButtonUIObject> posModePopUpButton_, sizeModePopUpButton_, compModePopUpButton_;
    Ref<CompModeButtonController> compModeButtonController_;
    std::optional<std::string> pendingCompModeTitle_;
    Value pendingCompModePanel_;
    NotificationToken compModeListToken_;
};
