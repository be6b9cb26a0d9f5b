#pragma once
// The GL view of a button model: the off, on and one-frame transition looks (fill, outline and
// title label of the button colour theme), the preset buttons, and the mouse rules of the
// window controls (a press sets the state: YES for a momentary button, the other state for a
// toggle; a right press inspects; a right drag starts a data-source drag). The view makes its
// own model; a caller may show another one instead.
//
// Draw types (segments of a row of joined buttons): 0 a lone button and 1 and 3 the first and
// last segments are rounded by the theme's "radius"; 2, a middle segment, is square.

#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiviews/glviews/KXUIObjectView.h"

class FontAtlasLabel;

class ButtonUIObjectView : public KXUIObjectView {
public:
    static Ref<ButtonUIObjectView> initWithFrame(const gfx::Rect& frame) { return makeView<ButtonUIObjectView>(frame); }

    void generalInit() override;

    Ref<ButtonUIObject> buttonUIObject() const { return std::dynamic_pointer_cast<ButtonUIObject>(localModel()); }
    Ref<ButtonUIObject> button() const;
    void deleteLocalButtonUIObject() { deleteLocalModel(); }

    void updateLabelFontAttribs() override;
    Ref<FontAtlasLabel> titleGL() const { return deleted() ? nullptr : titleGL_; }
    Ref<FontAtlasLabel> title2GL() const { return deleted() ? nullptr : title2GL_; }

    int64_t buttonDrawType() const { return drawType_.load(); }
    void setButtonDrawType(int64_t type);

    // Pass-throughs (nothing, or NO / "", without a model).
    void setTarget(const Ref<Object>& target);
    void setAction(KXUIObject::ActionFn action);
    bool boolValue() const;
    void setBoolValue(bool value, bool output = true);
    int64_t buttonType() const;
    void setButtonType(int64_t type);
    void setTitle(const std::string& title);
    void setTitle2(const std::string& title);

    void updateSprites() override;
    // The windowed button's menu ("Use Data Source", the inspector's commands) for this view's
    // model; a right release inside the button, or a right press on a preset, opens it.
    void openContextualMenu();

protected:
    explicit ButtonUIObjectView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    bool acceptsDataSourceKey(const std::string& key) const override { return key == "BoolNodeReceiver"; }
    void inspectModel(Inspect how) override;
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;
    void actionPresetSprite(const Ref<KXSprite>& sprite) override;
    void drawOverlay(const Ref<gl::Context>& ctx) override;

private:
    std::atomic<int64_t> drawType_{0};
    Ref<FontAtlasLabel> titleGL_, title2GL_;
    std::vector<Ref<KXMenuRep>> menuModels_;  // what the open menu's items act through
};
