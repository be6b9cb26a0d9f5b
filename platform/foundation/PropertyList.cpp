#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <plist/plist.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RegularFile.h"
#include "platform/foundation/UTF8.h"

// XML and binary are read and written here; binary input is first checked by the strict
// structural checker below, then read as libplist 2.x reads it, and binary output is laid out as
// libplist lays it out. libplist (its C API only) still reads the rare forms it reads in its own
// way, and makes the dates its date constructor does not take.

namespace plist {
namespace {

constexpr size_t kMaxDepth = 512;           // containers inside containers
constexpr uint64_t kMaxNodes = 1ull << 23;  // values after expanding shared binary objects
constexpr size_t kMaxInput = UINT32_MAX;    // libplist takes 32-bit lengths
constexpr double kMicro = 1e6;
// Binary input may share objects; what it expands to is limited to this much plus four times
// the input's size, counting each value as kValueCost bytes besides its text or data.
constexpr uint64_t kDecodeAllowance = 64ull << 20;
constexpr uint64_t kValueCost = 32;
// The dates both formats read and write: 0001-01-01T00:00:00Z up to the end of 9999, in
// seconds since 2001-01-01.
constexpr double kMinDate = -63113904000.0;
constexpr double kMaxDate = 252423993600.0;  // 10000-01-01, excluded
constexpr int64_t kReferenceDateUnix = 978307200;

bool dateInRange(double seconds) { return seconds >= kMinDate && seconds < kMaxDate; }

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

bool checkStoredString(const std::string& s, const char* what, std::string* error) {
    if (s.find('\0') != std::string::npos) return fail(error, std::string(what) + " contains a NUL character");
    if (!utf8::isValid(s)) return fail(error, std::string(what) + " is not valid UTF-8");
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

// Decimal without leading zeros (other readers take "010" as octal) or 0x-hex, within
// [-2^63, 2^64 - 1]; values above INT64_MAX become the nearest real.
const char* parseInteger(std::string_view text, Value* out) {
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
    if (negative)
        *out = v == (1ull << 63) ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(v);
    else
        *out = Value(static_cast<unsigned long long>(v));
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

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

unsigned daysInMonth(int64_t y, unsigned m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// YYYY-MM-DDTHH:MM:SS[.fraction]Z in UTC: years 0001 to 9999 (what the writer writes), days
// the month has, no leap second. Seconds since the reference date.
bool parseDate(std::string_view text, double* out) {
    std::string_view s = trimmed(text);
    size_t i = 0;
    auto number = [&](size_t digits, long lo, long hi, long& v) {
        v = 0;
        for (size_t k = 0; k < digits; ++k, ++i) {
            if (i >= s.size() || !isDigit(s[i])) return false;
            v = v * 10 + (s[i] - '0');
        }
        return v >= lo && v <= hi;
    };
    auto literal = [&](char c) { return i < s.size() && s[i++] == c; };
    long year, month, day, hour, minute, second;
    if (!(number(4, 1, 9999, year) && literal('-') && number(2, 1, 12, month) && literal('-') &&
          number(2, 1, 31, day) && day <= long(daysInMonth(year, unsigned(month))) && literal('T') &&
          number(2, 0, 23, hour) && literal(':') && number(2, 0, 59, minute) && literal(':') &&
          number(2, 0, 59, second)))
        return false;
    double fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        double scale = 0.1;
        size_t start = i;
        for (; i < s.size() && isDigit(s[i]); ++i, scale /= 10) fraction += (s[i] - '0') * scale;
        if (i == start) return false;
    }
    if (!(literal('Z') && i == s.size())) return false;
    int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
    *out = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - kReferenceDateUnix) + fraction;
    return true;
}

// A date written the way parseDate reads, with a year outside 1 to 9999: a value the file
// holds that no writer can write again.
bool outOfRangeDate(std::string_view text) {
    std::string_view s = trimmed(text);
    size_t i = s.substr(0, 1) == "-" ? 1 : 0;
    const size_t first = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    if (i - first < 4) return false;
    const std::string_view year = s.substr(first, i - first);
    const bool inRange = s[0] != '-' && year.size() == 4 && year != "0000";
    double seconds = 0;
    return !inRange && parseDate("2000" + std::string(s.substr(i)), &seconds);
}

// The first character of raw text that XML 1.0 has no form for and the writer refuses
// ("U+0001"), or "".
std::string uncarriedCharacter(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool illegal = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
                             (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                              (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE);
        if (illegal) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", c < 0x20 ? unsigned(c) : 0xFFFEu + (s[i + 2] & 1));
            return code;
        }
    }
    return "";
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

// The characters XML 1.0 documents may hold (production Char).
bool isXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// ---- XML reader ---------------------------------------------------------------------

// Reads the document straight into a Value. Line ends are normalised to LF first (XML 1.0,
// 2.11), so a CR arrives only as the reference &#13;.
class XmlReader {
public:
    explicit XmlReader(std::string_view doc) {
        if (doc.find('\r') == std::string_view::npos) {
            s_ = doc;
            return;
        }
        normalised_.reserve(doc.size());
        for (size_t i = 0; i < doc.size(); ++i) {
            if (doc[i] != '\r') {
                normalised_ += doc[i];
            } else {
                normalised_ += '\n';
                if (i + 1 < doc.size() && doc[i + 1] == '\n') ++i;
            }
        }
        s_ = normalised_;
    }

    // The values dropped from their containers, one line each.
    const std::vector<std::string>& dropped() const { return dropped_; }

    std::optional<Value> read(std::string* error) {
        // A NUL is no XML character, and C-string readers of the file would cut it there.
        size_t nul = s_.find('\0');
        if (nul != std::string_view::npos) {
            tokenStart_ = nul;
            problem("NUL character");
        }
        Value out;
        bool ok = problem_.empty() && document(out);
        if (!ok && problem_.empty() && !dropping_.empty()) {
            // The root itself: the value is the whole file.
            problem_ = dropping_;
            where_ = droppingAt_;
        }
        if (!ok) {
            fail(error, "malformed XML property list: " + problem_ + " (byte " + std::to_string(where_) + ")");
            return std::nullopt;
        }
        return out;
    }

private:
    enum class Kind { Start, Empty, End, Text, Eof };
    struct Token {
        Kind kind = Kind::Eof;
        std::string_view name;
        std::string_view text;
        bool cdata = false;
    };

    bool problem(const char* text) {
        if (problem_.empty()) {
            problem_ = text;
            where_ = tokenStart_;
        }
        return false;
    }

    // A value that is well formed but that this reader does not take (a date beyond the years the
    // writers cover, a character XML has no form for): its container drops it and keeps the rest.
    bool drop(std::string why, size_t at) {
        dropping_ = std::move(why);
        droppingAt_ = at;
        return false;
    }
    // After a child failed: true when it was dropped, which is noted and forgotten.
    bool dropped(const std::string& where) {
        if (!problem_.empty() || dropping_.empty()) return false;
        dropped_.push_back(where + " dropped at byte " + std::to_string(droppingAt_) + ": " + dropping_);
        dropping_.clear();
        return true;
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
                t = Token{Kind::Text, {}, s_.substr(start, pos_ - 3 - start), true};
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
            t.cdata = false;
            if (t.name.empty()) return problem("invalid tag");
            // Attributes (only plist carries any): each a name, '=' and a quoted value, after
            // blanks; then an optional '/' (start tags only) and '>'. Anything else is no XML.
            auto blank = [&](size_t at) {
                return at < s_.size() && (s_[at] == ' ' || s_[at] == '\t' || s_[at] == '\n');
            };
            auto isNameChar = [&](size_t at) {
                const unsigned char c = static_cast<unsigned char>(s_[at]);
                return std::isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.';
            };
            bool selfClosing = false;
            for (;;) {
                const size_t before = pos_;
                while (blank(pos_)) ++pos_;
                if (pos_ >= s_.size()) return problem("unexpected end of input");
                if (s_[pos_] == '>') break;
                if (s_[pos_] == '/' && !closing) {
                    if (pos_ + 1 >= s_.size()) return problem("unexpected end of input");
                    if (s_[pos_ + 1] != '>') return problem("invalid tag");
                    selfClosing = true;
                    ++pos_;
                    break;
                }
                if (closing || pos_ == before || !isNameChar(pos_)) return problem("invalid tag");
                while (pos_ < s_.size() && isNameChar(pos_)) ++pos_;
                while (blank(pos_)) ++pos_;
                if (pos_ >= s_.size()) return problem("unexpected end of input");
                if (s_[pos_] != '=') return problem("invalid tag");
                ++pos_;
                while (blank(pos_)) ++pos_;
                if (pos_ >= s_.size()) return problem("unexpected end of input");
                const char quote = s_[pos_];
                if (quote != '"' && quote != '\'') return problem("invalid tag");
                const size_t close = s_.find(quote, pos_ + 1);
                if (close == std::string_view::npos) return problem("unexpected end of input");
                if (s_.substr(pos_ + 1, close - pos_ - 1).find('<') != std::string_view::npos)
                    return problem("invalid tag");
                pos_ = close + 1;
            }
            ++pos_;
            if (closing) {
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

    bool document(Value& out) {
        Token t;
        if (!nextMarkup(t)) return false;
        if (t.kind == Kind::Eof) return problem("no plist element");
        if (t.name != "plist") return problem("no plist element");
        if (t.kind != Kind::Start) return problem("empty plist element");
        if (!nextMarkup(t)) return false;
        if (t.kind == Kind::End && t.name == "plist") return problem("empty plist element");
        if (!value(t, 1, out)) return false;
        if (!nextMarkup(t)) return false;
        if (!(t.kind == Kind::End && t.name == "plist"))
            return problem(t.kind == Kind::Eof ? "unexpected end of input" : "more than one root value");
        if (!nextMarkup(t)) return false;
        if (t.kind != Kind::Eof) return problem("content after the plist element");
        return true;
    }

    // Character data with its references replaced: the five predefined entities and
    // character references to characters XML allows.
    bool appendDecoded(std::string_view s, std::string& out) {
        for (size_t i = 0; i < s.size();) {
            size_t amp = s.find('&', i);
            if (amp == std::string_view::npos) {
                out.append(s.substr(i));
                break;
            }
            out.append(s.substr(i, amp - i));
            size_t semi = s.find(';', amp);
            if (semi == std::string_view::npos) return problem("unterminated reference");
            std::string_view name = s.substr(amp + 1, semi - amp - 1);
            i = semi + 1;
            static const std::pair<std::string_view, char> entities[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
            bool named = false;
            for (const auto& [entity, c] : entities) {
                if (name == entity) {
                    out += c;
                    named = true;
                }
            }
            if (named) continue;
            if (name.size() < 2 || name[0] != '#') return problem("unknown entity");
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty()) return problem("invalid character reference");
            uint32_t cp = 0;
            for (char c : digits) {
                if (!(hex ? isHexDigit(c) : isDigit(c))) return problem("invalid character reference");
                cp = cp * (hex ? 16 : 10) + (isDigit(c) ? uint32_t(c - '0') : uint32_t(std::tolower(c) - 'a' + 10));
                if (cp > 0x10FFFF) return problem("invalid character reference");
            }
            if (!isXmlChar(cp)) return problem("reference to a character XML does not allow");
            utf8::append(out, cp);
        }
        return true;
    }

    // Text content up to </name>; comments and CDATA may split it.
    bool content(const Token& start, std::string& out) {
        out.clear();
        uncarried_.clear();
        if (start.kind == Kind::Empty) return true;
        Token t;
        for (;;) {
            if (!next(t)) return false;
            if (t.kind == Kind::Text) {
                if (uncarried_.empty()) uncarried_ = uncarriedCharacter(t.text);
                if (t.cdata)
                    out.append(t.text);
                else if (!appendDecoded(t.text, out))
                    return false;
            } else if (t.kind == Kind::End && t.name == start.name) {
                return true;
            } else if (t.kind == Kind::Eof) {
                return problem("unexpected end of input");
            } else {
                return problem("unexpected element in a scalar");
            }
        }
    }

    bool text(const Token& start, std::string& out, const char* what, const char* kind) {
        const size_t at = tokenStart_;
        if (!content(start, out)) return false;
        if (!utf8::isValid(out)) return problem(what);
        if (!uncarried_.empty())
            return drop(std::string(kind) + " holds " + uncarried_ + ", which XML can't carry", at);
        return true;
    }

    bool value(const Token& start, size_t depth, Value& out) {
        const size_t at = tokenStart_;
        if (start.kind == Kind::Eof) return problem("unexpected end of input");
        if (start.kind == Kind::End) return problem("unexpected end tag");
        std::string_view name = start.name;
        if (name == "dict" || name == "array") {
            if (depth > kMaxDepth) return problem("nesting too deep");
            bool dict = name == "dict";
            out = dict ? Value(Value::Dictionary()) : Value(Value::Array());
            if (start.kind == Kind::Empty) return true;
            Token t;
            for (;;) {
                if (!nextMarkup(t)) return false;
                if (t.kind == Kind::Eof) return problem("unexpected end of input");
                if (t.kind == Kind::End) return t.name == name || problem("mismatched end tag");
                if (dict) {
                    if (t.name != "key") return problem("expected a key");
                    std::string key;
                    const bool keyTaken = text(t, key, "dictionary key is not valid UTF-8", "dictionary key");
                    if (!keyTaken && !problem_.empty()) return false;
                    const std::string keyDropped = std::move(dropping_);
                    const size_t keyAt = droppingAt_;
                    dropping_.clear();
                    if (!nextMarkup(t)) return false;
                    if (t.kind == Kind::Eof) return problem("unexpected end of input");
                    if (t.kind == Kind::End || t.name == "key") return problem("key without a value");
                    Value item;
                    const bool taken = value(t, depth + 1, item);
                    if (!keyDropped.empty()) drop(keyDropped, keyAt);
                    if (!taken || !keyDropped.empty()) {
                        if (dropped("the value of a key")) continue;
                        return false;
                    }
                    (*out.dictionaryPtr())[key] = std::move(item);  // a repeated key: the last one counts
                } else {
                    Value item;
                    if (!value(t, depth + 1, item)) {
                        if (dropped("an array item")) continue;
                        return false;
                    }
                    out.arrayPtr()->push_back(std::move(item));
                }
            }
        }
        if (name == "true" || name == "false") {
            if (!content(start, text_)) return false;
            out = name == "true";
            return isBlank(text_) || problem("text in a boolean");
        }
        if (name == "string") {
            std::string s;
            if (!text(start, s, "string is not valid UTF-8", "string")) return false;
            out = std::move(s);
            return true;
        }
        if (name == "key") return problem("key outside a dictionary");
        if (name == "integer" || name == "real" || name == "date" || name == "data") {
            if (!content(start, text_)) return false;
            if (name == "integer") {
                const char* p = parseInteger(text_, &out);
                return !p || problem(p);
            }
            if (name == "real") {
                if (!validReal(text_)) return problem("invalid real");
                std::string number(trimmed(text_));
                CLocaleScope c;
                out = std::strtod(number.c_str(), nullptr);  // overflow gives infinity, as in binary files
                return true;
            }
            if (name == "date") {
                double seconds = 0;
                if (!parseDate(text_, &seconds))
                    return outOfRangeDate(text_) ? drop("date out of range (years 1 to 9999)", at)
                                                 : problem("invalid date");
                out = Value::Date{seconds};
                return true;
            }
            if (!validBase64(text_)) return problem("invalid base64 data");
            out = base64::decode(text_);
            return true;
        }
        return problem("unknown element");
    }

    std::string normalised_;
    std::string_view s_;
    size_t pos_ = 0;
    size_t tokenStart_ = 0;
    std::string text_;
    std::string problem_;
    size_t where_ = 0;
    std::string uncarried_;  // of the last content()
    std::string dropping_;   // why the value being read is dropped
    size_t droppingAt_ = 0;
    std::vector<std::string> dropped_;
};

// ---- binary structure ---------------------------------------------------------------

// The 32-byte trailer at the end of a binary list of `size` bytes, checked against that size; the
// problem in *problem otherwise.
struct BinaryTrailer {
    size_t offsetSize = 0, refSize = 0;
    uint64_t numObjects = 0, top = 0, tableOffset = 0;

    bool read(const uint8_t* t, uint64_t size, std::string* problem) {
        if (size < 8 + 1 + 32) return fail(problem, "too short");
        offsetSize = t[6];
        refSize = t[7];
        numObjects = readBigEndian(t + 8, 8);
        top = readBigEndian(t + 16, 8);
        tableOffset = readBigEndian(t + 24, 8);
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return fail(problem, "invalid trailer");
        if (numObjects == 0 || top >= numObjects) return fail(problem, "invalid trailer");
        if (tableOffset < 9 || tableOffset > size - 32) return fail(problem, "offset table out of range");
        if (numObjects > (size - 32 - tableOffset) / offsetSize) return fail(problem, "offset table out of range");
        return true;
    }
};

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
        BinaryTrailer t;
        std::string why;
        if (!t.read(d_ + n_ - 32, n_, &why)) return problem(why);
        offsetSize_ = t.offsetSize;
        refSize_ = t.refSize;
        numObjects_ = t.numObjects;
        top_ = t.top;
        tableOffset_ = t.tableOffset;
        state_.assign(numObjects_, 0);
        nodes_.assign(numObjects_, 0);
        bytes_.assign(numObjects_, 0);
        heights_.assign(numObjects_, 0);
        budget_ = kDecodeAllowance + 4 * uint64_t(n_);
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

    bool refs(uint64_t pos, uint64_t n, size_t depth, uint64_t& total, uint64_t& bytes, size_t& height, bool keys) {
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t ref = readBigEndian(d_ + pos + i * refSize_, refSize_);
            if (ref >= numObjects_) return problem("object reference out of range");
            if (keys && !stringObject(ref)) return problem("dictionary key is not a string");
            if (!visit(ref, depth)) return false;
            height = std::max(height, heights_[ref]);
            total += nodes_[ref];
            bytes += bytes_[ref];
            if (total > kMaxNodes) return problem("too many objects");
            if (bytes > budget_) return problem("too large once shared objects are expanded");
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
        uint64_t bytes = kValueCost;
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
                // One out of range is dropped by its container (toValue); at the root it is the file.
                if (!dateInRange(seconds) && depth == 1) return problem("date out of range");
                break;
            }
            case 0x4:
                if (!count(low, pos, n) || !need(pos, n)) return false;
                bytes += n;
                break;
            case 0x5:
                if (!count(low, pos, n) || !need(pos, n)) return false;
                bytes += n;
                if (std::memchr(d_ + pos, 0, n)) return problem("string contains a NUL character");
                break;
            case 0x6:
                if (!count(low, pos, n) || n > UINT64_MAX / 2 || !need(pos, n * 2)) return problem("invalid string");
                bytes += 3 * n;  // UTF-8 takes at most three bytes per unit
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
                if (!refs(pos, n, depth + 1, total, bytes, height, false)) return false;
                ++height;
                break;
            case 0xD:
                if (depth > kMaxDepth) return problem("nesting too deep");
                if (!count(low, pos, n) || n > UINT64_MAX / 2 / refSize_ || !need(pos, 2 * n * refSize_))
                    return problem("invalid dictionary");
                if (!refs(pos, n, depth + 1, total, bytes, height, true) ||
                    !refs(pos + n * refSize_, n, depth + 1, total, bytes, height, false))
                    return false;
                ++height;
                break;
            default: return problem("unsupported object");
        }
        nodes_[index] = total;
        bytes_[index] = bytes;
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
    std::vector<uint64_t> bytes_;  // their cost against the budget
    uint64_t budget_ = 0;
    std::vector<size_t> heights_;  // container levels from an object down
    std::string problem_;
};

// ---- libplist tree -> Value ---------------------------------------------------------

// Values a container drops and keeps the rest: pending while the one being read is dropped.
struct Drops {
    bool pending = false;
    std::vector<std::string> lines;
    // After a child failed: true when it was dropped, which is noted and forgotten.
    bool dropped(const std::string& where, const std::string* error) {
        if (!pending) return false;
        pending = false;
        lines.push_back(where + " dropped: " + (error ? *error : std::string("unreadable")));
        return true;
    }
};

bool toValue(plist_t node, Value& out, std::string* error, Drops& drops);

bool stringOf(plist_t node, std::string& out, std::string* error) {
    char* raw = nullptr;
    plist_get_string_val(node, &raw);
    Malloced<char> text(raw);
    out = raw ? raw : "";
    return utf8::isValid(out) || fail(error, "string is not valid UTF-8");
}

// The date of a binary date object's eight bytes; one out of range is dropped by its container.
bool storedDate(const uint8_t* bytes, Value& out, std::string* error, Drops& drops) {
    uint64_t bits = readBigEndian(bytes, 8);
    double seconds;
    std::memcpy(&seconds, &bits, 8);
    if (!dateInRange(seconds)) {
        drops.pending = true;
        return fail(error, "date out of range (years 1 to 9999)");
    }
    out = Value::Date{seconds};
    return true;
}

bool dateOf(plist_t node, Value& out, std::string* error, Drops& drops) {
    auto bin = binaryOfNode(node);
    if (bin.size() < 8 + 9 || bin[8] != 0x33) return fail(error, "unreadable date");
    return storedDate(bin.data() + 9, out, error, drops);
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

bool toValue(plist_t node, Value& out, std::string* error, Drops& drops) {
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
        case PLIST_DATE: return dateOf(node, out, error, drops);
        case PLIST_ARRAY: {
            // The iterator walks libplist's list once; reading by index would walk it per item.
            Value::Array items;
            items.reserve(plist_array_get_size(node));
            plist_array_iter raw = nullptr;
            plist_array_new_iter(node, &raw);
            Malloced<void> iter(raw);
            for (;;) {
                plist_t item = nullptr;
                plist_array_next_item(node, raw, &item);
                if (!item) break;
                items.emplace_back();
                if (!toValue(item, items.back(), error, drops)) {
                    items.pop_back();
                    if (drops.dropped("an array item", error)) continue;
                    return false;
                }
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
                if (!utf8::isValid(k)) return fail(error, "dictionary key is not valid UTF-8");
                Value v;
                if (!toValue(item, v, error, drops)) {
                    if (drops.dropped("the value of a key", error)) continue;
                    return false;
                }
                entries[k] = std::move(v);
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

// ---- binary -> Value ----------------------------------------------------------------

// Reads input the checker passed straight into a Value, giving what libplist's reader and
// toValue give: integers of up to four bytes unsigned, of eight signed, of sixteen by their low
// eight bytes (a real above INT64_MAX); four-byte reals widened; UTF-16 text as UTF-8; a date out
// of range dropped by its container; a key given twice keeps its last value. A UID of another
// size than one, two or four bytes sends the whole input to libplist instead (answers nullopt).
class BinaryReader {
public:
    BinaryReader(const uint8_t* data, size_t size) : d_(data) {
        const uint8_t* t = data + size - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        top_ = readBigEndian(t + 16, 8);
        tableOffset_ = readBigEndian(t + 24, 8);
    }

    std::optional<bool> read(Value& out, std::string* error, Drops& drops) {
        bool ok = object(top_, out, error, drops);
        if (unsupported_) return std::nullopt;
        return ok;
    }

private:
    // A length the checker passed: the low nibble, or the integer object after the marker.
    uint64_t count(uint8_t low, uint64_t& pos) const {
        if (low != 0xF) return low;
        uint64_t size = 1ull << (d_[pos] & 0xF);
        uint64_t n = readBigEndian(d_ + pos + 1, size);
        pos += 1 + size;
        return n;
    }
    uint64_t ref(uint64_t pos, uint64_t i) const { return readBigEndian(d_ + pos + i * refSize_, refSize_); }

    bool text(const char* p, uint64_t n, std::string& out, const char* what, std::string* error) {
        out.assign(p, n);
        return utf8::isValid(out) || fail(error, std::string(what) + " is not valid UTF-8");
    }
    void utf16(uint64_t pos, uint64_t n, std::string& out) const {
        out.clear();
        out.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            uint32_t unit = static_cast<uint32_t>(readBigEndian(d_ + pos + 2 * i, 2));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                uint32_t second = static_cast<uint32_t>(readBigEndian(d_ + pos + 2 * ++i, 2));
                unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
            }
            utf8::append(out, unit);
        }
    }
    // A string or key object as UTF-8.
    bool string(uint64_t index, std::string& out, const char* what, std::string* error) {
        uint64_t off = readBigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
        uint64_t pos = off + 1;
        uint64_t n = count(d_[off] & 0xF, pos);
        if ((d_[off] >> 4) == 0x5) return text(reinterpret_cast<const char*>(d_ + pos), n, out, what, error);
        utf16(pos, n, out);
        return true;
    }

    bool object(uint64_t index, Value& out, std::string* error, Drops& drops) {
        uint64_t off = readBigEndian(d_ + tableOffset_ + index * offsetSize_, offsetSize_);
        uint8_t low = d_[off] & 0xF;
        uint64_t pos = off + 1;
        switch (d_[off] >> 4) {
            case 0x0: out = low == 0x9; return true;
            case 0x1: {
                uint64_t v = low == 4 ? readBigEndian(d_ + pos + 8, 8) : readBigEndian(d_ + pos, 1ull << low);
                if (low == 4 && v > static_cast<uint64_t>(INT64_MAX))
                    out = static_cast<double>(v);
                else
                    out = static_cast<int64_t>(v);
                return true;
            }
            case 0x2: {
                uint64_t bits = readBigEndian(d_ + pos, 1ull << low);
                if (low == 2) {
                    float f;
                    uint32_t narrow = static_cast<uint32_t>(bits);
                    std::memcpy(&f, &narrow, 4);
                    out = static_cast<double>(f);
                } else {
                    double d;
                    std::memcpy(&d, &bits, 8);
                    out = d;
                }
                return true;
            }
            case 0x3: return storedDate(d_ + pos, out, error, drops);
            case 0x4: {
                uint64_t n = count(low, pos);
                out = Value::Data(d_ + pos, d_ + pos + n);
                return true;
            }
            case 0x5:
            case 0x6: {
                std::string s;
                if (!string(index, s, "string", error)) return false;
                out = std::move(s);
                return true;
            }
            case 0x8: {
                if (low != 0 && low != 1 && low != 3) return unsupported();  // one, two or four bytes
                uint64_t uid = readBigEndian(d_ + pos, low + 1u);
                out = Value::dictionary({{"CF$UID", Value(static_cast<unsigned long long>(uid))}});
                return true;
            }
            case 0xA: {
                uint64_t n = count(low, pos);
                Value::Array items;
                items.reserve(n);
                for (uint64_t i = 0; i < n; ++i) {
                    items.emplace_back();
                    if (!object(ref(pos, i), items.back(), error, drops)) {
                        items.pop_back();
                        if (unsupported_) return false;
                        if (drops.dropped("an array item", error)) continue;
                        return false;
                    }
                }
                out = std::move(items);
                return true;
            }
            default: {  // 0xD, as the checker passed only these
                uint64_t n = count(low, pos);
                Value::Dictionary entries;
                for (uint64_t i = 0; i < n; ++i) {
                    std::string key;
                    if (!string(ref(pos, i), key, "dictionary key", error)) return false;
                    Value v;
                    if (!object(ref(pos + n * refSize_, i), v, error, drops)) {
                        if (unsupported_) return false;
                        if (drops.dropped("the value of a key", error)) continue;
                        return false;
                    }
                    entries[key] = std::move(v);
                }
                out = std::move(entries);
                return true;
            }
        }
    }
    bool unsupported() {
        unsupported_ = true;
        return false;
    }

    const uint8_t* d_;
    uint8_t offsetSize_ = 0, refSize_ = 0;
    uint64_t top_ = 0, tableOffset_ = 0;
    bool unsupported_ = false;
};

// ---- Value -> libplist tree ---------------------------------------------------------

bool isUidForm(const Value::Dictionary& d) {
    if (d.size() != 1) return false;
    const auto& [key, v] = *d.begin();
    return key == "CF$UID" && v.isInteger() && v.toInt() >= 0 && v.toInt() <= UINT32_MAX;
}

// The double libplist's date constructor stores for a date (whole seconds and microseconds,
// as plist_new_date keeps them), or nullopt beyond the seconds it takes.
std::optional<double> constructedDate(double seconds) {
    if (!(std::fabs(seconds) < 4e9)) return std::nullopt;
    auto micros = static_cast<int64_t>(std::llround(seconds * kMicro));
    int64_t sec = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
    int64_t usec = micros - sec * 1000000;
    if (sec < INT32_MIN || sec > INT32_MAX) return std::nullopt;
    return static_cast<double>(sec) + static_cast<double>(usec) / 1000000;
}

// A date beyond what libplist's date constructor takes, made by its date parser (whole seconds).
Node parsedDateNode(double seconds, std::string* error) {
    std::string iso = Value::Date{std::floor(seconds)}.isoString();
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

// ---- binary writer --------------------------------------------------------------------

// bplist00 laid out object for object as libplist lays it out, without building its tree:
// objects in depth-first order (a dictionary's key before its value), equal scalars (numbers,
// booleans, dates, UIDs, strings, and keys among keys) stored once, data and containers each
// time; references and offsets as wide as the counts need.
class BinaryWriter {
public:
    explicit BinaryWriter(std::string* error) : error_(error) {}

    std::optional<Value::Data> document(const Value& root) {
        if (!collect(root, 1)) return std::nullopt;
        refSize_ = neededBytes(objects_.size());
        out_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
        std::vector<uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            offsets.push_back(out_.size());
            write(object);
        }
        const uint64_t tableOffset = out_.size();
        const uint8_t offsetSize = neededBytes(tableOffset);
        for (uint64_t offset : offsets) bigEndian(offset, offsetSize);
        out_.insert(out_.end(), 6, 0);
        out_.push_back(offsetSize);
        out_.push_back(refSize_);
        bigEndian(objects_.size(), 8);
        bigEndian(0, 8);  // the root is the first object
        bigEndian(tableOffset, 8);
        return std::move(out_);
    }

private:
    enum class Kind { Bool, Integer, Real, String, Key, Data, Date, Uid, Array, Dictionary };
    struct Object {
        Kind kind;
        const Value* value;      // all but keys
        const std::string* key;  // keys
        std::vector<size_t> refs;
        Value::Data dateBytes;
    };

    static uint8_t neededBytes(uint64_t n) { return n < 256 ? 1 : n < 65536 ? 2 : n < 4294967296ull ? 4 : 8; }

    // The object's index; a scalar equal to one stored before is that one.
    std::optional<size_t> scalar(Kind kind, std::string identity, Object object) {
        identity.insert(identity.begin(), char(kind));
        auto [found, added] = scalars_.try_emplace(std::move(identity), objects_.size());
        if (added) objects_.push_back(std::move(object));
        return found->second;
    }
    static std::string bitsOf(uint64_t bits) { return std::string(reinterpret_cast<const char*>(&bits), 8); }

    std::optional<size_t> collect(const Value& v, size_t depth) {
        switch (v.type()) {
            case Value::Type::Null:
                return fail(error_, "a null value can't be stored in a property list"), std::nullopt;
            case Value::Type::Bool:
                return scalar(Kind::Bool, v.toBool() ? "1" : "0", {Kind::Bool, &v, nullptr, {}, {}});
            case Value::Type::Integer:
                return scalar(Kind::Integer, bitsOf(uint64_t(v.toInt())), {Kind::Integer, &v, nullptr, {}, {}});
            case Value::Type::Real: {
                const double d = v.toDouble();
                uint64_t bits = 0;
                std::memcpy(&bits, &d, 8);
                return scalar(Kind::Real, bitsOf(bits), {Kind::Real, &v, nullptr, {}, {}});
            }
            case Value::Type::String:
                if (!checkStoredString(v.asString(), "string", error_)) return std::nullopt;
                return scalar(Kind::String, v.asString(), {Kind::String, &v, nullptr, {}, {}});
            case Value::Type::Data: objects_.push_back({Kind::Data, &v, nullptr, {}, {}}); return objects_.size() - 1;
            case Value::Type::Date: {
                // The double libplist stores for the date, so that files keep the bytes they had.
                const double seconds = v.asDate().secondsSinceReferenceDate;
                if (!std::isfinite(seconds)) return fail(error_, "invalid date"), std::nullopt;
                if (!dateInRange(seconds)) return fail(error_, "date out of range (years 1 to 9999)"), std::nullopt;
                Value::Data bytes;
                if (std::optional<double> stored = constructedDate(seconds)) {
                    uint64_t bits;
                    std::memcpy(&bits, &*stored, 8);
                    bytes.push_back(0x33);
                    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(bits >> shift));
                } else {
                    Node node = parsedDateNode(seconds, error_);
                    if (!node) return std::nullopt;
                    const std::vector<uint8_t> single = binaryOfNode(node.get());
                    if (single.size() < 17 || single[8] != 0x33) return fail(error_, "invalid date"), std::nullopt;
                    bytes.assign(single.begin() + 8, single.begin() + 17);
                }
                std::string identity(bytes.begin(), bytes.end());
                return scalar(Kind::Date, std::move(identity), {Kind::Date, &v, nullptr, {}, std::move(bytes)});
            }
            case Value::Type::Array: {
                if (depth > kMaxDepth) return fail(error_, "nesting too deep"), std::nullopt;
                const size_t index = objects_.size();
                objects_.push_back({Kind::Array, &v, nullptr, {}, {}});
                std::vector<size_t> refs;
                refs.reserve(v.asArray().size());
                for (const Value& item : v.asArray()) {
                    std::optional<size_t> child = collect(item, depth + 1);
                    if (!child) return std::nullopt;
                    refs.push_back(*child);
                }
                objects_[index].refs = std::move(refs);
                return index;
            }
            case Value::Type::Dictionary: {
                if (depth > kMaxDepth) return fail(error_, "nesting too deep"), std::nullopt;
                const auto& entries = v.asDictionary();
                if (isUidForm(entries))
                    return scalar(Kind::Uid, bitsOf(uint64_t(entries.begin()->second.toInt())),
                                  {Kind::Uid, &entries.begin()->second, nullptr, {}, {}});
                const size_t index = objects_.size();
                objects_.push_back({Kind::Dictionary, &v, nullptr, {}, {}});
                std::vector<size_t> keys, values;
                keys.reserve(entries.size());
                values.reserve(entries.size());
                for (const auto& [key, item] : entries) {
                    if (!checkStoredString(key, "dictionary key", error_)) return std::nullopt;
                    keys.push_back(*scalar(Kind::Key, key, {Kind::Key, nullptr, &key, {}, {}}));
                    std::optional<size_t> child = collect(item, depth + 1);
                    if (!child) return std::nullopt;
                    values.push_back(*child);
                }
                keys.insert(keys.end(), values.begin(), values.end());
                objects_[index].refs = std::move(keys);
                return index;
            }
        }
        return std::nullopt;
    }

    void bigEndian(uint64_t v, unsigned size) {
        for (unsigned i = size; i-- > 0;) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void integer(uint64_t v) {
        const uint8_t size = neededBytes(v);
        out_.push_back(uint8_t(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        bigEndian(v, size);
    }
    void marker(uint8_t type, size_t count) {
        out_.push_back(uint8_t(type | (count < 15 ? count : 0x0F)));
        if (count >= 15) integer(count);
    }
    void text(const std::string& s) {
        if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            marker(0x50, s.size());
            out_.insert(out_.end(), s.begin(), s.end());
            return;
        }
        std::vector<uint16_t> units;
        for (size_t i = 0; i < s.size();) {
            const size_t n = utf8::sequenceLength(s, i);
            auto byte = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[i + k])); };
            uint32_t c =
                n == 1   ? byte(0)
                : n == 2 ? (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)
                : n == 3 ? (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)
                         : (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
            if (c >= 0x10000) {
                c -= 0x10000;
                units.push_back(uint16_t(0xD800 | (c >> 10)));
                units.push_back(uint16_t(0xDC00 | (c & 0x3FF)));
            } else {
                units.push_back(uint16_t(c));
            }
            i += n;
        }
        marker(0x60, units.size());
        for (uint16_t u : units) bigEndian(u, 2);
    }
    void write(const Object& o) {
        switch (o.kind) {
            case Kind::Bool: out_.push_back(o.value->toBool() ? 0x09 : 0x08); break;
            case Kind::Integer: integer(uint64_t(o.value->toInt())); break;
            case Kind::Real: {
                const double d = o.value->toDouble();
                if (d == double(float(d))) {
                    const float f = float(d);
                    uint32_t bits = 0;
                    std::memcpy(&bits, &f, 4);
                    out_.push_back(0x22);
                    bigEndian(bits, 4);
                } else {
                    uint64_t bits = 0;
                    std::memcpy(&bits, &d, 8);
                    out_.push_back(0x23);
                    bigEndian(bits, 8);
                }
                break;
            }
            case Kind::String: text(o.value->asString()); break;
            case Kind::Key: text(*o.key); break;
            case Kind::Data: {
                const Value::Data& d = o.value->asData();
                marker(0x40, d.size());
                out_.insert(out_.end(), d.begin(), d.end());
                break;
            }
            case Kind::Date: out_.insert(out_.end(), o.dateBytes.begin(), o.dateBytes.end()); break;
            case Kind::Uid: {
                const uint64_t id = uint64_t(o.value->toInt());
                const uint8_t size = neededBytes(id);
                out_.push_back(uint8_t(0x80 | (size - 1)));
                bigEndian(id, size);
                break;
            }
            case Kind::Array:
            case Kind::Dictionary:
                marker(o.kind == Kind::Array ? 0xA0 : 0xD0, o.kind == Kind::Array ? o.refs.size() : o.refs.size() / 2);
                for (size_t ref : o.refs) bigEndian(ref, refSize_);
                break;
        }
    }

    std::string* error_;
    std::vector<Object> objects_;
    std::unordered_map<std::string, size_t> scalars_;
    uint8_t refSize_ = 1;
    Value::Data out_;
};

// ---- XML writer ---------------------------------------------------------------------

// Well-formed XML 1.0 that other readers take back unchanged: markup characters and CR as
// references (a raw CR would read back as LF); characters XML cannot carry at all (C0
// controls other than tab and LF, U+FFFE, U+FFFF) are refused.
class XmlWriter {
public:
    explicit XmlWriter(std::string* error) : error_(error) {}

    std::optional<Value::Data> document(const Value& root) {
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        if (!value(root, 1, 0)) return std::nullopt;
        out_ += "</plist>\n";
        return Value::Data(out_.begin(), out_.end());
    }

private:
    bool text(const std::string& s, const char* what) {
        if (!checkStoredString(s, what, error_)) return false;
        for (size_t i = 0; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            switch (c) {
                case '&': out_ += "&amp;"; continue;
                case '<': out_ += "&lt;"; continue;
                case '>': out_ += "&gt;"; continue;  // "]]>" may not appear in text
                case '\r': out_ += "&#13;"; continue;
                default: break;
            }
            bool illegal = (c < 0x20 && c != '\t' && c != '\n') ||
                           (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                            (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE);
            if (illegal) {
                char code[8];
                std::snprintf(code, sizeof code, "%04X", c < 0x20 ? unsigned(c) : 0xFFFEu + (s[i + 2] & 1));
                return fail(error_, std::string(what) + " holds U+" + code + ", which XML can't carry");
            }
            out_ += static_cast<char>(c);
        }
        return true;
    }

    void indent(size_t level) { out_.append(level, '\t'); }

    bool value(const Value& v, size_t depth, size_t level) {
        indent(level);
        switch (v.type()) {
            case Value::Type::Null: return fail(error_, "a null value can't be stored in a property list");
            case Value::Type::Bool: out_ += v.toBool() ? "<true/>\n" : "<false/>\n"; return true;
            case Value::Type::Integer: out_ += "<integer>" + std::to_string(v.toInt()) + "</integer>\n"; return true;
            case Value::Type::Real: {
                double d = v.toDouble();
                out_ += "<real>";
                if (std::isnan(d)) {
                    out_ += "nan";
                } else if (std::isinf(d)) {
                    out_ += d > 0 ? "+infinity" : "-infinity";
                } else {
                    char buf[64];
                    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);  // shortest exact form; keeps "-0"
                    out_.append(buf, ec == std::errc() ? end : buf);
                }
                out_ += "</real>\n";
                return true;
            }
            case Value::Type::String:
                out_ += "<string>";
                if (!text(v.asString(), "string")) return false;
                out_ += "</string>\n";
                return true;
            case Value::Type::Data: {
                const auto& d = v.asData();
                out_ += "<data>";
                const std::string encoded = base64::encode(d, 68);
                for (size_t at = 0; at < encoded.size();) {
                    size_t end = std::min(encoded.find('\n', at), encoded.size());
                    out_ += '\n';
                    indent(level);
                    out_.append(encoded, at, end - at);
                    at = end + 1;
                }
                if (!d.empty()) {
                    out_ += '\n';
                    indent(level);
                }
                out_ += "</data>\n";
                return true;
            }
            case Value::Type::Date: {
                // Whole seconds, always rounded down.
                double seconds = v.asDate().secondsSinceReferenceDate;
                if (!std::isfinite(seconds)) return fail(error_, "invalid date");
                if (!dateInRange(seconds)) return fail(error_, "date out of range (years 1 to 9999)");
                out_ += "<date>" + Value::Date{std::floor(seconds)}.isoString() + "</date>\n";
                return true;
            }
            case Value::Type::Array: {
                if (depth > kMaxDepth) return fail(error_, "nesting too deep");
                if (v.asArray().empty()) {
                    out_ += "<array/>\n";
                    return true;
                }
                out_ += "<array>\n";
                for (const Value& item : v.asArray())
                    if (!value(item, depth + 1, level + 1)) return false;
                indent(level);
                out_ += "</array>\n";
                return true;
            }
            case Value::Type::Dictionary: {
                if (depth > kMaxDepth) return fail(error_, "nesting too deep");
                if (v.asDictionary().empty()) {
                    out_ += "<dict/>\n";
                    return true;
                }
                out_ += "<dict>\n";
                for (const auto& [key, item] : v.asDictionary()) {
                    indent(level + 1);
                    out_ += "<key>";
                    if (!text(key, "dictionary key")) return false;
                    out_ += "</key>\n";
                    if (!value(item, depth + 1, level + 1)) return false;
                }
                indent(level);
                out_ += "</dict>\n";
                return true;
            }
        }
        return false;
    }

    std::string* error_;
    std::string out_;
};

// One log line for each value dropped from its container, naming the file when there is one.
void logDropped(const std::vector<std::string>& lines, const std::string* source) {
    for (const std::string& line : lines)
        KXLog("err: %s: %s", source ? source->c_str() : "property list", line.c_str());
}

// False as soon as the start of `bytes` shows neither a binary list nor an XML document; *decided
// turns true once it shows one of them (an all-blank start leaves it undecided).
bool looksLikePropertyList(const Value::Data& bytes, bool& decided) {
    std::string_view doc(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (doc.size() < 6) return true;
    if (doc.substr(0, 6) == "bplist") return decided = true;
    if (doc.substr(0, 3) == "\xEF\xBB\xBF") doc.remove_prefix(3);
    size_t first = doc.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return true;
    decided = true;
    return doc[first] == '<';
}

std::optional<Value> parseBytes(const char* p, size_t n, std::string* error, const std::string* source = nullptr,
                                bool directBinary = true) {
    if (n == 0) return fail(error, "empty input"), std::nullopt;
    if (n > kMaxInput) return fail(error, "input too large"), std::nullopt;
    plist_t raw = nullptr;
    if (n >= 6 && std::memcmp(p, "bplist", 6) == 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(p);
        if (!BinaryChecker(bytes, n).check(error)) return std::nullopt;
        Value out;
        Drops drops;
        std::string problem;
        if (std::optional<bool> read =
                directBinary ? BinaryReader(bytes, n).read(out, &problem, drops) : std::nullopt) {
            if (!*read) return fail(error, problem), std::nullopt;
            logDropped(drops.lines, source);
            return out;
        }
        plist_from_bin(p, static_cast<uint32_t>(n), &raw);
        if (!raw) return fail(error, "corrupt binary property list"), std::nullopt;
    } else {
        std::string_view doc(p, n);
        if (doc.substr(0, 3) == "\xEF\xBB\xBF") doc.remove_prefix(3);  // libplist refuses a byte-order mark
        size_t first = doc.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos || doc[first] != '<')
            return fail(error, "not a property list"), std::nullopt;
        XmlReader reader(doc);
        std::optional<Value> value = reader.read(error);
        if (value) logDropped(reader.dropped(), source);
        return value;
    }
    Node root(raw);
    Value out;
    Drops drops;
    std::string problem;
    if (!toValue(root.get(), out, &problem, drops)) return fail(error, problem), std::nullopt;
    logDropped(drops.lines, source);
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

// What is wrong with the frame of the binary list on fd (its trailer, the offset table and the
// top object's offset), found with three small reads; nothing for another kind of file or a
// sound frame. A file that only starts like a list is refused without reading its body.
std::optional<std::string> binaryFrameProblem(int fd, uint64_t size) {
    const auto readAt = [fd](uint8_t* into, size_t n, uint64_t at) {
        for (size_t done = 0; done < n;) {
            const ssize_t r = ::pread(fd, into + done, n - done, off_t(at + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += size_t(r);
        }
        return true;
    };
    uint8_t head[8];
    if (size < 8 || !readAt(head, 8, 0) || std::memcmp(head, "bplist", 6) != 0) return std::nullopt;
    if (std::memcmp(head, "bplist00", 8) != 0) return "unsupported version";
    uint8_t tail[32];
    BinaryTrailer t;
    std::string why;
    if (size < 8 + 1 + 32) return std::string("too short");
    if (!readAt(tail, 32, size - 32)) return std::string("couldn't read its trailer");
    if (!t.read(tail, size, &why)) return why;
    uint8_t entry[8];
    if (!readAt(entry, t.offsetSize, t.tableOffset + t.top * t.offsetSize))
        return std::string("couldn't read its offset table");
    const uint64_t topOffset = readBigEndian(entry, t.offsetSize);
    if (topOffset < 8 || topOffset >= t.tableOffset) return std::string("object offset out of range");
    return std::nullopt;
}
}  // namespace

std::optional<Value> parse(const Value::Data& bytes, std::string* error) {
    return parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
}

std::optional<Value> parseBinaryWithLibrary(const Value::Data& bytes, std::string* error) {
    return parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), error, nullptr, false);
}

std::optional<Value> parse(const std::string& text, std::string* error) {
    return parseBytes(text.data(), text.size(), error);
}

std::optional<Value> readFile(const std::string& path, std::string* error) {
    uint64_t size = 0;
    std::string problem;
    int fd = regularfile::open(path, &problem, &size);
    if (fd < 0) return fail(error, problem), std::nullopt;
    auto refuse = [&](const std::string& text) {
        ::close(fd);
        return fail(error, text), std::nullopt;
    };
    if (size > kMaxFileBytes)
        return refuse(path + ": file too large (" + regularfile::sizeText(size) + ", at most " +
                      regularfile::sizeText(kMaxFileBytes) + ")");
    if (std::optional<std::string> why = binaryFrameProblem(fd, size))
        return refuse(path + ": corrupt binary property list: " + *why);
    // Nothing is reserved for what the size promises: a sparse file may claim gigabytes it never holds.
    Value::Data bytes;
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size, 1u << 20)));
    uint8_t buf[65536];
    bool checkedStart = false;
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return refuse(systemError("couldn't read", path));
        if (r == 0) break;
        if (bytes.size() + static_cast<size_t>(r) > regularfile::readBound(size, kMaxFileBytes))
            return refuse(size == 0
                              ? regularfile::unsizedTooLarge(path)
                              : path + ": file too large (it grew past " + regularfile::sizeText(kMaxFileBytes) + ")");
        bytes.insert(bytes.end(), buf, buf + r);
        if (!checkedStart && !looksLikePropertyList(bytes, checkedStart)) return refuse(path + ": not a property list");
    }
    ::close(fd);
    auto value = parseBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &problem, &path);
    if (!value) fail(error, path + ": " + problem);
    return value;
}

std::optional<Value::Data> serialize(const Value& value, Format format, std::string* error) {
    if (format == Format::XML) return XmlWriter(error).document(value);
    return BinaryWriter(error).document(value);
}

namespace {
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folders this thread's outermost FolderSyncs syncs as it ends; null without one.
thread_local std::vector<std::string>* pendingFolderSyncs = nullptr;

void syncFolder(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// Whether path is a regular file (not a link) holding exactly bytes.
bool holdsBytes(const std::string& path, const Value::Data& bytes) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) != bytes.size()) return false;
    uint64_t size = 0;
    const int fd = regularfile::open(path, nullptr, &size);
    if (fd < 0) return false;
    bool same = size == bytes.size();
    uint8_t buf[65536];
    size_t at = 0;
    while (same) {
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            same = r == 0 && at == bytes.size();
            break;
        }
        same = at + size_t(r) <= bytes.size() && std::memcmp(buf, bytes.data() + at, size_t(r)) == 0;
        at += size_t(r);
    }
    ::close(fd);
    return same;
}

// A new, empty "<path>.tmp-PID-N" opened for writing; -1 (errno set) when none could be made.
int createTemporary(const std::string& path, std::string& temp) {
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

bool writeAndSync(int fd, const uint8_t* bytes, size_t size) {
    bool ok = writeAll(fd, bytes, size) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// The file at path copied (a hard link where the file system has them) to backup, atomically.
bool keepBackup(const std::string& path, const std::string& backup, std::string* error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || fail(error, systemError("couldn't read", path));
    // A save killed after the backup's rename left the two as links to one file: it is the backup.
    struct stat kept;
    if (::stat(backup.c_str(), &kept) == 0 && kept.st_dev == st.st_dev && kept.st_ino == st.st_ino) return true;
    std::string temp = backup + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(tempCounter++);
    bool ok = ::link(path.c_str(), temp.c_str()) == 0;
    if (!ok) {
        int in = regularfile::open(path);
        int out = in < 0 ? -1 : ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out >= 0) {
            std::vector<uint8_t> buf(1 << 16);
            ok = true;
            for (;;) {
                ssize_t r = ::read(in, buf.data(), buf.size());
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) {
                    ok = r == 0;
                    break;
                }
                if (!writeAll(out, buf.data(), size_t(r))) {
                    ok = false;
                    break;
                }
            }
            ok = ::fsync(out) == 0 && ok;
            ok = ::close(out) == 0 && ok;
        }
        if (in >= 0) ::close(in);
    }
    if (ok && ::rename(temp.c_str(), backup.c_str()) == 0) {
        // A rename between two links to one file does nothing and succeeds.
        ::unlink(temp.c_str());
        return true;
    }
    std::string text = systemError("couldn't keep a backup of", path);
    ::unlink(temp.c_str());
    return fail(error, text);
}

// "<stem>.tmp-PID-N" with digits only: the PID, else 0.
long temporaryOwner(const std::string& name, const std::string& stem) {
    const std::string prefix = stem + ".tmp-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* p = name.c_str() + prefix.size();
    const char* end = name.c_str() + name.size();
    long pid = 0;
    auto [afterPid, ec] = std::from_chars(p, end, pid);
    if (ec != std::errc() || afterPid == p || afterPid == end || *afterPid != '-') return 0;
    const char* counter = afterPid + 1;
    if (counter == end || !std::all_of(counter, end, [](char c) { return c >= '0' && c <= '9'; })) return 0;
    return pid;
}
}  // namespace

int removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    const size_t slash = path.find_last_of('/');
    const std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const long pid = temporaryOwner(name, stem);
        if (pid <= 0 || pid == long(getpid())) continue;
        // Only a process that is gone: one that runs (or is not ours to signal) keeps its file.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (::unlink((folder + "/" + name).c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool writeFile(const std::string& path, const Value& value, Format format, std::string* error) {
    WriteOptions options;
    options.removeStaleTemporaries = true;
    return writeFile(path, value, format, error, options);
}

bool writeFile(const std::string& path, const Value& value, Format format, std::string* error,
               const WriteOptions& options) {
    auto bytes = serialize(value, format, error);
    if (!bytes) return false;
    if (bytes->size() > kMaxFileBytes)
        return fail(error, "couldn't write " + path + ": it would hold " + regularfile::sizeText(bytes->size()) +
                               ", more than the " + regularfile::sizeText(kMaxFileBytes) + " a file may hold");
    if (options.removeStaleTemporaries) {
        removeStaleTemporaries(path);
        if (!options.backupPath.empty()) removeStaleTemporaries(options.backupPath);
    }
    if (options.backupPath.empty() && holdsBytes(path, *bytes)) return true;
    std::string temp;
    int fd = createTemporary(path, temp);
    if (fd < 0) return fail(error, systemError("couldn't create a temporary file for", path));
    bool ok = writeAndSync(fd, bytes->data(), bytes->size());
    std::string problem = ok ? "" : systemError("couldn't write", path);
    if (ok && !options.backupPath.empty() && !keepBackup(path, options.backupPath, &problem)) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        problem = systemError("couldn't replace", path);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(error, problem);
    }
    std::string folder = folderOf(path);
    if (!pendingFolderSyncs)
        syncFolder(folder);
    else if (std::find(pendingFolderSyncs->begin(), pendingFolderSyncs->end(), folder) == pendingFolderSyncs->end())
        pendingFolderSyncs->push_back(std::move(folder));
    return true;
}

FolderSyncs::FolderSyncs() : outermost_(pendingFolderSyncs == nullptr) {
    if (outermost_) pendingFolderSyncs = &folders_;
}

FolderSyncs::~FolderSyncs() {
    if (!outermost_) return;
    pendingFolderSyncs = nullptr;
    for (const std::string& folder : folders_) syncFolder(folder);
}
}  // namespace plist
