#pragma once
// The inspector of decimal receivers ("Decimal Data Receiver"): source path and picker,
// learning, enable, one settings tab per source kind (OSC: normalised input, list index,
// relative input and its step; MIDI: max-out notes, relative input and its step; data source
// and DMX: normalised input), the maths expression (tested before it is set), inversion,
// scaling, duplicates, the dead band, and the numeric-effect chain switch and editor. Every
// edit goes to every inspected receiver. Number fields take arithmetic ("1/64") and refuse
// anything that is no finite number, keeping the old value.

#include "app/control/inspectors/KXNodeReceiverInspector.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

class FloatNodeReceiverInspector : public KXNodeReceiverInspector {
public:
    static Ref<FloatNodeReceiverInspector> make();
    // The one inspector, made on first use and installed in FloatNodeReceiver's class slot.
    static Ref<FloatNodeReceiverInspector> install();

    void awakeFromNib() override;
    bool refresh() override;
    void setUIItemDescription(const std::string& description) override;

    void selectedItemNameUsed(Object* sender);
    void detectButtonUsed(Object* sender);
    void enableToggleUsed(Object* sender);
    void oscNodeChosen(const std::optional<std::string>& address) override;
    void normalizedToggleUsed(Object* sender);
    void listItemIndexUsed(Object* sender);
    void maxOutButtonUsed(Object* sender);
    void endlessPopUpButtonUsed(Object* sender);
    void endlessFieldUsed(Object* sender);
    void exprItemUsed(Object* sender);
    void invertButtonUsed(Object* sender);
    void scaleButtonUsed(Object* sender);
    void numFXToggleUsed(Object* sender);
    void editNumFXUsed(Object* sender);
    void skipDuplicatesButtonUsed(Object* sender);
    void ignoreIfCloseButtonUsed(Object* sender);
    void ignoreDeltaFieldUsed(Object* sender);

    // Outlets.
    Ref<ui::TextField> selectedItemName, listItemField, endlessOSCDeltaField, endlessMIDIDeltaField, exprField,
        ignoreDeltaField;
    Ref<ui::Button> enableToggle, normalizedToggle, normalizedToggle2, maxOutButton, exprButton, invertButton,
        scaleButton, numFXToggle, skipDuplicatesButton, ignoreIfCloseButton;
    // Item controls (InspectorItemControls.h): learning, what it listens for, the chain editor
    // and the relative (endless) modes of OSC and MIDI input.
    Ref<ui::View> detectButton, detectKindButton, editNumFX, endlessMIDIPopUpButton, endlessOSCPopUpButton;
    Ref<OSCNSPopUpButton> dataSourcesPUB;
    Ref<KXNSTabView> nodeTypeTabView;

protected:
    FloatNodeReceiverInspector();
    friend struct ::ObjectFactory;

private:
    std::vector<Ref<FloatNodeReceiver>> floatReceivers() const { return receiversAs<FloatNodeReceiver>(); }
    template <class Fn>
    void each(Fn fn) const {
        for (const auto& r : floatReceivers()) fn(*r);
    }
    // The number typed into a step or dead-band field; logs and answers nullopt for none.
    std::optional<double> readField(Object* sender, const char* handler);
};
