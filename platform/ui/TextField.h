#pragma once
// A one-line text field: editable input or a plain label. The action runs on Return (and
// when editing ends, if asked).

#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace ui {
class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(TextField* field) {}
    virtual void controlTextDidChange(TextField* field) {}
    virtual void controlTextDidEndEditing(TextField* field) {}
};

class TextField : public Control {
public:
    static Ref<TextField> initWithFrame(const gfx::Rect& frame);
    // A non-editable, non-bezeled label without background.
    static Ref<TextField> labelWithString(const std::string& s);

    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on);
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool on);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    void setTextColor(const Color& c);
    Color textColor() const { return textColor_; }
    void setBackgroundColor(const Color& c);
    void setPlaceholderString(const std::string& s);
    bool sendsActionOnEndEditing() const { return actionOnEnd_; }
    void setSendsActionOnEndEditing(bool on) { actionOnEnd_ = on; }
    // True while the user edits the text (the field has keyboard focus).
    bool isEditing() const;
    // Selects all of the text and starts editing it (takes keyboard focus).
    void selectText();
    // A turned field draws itself a quarter turn to the left while it is not edited (its text
    // reading upwards, for a field standing upright in a turned box); edited, it shows the upright
    // editor.
    bool isTurned() const { return turned_; }
    void setTurned(bool on);
    // Subclasses draw over the field here, after it has painted itself (view coordinates).
    virtual void drawOverlay(const gfx::Rect& dirty, gfx::Context& ctx) {}
    void setDelegate(WeakRef<TextFieldDelegate> d) { delegate_ = std::move(d); }
    Ref<TextFieldDelegate> delegate() const { return delegate_.lock(); }

    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    void setFont(const Font& f) override;
    void setAlignment(gfx::TextAlignment a) override;
    void setEnabled(bool enabled) override;
    gfx::Size fittingSize() const override;

    // Used by the widget.
    void noteReturnPressed();
    void noteEditingFinished();
    void noteTextEdited();
    void noteFocusIn();

protected:
    explicit TextField(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    void applyLook();

    bool editable_ = true, selectable_ = true, bezeled_ = true, drawsBackground_ = true;
    bool actionOnEnd_ = false;
    bool editing_ = false;
    bool turned_ = false;
    Color textColor_ = Color::system("textColor");
    std::optional<Color> background_;
    WeakRef<TextFieldDelegate> delegate_;
};
}  // namespace ui
