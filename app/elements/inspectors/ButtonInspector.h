#pragma once
// "Button Inspector": the one inspector of button items. Its title is the button's title
// ("off/on" for toggles); its four pages hold the receivers ("Receiving"), the senders, the
// per-item presets ("Presets", disabled for buttons that forbid presets) and the echo
// velocities, and the echo switch shows the receivers' echo state. It adds its commands to the
// contextual menu of every button control and carries them out on the inspected button.

#include "app/elements/inspectors/ItemInspector.h"
#include "app/uiobjects/button/ButtonUIObject.h"

class ButtonInspector : public ItemInspector<ButtonUIObject> {
public:
    enum Page : int { kReceivers = 0, kSenders = 1, kPresets = 2, kEcho = 3 };

    static Ref<ButtonInspector> make();
    static Ref<ButtonInspector> install();

    bool refresh() override;
    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;
    // The title the inspector shows for a button.
    static std::string titleFor(const ButtonUIObject& b);

    void echoItemsButtonUsed(Object*);
    void menuCopy() { copyFirstInspectedObject(); }
    void menuPaste() { pasteFirstInspectedObject(); }
    void addContextualCommands(ui::Menu& menu);

    // Outlets.
    Ref<CellInspectorEchoController> echoController;
    Ref<ui::Button> echoItemsButton;

protected:
    ButtonInspector() : ItemInspector("Button Inspector") {}
    friend struct ::ObjectFactory;
};
