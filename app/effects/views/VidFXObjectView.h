#pragma once
// The view of one video effect in its chain: the effect view with controls showing the
// effect's own models: the enable button (bypass), the "Wet/Dry" slider (inspected on click,
// its receivers move it) and the composition-mode pop-up (inspected on click; the view keeps
// its menu filled from the composition-mode library through compModeMenuFiller), the effect's
// keyed parameters under them (remade, and the view resized in its chain, whenever the
// effect rebuilds them) and, when the warning setting asks for it, a caution sign on effects
// that depend on the image-filter or composition layers. It takes drops next to its effect: effects of the same
// chain type (copied or moved) and assets of the library (made into effects by the chain
// manager). Main thread.

#include "app/effects/core/VidFXObject.h"
#include "app/effects/factory/VidFXChainManager.h"
#include "app/foundation/chains/FXObjectView.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "platform/foundation/Hook.h"

class UIBuilderView;
class KXButton;
class SliderUIObjectControl;

namespace ui {
class Pasteboard;
}

namespace vidfxdrops {
// The assets a drag carries as "com.Tallok.ASSETREFDRAGTYPE" (a keyed archive of a property
// list: one asset dictionary or an array of them, the first counting); nullopt, with a log
// line, for anything else, also an archive naming a class of its own.
std::optional<VidFXAssetRef> assetFromPasteboard(const ui::Pasteboard& pasteboard);
// The effect a local drag of the chain type carries, with its drag operation (1 copy, 16
// move); nullptr for a drag of another type or from elsewhere.
Ref<VidFXObject> draggedEffect(const ui::DraggingInfo& info, const std::string& chainType);
}  // namespace vidfxdrops

class VidFXObjectView : public FXObjectView {
    friend struct ::ObjectFactory;

public:
    static Ref<VidFXObjectView> initWithFrame(const gfx::Rect& frame);
    // Keeps a composition-mode pop-up filled with the composition-mode library's menu and
    // refilled when that list changes, for as long as the answer is held (installed by the
    // shell). Unset, the pop-up lists "OpenGL- Add" and "OpenGL- Over".
    static Hook<Ref<Object>(const Ref<PopUpButtonUIObject>& popUp)> compModeMenuFiller;
    // The view an effect's interface makes: connected to the effect both ways.
    static std::vector<Ref<Object>> buildForEffect(const Ref<Object>& owner);

    void generalInit() override;
    void awakeFromNib() override;
    void prepareToBeDeleted() override;
    void updateSprites() override;
    // In a chain the view takes effects of the chain's type and assets.
    void viewDidMoveToSuperview() override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void concludeDragOperation(const ui::DraggingInfo& info) override;

    // The controls showing the effect's enable, "Wet/Dry" and composition-mode models.
    const Ref<KXButton>& enableButton() const { return enableButton_; }
    const Ref<SliderUIObjectControl>& wetDrySlider() const { return wetDrySlider_; }
    const Ref<PopUpButtonUIObjectControl>& compModeButton() const { return compModeButton_; }
    // The effect's composition-mode model (nullptr without an effect); its chosen entry's title
    // names the mode (a library asset's name).
    Ref<PopUpButtonUIObject> compModePopUp() const;
    // The controls show the effect's values.
    virtual void syncControls();
    // The caution sign shows (warning type 1 and an effect that depends on those layers).
    bool showsWarningSign() const;
    // The caution sign's sprite, in front of the others: a square of the enable button's height
    // left of it, drawn only while showsWarningSign().
    Ref<KXSprite> warningSprite() const { return warningSprite_.lock(); }
    virtual void drawWarningSprite(const Ref<KXSprite>& sprite);
    // The effect's parameters, or nullptr for an effect without any.
    Ref<UIBuilderView> parameterView() const { return parameterView_; }
    // Remakes the parameter rows from the effect's panel and fits the view's height to them.
    void rebuildParameterView();

protected:
    explicit VidFXObjectView(const gfx::Rect& frame) : FXObjectView(frame) {}
    // The view of kind V that the interface of an effect of kind E makes: attached, then awoken.
    template <class V, class E>
    static std::vector<Ref<Object>> buildViewFor(const Ref<Object>& owner) {
        auto effect = std::dynamic_pointer_cast<E>(owner);
        if (!effect) return {};
        Ref<V> view = makeView<V>(defaultFrame());
        view->attachElement(effect);
        view->awakeFromNib();
        return {view};
    }
    void setElementEnabled(ObjectChainObject& element, bool on) override;
    ui::View* enableSwitchView() const override;
    // Rows of an effect's own controls between the mix row and the parameters: their height,
    // and their layout below the top edge given (view coordinates, y up).
    virtual double controlRowsHeight() const { return 0; }
    virtual void layoutControlRows(double /*top*/) {}

private:
    Ref<KXButton> enableButton_;
    Ref<SliderUIObjectControl> wetDrySlider_;
    Ref<PopUpButtonUIObjectControl> compModeButton_;
    Ref<Object> compModeFiller_;
    Ref<UIBuilderView> parameterView_;
    WeakRef<KXSprite> warningSprite_;
    NotificationToken panelObserver_;
};
