#pragma once
// Numbers in outside text, read without exceptions and in one pass.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace textnumbers {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The whole text as a number in [low, high]; nullopt for anything else.
template <class T>
std::optional<T> numberIn(std::string_view text, T low, T high) {
    T out{};
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, out);
    if (ec != std::errc() || stop != end || text.empty() || out < low || out > high) return std::nullopt;
    return out;
}

// Where the one run of ASCII digits in the text starts and how long it is; nullopt when the
// text holds none or more than one.
inline std::optional<std::pair<size_t, size_t>> soleDigitRun(std::string_view text) {
    std::optional<std::pair<size_t, size_t>> run;
    for (size_t i = 0; i < text.size();) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        if (run) return std::nullopt;
        const size_t start = i;
        while (i < text.size() && isDigit(text[i])) ++i;
        run.emplace(start, i - start);
    }
    return run;
}

// The byte that two hexadecimal digits at p stand for (the caller checked they are digits).
inline unsigned hexByte(const char* p) {
    unsigned out = 0;
    std::from_chars(p, p + 2, out, 16);
    return out;
}

// The end of the run of ASCII digits at i (i itself when there is none).
inline size_t digitsEnd(std::string_view text, size_t i) {
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

}  // namespace textnumbers
