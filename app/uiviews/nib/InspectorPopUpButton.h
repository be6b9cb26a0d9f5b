/*
 * Bridges the inspectors' pop-up interface to KXPopUpButton. The overrides hand each call to an
 * inherited method, which works on the shown model; setItemTitles alone has logic of its own.
 */
#pragma once
// The pop-up control of the control inspectors: a KXPopUpButton that answers what those
// inspectors ask of their pop-ups (InspectorItemPopUp), made through that class's maker.

#include "app/control/inspectors/InspectorItemControls.h"
#include "app/uiviews/nib/KXPopUpButton.h"

class InspectorPopUpButton : public KXPopUpButton, public InspectorItemPopUp {
public:
    static Ref<InspectorPopUpButton> initWithFrame(const gfx::Rect& frame);

    void setItemAction(const ui::Action& action) override { setAction(action); }
    std::vector<std::string> itemTitles() const override { return allItemNames(); }
    void setItemTitles(const std::vector<std::string>& titles) override;
    // Gives -1 when no model is shown.
    long selectedIndex() const override { return indexOfSelectedItem(); }
    std::string selectedTitle() const override { return titleOfSelectedItem(); }
    // A title that is not found comes back as kNotFound, converted to long.
    long indexOfTitle(const std::string& title) const override { return long(indexOfItemWithTitle(title)); }
    // Passes false for output, so that showing a value is not published like a choice.
    void showIndex(long index) override { selectItemAtIndex(int32_t(index), false); }
    void setItemEnabled(bool on) override { setEnabled(on); }
    bool itemEnabled() const override { return enabled(); }
    void setItemPreventClickInspect(bool on) override { setPreventClickInspect(on); }
    void setItemDescription(const std::string& description) override { setUIItemDescription(description); }

protected:
    using KXPopUpButton::KXPopUpButton;
    friend struct ::ObjectFactory;
};
