#pragma once
// The base of the GL views of control items: a KXView inside a sprite GL container that shows
// one item model (held weakly) and draws it with legacy GL in the container's context. It lays
// out the background sprite and the preset buttons, builds the outline and corner-mask vertices
// the concrete views draw, turns the sprites' mouse actions into the window controls' gestures
// (Shift-click inspects, a right press or a Control-click inspects, a right drag starts a
// data-source drag), is the source of data-source drags and the target of data-source and
// OSC-send drops (through its container), and adds the grid frame to the model's snapshots.
//
// The model reaches the view through a small link object (the model holds its views weakly
// as UIObjectViewProtocol; the view owns its link). Geometry is in the view's bounds, which in
// a GL container are backing pixels (m = localToBackingBoundsMultiplier per point).
//
// Threads: mouse and drag events on the main thread; layout and drawing on whichever thread
// draws the container (the shared draw thread); the model may ask for redraws from any thread.
// The vertex buffers and the drop flags are guarded by locks of their own.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXView.h"

class FontAtlasLabel;
namespace gl {
class Texture;
}
namespace ui {
class Image;
class Menu;
class Pasteboard;
}  // namespace ui

class KXUIObjectView : public KXView {
public:
    // Gestures as the concrete views see them (the sprite toolkit's action types).
    enum Gesture : int { kPress = 1, kDrag = 2, kRelease = 3, kRightPress = 5, kRightRelease = 6 };
    // Inspection requests the concrete views map to their model class.
    enum class Inspect { Alone, Too, Un };

    void generalInit() override;
    void prepareToBeDeleted() override;
    ~KXUIObjectView() override;

    // The view's own model (nullptr after deleteLocalModel). A caller that shows another model
    // drops it first, then has that model addView this view.
    Ref<KXUIObject> localModel() const { return localModel_; }
    void deleteLocalModel();

    // The model shown (weak), and the object the model holds for this view.
    Ref<KXUIObject> myObject() const;
    virtual void setMyObject(const Ref<KXUIObject>& object);
    const Ref<UIObjectViewProtocol>& viewLink() const { return link_; }

    bool drawsInGL() const { return true; }
    bool preventClickInspect() const { return preventClickInspect_.load(); }
    void setPreventClickInspect(bool flag) { preventClickInspect_.store(flag); }
    Ref<KXSprite> bgSprite() const;
    bool vertFlag() const { return vertFlag_.load(); }
    void setVertFlag(bool flag);
    bool skipBoundsRotation() const { return skipBoundsRotation_.load(); }
    void setSkipBoundsRotation(bool flag);
    gfx::Rect gridFrame() const;
    void setGridFrame(const gfx::Rect& frame);
    static gfx::Size minGridSize() { return {4, 1}; }
    static gfx::Size initialGridSize() { return {8, 2}; }
    // The bounds in backing pixels (the view's bounds: a GL container's sprite space).
    gfx::Rect backingBounds() const { return bounds(); }

    // The transition look (button and pop-up views): shown from a request while the view is in
    // a window until the next completed draw pass.
    void setNeedsExtraRedraw();
    void setNeedsExtraRedraw(bool flag);
    bool needsExtraRedraw() const { return !deleted() && needsExtraRedraw_.load(); }

    // Redraw requests (the container's next pass draws the view again).
    void setNeedsDisplay();
    void setNeedsRender() { setNeedsDisplay(); }
    void setFrame(const gfx::Rect& frame) override;

    // Pass-throughs (nothing, or the value in brackets, without a model).
    void bang();
    bool enabled() const;  // NO
    void setEnabled(bool flag);
    std::string key() const;  // ""
    void setKey(const std::string& key);
    void setTriggerOnMain(bool flag);
    Value getRelevantColorDict() const;  // null

    // Snapshots: the model's, with "grdFrm" (the grid frame) unless it is zero.
    Value createSnapshot() const;
    Value createLocalSnapshot() const;
    void loadSnapshot(const Value& snap, bool output = true);
    void loadLocalSnapshot(const Value& snap, bool output = true);

    // Layout: the background and preset sprites; concrete views extend it.
    void updateSprites() override;
    void updateBGAndPresetSprites();
    // The preset sprites laid out last, in preset order.
    std::vector<Ref<KXSprite>> presetSprites() const;

    // Outline and corner masks. The caller sizes the buffers (vertex counts); the routine writes
    // a square outline of 5 vertices (radius 0 or one vertex per corner) or a rounded one of
    // 4N + 1 vertices with four corner fans of N + 1 vertices each, and writes nothing (answering
    // false, with a log line) when a buffer is smaller than that.
    void allocStrokeAndCornerVerts(int strokeCount, int cornerCount);
    bool populateStrokeAndCornerVerticesWithRadius(double radius, int verticesPerCorner);
    int strokeVertsCount() const;
    int cornerVertsCount() const;
    std::vector<float> copyStrokeVerts() const;
    std::vector<float> copyCornerVerts() const;

    // Draws the vertices (three floats each) with the current colour.
    static void drawVertices(unsigned mode, const std::vector<float>& verts) {
        drawVerts(mode, verts.data(), int(verts.size() / 3));
    }

    // Drawing: the sprites (through the callbacks), then drawOverlay in the same context.
    void drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) override;

    // Data-source drag source.
    // Writes the model's data-source dictionary (a keyed archive) to the pasteboard.
    bool writeDataSourceDrag(ui::Pasteboard& pb) const;
    void beginDataSourceDrag();
    void endDataSourceDrag();

    // Drop target (the container forwards its drag events to the view under the pointer).
    // The gate: not deleted, clicks may inspect, the model exists, is enabled and is not the
    // drag's own source.
    bool dropGate() const;
    unsigned draggingEntered(const ui::DraggingInfo& info);
    unsigned draggingUpdated(const ui::DraggingInfo& info);
    void draggingExited();
    void concludeDragOperation(const ui::DraggingInfo& info);
    bool targetOfDataSourceDrop() const;
    bool targetOfOSCSendDrop() const;

protected:
    explicit KXUIObjectView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    // The receiver kinds (data-source keys) a drop of this view's model can take.
    virtual bool acceptsDataSourceKey(const std::string& key) const;
    // The OSC-send value types the model can send (value type -> sender type bit).
    virtual bool acceptsOSCValueType(int32_t type) const;
    // Runs the platform drag with the pasteboard (blocks until it ends); subclasses in tests
    // replace it.
    virtual void runDragSession(const Ref<ui::Pasteboard>& pb);

    // What the model asks beyond redraws (pop-up and button views answer them).
    virtual void setDisplayString(const std::string&) {}
    virtual void updateLabelFontAttribs() {}
    virtual bool envHandleInUse() const { return false; }
    // Replaces both vertex buffers (vertices of three floats).
    void setStrokeAndCornerVerts(std::vector<float> stroke, std::vector<float> corner);

    // Sprite callbacks; the base draws nothing.
    virtual void drawBgSprite(const Ref<KXSprite>&) {}
    virtual void actionBgSprite(const Ref<KXSprite>&) {}
    virtual void drawPresetSprite(const Ref<KXSprite>& sprite);
    virtual void actionPresetSprite(const Ref<KXSprite>& sprite);
    // After the sprites, in the same context.
    virtual void drawOverlay(const Ref<gl::Context>&) {}

    // Gesture handling shared by the concrete views. beginAction answers the gesture of the
    // sprite's last action: a press with Control held counts as a right press, and the drags
    // and the release of a gesture that began with the right button report it. A Shift press
    // toggles inspection (unless preventClickInspect) and ends the gesture there (answering 0);
    // a plain press inspects the model alone when it is not inspected.
    int beginAction(const Ref<KXSprite>& sprite);
    // Whether the current gesture began with the right button (or a Control-click).
    bool rightGesture() const { return rightGesture_.load(); }
    // Ends the mouse gesture and shows the menu at the last mouse event in the container
    // (blocks until it closes; the menu's items act themselves).
    void popUpContextualMenu(const Ref<ui::Menu>& menu);
    virtual void inspectModel(Inspect how) = 0;
    // inspectModel through the inspection class operations of the model class M (a class
    // without inspectThisObjectToo inspects the model alone).
    template <class M>
    void inspectAs(Inspect how) {
        Ref<M> m = deleted() ? nullptr : std::dynamic_pointer_cast<M>(myObject());
        if (!m) return;
        if (how == Inspect::Un)
            M::uninspectThisObject(m.get());
        else if constexpr (requires { M::inspectThisObjectToo(m); })
            how == Inspect::Too ? M::inspectThisObjectToo(m) : M::inspectThisObject(m);
        else
            M::inspectThisObject(m);
    }
    // Makes the model the view's own and shows it (from generalInit).
    void adoptLocalModel(const Ref<KXUIObject>& model);

    // The colours of a colour dictionary entry.
    static std::optional<ui::Color> colorOf(const Value& dict, const std::string& key);
    static std::optional<ui::Color> textColorOf(const Value& dict, const std::string& key);
    // GL helpers (vertices of three floats, x, y, 0).
    static void setColor(const ui::Color& c, double alpha);
    static void fillRect(const gfx::Rect& r);
    static void drawVerts(unsigned mode, const float* verts, int count);
    // The three-band gradient fill (alpha 1 unless given).
    static void gradientFill(const gfx::Rect& r, const ui::Color& c, const Ref<gl::Context>& ctx, double alpha = 1.0);
    // Draws the part src (pixels, y from the top) of an image into r with its alpha, from a
    // texture the view keeps for that image (draw thread, in the container's context).
    void drawImage(const Ref<ui::Image>& image, const gfx::Rect& src, const gfx::Rect& r);
    // The outline, corner masks and veils of the overlay pass.
    void drawCornerMasks();
    void drawOutline(const std::optional<ui::Color>& stroke);
    void drawStateVeils(const Ref<KXUIObject>& model);
    // A label drawn with the GL state for texts.
    static void drawLabel(FontAtlasLabel& label, gfx::Point pointInPoints, const Ref<gl::Context>& ctx, double m);

private:
    class Link;
    struct PresetSprite {
        WeakRef<KXUIObjectPreset> preset;
        Ref<KXSprite> sprite;
        Ref<FontAtlasLabel> label;
    };
    void makeBgSprite();
    void syncPresetSprites(const Ref<KXUIObject>& model);
    void setDropFlags(bool dataSource, bool oscSend);

    Ref<UIObjectViewProtocol> link_;
    Ref<KXUIObject> localModel_;
    mutable std::mutex objectLock_;
    WeakRef<KXUIObject> myObject_;
    std::atomic<bool> preventClickInspect_{false};
    std::atomic<bool> vertFlag_{false};
    std::atomic<bool> skipBoundsRotation_{false};
    std::atomic<bool> rightGesture_{false};
    std::atomic<bool> needsExtraRedraw_{false};
    mutable std::mutex spriteLock_;  // bgSprite_, presetSprites_, gridFrame_
    WeakRef<KXSprite> bgSprite_;
    std::vector<PresetSprite> presetSprites_;
    gfx::Rect gridFrame_;

    mutable std::mutex vertsLock_;  // the two vertex buffers
    std::vector<float> strokeVerts_;
    std::vector<float> cornerVerts_;

    struct ImageTexture {
        WeakRef<ui::Image> image;
        Ref<gl::Texture> texture;
    };
    std::mutex texturesLock_;
    std::vector<ImageTexture> textures_;

    mutable std::mutex dsDropLock_;
    bool targetOfDataSourceDrop_ = false;
    bool targetOfOSCSendDrop_ = false;
};
