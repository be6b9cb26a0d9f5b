#pragma once
// An integer typed into a field or a table cell: leading blanks allowed, nothing but digits
// (and a sign) after them; nullopt for anything else.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

inline std::optional<int64_t> typedInteger(const std::string& text) {
    int64_t out = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && *begin == ' ') ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, out);
    if (ec != std::errc() || stop == begin) return std::nullopt;
    return out;
}
