/*
 * Makes attributed strings and changes existing ones in place; the centring function hands the
 * link itself to makeTextClickableLinkTo.
 */
#include "app/foundation/additions/AttributedStringAdditions.h"

namespace attributedstrings {
Ref<ui::AttributedString> createWithString(const std::optional<std::string>& text,
                                           const std::optional<ui::TextAttributes>& attributes) {
    if (!text || !attributes) return nullptr;
    return ui::AttributedString::initWithString(*text, *attributes);
}

void makeTextClickableLinkTo(ui::AttributedString& string, const std::string& text,
                             const std::optional<std::string>& link) {
    // Only an absent link stops here; an empty one is still set, unlike in the centring function
    // below.
    if (!link) return;
    const std::optional<ui::TextRange> range = string.rangeOfString(text);
    if (!range) return;
    ui::TextAttributes linked;
    linked.link = *link;
    string.addAttributes(linked, *range);
}

void makeTextCenteredClickableLinkTo(ui::AttributedString& string, const std::string& text,
                                     const std::optional<std::string>& link) {
    if (!link || link->empty()) return;
    makeTextClickableLinkTo(string, text, link);
    ui::TextAttributes centred;
    centred.alignment = gfx::TextAlignment::Center;
    // Centring does not depend on the link being placed: the string is centred even when the text
    // does not occur in it.
    string.addAttributes(centred, {0, string.length()});
}
}  // namespace attributedstrings
