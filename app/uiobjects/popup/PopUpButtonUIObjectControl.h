#pragma once
// The window-system control that shows a pop-up model (PopUpButtonUIObject): a rounded button
// with the model's display string on the left and a down arrow (or a custom arrow image) on
// the right, the model's preset buttons, the hardware-learn tint, a veil while the model is
// disabled and a tint while something is dragged over it. A click pops up the real menu the
// model builds; a choice reaches the model directly, not through the control.
//
// The look is drawn by the UI-item render pass (PopUpButtonUIObject::_renderAllPopUpButtons)
// into an offscreen image off the main thread; drawRect only copies it. A choice flashes the
// face in the "transition" colours for one displayed frame. The pixels of the last few faces
// (the clear colour and the face up to the learn tint) are kept and put back when a render
// shows one of them again.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/base/KeptLooks.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/ui/gfx/Path.h"

namespace ui {
class Image;
}

class PopUpButtonUIObjectControl : public KXUIObjectControl {
public:
    static Ref<PopUpButtonUIObjectControl> initWithFrame(const gfx::Rect& frame);
    // The controls waiting for a render (class-wide).
    static const Ref<KXSpriteControlRenderList>& gPopUpControlRenderList();
    Ref<KXSpriteControlRenderList> renderList() const override { return gPopUpControlRenderList(); }

    void generalInit() override;
    // The model shown (nullptr without one or once torn down).
    Ref<PopUpButtonUIObject> popUp() const { return model<PopUpButtonUIObject>(); }
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem();

    void mouseDown(const ui::Event& e) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;
    void actionPresetSprite(const Ref<KXSprite>& sprite) override;
    void updateSprites() override;
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void drawPresetSprite(const Ref<KXSprite>& sprite) override;
    // The chosen entry's title against the face left of the arrow.
    std::vector<ShownText> shownTexts() const override;

    // The transition flash: on only while the control is visible in a window (as the main
    // thread last recorded it), so any thread may ask.
    bool needsExtraRedraw() const { return needsExtraRedraw_.load(); }
    void setNeedsExtraRedraw();
    void setNeedsExtraRedraw(bool flag);
    bool userEditableContents() const;
    void setUserEditableContents(bool flag);
    // Drawn in place of the arrow and its circle (nullptr: the arrow).
    Ref<ui::Image> customArrowImage() const;
    void setCustomArrowImage(const Ref<ui::Image>& image);

    void viewDidMoveToWindow() override;
    // A frame too small to draw renders nothing and waits on the render list.
    void renderToBitmap() override;
    // The model's selected position (-1 none).
    long indexOfSelectedItem() const;
    // As a user's pick of the selectable entry at index (depth-first) in the menu the control
    // pops up: the entry's action chooses in the model.
    void noteActivated(int index);
    // The model's menu closed: the press that opened it is over.
    void menuClosed();

protected:
    explicit PopUpButtonUIObjectControl(const gfx::Rect& frame) : KXUIObjectControl(frame) {}
    friend struct ::ObjectFactory;

    Ref<KXUIObjectControlLink> makeViewLink() override;
    bool acceptsReceiverKind(const std::string& kind) const override;
    void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) override;
    void finishedDrawing() override;

private:
    struct Paths {
        gfx::Path bg, arrow, arrowBG;
        bool valid = false;
    };
    Paths paths() const;
    static constexpr size_t kKeptFaces = 8;  // a pop-up's recent choices and the flash
    // What the face's pixels come from, read once per render.
    struct FaceKey {
        std::shared_ptr<const Value> colors;  // points into the published colours
        bool transition = false, caution = false;
        std::string text;
        Ref<ui::Image> arrowImage;
        KeptLookPlace place;
        bool operator==(const FaceKey& o) const;
    };
    // Render thread, under the layout lock.
    struct FaceRender {
        std::optional<FaceKey> key;
        Paths paths;  // read with the key
        bool keep = false, restored = false;
    };
    FaceKey faceKey(const PopUpButtonUIObject& m, const gfx::Rect& rect, Paths& paths) const;
    // The face (gradient, text, arrow, outline) of the key's state.
    static void drawFace(gfx::Context& ctx, const FaceKey& key, const Paths& paths);

    std::atomic<bool> needsExtraRedraw_{false};
    mutable std::mutex pathLock_;  // paths_, pathGeneration_
    Paths paths_;
    uint64_t pathGeneration_ = 0;
    FaceRender face_;
    KeptLooks<FaceKey> keptFaces_{kKeptFaces};
    mutable std::mutex customArrowImageLock_;
    Ref<ui::Image> customArrowImage_;
};
