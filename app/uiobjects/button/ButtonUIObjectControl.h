#pragma once
// The window-system control of a button model: it renders the button offscreen on the UI-item
// render loop (rounded body with its three-band shading, outline, title or image tile, preset
// buttons, segment separators and the learn, drop and disabled overlays), copies the image to
// the screen, turns presses into button values, inspects on click, starts data-source drags
// from a right drag, and flashes the transition look once when a momentary button fires.
//
// The model reaches it through its link (viewLink()); the flash request comes on whatever
// thread fired the button and reads only what the main thread recorded.

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/base/KeptLooks.h"
#include "app/uiobjects/button/ButtonControlDrawing.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonViewProtocol.h"
#include "platform/ui/Menu.h"

class KXMenuRep;

class ButtonUIObjectControl : public KXUIObjectControl {
public:
    // A control of the frame showing model (held weakly, as its owner keeps it); without one,
    // a new momentary button that the control owns.
    static Ref<ButtonUIObjectControl> initWithFrame(const gfx::Rect& frame, const Ref<ButtonUIObject>& model = nullptr);

    // The class's render list, walked by ButtonUIObject::_renderAllButtons.
    static const Ref<KXSpriteControlRenderList>& controlRenderList();
    Ref<KXSpriteControlRenderList> renderList() const override { return controlRenderList(); }

    void prepareToBeDeleted() override;
    Ref<ButtonUIObject> button() const { return model<ButtonUIObject>(); }

    // Asks for the transition look for one rendered image (only while the control is shown).
    void setNeedsExtraRedraw();
    // Sets or clears the flag, shown or not.
    void setNeedsExtraRedraw(bool flag);
    bool needsExtraRedraw() const { return needsExtraRedraw_.load(); }

    // Passed to the model (nothing, "" or 0 without one).
    void setTitle(const std::string& title);
    std::string title() const;
    void setTitle2(const std::string& title);
    std::string title2() const;
    void setButtonType(int64_t type);
    int64_t buttonType() const;

    // A press and release as the mouse gives them, for keyboard and accessibility use.
    void performClick();
    ui::ControlState state() const;

    void inspectUnderlyingItem();
    void uninspectUnderlyingItem();
    void openContextualMenu();
    // The menu for any view of a button model ("Use Data Source" binds the first receiver,
    // then the inspector's commands); `models` keeps the menu models its items act through.
    // nullptr without a model or address-space menu.
    static Ref<ui::Menu> contextualMenuFor(const Ref<ButtonUIObject>& b, std::vector<Ref<KXMenuRep>>& models);
    // Adds the button inspector's commands to a contextual menu being built (main thread).
    static Hook<void(ui::Menu&)> contextualCommands;

    void updateSprites() override;
    void mouseDown(const ui::Event& e) override;
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;
    void drawPresetSprite(const Ref<KXSprite>& sprite) override;
    void actionPresetSprite(const Ref<KXSprite>& sprite) override;
    void viewDidMoveToWindow() override;
    void formatSupplierMayHaveChanged() override;
    // The title of the look shown (none for an image tile), against the body's width.
    std::vector<ShownText> shownTexts() const override;

protected:
    explicit ButtonUIObjectControl(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    Ref<KXUIObjectControlLink> makeViewLink() override;
    void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) override;
    void finishedDrawing() override;

private:
    // What a render draws the body from, read once per render. The pixels after the clear
    // colour and the body are kept for the last few of these (a toggle shows two looks), so a
    // render that meets one again puts them back instead of drawing the body.
    struct BodyKey {
        std::shared_ptr<const Value> colors;  // points into the published colours
        buttondrawing::Look look = buttondrawing::Look::Off;
        std::string title;
        ButtonImageTiles::Shown tile;
        KeptLookPlace place;
        bool operator==(const BodyKey& o) const;
    };
    // Render thread, under the layout lock.
    struct BodyRender {
        std::optional<BodyKey> key;
        std::optional<gfx::Path> path;
        bool keep = false, restored = false;
    };
    BodyKey bodyKey(const ButtonUIObject& b, const gfx::Rect& rect, std::optional<gfx::Path>& path) const;

    Ref<ButtonUIObject> ownModel_;  // only the one made for the control
    std::atomic<bool> needsExtraRedraw_{false};
    mutable std::mutex pathLock_;
    std::optional<gfx::Path> bgPath_;
    uint64_t bgPathGeneration_ = 0;
    BodyRender body_;
    KeptLooks<BodyKey> keptBodies_{3};  // off, on and the transition flash
};
