#pragma once
// A multi-line text view; setString leaves the caret at the end. Return inserts a line break.
// The delegate hears of the user's edits (not of setString) and of the end of editing (the
// view giving up first responder or keyboard focus).

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace ui {
class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textDidChange(TextView* view) {}
    virtual void textDidEndEditing(TextView* view) {}
};

// A range of the text drawn in its own colours over the view's plain look (UTF-16 units).
struct TextHighlight {
    int location = 0, length = 0;
    Color text, background;
    bool underline = false;
    bool operator==(const TextHighlight&) const = default;
};

class TextView : public View {
public:
    static Ref<TextView> initWithFrame(const gfx::Rect& frame);

    std::string string() const;
    void setString(const std::string& s);
    bool isEditable() const { return editable_; }
    // Editable implies selectable.
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on);
    Font font() const { return font_; }
    void setFont(const Font& f);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    std::optional<Color> backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& c);
    void selectAll();
    // The selection in UTF-16 units: {location, length}.
    std::pair<int, int> selectedRange() const;
    // Clamped to the text.
    void setSelectedRange(int location, int length);
    bool isEditing() const { return editing_; }
    // Replaces the highlighted ranges (the text itself is not changed; later ranges draw over
    // earlier ones).
    void setHighlights(const std::vector<TextHighlight>& highlights);
    const std::vector<TextHighlight>& highlights() const { return highlights_; }
    // Scrolls the range into view; the caret moves to its start.
    void scrollRangeToVisible(int location, int length);

    void setDelegate(WeakRef<TextViewDelegate> d) { delegate_ = std::move(d); }
    Ref<TextViewDelegate> delegate() const { return delegate_.lock(); }

    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The text view's own handling: typing edits the text (when editable), a press places the
    // caret or selects.
    void keyDown(const Event& e) override;
    void mouseDown(const Event& e) override;

    // Used by the widget.
    void noteTextChanged();
    void noteFocusIn();
    void noteFocusOut();

protected:
    explicit TextView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    void applyLook();
    void endEditing();

    bool editable_ = true, selectable_ = true;
    bool editing_ = false;
    bool settingString_ = false;
    Font font_ = Font::systemFont(Font::systemFontSize());
    Color textColor_ = Color::system("textColor");
    std::optional<Color> background_;
    std::vector<TextHighlight> highlights_;
    WeakRef<TextViewDelegate> delegate_;
};
}  // namespace ui
