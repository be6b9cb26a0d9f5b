#pragma once
// The GL view of a slider model: a horizontal bar or, when the view is nearly square, a dial
// whose track is a 300-degree ring segment (240 degrees at 0, straight up at 0.5, -60 degrees
// at 1). Sprites: the background and presets of the base, the value head and the two envelope
// handles; the overlay pass masks the corners (and the dial's hole and gap), strokes the
// outline, draws the name and value texts and the state veils.
//
// Mouse: a press or drag on the bar sets the value there (snapping to a mark within 4 pixels),
// the head and the handles are dragged; Option edits the envelope minimum and Command the
// maximum; releasing arms soft takeover when a soft-takeover mode is on; a right drag starts a
// data-source drag. The view makes its own model; a caller may show another one instead.

#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiviews/glviews/KXUIObjectView.h"

class FontAtlasLabel;

// The point of a normalised value on the rim of the dial inscribed in r (inner: at a quarter
// of the radius); (0, 0) for an empty rectangle.
gfx::Point RotaryPointForNormValInRect(const gfx::Rect& r, bool inner, double v);

class SliderUIObjectView : public KXUIObjectView {
public:
    static Ref<SliderUIObjectView> initWithFrame(const gfx::Rect& frame) { return makeView<SliderUIObjectView>(frame); }

    void generalInit() override;

    // The view's own model (nullptr after deleteLocalSliderUIObject) and the model shown.
    Ref<SliderUIObject> sliderUIObject() const { return std::dynamic_pointer_cast<SliderUIObject>(localModel()); }
    Ref<SliderUIObject> slider() const;
    void deleteLocalSliderUIObject() { deleteLocalModel(); }

    // Pass-throughs (nothing, or 0 / "", without a model).
    void setTarget(const Ref<Object>& target);
    void setAction(KXUIObject::ActionFn action);
    double doubleValue() const;
    void setDoubleValue(double v, bool output = true);
    void setSliderName(const std::string& name);
    std::string sliderName() const;

    bool rotaryFlag() const { return rotaryFlag_.load(); }
    void setRotaryFlag(bool flag);
    Ref<KXSprite> sliderHeadSprite() const { return head_.lock(); }
    Ref<KXSprite> leftEnvSprite() const { return leftEnv_.lock(); }
    Ref<KXSprite> rightEnvSprite() const { return rightEnv_.lock(); }
    // The sprite of a mark of the model in this view (nullptr before the layout that makes it).
    Ref<KXSprite> spriteForMark(const SliderUIObjectMark* mark) const;

    // The dial mapping on the background sprite's rectangle.
    static double radiansForNormVal(double v) { return v * -5.23598775 + 4.1887902; }
    static double degreesForNormVal(double v) { return radiansForNormVal(v) * 57.29577957855229; }
    gfx::Point rotaryPointForNormVal(double v, bool inner) const;
    // Not clamped: the bottom gap gives a little below 0 or above 1.
    double rotaryValForPoint(gfx::Point p) const;

    void updateSprites() override;
    // The dial's outline, corner fans, hole and gap (n points per quarter).
    void populateRotaryStrokeAndCornerVerticesWithCount(int n);
    int rotaryCenterVertsCount() const;
    int rotaryBottomVertsCount() const;

    // A mouse edit from code (the soft-takeover flag is armed when a receiver is enabled).
    void fakeSetValWithMouse(double v, bool skipSmoothing = false);
    // The windowed slider's menu ("Use Data Source", "Use Num FX Asset", the inspector's
    // commands) for this view's model; a right release inside the bar or a mark opens it.
    void openContextualMenu();

protected:
    explicit SliderUIObjectView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    bool acceptsDataSourceKey(const std::string& key) const override;
    bool envHandleInUse() const override;
    void inspectModel(Inspect how) override;
    void drawOverlay(const Ref<gl::Context>& ctx) override;
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;

private:
    enum class Part { Background, Head, LeftEnv, RightEnv };
    Ref<KXSprite> makeSprite(void (SliderUIObjectView::*draw)(const Ref<KXSprite>&),
                             void (SliderUIObjectView::*action)(const Ref<KXSprite>&));
    void drawHeadSprite(const Ref<KXSprite>& sprite);
    void drawLeftEnvSprite(const Ref<KXSprite>& sprite);
    void drawRightEnvSprite(const Ref<KXSprite>& sprite);
    void drawEnvSprite(const Ref<KXSprite>& sprite, bool right);
    void actionHeadSprite(const Ref<KXSprite>& sprite);
    void actionLeftEnvSprite(const Ref<KXSprite>& sprite);
    void actionRightEnvSprite(const Ref<KXSprite>& sprite);
    void act(const Ref<KXSprite>& sprite, Part part);
    void drawMarkSprite(const Ref<KXSprite>& sprite);
    void actionMarkSprite(const Ref<KXSprite>& sprite);
    // Makes a sprite for every mark of the model, drops those of marks gone, and places them.
    void layOutMarks(const Ref<SliderUIObject>& model, const gfx::Rect& B, double m);
    void drawWedge(double from, double to);
    void drawTexts(const Ref<SliderUIObject>& model, const Ref<gl::Context>& ctx);
    gfx::Rect bgRect() const;

    WeakRef<KXSprite> head_, leftEnv_, rightEnv_;
    std::vector<Ref<KXMenuRep>> menuModels_;  // what the open menu's items act through
    std::atomic<bool> rotaryFlag_{false};
    mutable std::mutex rotaryLock_;  // the dial's extra buffers
    std::vector<float> rotaryCenterVerts_, rotaryBottomVerts_;
    Ref<FontAtlasLabel> valueLabel_, nameLabel_;
    struct MarkSprite {
        WeakRef<SliderUIObjectMark> mark;
        Ref<KXSprite> sprite;
    };
    mutable std::mutex markLock_;
    std::vector<MarkSprite> marks_;
};
