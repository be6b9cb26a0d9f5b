#pragma once
// A one-line label of attributed text whose linked words are drawn in the link colour and
// underlined; a click on them hands their address to the desktop's opener. Main thread.

#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

class KXLinkField : public ui::View {
public:
    static Ref<KXLinkField> initWithFrame(const gfx::Rect& frame);

    const Ref<ui::AttributedString>& attributedStringValue() const { return text_; }
    void setAttributedStringValue(const Ref<ui::AttributedString>& text);
    std::string stringValue() const { return text_ ? text_->string() : std::string(); }
    // The address of the linked words under a point of the view; none elsewhere.
    std::optional<std::string> linkAtPoint(gfx::Point p) const;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const ui::Event& e) override;

protected:
    explicit KXLinkField(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

private:
    // One run as laid out: its text, attributes and horizontal span in the view.
    struct Piece {
        std::string text;
        ui::TextAttributes attributes;
        double x = 0, width = 0;
    };
    std::vector<Piece> layout() const;

    Ref<ui::AttributedString> text_;
};
