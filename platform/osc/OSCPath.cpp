#include "platform/osc/OSCPath.h"

namespace osc {
namespace {
// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8SequenceLength(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t n = 0;
    uint32_t cp = 0;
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
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool isForbidden(unsigned char c) { return c < 0x20 || c == 0x7F || c == '#' || c == ','; }

bool isReplaced(char c) {
    return c == '#' || c == ',' || c == '*' || c == '?' || c == '{' || c == '}';
}

bool validText(std::string_view s, bool allowSlash) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (isForbidden(c) || (!allowSlash && c == '/')) return false;
        size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}
}  // namespace

bool isValidAddress(std::string_view address) {
    if (address.size() < 2 || address.front() != '/' || address.back() == '/') return false;
    if (address.find("//") != std::string_view::npos) return false;
    return validText(address, true);
}

bool isValidNodeName(std::string_view name) { return !name.empty() && validText(name, false); }

bool hasWildcards(std::string_view address) {
    return address.find_first_of("*?{") != std::string_view::npos;
}

std::string stringBySanitizingForOSCPath(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 1);
    out.push_back('/');
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (n == 1) {
            if (c == '/') {
                if (out.back() != '/') out.push_back('/');
            } else if (c >= 0x20 && c != 0x7F) {
                out.push_back(isReplaced(static_cast<char>(c)) ? '_' : static_cast<char>(c));
            }
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (out == "/") out.clear();
    return out;
}

std::string trimFirstAndLastSlashes(std::string_view s) {
    if (!s.empty() && s.front() == '/') s.remove_prefix(1);
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return std::string(s);
}

std::vector<std::string_view> pathComponents(std::string_view address) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < address.size()) {
        size_t j = address.find('/', i);
        if (j == std::string_view::npos) j = address.size();
        if (j > i) out.push_back(address.substr(i, j - i));
        i = j + 1;
    }
    return out;
}
}  // namespace osc
