/*
 * Connects the outlets of a receiver inspector to the first inspected object of type R. refresh
 * copies the receiver's state into the controls, and the "Used" methods write a control's value
 * back to the receiver. Both directions fetch the receiver anew through first(), so they do
 * nothing to it when the selection is empty or of another class.
 */
#pragma once
// The body of the string and colour receiver inspectors: source path and picker, learning
// (OSC only), enable and list index, all acting on the first inspected receiver alone.

#include "app/control/inspectors/KXNodeReceiverInspector.h"
#include "platform/ui/TextField.h"

template <class R>
class TypedReceiverInspector : public KXNodeReceiverInspector {
public:
    void awakeFromNib() override {
        inspectoritems::preventClickInspect(detectButton);
        // The picker reports its choice to its delegate, which makes oscNodeChosen below the
        // receiving end.
        if (dataSourcesPUB) dataSourcesPUB->setDelegate(shared_from_this());
        KXNodeReceiverInspector::awakeFromNib();
    }
    void setUIItemDescription(const std::string& description) override {
        KXNodeReceiverInspector::setUIItemDescription(description);
        inspectoritems::describe(detectButton, uiItemDescription());
        // A description "Src" gives the picker "Src -> Data Sources".
        if (auto p = std::dynamic_pointer_cast<UIItemDescriptionProtocol>(dataSourcesPUB))
            p->setUIItemDescription(uiItemDescription() + " -> Data Sources");
    }

    bool refresh() override {
        if (deleted()) return false;
        const bool result = KXNodeReceiverInspector::refresh();
        auto r = first();
        if (!r) return result;
        // The echo menus have to exist before showEcho selects the source type in them.
        buildEchoMenusIfNeeded();
        if (enableToggle) enableToggle->setState(r->enabled() ? ui::ControlState::On : ui::ControlState::Off);
        showEcho({r}, r->srcType());
        if (selectedItemName) selectedItemName->setStringValue(r->srcString());
        if (listItemField) listItemField->setStringValue(std::to_string(r->listItemIndex()));
        return result;
    }

    void listItemIndexUsed(Object* sender) {
        auto r = first();
        if (!r || !listItemField) return;
        auto v = inspectorcontrols::parseNumber(listItemField->stringValue());
        // Text that is no number, -1 or 2147483648 is refused before the cast to int32_t; the
        // requested refresh then puts the receiver's own index back in the field.
        if (!v || *v < 0 || *v > INT32_MAX) {
            setNeedsRefresh(true);
            return;
        }
        r->setListItemIndex(static_cast<int32_t>(*v));
    }
    void selectedItemNameUsed(Object* sender) {
        auto r = first();
        if (!r || !selectedItemName) return;
        r->setSrcString(selectedItemName->stringValue());
        endEditing();
    }
    void detectButtonUsed(Object* sender) {
        if (deleted()) return;
        if (auto r = first()) r->startOSCDetect();
    }
    void enableToggleUsed(Object* sender) {
        auto r = first();
        if (r && enableToggle) r->setEnabled(inspectorcontrols::switchIsOn(*enableToggle));
    }
    void oscNodeChosen(const std::optional<std::string>& address) override {
        if (deleted()) return;
        // The inherited method takes a list, so passing one element keeps the change to the first
        // receiver.
        if (auto r = first()) applyChosenSource({r}, address);
    }

    // Outlets.
    Ref<ui::TextField> selectedItemName, listItemField;
    Ref<ui::View> detectButton;  // item button (inspectoritems::button)
    Ref<ui::Button> enableToggle;
    Ref<OSCNSPopUpButton> dataSourcesPUB;

protected:
    TypedReceiverInspector() = default;

private:
    // The cast gives nullptr for no object and for one that is not an R, so callers test the
    // result.
    Ref<R> first() const { return std::dynamic_pointer_cast<R>(firstInspectedObject()); }
};
