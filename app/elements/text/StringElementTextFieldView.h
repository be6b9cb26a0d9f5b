#pragma once
// The editable field of a text field item: shows the item's text, and hands a committed edit
// (Return, or the end of editing with a changed text) to the item, which fires its action and
// sends the text. While it is edited the item is inspected. The item is held weakly. Main
// thread.

#include "app/elements/text/StringElementTextField.h"
#include "platform/ui/TextField.h"

class StringElementTextFieldView : public ui::TextField,
                                   public ui::TextFieldDelegate,
                                   public StringElementTextFieldViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<StringElementTextFieldView> initWithFrame(const gfx::Rect& frame,
                                                         const Ref<StringElementTextField>& item);
    Ref<StringElementTextField> item() const { return item_.lock(); }

    void textFieldItemTextChanged() override;
    bool textFieldItemHasVisibleView() const override;
    void controlTextDidBeginEditing(ui::TextField* field) override;
    void controlTextDidEndEditing(ui::TextField* field) override;

protected:
    explicit StringElementTextFieldView(const gfx::Rect& frame) : ui::TextField(frame) {}

private:
    void commit();

    WeakRef<StringElementTextField> item_;
};
