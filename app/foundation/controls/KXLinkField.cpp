#include "app/foundation/controls/KXLinkField.h"

#include <algorithm>

#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/UTF8.h"
#include "platform/ui/Event.h"

namespace {
// The font of runs that name none.
ui::Font plainFont() { return ui::Font::systemFont(ui::Font::systemFontSize()); }

// The UTF-8 bytes of the UTF-16 units [from, to) of s (a code point beyond the BMP is two units).
std::string utf8Slice(const std::string& s, size_t from, size_t to) {
    size_t units = 0, i = 0, start = std::string::npos;
    while (i < s.size() && units < to) {
        if (units >= from && start == std::string::npos) start = i;
        const size_t len = std::max<size_t>(1, utf8::sequenceLength(s, i));  // a stray byte is one unit
        units += len == 4 ? 2 : 1;
        i += len;
    }
    if (start == std::string::npos) return {};
    return s.substr(start, std::min(i, s.size()) - start);
}
}  // namespace

Ref<KXLinkField> KXLinkField::initWithFrame(const gfx::Rect& frame) { return makeObject<KXLinkField>(frame); }

KXLinkField::KXLinkField(const gfx::Rect& frame) : ui::View(frame) {}

void KXLinkField::setAttributedStringValue(const Ref<ui::AttributedString>& text) {
    text_ = text ? text->copy() : nullptr;
    setNeedsDisplay(true);
}

std::vector<KXLinkField::Piece> KXLinkField::layout() const {
    std::vector<Piece> pieces;
    if (!text_) return pieces;
    const std::string all = text_->string();
    double width = 0;
    for (size_t at = 0; at < text_->length();) {
        ui::TextRange run;
        Piece p;
        p.attributes = text_->attributesAtIndex(at, &run);
        const size_t end = std::max(run.end(), at + 1);
        p.text = utf8Slice(all, at, end);
        p.width = p.attributes.font.value_or(plainFont()).widthOfString(p.text);
        width += p.width;
        pieces.push_back(std::move(p));
        at = end;
    }
    // Laid out from the left, or centred or right-aligned as the first run's paragraph says.
    double x = 0;
    const gfx::TextAlignment align =
        pieces.empty() ? gfx::TextAlignment::Left : pieces[0].attributes.alignment.value_or(gfx::TextAlignment::Left);
    if (align == gfx::TextAlignment::Center) x = std::max(0.0, (bounds().width() - width) / 2);
    if (align == gfx::TextAlignment::Right) x = std::max(0.0, bounds().width() - width);
    for (Piece& p : pieces) {
        p.x = x;
        x += p.width;
    }
    return pieces;
}

std::optional<std::string> KXLinkField::linkAtPoint(gfx::Point p) const {
    if (!bounds().containsPoint(p)) return std::nullopt;
    for (const Piece& piece : layout())
        if (piece.attributes.link && p.x >= piece.x && p.x < piece.x + piece.width) return piece.attributes.link;
    return std::nullopt;
}

void KXLinkField::drawRect(const gfx::Rect&, gfx::Context& ctx) {
    const gfx::Rect b = bounds();
    for (const Piece& p : layout()) {
        const ui::Font font = p.attributes.font.value_or(plainFont());
        const ui::Color colour = p.attributes.link
                                     ? ui::Color::deviceRGB(0, 0.4, 0.8)
                                     : p.attributes.foregroundColor.value_or(ui::Color::system("controlTextColor"));
        const double h = font.sizeOfString(p.text).height;
        const double y = b.y() + (b.height() - h) / 2;
        ctx.setFont(font);
        ctx.setFillColor(colour);
        ctx.drawTextInRect(p.text, gfx::Rect(b.x() + p.x, y, p.width + 1, h));
        if (p.attributes.link) {
            ctx.setStrokeColor(colour);
            ctx.setLineWidth(1);
            ctx.strokeLine({b.x() + p.x, y + 1.5}, {b.x() + p.x + p.width, y + 1.5});
        }
    }
}

void KXLinkField::mouseDown(const ui::Event& e) {
    const gfx::Point p = convertPointFromView(e.locationInWindow, nullptr);
    if (std::optional<std::string> link = linkAtPoint(p)) desktop::open(*link);
}
