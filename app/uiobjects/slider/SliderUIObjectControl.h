#pragma once
// The window-system control of a slider model: a bar, or a 300-degree dial when the control
// is nearly square, with a value head, two envelope handles and one sprite per mark of the
// model, over the base control's background and preset buttons.
//
// The mouse edits the model: a press or drag on the background jumps the value there, the
// head follows the pointer from where it was taken, Option edits the envelope minimum and
// Command its maximum, values within 4 points of a mark snap to it, marks move while marks
// are unlocked, a release arms soft takeover, a preset button recalls its preset. Shift-click
// toggles inspection, a right click inspects and its release opens the contextual menu, a
// right-button drag starts a data-source drag.
//
// The look is rendered off the main thread into the base's offscreen image (the class's render
// list, walked by SliderUIObject::_renderAllSliders), which lays the sprites out first;
// drawRect only copies it.

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "app/uiobjects/base/KXUIObjectControl.h"
#include "app/uiobjects/slider/SliderControlDrawing.h"
#include "app/uiobjects/slider/SliderControlLayout.h"
#include "platform/ui/Event.h"

class KXMenuRep;
class SliderUIObject;
class SliderUIObjectMark;
namespace ui {
class Menu;
}

class SliderUIObjectControl : public KXUIObjectControl {
public:
    static Ref<SliderUIObjectControl> make(const gfx::Rect& frame) { return makeControl<SliderUIObjectControl>(frame); }
    // The class's render list.
    static const Ref<KXSpriteControlRenderList>& sliderRenderList();

    void generalInit() override;
    Ref<SliderUIObject> slider() const;

    // ---- sprites and geometry
    Ref<KXSprite> sliderHeadSprite() const;
    Ref<KXSprite> leftEnvSprite() const;
    Ref<KXSprite> rightEnvSprite() const;
    // The sprite of a mark of the model in this control (nullptr when it has none).
    Ref<KXSprite> markSpriteFor(const SliderUIObjectMark* mark) const;
    gfx::Rect lockIconRect() const;
    std::shared_ptr<const gfx::Path> bgPath() const;
    bool rotaryPossibleFlag() const { return rotaryPossibleFlag_.load(); }
    void setRotaryPossibleFlag(bool flag);
    bool rotaryFlag() const { return rotaryFlag_.load(); }
    void setRotaryFlag(bool flag);
    bool invertValVertPos() const { return invertValVertPos_.load(); }
    void setInvertValVertPos(bool flag) { invertValVertPos_.store(flag); }
    void updateSprites() override;

    // The dial mapping in this control's background (0 or (0, 0) without one).
    double radiansForNormVal(double v) const { return sliderlayout::radiansForNormVal(v); }
    double degreesForNormVal(double v) const { return sliderlayout::degreesForNormVal(v); }
    gfx::Point rotaryPointForNormVal(double v, bool innerDiameter) const;
    double rotaryValForPoint(gfx::Point p) const;

    // ---- mouse
    void mouseDown(const ui::Event& e) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;
    void actionPresetSprite(const Ref<KXSprite>& sprite) override;
    virtual void actionSliderHeadSprite(const Ref<KXSprite>& sprite);
    virtual void actionLeftEnvSprite(const Ref<KXSprite>& sprite);
    virtual void actionRightEnvSprite(const Ref<KXSprite>& sprite);
    virtual void actionMarkSprite(const Ref<KXSprite>& sprite);
    bool envHandleInUse() const override;
    // Sets the value as a mouse edit would and arms soft takeover when a receiver is enabled.
    void fakeSetValWithMouse(double v, bool skipSmoothing = false);
    // The model's value and range in its display range (0 without a model), as the panels
    // showing the control read them; noteMoved sets a display-range value as a drag of the
    // head to it does (`done`: as its release).
    double value() const;
    double minValue() const;
    double maxValue() const;
    void noteMoved(double rangedValue, bool done);
    bool isEnabled() const { return enabled(); }
    void inspectUnderlyingItem();
    void uninspectUnderlyingItem();

    // ---- contextual menu: "Use Data Source" (a node of the main address space becomes the
    // source of the first receiver) and "Use Num FX Asset" (an asset's effects replace its chain).
    Ref<ui::Menu> makeContextualMenu();
    void openContextualMenu();
    // The same menu for any view of a slider model; `models` keeps the menu models its items
    // act through (hold them while the menu shows). nullptr without a model.
    static Ref<ui::Menu> contextualMenuFor(const Ref<SliderUIObject>& m, std::vector<Ref<KXMenuRep>>& models);
    // Adds the slider inspector's commands to a contextual menu being built (main thread).
    static Hook<void(ui::Menu&)> contextualCommands;
    // The number-effect asset menu ("FX", "Chains", the favourites; items carry the asset as
    // represented object) that "Use Num FX Asset" shows: a chosen asset's effects replace
    // the chain of the slider's first receiver, and a slider without receivers is left alone
    // (installed by the shell from the asset library). Not installed: the registered effects
    // under "FX".
    static Hook<Ref<KXMenuRep>()> numFXAssetMenu;

    // ---- drawing (render thread, under the layout lock)
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void drawPresetSprite(const Ref<KXSprite>& sprite) override;
    void drawSliderHeadSprite(const Ref<KXSprite>& sprite);
    void drawLeftEnvSprite(const Ref<KXSprite>& sprite);
    void drawRightEnvSprite(const Ref<KXSprite>& sprite);
    void drawMarkSprite(const Ref<KXSprite>& sprite);
    void formatSupplierMayHaveChanged() override;
    void viewDidMoveToWindow() override;
    // The name and the value against the bar's width: side by side, or each alone where the
    // bar is tall enough to stack them.
    std::vector<ShownText> shownTexts() const override;

    Ref<KXSpriteControlRenderList> renderList() const override { return sliderRenderList(); }

protected:
    explicit SliderUIObjectControl(const gfx::Rect& frame) : KXUIObjectControl(frame) {}
    friend struct ::ObjectFactory;

    void drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) override;

private:
    enum class Role { Background, Head, LeftEnv, RightEnv, Mark };
    Ref<KXSprite> makeSprite(void (SliderUIObjectControl::*draw)(const Ref<KXSprite>&),
                             void (SliderUIObjectControl::*action)(const Ref<KXSprite>&));
    // The shared start of every sprite action; true when the sprite's own handling follows.
    bool actionPrologue(const Ref<KXSprite>& sprite, const Ref<SliderUIObject>& model);
    // The normalised value the pointer stands for (nullopt: none, the bar is too narrow).
    std::optional<double> valueFromPointer(const Ref<KXSprite>& sprite, Role role) const;
    std::optional<double> snapped(const SliderUIObject& model, std::optional<double> v) const;
    void applyValue(SliderUIObject& model, const Ref<KXSprite>& sprite, double v, bool fromBackground);
    void armSoftTakeoverIfReceiving(SliderUIObject& model);
    void syncMarkSprites(const SliderUIObject& model, const sliderlayout::Layout& layout);
    sliderlayout::Layout currentLayout() const;

    std::atomic<bool> rotaryPossibleFlag_{true}, rotaryFlag_{false}, invertValVertPos_{false};

    mutable std::mutex spriteLock_;  // the sprite references, the layout and the outline
    WeakRef<KXSprite> headSprite_, leftEnvSprite_, rightEnvSprite_;
    struct MarkSprite {
        WeakRef<SliderUIObjectMark> mark;
        const SliderUIObjectMark* identity;
        Ref<KXSprite> sprite;
    };
    std::vector<MarkSprite> markSprites_;
    sliderlayout::Layout layout_;
    std::shared_ptr<const gfx::Path> bgPath_;
    // The models of the last contextual menu: its items reach them weakly (main thread).
    std::vector<Ref<KXMenuRep>> menuModels_;

    // What the background sprite draws from. The pixels after the clear colour and the
    // background are kept for the last of these, so a render that meets it again puts them
    // back instead of drawing them.
    struct BackgroundKey {
        gfx::Rect bounds, bg;
        bool rotary = false, colored = false;
        std::optional<ui::Color> clear, fill;
        std::shared_ptr<const gfx::PreparedPath> clip;
        gfx::AffineTransform ctm;
        bool operator==(const BackgroundKey&) const = default;
    };
    struct KeptBackground {
        BackgroundKey key;
        std::shared_ptr<const gfx::PixelSnapshot> pixels;
    };

    // What one render draws with (render thread, under the layout lock).
    struct RenderState {
        std::optional<sliderdraw::Colors> colors;
        Ref<SliderUIObject> model;
        sliderlayout::Layout layout;
        std::optional<ui::Color> clear;
        BackgroundKey background;
        bool restored = false, keep = false;
        bool savedClip = false;
        bool marksLocked = false;
        gfx::Rect bounds;
    };
    RenderState render_;
    // Kept between renders (render thread, under the layout lock).
    sliderdraw::Outline outline_;
    std::optional<KeptBackground> keptBackground_;
};
