/*
 * Helpers for UTF-8 strings: paths, regular expressions, naming conventions of inputs, time and
 * colour texts, and numbered addresses. Text is converted to ICU's UTF-16 where case, white space
 * or patterns matter, and handled as bytes elsewhere. The regular expressions go through
 * compileRegex and boundedMatcher, so a bad pattern or an exhausted step limit reads as no match.
 * The naming tests rest on a few shared private checks, and the time readers share numericPieces.
 * No state changes between calls.
 */
#include "app/foundation/additions/StringAdditions.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/foundation/additions/MathExpression.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UTF8.h"
#include "platform/osc/OSCPath.h"

namespace strings {
namespace {

// ICU replaces ill-formed UTF-8 with U+FFFD, so a malformed string does not come back byte for
// byte after a round trip.
icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUTF8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    // vsnprintf returns the length the whole text needs, without the terminator, even when the
    // buffer was too small. A result of 300 therefore leads to a second pass into 301 bytes, cut
    // back to 300.
    int n = vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it has to be started again.
    va_start(args, fmt);
    vsnprintf(out.data(), out.size(), fmt, args);
    va_end(args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Removes one leading and one trailing "/".
std::string stripOneSlashEachEnd(std::string s) {
    if (!s.empty() && s.front() == '/') s.erase(0, 1);
    // For "/" the line above has already removed the sole character, so emptiness is tested again
    // before back() is used.
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

std::string join(const std::vector<std::string>& parts, size_t from, std::string_view sep) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += sep;
        out += parts[i];
    }
    return out;
}

// Empty pieces are kept, so "a//b" split at "/" gives "a", "" and "b", and an empty text gives one
// empty piece. The separator must not be empty, or start would never advance.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        size_t p = s.find(sep, start);
        if (p == std::string::npos) break;
        out.push_back(s.substr(start, p - start));
        start = p + sep.size();
    }
    out.push_back(s.substr(start));
    return out;
}

// Translates the caller's option bits into ICU flags: 9, which is 1 + 8, turns on case-insensitive
// matching and lets the dot match line ends. Bits outside the table are ignored. A pattern that
// does not compile gives nullptr.
std::unique_ptr<icu::RegexPattern> compileRegex(const std::string& pattern, uint32_t options) {
    static constexpr std::array<std::pair<uint32_t, uint32_t>, 7> kFlags{{
        {1, UREGEX_CASE_INSENSITIVE},
        {2, UREGEX_COMMENTS},
        {4, UREGEX_LITERAL},
        {8, UREGEX_DOTALL},
        {16, UREGEX_MULTILINE},
        {32, UREGEX_UNIX_LINES},
        {64, UREGEX_UWORD},
    }};
    uint32_t flags = 0;
    for (auto [bit, flag] : kFlags)
        if (options & bit) flags |= flag;
    UErrorCode status = U_ZERO_ERROR;
    UParseError perr;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(toUnicode(pattern), flags, perr, status));
    if (U_FAILURE(status)) return nullptr;
    return p;
}

// A matcher whose every match gives up (as no match) after a bounded number of engine steps:
// patterns such as the multi-button one backtrack in cubic time on long names from files.
std::unique_ptr<icu::RegexMatcher> boundedMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    static constexpr int32_t kTimeLimit = 100;  // ticks of ICU's match-step counter
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to the pattern and the text without copying them, so callers keep both in
    // locals that outlive it.
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status) || !m) return nullptr;
    m->setTimeLimit(kTimeLimit, status);
    if (U_FAILURE(status)) return nullptr;
    return m;
}

// ---- SHA-1 (FIPS 180-4)
std::array<uint8_t, 20> sha1(const std::string& message) {
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::string m = message;
    uint64_t bitLength = static_cast<uint64_t>(message.size()) * 8;
    // Padding fills the message to a multiple of 64 bytes: the marker byte, zeros up to 56 modulo
    // 64, then the bit length in 8 bytes, highest first. Three bytes get 52 zeros and fit one
    // block; 56 bytes need a second block. The length is taken before padding starts.
    m.push_back(static_cast<char>(0x80));
    while (m.size() % 64 != 56) m.push_back('\0');
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bitLength >> (i * 8)) & 0xFF));
    // n has to lie between 1 and 31, because shifting a 32-bit value by 32 is undefined.
    auto rol = [](uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (size_t chunk = 0; chunk < m.size(); chunk += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const uint8_t*>(m.data() + chunk + 4 * i);
            // Assembled byte by byte, so the words are big-endian on every host.
            w[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rol(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<uint8_t, 20> out{};
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

icu::UnicodeString trimmedLower(const std::string& s) {
    icu::UnicodeString u = toUnicode(s);
    int32_t start = 0, end = u.length();
    while (start < end && u_isUWhiteSpace(u.charAt(start))) ++start;
    while (end > start && u_isUWhiteSpace(u.charAt(end - 1))) --end;
    icu::UnicodeString t(u, start, end - start);
    // The root locale keeps the result independent of the user's language; Turkish rules, for
    // example, lower "I" differently.
    t.toLower(icu::Locale::getRoot());
    return t;
}

// Splits a time into the fields of the SMPTE texts. A rate not above 0 (or not a number)
// has no frames.
struct SMPTEFields {
    // The sign is kept apart, so the other fields hold magnitudes.
    bool negative = false;
    int hours = 0, minutes = 0, seconds = 0;
    double frames = 0;
};

SMPTEFields splitTime(double t, double fps, bool movie) {
    SMPTEFields f;
    if (!std::isfinite(t)) t = 0;
    f.negative = t < 0;
    double a = std::fabs(t);
    double whole = std::floor(a);
    double fraction = a - whole;
    if (fps > 0 && std::isfinite(fps)) {
        // Movie times number their frames from 1, others from 0: 1.5 seconds at 30 frames a second
        // is frame 16 in the first case and 15 in the second.
        double frames = movie ? std::floor(fraction * fps) + 1 : std::round(fraction * fps);
        // Rounding can reach the rate itself. 1.99 seconds at 30 rounds to frame 30 and is held at
        // 29, with no carry into the seconds; a rate of 29.97 also has 29 as its highest frame.
        if (frames >= fps) frames = std::ceil(fps) - 1;
        f.frames = frames;
    }
    // The remainder is taken in floating point before the cast, since converting a huge double to
    // int is undefined.
    f.seconds = static_cast<int>(std::fmod(whole, 60));
    double totalMinutes = std::trunc(whole / 60);
    f.minutes = static_cast<int>(std::fmod(totalMinutes, 60));
    f.hours = static_cast<int>(std::fmod(std::trunc(totalMinutes / 60), 60));
    return f;
}

std::string smpteText(double t, double fps, bool movie, char frameSep) {
    SMPTEFields f = splitTime(t, fps, movie);
    return format("%s%02d:%02d:%02d%c%02.0f", f.negative ? "-" : "", f.hours, f.minutes, f.seconds, frameSep, f.frames);
}

// The pieces of a text between runs of non-digits, as numbers (an empty piece is 0).
std::vector<double> numericPieces(const std::string& text) {
    std::vector<double> out;
    for (const std::string& piece : componentsSeparatedByRegex(text, "[^0-9]+"))
        out.push_back(piece.empty() ? 0.0 : mathexpr::evaluateOr(piece, 0.0));
    return out;
}

// Reads ticks, beats and measures from the back, each counted from 1 unless offset is set. With d
// = 4 and s = 4, "2:3:1" is 0/16 + 2/4 + 1 = 1.5. A text with fewer pieces lacks the larger units,
// so a lone number means ticks. Missing text or a d or s below 1 gives 0.
double clockTime(const std::optional<std::string>& text, int64_t d, int64_t s, bool offset) {
    if (!text || d < 1 || s < 1) return 0;
    if (text->empty()) return 0;
    std::vector<double> pieces = numericPieces(*text);
    const double weights[3] = {double(d) * double(s), double(d), 1.0};  // ticks, beats, measures
    double result = 0;
    size_t walked = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend() && walked < 3; ++it, ++walked) {
        double v = offset ? *it : *it - 1;
        result += v / weights[walked];
    }
    return result;
}

// The counterpart of clockTime: 1.5 with d = 4 and s = 4 gives "2:3:1", or "1:2:0" as an offset.
// Because floor rounds downwards, the beats of a negative time still count up: -0.25 as an offset
// is "-1:3:0".
std::string clockText(double p, int64_t d, int64_t s, bool offset) {
    if (!std::isfinite(p)) p = 0;
    double whole = std::floor(p);
    double beats = double(d) * (p - whole);
    double wholeBeats = std::trunc(beats);
    double ticks = std::trunc(double(s) * (beats - wholeBeats));
    double add = offset ? 0 : 1;
    return format("%.0f:%.0f:%.0f", whole + add, wholeBeats + add, ticks + add);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only, within int range.
std::optional<int64_t> parseAddressNumber(const std::string& digits) {
    // INT_MAX has ten digits, so ten digits can exceed it but cannot overflow the int64 sum; the
    // comparison after the loop does the rest. Leading zeros count towards the ten.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (char c : digits) {
        if (!isDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > INT_MAX) return std::nullopt;
    return v;
}

// Both ends are included, so 3 to 5 is 3 and equal ends give 1. The result is never 0, which lets
// the caller divide by it.
uint64_t spanCount(int64_t a, int64_t b) { return static_cast<uint64_t>(a > b ? a - b : b - a) + 1; }

// Visits both ends in either direction, so 5 to 3 calls fn with 5, 4 and 3. The end is tested
// after the call, so equal ends still give one call.
template <class F>
void countFromTo(int64_t from, int64_t to, F&& fn) {
    int64_t step = to >= from ? 1 : -1;
    for (int64_t i = from;; i += step) {
        fn(i);
        if (i == to) break;
    }
}

// The suffix must be two bytes long, case matters, and something has to stand before it. Its first
// occurrence must also be the end of the name, so "a_Xb_X" does not qualify.
bool pointInputTest(const std::string& s, const char* suffix) {
    size_t p = s.find(suffix);
    return length(s) > 2 && p != std::string::npos && p + 2 == s.size();
}

std::optional<std::string> deletePointProtocol(const std::string& s, const char* suffix) {
    if (length(s) < 3 || !pointInputTest(s, suffix)) return std::nullopt;
    return s.substr(0, s.find(suffix));
}

// The length must exceed minLength. With the values used below, "_DMX" alone qualifies, while
// "_KelmStruct" needs at least one character in front.
bool suffixTest(const std::string& s, const char* suffix, uint64_t minLength) {
    size_t p = s.find(suffix);
    return length(s) > minLength && p != std::string::npos && p + std::strlen(suffix) == s.size();
}

const char* const kMultiButtonPattern = "(.*[^_ -]*)[_ -]*MultiButton[_ -]*([0-9]+)[_ -x]*([0-9]+)$";
const char* const kMultiSliderPattern = "(.*[^_ -]*)[_ -]*MultiSlider[_ -]*([0-9]+)[_ -x]*([0-9]+)$";

std::optional<std::vector<std::string>> multiStructMatch(const std::string& s, const char* pattern) {
    if (length(s) < 15) return std::nullopt;
    // Option 1 is compileRegex's case-insensitive bit.
    auto parts = captureComponentsMatchedByRegex(s, pattern, 1);
    // Groups that took no part in a match are left out of the result, so four entries mean the
    // whole text, the name and both numbers.
    if (!parts || parts->size() < 4) return std::nullopt;
    return parts;
}

std::optional<std::string> deleteMultiProtocol(const std::string& s, const char* pattern) {
    auto parts = multiStructMatch(s, pattern);
    if (!parts) return std::nullopt;
    // When nothing stands before the keyword there is no name to return, and the input comes back
    // unchanged.
    return (*parts)[1].empty() ? s : (*parts)[1];
}

}  // namespace

// ---- UTF-16 helpers

std::u16string toUTF16(std::string_view s) {
    icu::UnicodeString u = toUnicode(s);
    // The length is passed explicitly because ICU's buffer need not be terminated.
    return std::u16string(u.getBuffer(), static_cast<size_t>(u.length()));
}

// A surrogate without its partner comes out as U+FFFD.
std::string fromUTF16(std::u16string_view s) {
    return toUTF8(icu::UnicodeString(s.data(), static_cast<int32_t>(s.size())));
}

// Counts UTF-16 units without converting, to agree with ranges into the UTF-16 form: "é" is two
// bytes and counts 1, an emoji of four bytes counts 2. The count presumes well-formed UTF-8.
uint64_t length(std::string_view s) {
    uint64_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a character
        if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences are surrogate pairs
    }
    return n;
}

// ---- paths and slashes

std::string trimExtraSlashFromEnd(const std::string& s) {
    if (!s.empty() && s.back() == '/') return s.substr(0, s.size() - 1);
    return s;
}

std::string startsWithSlash(const std::string& s) { return (!s.empty() && s.front() == '/') ? s : "/" + s; }

std::optional<std::string> stringByDeletingFirstAndLastSlashes(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return stripOneSlashEachEnd(s);
}

// The OSC node tree's own rules, so names made here are the names the tree accepts.
std::string trimFirstAndLastSlashes(const std::string& s) { return osc::trimFirstAndLastSlashes(s); }

std::string stringBySanitizingForOSCPath(const std::string& s) { return osc::stringBySanitizingForOSCPath(s); }

// "/a/b/c" becomes "/b/c" and "/a" becomes an empty string, while "" and "/" have no component to
// delete and give nullopt.
std::optional<std::string> stringByDeletingFirstPathComponent(const std::string& s) {
    std::vector<std::string> comps = mutablePathComponents(stripOneSlashEachEnd(s));
    if (comps.empty()) return std::nullopt;
    if (comps.size() == 1) return std::string();
    return "/" + join(comps, 1, "/");
}

std::string stringByDeletingAllButFirstTwoPathComponents(const std::string& s) {
    std::vector<std::string> comps = mutablePathComponents(stripOneSlashEachEnd(s));
    // With fewer than two components the input is returned as it came, slashes included: "/a/"
    // stays "/a/", whereas "/a/b/c/" becomes "/a/b".
    if (comps.size() < 2) return s;
    return "/" + comps[0] + "/" + comps[1];
}

std::vector<std::string> mutablePathComponents(const std::string& s) {
    std::vector<std::string> out;
    if (s.empty()) return out;
    if (s.front() == '/') out.push_back("/");
    // A slash at either end is reported as a component of its own, and repeated slashes collapse:
    // "/a//b/" gives "/", "a", "b", "/". The flag keeps a lone "/" from being reported twice.
    bool named = false;
    for (const std::string& part : split(s, "/")) {
        if (part.empty()) continue;
        out.push_back(part);
        named = true;
    }
    if (named && s.back() == '/') out.push_back("/");
    return out;
}

// Trailing slashes are ignored, so "/a/b//" gives "b", but the root stays "/".
std::string lastPathComponent(const std::string& s) {
    std::string t = s;
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    if (t == "/") return t;
    size_t p = t.rfind('/');
    return p == std::string::npos ? t : t.substr(p + 1);
}

std::optional<std::string> relativePathTo(const std::string& from, const std::string& to) {
    if (from == to) return std::nullopt;
    std::vector<std::string> a = mutablePathComponents(from), b = mutablePathComponents(to);
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    // Nothing in common, as between an absolute and a relative path, leaves no way to relate the
    // two, so the target is returned whole.
    if (k == 0) return to;
    std::vector<std::string> parts;
    // The last remaining component of from counts as a file and costs no "..". From "/a/b/c" to
    // "/a/d" two components remain, which gives "../d"; from "/a/b" to "/a/c" one remains, which
    // gives "./c".
    size_t up = a.size() - k;
    if (up == 1) parts.push_back(".");
    for (size_t i = 1; i < up; ++i) parts.push_back("..");
    parts.insert(parts.end(), b.begin() + static_cast<long>(k), b.end());
    return join(parts, 0, "/");
}

// Compares the last components without regard to case, so equal names in different directories
// give 0.
int filePathNameSortMethod(const std::string& a, const std::string& b) {
    icu::UnicodeString x = toUnicode(lastPathComponent(a)), y = toUnicode(lastPathComponent(b));
    int8_t r = x.caseCompare(y, U_FOLD_CASE_DEFAULT);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int filePathModDateSortMethod(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) != 0) {
        KXLog("\t\terr: my attribs dict is nil");
        return 0;
    }
    if (stat(b.c_str(), &sb) != 0) {
        KXLog("\t\terr: attribs dict for passed is nil");
        return 0;
    }
    // Nanoseconds decide between files changed within the same second; the older file sorts first.
    auto key = [](const struct stat& st) { return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec); };
    if (key(sa) < key(sb)) return -1;
    if (key(sb) < key(sa)) return 1;
    return 0;
}

// ---- other operations

Range range(const std::string& s) { return Range{0, length(s)}; }

// Steps back over continuation bytes to return a whole UTF-8 character: "né" gives the two bytes
// of "é".
std::string lastChar(const std::string& s) {
    if (s.empty()) return {};
    size_t p = s.size() - 1;
    while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    return s.substr(p);
}

bool startsWithString(const std::string& s, const std::string& prefix) {
    // An empty prefix is answered with false, not with the usual true.
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string stringByPrependingString(const std::string& s, const std::string& prefix) { return prefix + s; }

std::string stringByDeletingPrependedWhitespaces(const std::string& s) {
    // Spaces and tabs go, line breaks stay; a text of nothing else becomes empty.
    size_t p = s.find_first_not_of(" \t");
    return p == std::string::npos ? std::string() : s.substr(p);
}

bool collidesWithDedicatedDS(const std::string& s) {
    static const char* const kReserved[] = {"MIDI", "Key",           "Button", "Dedicated MIDI",
                                            "OSC",  "Dedicated OSC", "DMX",    "Dedicated DMX"};
    return std::any_of(std::begin(kReserved), std::end(kReserved), [&](const char* r) { return s == r; });
}

std::optional<std::string> decodeBase64String(const std::string& s) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto value = [](char c) -> int {
        // strchr also finds the terminator of the alphabet, so a NUL byte has to be refused first.
        const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
        return p ? static_cast<int>(p - kAlphabet) : -1;
    };
    if (s.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!s.empty() && s.back() == '=') padding = (s.size() >= 2 && s[s.size() - 2] == '=') ? 2 : 1;
    std::string out;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
        uint32_t bits = 0;
        bool last = i + 4 == s.size();
        for (size_t j = 0; j < 4; ++j) {
            char c = s[i + j];
            int v;
            // "=" passes as zero bits just in the padding places of the last group; elsewhere it
            // fails the alphabet test, as spaces and line breaks do.
            if (c == '=' && last && j >= 4 - padding) {
                v = 0;
            } else if ((v = value(c)) < 0) {
                return std::nullopt;
            }
            bits = (bits << 6) | static_cast<uint32_t>(v);
        }
        // Each "=" takes away one byte: "QUI=" yields the two bytes "AB" and "QQ==" the single
        // byte "A".
        size_t bytes = last ? 3 - padding : 3;
        for (size_t j = 0; j < bytes; ++j) out.push_back(static_cast<char>((bits >> (16 - 8 * j)) & 0xFF));
    }
    // The result is meant as text, so decoded bytes that are not UTF-8 give nullopt.
    if (!utf8::isValid(out)) return std::nullopt;
    return out;
}

std::string sha1DigestString(const std::string& s) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : sha1(s)) {
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

std::string clearedWhitespaces(const std::string& s) {
    icu::UnicodeString u = toUnicode(s), out;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        if (!u_isUWhiteSpace(c)) out.append(c);
        // Advances by whole code points, so a surrogate pair is tested and copied as one
        // character.
        i += U16_LENGTH(c);
    }
    return toUTF8(out);
}

// Returns an edit distance, so 0 means equal after trimming and lowering, and larger means less
// alike. Swapping two neighbours costs 1: "form" and "from" are 1 apart. Against an empty text the
// distance is the other text's length.
float fuzzyCompareString(const std::string& s, const std::string& other) {
    icu::UnicodeString a = trimmedLower(s), b = trimmedLower(other);
    const int32_t m = a.length(), n = b.length();
    if (m == 0) return static_cast<float>(n);
    if (n == 0) return static_cast<float>(m);
    // Optimal string alignment over three rolling rows.
    std::vector<int32_t> prev2(n + 1), prev(n + 1), cur(n + 1);
    for (int32_t j = 0; j <= n; ++j) prev[j] = j;
    for (int32_t i = 1; i <= m; ++i) {
        cur[0] = i;
        for (int32_t j = 1; j <= n; ++j) {
            int32_t cost = a.charAt(i - 1) == b.charAt(j - 1) ? 0 : 1;
            int32_t v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && a.charAt(i - 1) == b.charAt(j - 2) && a.charAt(i - 2) == b.charAt(j - 1))
                v = std::min(v, prev2[j - 2] + 1);
            cur[j] = v;
        }
        // The two swaps make the finished row prev and the one before it prev2; cur receives the
        // oldest buffer, which the next round overwrites completely. That is why the answer is
        // read from prev.
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return static_cast<float>(prev[n]);
}

bool containsCaseInsensitive(const std::string& s, const std::string& needle) {
    icu::UnicodeString a = toUnicode(s), b = toUnicode(needle);
    // Full case folding can lengthen a text, "ß" becoming "ss", so both are folded before the
    // search. An empty needle is never contained.
    a.foldCase();
    b.foldCase();
    return b.length() > 0 && a.indexOf(b) >= 0;
}

bool equalsCaseInsensitive(const std::string& a, const std::string& b) {
    return toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string foldedForSearch(const std::string& s) { return utf8::folded(s, true, true); }

// ---- regular expressions

bool isMatchedByRegex(const std::string& s, const std::string& pattern) {
    auto p = compileRegex(pattern, 0);
    if (!p) return false;
    icu::UnicodeString text = toUnicode(s);
    std::unique_ptr<icu::RegexMatcher> m = boundedMatcher(*p, text);
    UErrorCode status = U_ZERO_ERROR;
    // This searches, so the pattern may match a part of the text unless it is anchored.
    return m && m->find(0, status) && U_SUCCESS(status);
}

std::optional<std::vector<std::string>> captureComponentsMatchedByRegex(const std::string& s,
                                                                        const std::string& pattern, uint32_t options) {
    // The first entry of the result is the whole input. If the pattern has groups, the groups of
    // the first match follow; if not, every match follows, so "[0-9]+" on "1:02" gives "1:02",
    // "1", "02". A text shorter than two units gives nullopt.
    if (length(s) < 2) return std::nullopt;
    auto p = compileRegex(pattern, options);
    if (!p) return std::nullopt;
    icu::UnicodeString text = toUnicode(s);
    std::unique_ptr<icu::RegexMatcher> m = boundedMatcher(*p, text);
    if (!m) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<std::string> out{s};
    const int32_t groups = m->groupCount();
    if (groups > 0) {
        if (!m->find(0, status) || U_FAILURE(status)) return std::nullopt;
        for (int32_t g = 1; g <= groups; ++g) {
            // A group that took no part is skipped, which moves later groups forward. Callers that
            // index the result check its size first.
            if (m->start(g, status) < 0 || U_FAILURE(status)) continue;
            out.push_back(toUTF8(m->group(g, status)));
        }
    } else {
        // find(status) fails once the step limit is met: the matches found so far stand.
        while (m->find(status) && U_SUCCESS(status)) out.push_back(toUTF8(m->group(status)));
    }
    if (out.size() < 2) return std::nullopt;
    return out;
}

std::vector<std::string> componentsSeparatedByRegex(const std::string& s, const std::string& pattern) {
    // Each match is replaced by this marker and the text is then split at it. ICU gives "$" and
    // "\" a special meaning in a replacement, so the marker must hold neither. If the pattern or
    // the replacement fails, the whole text is the one piece.
    static const std::string kMarker = "KXREGEXREPLACESEPKX";
    std::string replaced = s;
    if (auto p = compileRegex(pattern, 0)) {
        icu::UnicodeString text = toUnicode(s);
        if (std::unique_ptr<icu::RegexMatcher> m = boundedMatcher(*p, text)) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString r = m->replaceAll(toUnicode(kMarker), status);
            if (U_SUCCESS(status)) replaced = toUTF8(r);
        }
    }
    return split(replaced, kMarker);
}

// ---- input-name conventions

bool denotesXPointInput(const std::string& s) { return pointInputTest(s, "_X"); }
bool denotesYPointInput(const std::string& s) { return pointInputTest(s, "_Y"); }
bool denotesZPointInput(const std::string& s) { return pointInputTest(s, "_Z"); }
bool denotesKelmStruct(const std::string& s) { return suffixTest(s, "_KelmStruct", 11); }
bool denotesDMXUniverseInput(const std::string& s) { return suffixTest(s, "_DMX", 3); }
// Unlike the suffix tests above, the tests built on containsCaseInsensitive accept the word
// anywhere in the name and in either case.
bool denotesBPMInput(const std::string& s) { return containsCaseInsensitive(s, "JEXOBPM"); }
bool denotesLogSliderInput(const std::string& s) { return containsCaseInsensitive(s, "LogSlider"); }
bool denotesMeasPosInput(const std::string& s) {
    return containsCaseInsensitive(s, "MeasurePosition") || containsCaseInsensitive(s, "Measure Position") ||
           containsCaseInsensitive(s, "Measure_Position");
}
bool denotesXYPointInput(const std::string& s) { return containsCaseInsensitive(s, "XY"); }
bool denotesRectInput(const std::string& s) { return containsCaseInsensitive(s, "RECT"); }
bool denotesFontMenu(const std::string& s) { return containsCaseInsensitive(s, "FontMenu"); }
bool denotesFXFilePathInput(const std::string& s) { return equalsCaseInsensitive(s, "layerFilePath"); }
bool denotesMultiButtonStruct(const std::string& s) { return multiStructMatch(s, kMultiButtonPattern).has_value(); }
bool denotesMultiSliderStruct(const std::string& s) { return multiStructMatch(s, kMultiSliderPattern).has_value(); }

std::optional<std::string> stringByDeletingXPointProtocol(const std::string& s) { return deletePointProtocol(s, "_X"); }
std::optional<std::string> stringByDeletingYPointProtocol(const std::string& s) { return deletePointProtocol(s, "_Y"); }
std::optional<std::string> stringByDeletingZPointProtocol(const std::string& s) { return deletePointProtocol(s, "_Z"); }
std::optional<std::string> stringByDeletingMultiButtonProtocol(const std::string& s) {
    return deleteMultiProtocol(s, kMultiButtonPattern);
}
std::optional<std::string> stringByDeletingMultiSliderProtocol(const std::string& s) {
    return deleteMultiProtocol(s, kMultiSliderPattern);
}

// ---- time texts

std::string decimalTextWithOneFractionDigit(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    // One decimal is the minimum, and up to six significant digits are kept where there are more:
    // 3 gives "3.0", 0.25 stays "0.25", and 10000000 reads "1e+07".
    std::string s = buf;
    std::snprintf(buf, sizeof buf, "%.6g", v);
    std::string g = buf;
    return g.find_first_of(".e") == std::string::npos ? s : g;
}

std::optional<double> decimalFromFieldText(const std::string& text) {
    // Either decimal mark: the locale's and the point.
    std::string t = text;
    // strtod expects the locale's mark, so a comma and a point are both turned into it.
    const char* mark = std::localeconv()->decimal_point;
    for (char& c : t)
        if (c == ',' || c == '.') c = mark && *mark ? *mark : '.';
    const char* begin = t.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    while (end && *end == ' ') ++end;
    // Trailing spaces are accepted and other leftovers are not: "12 px" gives nullopt, and so does
    // "1,234.5", where the second mark ends the number.
    if (end == begin || !end || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string smpteStringForTimeInSeconds(double seconds, double fps) { return smpteText(seconds, fps, false, '.'); }

std::string smpteStringForMovieTimeInSeconds(double seconds, double fps) { return smpteText(seconds, fps, true, '.'); }

std::string smpteStringForTimeInSecondsForCSV(double seconds, double fps) {
    return smpteText(seconds, fps, false, ':');
}

std::string truncatedSMPTEStringForTimeInSeconds(double seconds, double fps) {
    SMPTEFields f = splitTime(seconds, fps, false);
    const char* sign = f.negative ? "-" : "";
    // Leading fields that are zero are dropped: at 30 frames a second 75.5 seconds is "01:15.15"
    // and 5.5 is "05.15". Once hours appear, the minutes are shown even when zero.
    if (f.hours != 0) return format("%s%02d:%02d:%02d.%02.0f", sign, f.hours, f.minutes, f.seconds, f.frames);
    if (f.minutes != 0) return format("%s%02d:%02d.%02.0f", sign, f.minutes, f.seconds, f.frames);
    return format("%s%02d.%02.0f", sign, f.seconds, f.frames);
}

double timeInSecondsForSMPTEString(const std::optional<std::string>& text, double fps) {
    if (!text || text->empty()) return 0;
    std::vector<double> pieces = numericPieces(*text);
    const bool withFrames = fps > 0 && std::isfinite(fps);
    // The last piece counts as frames, so "01:30" means 1 second and 30 frames. Without a usable
    // rate frames weigh 0, which also avoids dividing by zero. At 30, "-00:01:05.15" is 0.5 + 5 +
    // 60, negated to -65.5.
    const double scale[4] = {withFrames ? 1.0 / fps : 0.0, 1.0, 60.0, 3600.0};
    double result = 0;
    size_t walked = 0;
    for (auto it = pieces.rbegin(); it != pieces.rend() && walked < 4; ++it, ++walked) result += *it * scale[walked];
    return text->front() == '-' ? -result : result;
}

std::string clockStringForTimeInMeasures(double measures, int64_t divisions, int64_t subDivisions) {
    return clockText(measures, divisions, subDivisions, false);
}

std::string clockOffsetStringForTimeInMeasures(double measures, int64_t divisions, int64_t subDivisions) {
    return clockText(measures, divisions, subDivisions, true);
}

double timeInMeasuresForClockString(const std::optional<std::string>& text, int64_t divisions, int64_t subDivisions) {
    return clockTime(text, divisions, subDivisions, false);
}

double offsetTimeInMeasuresForClockString(const std::optional<std::string>& text, int64_t divisions,
                                          int64_t subDivisions) {
    return clockTime(text, divisions, subDivisions, true);
}

// ---- colour texts

std::optional<std::string> stringForRGBColor(const std::optional<ui::Color>& color, bool includeAlpha) {
    if (!color) return std::nullopt;
    // Two decimals are kept, so a colour read back from this text can differ slightly from the
    // original.
    if (includeAlpha) return format("%.02f %.02f %.02f %.02f", color->red, color->green, color->blue, color->alpha);
    return format("%.02f %.02f %.02f", color->red, color->green, color->blue);
}

// Fed continuously by OSC values, so it logs nothing.
std::optional<ui::Color> colorFromRGBString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto matches = captureComponentsMatchedByRegex(*text, "[0-9]*\\.?[0-9]+");
    // The whole text is the first entry, so 4 or 5 entries mean three or four numbers. With three,
    // alpha keeps its preset 1. The pattern takes no sign, and values above 1 are passed on
    // unclamped.
    if (!matches || matches->size() < 4 || matches->size() > 5) return std::nullopt;
    double components[4] = {0, 0, 0, 1};
    for (size_t place = 0; place + 1 < matches->size(); ++place)
        components[place] = mathexpr::evaluateOr((*matches)[place + 1], 0.0);
    return ui::Color{components[0], components[1], components[2], components[3]};
}

std::optional<ui::Color> rgbaColorFrom8BPCHexContents(const std::string& text) {
    size_t prefix;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        prefix = 2;
    else if (!text.empty() && text[0] == '#')
        prefix = 1;
    else
        return std::nullopt;
    const size_t digits = text.size() - prefix;
    if (digits != 6 && digits != 8) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = prefix; i < text.size(); ++i) {
        const char c = text[i];
        int d = isDigit(c)               ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) break;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    // Six digits carry no alpha, so an opaque one is appended: "#FF8000" becomes 0xFF8000FF, which
    // reads as 1, 128/255, 0 and 1.
    if (digits == 6) v = (v << 8) | 0xFF;
    auto byte = [v](int shift) { return static_cast<double>((v >> shift) & 0xFF) / 255.0; };
    return ui::Color{byte(24), byte(16), byte(8), byte(0)};
}

// ---- addresses

std::optional<std::vector<std::string>> calculateInterimAddressesStartingAt(const std::string& start,
                                                                            const std::string& end) {
    // The prefix ends before a digit, so each number is all the digits that stand there.
    static const char* const kTwoNumbers = "(.*[^0-9]|)([0-9]+)([^0-9]+)([0-9]+)([^0-9]*)$";
    static const char* const kOneNumber = "(.*[^0-9]|)([0-9]+)([^0-9]*)$";
    auto a = captureComponentsMatchedByRegex(start, kTwoNumbers);
    auto b = captureComponentsMatchedByRegex(end, kTwoNumbers);
    // Six entries are the whole text and five groups. Both addresses must agree in everything but
    // the two numbers; otherwise the form with one number is tried.
    if (a && b && a->size() == 6 && b->size() == 6 && (*a)[1] == (*b)[1] && (*a)[3] == (*b)[3] && (*a)[5] == (*b)[5]) {
        auto s1 = parseAddressNumber((*a)[2]), e1 = parseAddressNumber((*b)[2]);
        auto s2 = parseAddressNumber((*a)[4]), e2 = parseAddressNumber((*b)[4]);
        if (!s1 || !e1 || !s2 || !e2) return std::nullopt;
        uint64_t inner = spanCount(*s1, *e1), outer = spanCount(*s2, *e2);
        // Dividing the limit avoids multiplying two large counts, and inner is at least 1.
        if (inner > kMaxInterimAddresses || outer > kMaxInterimAddresses / inner) return std::nullopt;
        std::vector<std::string> out;
        out.reserve(inner * outer);
        // The first number runs fastest: "/a/1/b/1" to "/a/2/b/2" gives 1/b/1, 2/b/1, 1/b/2, 2/b/2
        // after "/a/". Numbers are written anew, so leading zeros disappear.
        countFromTo(*s2, *e2, [&](int64_t second) {
            countFromTo(*s1, *e1, [&](int64_t first) {
                out.push_back((*a)[1] + std::to_string(first) + (*a)[3] + std::to_string(second) + (*a)[5]);
            });
        });
        return out;
    }
    a = captureComponentsMatchedByRegex(start, kOneNumber);
    b = captureComponentsMatchedByRegex(end, kOneNumber);
    if (!a || !b || a->size() != 4 || b->size() != 4 || (*a)[1] != (*b)[1] || (*a)[3] != (*b)[3]) return std::nullopt;
    auto s = parseAddressNumber((*a)[2]), e = parseAddressNumber((*b)[2]);
    if (!s || !e || spanCount(*s, *e) > kMaxInterimAddresses) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(spanCount(*s, *e));
    countFromTo(*s, *e, [&](int64_t n) { out.push_back((*a)[1] + std::to_string(n) + (*a)[3]); });
    return out;
}

std::optional<std::string> patternForArrayOfStrings(const std::vector<std::string>& names) {
    if (names.empty()) return std::nullopt;
    std::string candidate = names.front();
    std::vector<std::string> words = split(names.front(), " ");
    // intValue gives 0 for a word that is no number, hence the separate test for "0". The number
    // is dropped from the first name, so "Layer 1" alone already gives "Layer".
    if (words.size() >= 2 && (intValue(words.back()) != 0 || words.back() == "0")) {
        words.pop_back();
        candidate = join(words, 0, " ");
    }
    if (names.size() > 1) {
        for (const std::string& name : names) {
            // The candidate shrinks to what it shares with each name. The cut then moves back to
            // the start of a character: "é" and "è" share their first byte, which must not remain
            // alone.
            size_t n = 0;
            while (n < name.size() && n < candidate.size() && name[n] == candidate[n]) ++n;
            while (n > 0 && n < candidate.size() && (static_cast<unsigned char>(candidate[n]) & 0xC0) == 0x80) --n;
            if (n == 0) return std::nullopt;
            candidate.resize(n);
        }
    }
    return candidate;
}

bool J5OSCQueryNodeValueRefParseOSCAddress(const std::string& s, std::string* address, int* valIndex) {
    size_t p = s.rfind('_');
    // Splits at the last underscore, so "/a/b_3" separates into "/a/b" and 3. The outputs are
    // written on success alone.
    if (p == std::string::npos || !address || !valIndex) return false;
    std::string before = s.substr(0, p), after = s.substr(p + 1);
    if (before.empty() || after.empty()) return false;
    *address = stringBySanitizingForOSCPath(before);
    *valIndex = intValue(after);
    return true;
}

int intValue(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        // Stopping here keeps v far from overflow however many digits follow. One above INT_MAX is
        // let through because its negative is INT_MIN; larger values are clamped at the end.
        if (v > int64_t(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

}  // namespace strings

namespace arrays {
namespace {
// No base means that the name lacked the expected suffix, and the answer is false. The partner may
// be written in either case: for "pos_X" both "pos_Y" and "pos_y" count, although the name itself
// needs the capital.
bool containsPartner(const std::vector<std::string>& a, const std::optional<std::string>& base, const char* upper,
                     const char* lower) {
    if (!base) return false;
    return std::find(a.begin(), a.end(), *base + upper) != a.end() ||
           std::find(a.begin(), a.end(), *base + lower) != a.end();
}
}  // namespace

bool containsStringDenotingYInputForXInput(const std::vector<std::string>& a, const std::string& name) {
    return containsPartner(a, strings::stringByDeletingXPointProtocol(name), "_Y", "_y");
}
bool containsStringDenotingXInputForYInput(const std::vector<std::string>& a, const std::string& name) {
    return containsPartner(a, strings::stringByDeletingYPointProtocol(name), "_X", "_x");
}
bool containsStringDenotingZInputForXInput(const std::vector<std::string>& a, const std::string& name) {
    return containsPartner(a, strings::stringByDeletingXPointProtocol(name), "_Z", "_z");
}
bool containsStringDenotingZInputForYInput(const std::vector<std::string>& a, const std::string& name) {
    return containsPartner(a, strings::stringByDeletingYPointProtocol(name), "_Z", "_z");
}
}  // namespace arrays
