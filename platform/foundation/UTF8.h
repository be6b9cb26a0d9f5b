#pragma once
// UTF-8 checks for text from files, peers and replies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace utf8 {
// Well-formed UTF-8: no stray continuation bytes, no truncated sequences, no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool isValid(std::string_view s);
// Length of the well-formed sequence that starts at s[i] (i < s.size()), or 0.
size_t sequenceLength(std::string_view s, size_t i);
// Appends the code point (at most U+10FFFF) in UTF-8.
void append(std::string& out, uint32_t codePoint);
// The text folded for comparing: with foldCase its case folded (Unicode), with dropDiacritics
// decomposed and its combining marks removed.
std::string folded(std::string_view s, bool foldCase, bool dropDiacritics);
// Whether a sorts before b with their case folded (byte order of the folded text).
bool foldedLess(std::string_view a, std::string_view b);
}  // namespace utf8
