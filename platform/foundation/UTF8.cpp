/*
 * Checks, builds and folds UTF-8 text. sequenceLength() decodes one sequence and decides whether
 * it is well formed, and isValid() applies it from start to end. Folding goes through ICU's UTF-16
 * strings and back.
 */
#include "platform/foundation/UTF8.h"

#include <cstdint>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace utf8 {

std::string folded(std::string_view s, bool foldCase, bool dropDiacritics) {
    if (!foldCase && !dropDiacritics) return std::string(s);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
    if (dropDiacritics) {
        UErrorCode err = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(err);
        // When ICU has no normalizer or fails, the text goes on undecomposed and loses only marks
        // that already stand apart.
        icu::UnicodeString decomposed = U_SUCCESS(err) ? nfd->normalize(text, err) : text;
        if (U_FAILURE(err)) decomposed = text;
        text.remove();
        for (int32_t i = 0; i < decomposed.length();) {
            const UChar32 c = decomposed.char32At(i);
            // Code points above U+FFFF take two UTF-16 units.
            i += U16_LENGTH(c);
            // "é" has become "e" and U+0301; the second is a non-spacing mark, so "e" remains.
            if (u_charType(c) != U_NON_SPACING_MARK) text.append(c);
        }
    }
    if (foldCase) text.foldCase();
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Texts that differ only in case fold alike, so neither sorts before the other.
bool foldedLess(std::string_view a, std::string_view b) { return folded(a, true, false) < folded(b, true, false); }

size_t sequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Subtracting from the size, with i below it, can't wrap as i + n could.
    if (n > s.size() - i) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by n. The bytes C0 80 decode to 0,
    // below 0x80, and are refused as overlong.
    static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool isValid(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void append(std::string& out, uint32_t cp) {
    // U+20AC takes the three-byte branch and gives E2 82 AC.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace utf8
