#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

// libplist 2.x is used through its C API only. Its readers are lenient (they take
// "<integer>abc</integer>" as 0, a key without a value, a second root, a missing
// </plist>, and dates or nesting they cannot hold), so every input is first checked by
// the strict structural checkers below; libplist then reads only well-formed input.

namespace plist {
namespace {

constexpr size_t kMaxDepth = 512;            // containers inside containers
constexpr uint64_t kMaxNodes = 1ull << 23;   // values after expanding shared binary objects
constexpr size_t kMaxInput = UINT32_MAX;     // libplist takes 32-bit lengths
constexpr double kMicro = 1e6;

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// ---- RAII over libplist -------------------------------------------------------------

struct NodeFree {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

struct MallocFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Malloced = std::unique_ptr<T, MallocFree>;

// libplist formats and parses numbers with the C library, which follows LC_NUMERIC;
// pin the C locale on this thread while it runs.
class CLocaleScope {
public:
    CLocaleScope() {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        previous_ = cLocale ? uselocale(cLocale) : nullptr;
    }
    ~CLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = nullptr;
};

// The binary encoding of a single node (libplist's API hides a date's exact double and
// whether an integer was read as unsigned; its binary writer shows both).
std::vector<uint8_t> binaryOfNode(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::vector<uint8_t> out;
    if (bytes) out.assign(bytes, bytes + length);
    plist_to_bin_free(bytes);
    return out;
}

uint64_t readBigEndian(const uint8_t* p, size_t size) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

// ---- text checks --------------------------------------------------------------------

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool checkStoredString(const std::string& s, const char* what, std::string* error) {
    if (s.find('\0') != std::string::npos) return fail(error, std::string(what) + " contains a NUL character");
    if (!validUtf8(s)) return fail(error, std::string(what) + " is not valid UTF-8");
    return true;
}

std::string_view trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Decimal without leading zeros (libplist would read "010" as octal) or 0x-hex, within
// [-2^63, 2^64 - 1].
const char* integerProblem(std::string_view text) {
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (hex) s.remove_prefix(2);
    if (s.empty()) return "invalid integer";
    if (!hex && s.size() > 1 && s[0] == '0') return "invalid integer";
    uint64_t v = 0;
    for (char c : s) {
        if (!(hex ? isHexDigit(c) : isDigit(c))) return "invalid integer";
        unsigned digit = isDigit(c) ? unsigned(c - '0') : unsigned(std::tolower(c) - 'a' + 10);
        unsigned base = hex ? 16 : 10;
        if (v > (UINT64_MAX - digit) / base) return "integer out of range";
        v = v * base + digit;
    }
    if (negative && v > (1ull << 63)) return "integer out of range";
    return nullptr;
}

bool validReal(std::string_view text) {
    std::string_view s = trimmed(text);
    for (const char* word : {"nan", "inf", "+inf", "-inf", "infinity", "+infinity", "-infinity"})
        if (equalsIgnoringCase(s, word)) return true;
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// YYYY-MM-DDTHH:MM:SS[.fraction]Z (the year may have fewer or more digits).
bool validDate(std::string_view text) {
    std::string_view s = trimmed(text);
    size_t i = 0;
    auto number = [&](size_t minDigits, size_t maxDigits, int lo, int hi) {
        size_t start = i;
        long v = 0;
        while (i < s.size() && isDigit(s[i]) && i - start < maxDigits) v = v * 10 + (s[i++] - '0');
        return i - start >= minDigits && v >= lo && v <= hi;
    };
    auto literal = [&](char c) { return i < s.size() && s[i++] == c; };
    if (!(number(1, 5, 0, 99999) && literal('-') && number(2, 2, 1, 12) && literal('-') && number(2, 2, 1, 31) &&
          literal('T') && number(2, 2, 0, 23) && literal(':') && number(2, 2, 0, 59) && literal(':') &&
          number(2, 2, 0, 60)))
        return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!number(1, 20, 0, INT_MAX)) return false;
    }
    return literal('Z') && i == s.size();
}

bool validBase64(std::string_view s) {
    size_t count = 0, padding = 0;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/') {
            if (padding) return false;
        } else {
            return false;
        }
        ++count;
    }
    return padding <= 2 && count % 4 == 0;
}

// ---- XML structure ------------------------------------------------------------------

class XmlChecker {
public:
    explicit XmlChecker(std::string_view doc) : s_(doc) {}

    bool check(std::string* error) {
        // libplist's C strings would cut a value at a NUL (and its reader asserts on one).
        size_t nul = s_.find('\0');
        if (nul != std::string_view::npos) {
            tokenStart_ = nul;
            problem("NUL character");
        }
        bool ok = problem_.empty() && document();
        if (!ok) fail(error, "malformed XML property list: " + problem_ + " (byte " + std::to_string(where_) + ")");
        return ok;
    }

private:
    enum class Kind { Start, Empty, End, Text, Eof };
    struct Token {
        Kind kind = Kind::Eof;
        std::string_view name;
        std::string_view text;
    };

    bool problem(const char* text) {
        if (problem_.empty()) {
            problem_ = text;
            where_ = tokenStart_;
        }
        return false;
    }

    bool skipTo(std::string_view terminator) {
        size_t end = s_.find(terminator, pos_);
        if (end == std::string_view::npos) return problem("unexpected end of input");
        pos_ = end + terminator.size();
        return true;
    }

    // The next element, end tag or run of text; comments, processing instructions and
    // document-type declarations are skipped. False on a lexical error.
    bool next(Token& t) {
        for (;;) {
            tokenStart_ = pos_;
            if (pos_ >= s_.size()) {
                t = Token{};
                return true;
            }
            if (s_[pos_] != '<') {
                size_t end = s_.find('<', pos_);
                if (end == std::string_view::npos) end = s_.size();
                t = Token{Kind::Text, {}, s_.substr(pos_, end - pos_)};
                pos_ = end;
                return true;
            }
            std::string_view rest = s_.substr(pos_);
            if (rest.substr(0, 4) == "<!--") {
                pos_ += 4;
                if (!skipTo("-->")) return false;
                continue;
            }
            if (rest.substr(0, 9) == "<![CDATA[") {
                pos_ += 9;
                size_t start = pos_;
                if (!skipTo("]]>")) return false;
                t = Token{Kind::Text, {}, s_.substr(start, pos_ - 3 - start)};
                return true;
            }
            if (rest.substr(0, 2) == "<?") {
                pos_ += 2;
                if (!skipTo("?>")) return false;
                continue;
            }
            if (rest.substr(0, 2) == "<!") {
                size_t close = s_.find('>', pos_);
                size_t bracket = s_.find('[', pos_);
                if (bracket != std::string_view::npos && bracket < close) {
                    pos_ = bracket;
                    if (!skipTo("]")) return false;
                }
                if (!skipTo(">")) return false;
                continue;
            }
            bool closing = rest.size() > 1 && rest[1] == '/';
            pos_ += closing ? 2 : 1;
            size_t nameStart = pos_;
            while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
                                        s_[pos_] == '-' || s_[pos_] == ':' || s_[pos_] == '.'))
                ++pos_;
            t.name = s_.substr(nameStart, pos_ - nameStart);
            if (t.name.empty()) return problem("invalid tag");
            // Attributes (only plist carries any) up to the closing '>'.
            char quote = 0;
            while (pos_ < s_.size() && (quote || s_[pos_] != '>')) {
                char c = s_[pos_];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '<') {
                    return problem("invalid tag");
                }
                ++pos_;
            }
            if (pos_ >= s_.size()) return problem("unexpected end of input");
            bool selfClosing = s_[pos_ - 1] == '/' && pos_ - 1 >= nameStart + t.name.size();
            ++pos_;
            if (closing) {
                if (selfClosing) return problem("invalid tag");
                t.kind = Kind::End;
            } else {
                t.kind = selfClosing ? Kind::Empty : Kind::Start;
            }
            return true;
        }
    }

    static bool isBlank(std::string_view text) { return trimmed(text).empty(); }

    // The next token that is not blank text.
    bool nextMarkup(Token& t) {
        do {
            if (!next(t)) return false;
        } while (t.kind == Kind::Text && isBlank(t.text));
        if (t.kind == Kind::Text) return problem("unexpected text");
        return true;
    }

    bool document() {
        Token t;
        if (!nextMarkup(t)) return false;
        if (t.kind == Kind::Eof) return problem("no plist element");
        if (t.name != "plist") return problem("no plist element");
        if (t.kind != Kind::Start) return problem("empty plist element");
        if (!nextMarkup(t)) return false;
        if (t.kind == Kind::End && t.name == "plist") return problem("empty plist element");
        if (!value(t, 1)) return false;
        if (!nextMarkup(t)) return false;
        if (!(t.kind == Kind::End && t.name == "plist"))
            return problem(t.kind == Kind::Eof ? "unexpected end of input" : "more than one root value");
        if (!nextMarkup(t)) return false;
        if (t.kind != Kind::Eof) return problem("content after the plist element");
        return true;
    }

    // Text content up to </name>; comments and CDATA may split it.
    bool content(const Token& start, std::string& out) {
        out.clear();
        if (start.kind == Kind::Empty) return true;
        Token t;
        for (;;) {
            if (!next(t)) return false;
            if (t.kind == Kind::Text) {
                out.append(t.text);
            } else if (t.kind == Kind::End && t.name == start.name) {
                return true;
            } else if (t.kind == Kind::Eof) {
                return problem("unexpected end of input");
            } else {
                return problem("unexpected element in a scalar");
            }
        }
    }

    bool value(const Token& start, size_t depth) {
        if (start.kind == Kind::Eof) return problem("unexpected end of input");
        if (start.kind == Kind::End) return problem("unexpected end tag");
        std::string_view name = start.name;
        if (name == "dict" || name == "array") {
            if (depth > kMaxDepth) return problem("nesting too deep");
            if (start.kind == Kind::Empty) return true;
            bool dict = name == "dict";
            Token t;
            for (;;) {
                if (!nextMarkup(t)) return false;
                if (t.kind == Kind::Eof) return problem("unexpected end of input");
                if (t.kind == Kind::End) return t.name == name || problem("mismatched end tag");
                if (dict) {
                    if (t.name != "key") return problem("expected a key");
                    if (!content(t, text_)) return false;
                    if (!nextMarkup(t)) return false;
                    if (t.kind == Kind::Eof) return problem("unexpected end of input");
                    if (t.kind == Kind::End || t.name == "key") return problem("key without a value");
                }
                if (!value(t, depth + 1)) return false;
            }
        }
        if (name == "true" || name == "false") {
            if (!content(start, text_)) return false;
            return isBlank(text_) || problem("text in a boolean");
        }
        if (name == "string") return content(start, text_);
        if (name == "key") return problem("key outside a dictionary");
        if (name == "integer" || name == "real" || name == "date" || name == "data") {
            if (!content(start, text_)) return false;
            if (name == "integer") {
                const char* p = integerProblem(text_);
                return !p || problem(p);
            }
            if (name == "real") return validReal(text_) || problem("invalid real");
            if (name == "date") return validDate(text_) || problem("invalid date");
            return validBase64(text_) || problem("invalid base64 data");
        }
        return problem("unknown element");
    }

    std::string_view s_;
    size_t pos_ = 0;
    size_t tokenStart_ = 0;
    std::string text_;
    std::string problem_;
    size_t where_ = 0;
};

// ---- binary structure ---------------------------------------------------------------

class BinaryChecker {
public:
    BinaryChecker(const uint8_t* data, size_t size) : d_(data), n_(size) {}

    bool check(std::string* error) {
        bool ok = trailer() && visit(top_, 1);
        if (!ok) fail(error, "corrupt binary property list: " + problem_);
        return ok;
    }

private:
    bool problem(std::string text) {
        if (problem_.empty()) problem_ = std::move(text);
        return false;
    }

    bool trailer() {
        if (n_ < 8 + 1 + 32) return problem("too short");
        if (std::memcmp(d_, "bplist00", 8) != 0) return problem("unsupported version");
        const uint8_t* t = d_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        numObjects_ = readBigEndian(t + 8, 8);
        top_ = readBigEndian(t + 16, 8);
        tableOffset_ = readBigEndian(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return problem("invalid trailer");
        if (numObjects_ == 0 || top_ >= numObjects_) return problem("invalid trailer");
        if (tableOffset_ < 9 || tableOffset_ > n_ - 32) return problem("offset table out of range");
        if (numObjects_ > (n_ - 32 - tableOffset_) / offsetSize_) return problem("offset table out of range");
        state_.assign(numObjects_, 0);
        nodes_.assign(numObjects_, 0);
        heights_.assign(numObjects_, 0);
        return true;
    }

    bool need(uint64_t pos, uint64_t length) {
        return (pos <= tableOffset_ && length <= tableOffset_ - pos) || problem("object extends past its data");
    }

    // A container or data length: the low nibble, or a following integer object.
    bool count(uint8_t low, uint64_t& pos, uint64_t& out) {
        if (low != 0xF) {
            out = low;
            return true;
        }
        if (!need(pos, 1)) return false;
        uint8_t marker = d_[pos++];
        if ((marker >> 4) != 0x1 || (marker & 0xF) > 3) return problem("invalid length");
        uint64_t size = 1ull << (marker & 0xF);
        if (!need(pos, size)) return false;
        out = readBigEndian(d_ + pos, size);
        pos += size;
        return true;
    }

    bool stringObject(uint64_t index) {
        uint64_t off = readBigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (off < 8 || off >= tableOffset_) return problem("object offset out of range");
        uint8_t kind = d_[off] >> 4;
        return kind == 0x5 || kind == 0x6;
    }

    bool refs(uint64_t pos, uint64_t n, size_t depth, uint64_t& total, size_t& height, bool keys) {
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t ref = readBigEndian(d_ + pos + i * refSize_, refSize_);
            if (ref >= numObjects_) return problem("object reference out of range");
            if (keys && !stringObject(ref)) return problem("dictionary key is not a string");
            if (!visit(ref, depth)) return false;
            height = std::max(height, heights_[ref]);
            total += nodes_[ref];
            if (total > kMaxNodes) return problem("too many objects");
        }
        return true;
    }

    // depth: the container level the object sits at (the root's is 1).
    bool visit(uint64_t index, size_t depth) {
        if (state_[index] == 2)  // seen before, perhaps higher up: its containers must still fit here
            return depth - 1 + heights_[index] <= kMaxDepth || problem("nesting too deep");
        if (state_[index] == 1) return problem("cyclic object reference");
        state_[index] = 1;
        uint64_t off = readBigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (off < 8 || off >= tableOffset_) return problem("object offset out of range");
        uint8_t marker = d_[off];
        uint8_t low = marker & 0xF;
        uint64_t pos = off + 1;
        uint64_t total = 1;
        size_t height = 0;
        uint64_t n = 0;
        switch (marker >> 4) {
        case 0x0:
            if (low != 0x8 && low != 0x9) return problem("unsupported object");
            break;
        case 0x1:
            if (low > 4 || !need(pos, 1ull << low)) return problem("invalid integer");
            if (low == 4 && readBigEndian(d_ + pos, 8) != 0) return problem("integer out of range");
            break;
        case 0x2:
            if ((low != 2 && low != 3) || !need(pos, 1ull << low)) return problem("invalid real");
            break;
        case 0x3: {
            if (low != 3 || !need(pos, 8)) return problem("invalid date");
            uint64_t bits = readBigEndian(d_ + pos, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            if (!std::isfinite(seconds)) return problem("invalid date");
            break;
        }
        case 0x4:
            if (!count(low, pos, n) || !need(pos, n)) return false;
            break;
        case 0x5:
            if (!count(low, pos, n) || !need(pos, n)) return false;
            if (std::memchr(d_ + pos, 0, n)) return problem("string contains a NUL character");
            break;
        case 0x6:
            if (!count(low, pos, n) || n > UINT64_MAX / 2 || !need(pos, n * 2)) return problem("invalid string");
            for (uint64_t i = 0; i < n; ++i) {
                auto unit = static_cast<uint16_t>(readBigEndian(d_ + pos + 2 * i, 2));
                if (unit == 0) return problem("string contains a NUL character");
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    auto low16 = i + 1 < n ? readBigEndian(d_ + pos + 2 * (i + 1), 2) : 0;
                    if (low16 < 0xDC00 || low16 > 0xDFFF) return problem("invalid UTF-16 string");
                    ++i;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return problem("invalid UTF-16 string");
                }
            }
            break;
        case 0x8:
            if (low > 7 || !need(pos, low + 1u)) return problem("invalid uid");
            break;
        case 0xA:
            if (depth > kMaxDepth) return problem("nesting too deep");
            if (!count(low, pos, n) || n > UINT64_MAX / refSize_ || !need(pos, n * refSize_))
                return problem("invalid array");
            if (!refs(pos, n, depth + 1, total, height, false)) return false;
            ++height;
            break;
        case 0xD:
            if (depth > kMaxDepth) return problem("nesting too deep");
            if (!count(low, pos, n) || n > UINT64_MAX / 2 / refSize_ || !need(pos, 2 * n * refSize_))
                return problem("invalid dictionary");
            if (!refs(pos, n, depth + 1, total, height, true) ||
                !refs(pos + n * refSize_, n, depth + 1, total, height, false))
                return false;
            ++height;
            break;
        default: return problem("unsupported object");
        }
        nodes_[index] = total;
        heights_[index] = height;
        state_[index] = 2;
        return true;
    }

    const uint8_t* d_;
    size_t n_;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t numObjects_ = 0, top_ = 0, tableOffset_ = 0;
    std::vector<uint8_t> state_;   // 0 unseen, 1 being visited, 2 done
    std::vector<uint64_t> nodes_;  // values below an object once shared objects are expanded
    std::vector<size_t> heights_;  // container levels from an object down
    std::string problem_;
};

// ---- libplist tree -> Value ---------------------------------------------------------

bool toValue(plist_t node, Value& out, std::string* error);

bool stringOf(plist_t node, std::string& out, std::string* error) {
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    Malloced<char> text(raw);
    out = raw ? raw : "";
    return validUtf8(out) || fail(error, "string is not valid UTF-8");
}

bool dateOf(plist_t node, Value& out, std::string* error) {
    auto bin = binaryOfNode(node);
    if (bin.size() < 8 + 9 || bin[8] != 0x33) return fail(error, "unreadable date");
    uint64_t bits = readBigEndian(bin.data() + 9, 8);
    double seconds;
    std::memcpy(&seconds, &bits, 8);
    out = Value::Date{seconds};
    return true;
}

bool integerOf(plist_t node, Value& out, std::string* error) {
    uint64_t v = 0;
    plist_get_uint_val(node, &v);
    if (v <= static_cast<uint64_t>(INT64_MAX)) {
        out = static_cast<int64_t>(v);
        return true;
    }
    // Either a negative integer or an unsigned one above INT64_MAX, which Value holds as a real.
    auto bin = binaryOfNode(node);
    if (bin.size() < 9) return fail(error, "unreadable integer");
    if (bin[8] == 0x14)
        out = static_cast<double>(v);
    else
        out = static_cast<int64_t>(v);
    return true;
}

bool toValue(plist_t node, Value& out, std::string* error) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = b != 0;
        return true;
    }
    case PLIST_UINT: return integerOf(node, out, error);
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = d;
        return true;
    }
    case PLIST_KEY:
    case PLIST_STRING: {
        std::string s;
        if (!stringOf(node, s, error)) return false;
        out = std::move(s);
        return true;
    }
    case PLIST_DATA: {
        char* raw = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &raw, &length);
        Malloced<char> bytes(raw);
        const auto* p = reinterpret_cast<const uint8_t*>(raw);
        out = raw ? Value::Data(p, p + length) : Value::Data();
        return true;
    }
    case PLIST_DATE: return dateOf(node, out, error);
    case PLIST_ARRAY: {
        Value::Array items;
        uint32_t n = plist_array_get_size(node);
        items.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            items.emplace_back();
            if (!toValue(plist_array_get_item(node, i), items.back(), error)) return false;
        }
        out = std::move(items);
        return true;
    }
    case PLIST_DICT: {
        Value::Dictionary entries;
        plist_dict_iter raw = nullptr;
        plist_dict_new_iter(node, &raw);
        Malloced<void> iter(raw);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, raw, &rawKey, &item);
            Malloced<char> key(rawKey);
            if (!item) break;
            std::string k = rawKey ? rawKey : "";
            if (!validUtf8(k)) return fail(error, "dictionary key is not valid UTF-8");
            if (!toValue(item, entries[k], error)) return false;
        }
        out = std::move(entries);
        return true;
    }
    case PLIST_UID: {
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        out = Value::dictionary({{"CF$UID", Value(static_cast<unsigned long long>(uid))}});
        return true;
    }
    default: return fail(error, "unsupported property-list type");
    }
}

// ---- Value -> libplist tree ---------------------------------------------------------

bool isUidForm(const Value::Dictionary& d) {
    if (d.size() != 1) return false;
    const auto& [key, v] = *d.begin();
    return key == "CF$UID" && v.isInteger() && v.toInt() >= 0 && v.toInt() <= UINT32_MAX;
}

Node dateNode(double seconds, std::string* error) {
    if (!std::isfinite(seconds)) return fail(error, "invalid date"), nullptr;
    if (std::fabs(seconds) < 4e9) {
        auto micros = static_cast<int64_t>(std::llround(seconds * kMicro));
        int64_t sec = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
        int64_t usec = micros - sec * 1000000;
        if (sec >= INT32_MIN && sec <= INT32_MAX)
            return Node(plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>(usec)));
    }
    // Beyond what libplist's date constructor takes: let its date parser make the node
    // (whole seconds), for years 1 to 9999.
    Value::Date date{std::floor(seconds)};
    std::string iso = date.isoString();
    if (iso.size() != 20 || iso.compare(0, 4, "0000") == 0 || !validDate(iso))
        return fail(error, "date out of range"), nullptr;
    std::string xml = "<plist><date>" + iso + "</date></plist>";
    plist_t node = nullptr;
    {
        CLocaleScope c;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
    }
    if (!node || plist_get_node_type(node) != PLIST_DATE) {
        plist_free(node);
        return fail(error, "date out of range"), nullptr;
    }
    return Node(node);
}

Node toNode(const Value& v, size_t depth, std::string* error) {
    switch (v.type()) {
    case Value::Type::Null: return fail(error, "a null value can't be stored in a property list"), nullptr;
    case Value::Type::Bool: return Node(plist_new_bool(v.toBool() ? 1 : 0));
    case Value::Type::Integer: return Node(plist_new_uint(static_cast<uint64_t>(v.toInt())));
    case Value::Type::Real: return Node(plist_new_real(v.toDouble()));
    case Value::Type::String:
        if (!checkStoredString(v.asString(), "string", error)) return nullptr;
        return Node(plist_new_string(v.asString().c_str()));
    case Value::Type::Data: {
        static const char none = 0;
        const auto& d = v.asData();
        return Node(plist_new_data(d.empty() ? &none : reinterpret_cast<const char*>(d.data()), d.size()));
    }
    case Value::Type::Date: return dateNode(v.asDate().secondsSinceReferenceDate, error);
    case Value::Type::Array: {
        if (depth > kMaxDepth) return fail(error, "nesting too deep"), nullptr;
        Node array(plist_new_array());
        for (const auto& item : v.asArray()) {
            Node child = toNode(item, depth + 1, error);
            if (!child) return nullptr;
            plist_array_append_item(array.get(), child.release());
        }
        return array;
    }
    case Value::Type::Dictionary: {
        if (depth > kMaxDepth) return fail(error, "nesting too deep"), nullptr;
        const auto& entries = v.asDictionary();
        if (isUidForm(entries)) return Node(plist_new_uid(static_cast<uint64_t>(entries.begin()->second.toInt())));
        Node dict(plist_new_dict());
        for (const auto& [key, item] : entries) {
            if (!checkStoredString(key, "dictionary key", error)) return nullptr;
            Node child = toNode(item, depth + 1, error);
            if (!child) return nullptr;
            plist_dict_set_item(dict.get(), key.c_str(), child.release());
        }
        return dict;
    }
    }
    return nullptr;
}

std::optional<Value> parseBytes(const char* p, size_t n, std::string* error) {
    if (n == 0) return fail(error, "empty input"), std::nullopt;
    if (n > kMaxInput) return fail(error, "input too large"), std::nullopt;
    plist_t raw = nullptr;
    if (n >= 6 && std::memcmp(p, "bplist", 6) == 0) {
        if (!BinaryChecker(reinterpret_cast<const uint8_t*>(p), n).check(error)) return std::nullopt;
        plist_from_bin(p, static_cast<uint32_t>(n), &raw);
        if (!raw) return fail(error, "corrupt binary property list"), std::nullopt;
    } else {
        std::string_view doc(p, n);
        if (doc.substr(0, 3) == "\xEF\xBB\xBF") doc.remove_prefix(3);  // libplist refuses a byte-order mark
        size_t first = doc.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos || doc[first] != '<')
            return fail(error, "not a property list"), std::nullopt;
        if (!XmlChecker(doc).check(error)) return std::nullopt;
        CLocaleScope c;
        plist_from_xml(doc.data(), static_cast<uint32_t>(doc.size()), &raw);
        if (!raw) return fail(error, "malformed XML property list"), std::nullopt;
    }
    Node root(raw);
    Value out;
    if (!toValue(root.get(), out, error)) return std::nullopt;
    return out;
}

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::atomic<unsigned> tempCounter{0};
}  // namespace

std::optional<Value> parse(const Value::Data& bytes, std::string* error) {
    return parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
}

std::optional<Value> parse(const std::string& text, std::string* error) {
    return parseBytes(text.data(), text.size(), error);
}

std::optional<Value> readFile(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, systemError("couldn't open", path)), std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, "not a regular file: " + path), std::nullopt;
    }
    Value::Data bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            std::string text = systemError("couldn't read", path);
            ::close(fd);
            return fail(error, text), std::nullopt;
        }
        if (r == 0) break;
        if (bytes.size() + static_cast<size_t>(r) > kMaxInput) {
            ::close(fd);
            return fail(error, "file too large: " + path), std::nullopt;
        }
        bytes.insert(bytes.end(), buf, buf + r);
    }
    ::close(fd);
    std::string problem;
    auto value = parse(bytes, &problem);
    if (!value) fail(error, path + ": " + problem);
    return value;
}

std::optional<Value::Data> serialize(const Value& value, Format format, std::string* error) {
    Node root = toNode(value, 1, error);
    if (!root) return std::nullopt;
    char* bytes = nullptr;
    uint32_t length = 0;
    Value::Data out;
    if (format == Format::XML) {
        CLocaleScope c;
        plist_to_xml(root.get(), &bytes, &length);
        if (bytes) out.assign(bytes, bytes + length);
        plist_to_xml_free(bytes);
    } else {
        plist_to_bin(root.get(), &bytes, &length);
        if (bytes) out.assign(bytes, bytes + length);
        plist_to_bin_free(bytes);
    }
    if (out.empty()) return fail(error, "couldn't encode the property list"), std::nullopt;
    return out;
}

bool writeFile(const std::string& path, const Value& value, Format format, std::string* error) {
    auto bytes = serialize(value, format, error);
    if (!bytes) return false;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(error, systemError("couldn't create a temporary file for", path));
    bool ok = writeAll(fd, bytes->data(), bytes->size()) && ::fsync(fd) == 0;
    std::string problem = ok ? "" : systemError("couldn't write", path);
    if (::close(fd) != 0 && ok) {
        ok = false;
        problem = systemError("couldn't write", path);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        problem = systemError("couldn't replace", path);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(error, problem);
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
}  // namespace plist
