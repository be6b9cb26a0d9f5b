/*
 * Translates window-system key events into the key number, typed text and modifier bits that a
 * page takes. pageKey tries the named keys first, then control combinations and ordinary
 * characters, and a key number of 0 means there is nothing to send.
 */
#include "app/players/sources/web/WebPageInput.h"

namespace webinput {

namespace {

// The first code point of UTF-8 text, or 0 when it is empty or malformed.
char32_t firstCodePoint(const std::string& text) {
    if (text.empty()) return 0;
    const auto byte = [&](size_t i) { return i < text.size() ? (unsigned char)text[i] : 0u; };
    const unsigned lead = byte(0);
    if (lead < 0x80) return lead;
    // The lead byte gives the length; a lone continuation byte, 0x80 to 0xBF, gives 0 and is
    // refused.
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < size_t(length)) return 0;
    // Keeps the lead byte's payload bits. For EF 9C 80 the mask is 0x0F, and F, 1C and 00 join to
    // U+F700.
    char32_t c = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

// Must run before pageKey's private-use test, which would otherwise discard the arrows and the
// other function keys.
int namedKey(char32_t c) {
    using P = webview::WebPage;
    switch (c) {
        case U'\r':
        case U'\n':
        case 0x03: return P::kKeyReturn;  // Enter
        case U'\t': return P::kKeyTab;
        case 0x08:
        case 0x7F: return P::kKeyBackspace;
        case 0x1B: return P::kKeyEscape;
        case ui::functionkey::Delete: return P::kKeyDelete;
        case ui::functionkey::Home: return P::kKeyHome;
        case ui::functionkey::End: return P::kKeyEnd;
        case ui::functionkey::LeftArrow: return P::kKeyLeft;
        case ui::functionkey::UpArrow: return P::kKeyUp;
        case ui::functionkey::RightArrow: return P::kKeyRight;
        case ui::functionkey::DownArrow: return P::kKeyDown;
        case ui::functionkey::PageUp: return P::kKeyPageUp;
        case ui::functionkey::PageDown: return P::kKeyPageDown;
        default: return 0;
    }
}

}  // namespace

// Mouse and key events share these bits; shift with option gives 1 + 4 = 5.
uint32_t pageModifiers(const ui::Event& e) {
    return (e.shift() ? 1u : 0u) | (e.command() ? 2u : 0u) | (e.option() ? 4u : 0u) | (e.control() ? 8u : 0u);
}

PageKey pageKey(const ui::Event& e) {
    const char32_t c = firstCodePoint(e.characters);
    if (const int named = namedKey(c)) {
        // Return and Tab type their character into a field; the others type nothing.
        const bool types = named == webview::WebPage::kKeyReturn || named == webview::WebPage::kKeyTab;
        return {named, types ? std::string(1, c == U'\t' ? '\t' : '\r') : std::string()};
    }
    // A control character held down with a letter (Control-A) names the letter's key.
    const char32_t named = c < 0x20 ? firstCodePoint(e.charactersIgnoringModifiers) : c;
    // The function keys' private-use characters type nothing.
    if (named < 0x20 || (named >= 0xF700 && named <= 0xF8FF)) return {};
    // Letters are numbered by their capital, so "a" and "A" both give 65 and only the text and
    // modifiers tell them apart.
    const char32_t key = named >= U'a' && named <= U'z' ? named - U'a' + U'A' : named;
    return {int(key), e.characters};
}

// Answers false, with nothing sent, for an event that names no key.
bool sendKey(webview::WebPage& page, bool down, const ui::Event& e) {
    const PageKey key = pageKey(e);
    if (key.key == 0) return false;
    page.sendKey(down, key.key, key.text, pageModifiers(e));
    return true;
}

}  // namespace webinput
