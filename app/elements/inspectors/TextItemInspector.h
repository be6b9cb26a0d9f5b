#pragma once
// "String Field Inspector": the one inspector of text field items, with a receive page of
// string receivers and a send page of OSC string senders. Showing one page clears the item's
// inspected receiver or sender of the other; in hardware-learn mode the receive page selects
// its first row, made when the item has no receiver.

#include "app/elements/inspectors/ItemInspector.h"
#include "app/elements/text/StringElementTextField.h"

class TextItemInspector : public ItemInspector<StringElementTextField> {
public:
    enum Page : int { kReceivers = 0, kSenders = 1 };

    static Ref<TextItemInspector> make();
    static Ref<TextItemInspector> install();

    bool refresh() override;
    void tabViewElementChanged() override;
    void setUIItemDescription(const std::string& description) override;

protected:
    TextItemInspector() : ItemInspector("String Field Inspector") {}
    friend struct ::ObjectFactory;
};
