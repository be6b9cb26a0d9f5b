#pragma once
// The GL view of a pop-up model: the closed pop-up as a gradient background, the display string
// of the selected item and a round badge with a downward arrow at the right end. A press opens
// the model's menu (the model takes the choice); a right press inspects and a right drag starts
// a data-source drag. The view makes its own model; a caller may show another one instead.

#include <array>

#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/glviews/KXUIObjectView.h"

class FontAtlasLabel;

class PopUpButtonUIObjectView : public KXUIObjectView {
public:
    static Ref<PopUpButtonUIObjectView> initWithFrame(const gfx::Rect& frame) {
        return makeView<PopUpButtonUIObjectView>(frame);
    }

    void generalInit() override;

    Ref<PopUpButtonUIObject> popUpButtonUIObject() const {
        return std::dynamic_pointer_cast<PopUpButtonUIObject>(localModel());
    }
    Ref<PopUpButtonUIObject> popUp() const;
    void deleteLocalPopUpButtonUIObject() { deleteLocalModel(); }

    void setDisplayString(const std::string& text) override;
    std::string displayString() const;
    void updateLabelFontAttribs() override;

    // Pass-throughs (nothing, or -1 / nullptr, without a model).
    void setTarget(const Ref<Object>& target);
    void setAction(KXUIObject::ActionFn action);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void selectItemAtIndex(int32_t index, bool output = true);
    int32_t indexOfSelectedItem() const;

    // The arrow (3 vertices) and the badge behind it (a fan of arrowBGVertCount vertices).
    std::array<float, 9> arrowVerts() const;
    int arrowBGVertCount() const;
    std::vector<float> copyArrowBGVerts() const;

    void updateSprites() override;

protected:
    explicit PopUpButtonUIObjectView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    bool acceptsDataSourceKey(const std::string& key) const override;
    bool acceptsOSCValueType(int32_t type) const override;
    void inspectModel(Inspect how) override;
    void drawBgSprite(const Ref<KXSprite>& sprite) override;
    void actionBgSprite(const Ref<KXSprite>& sprite) override;
    void drawOverlay(const Ref<gl::Context>& ctx) override;
    // Shows the model's menu at the last mouse event (blocks until it closes).
    virtual void popUpMenu();

private:
    // The model's colours, or the button theme's look for its state.
    Value colorDict() const;

    Ref<FontAtlasLabel> titleGL_;
    mutable std::mutex arrowLock_;  // the arrow and its badge
    std::array<float, 9> arrowVerts_{};
    std::vector<float> arrowBGVerts_;
};
