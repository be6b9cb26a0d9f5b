/*
 * Checks, cleans, splits, matches and hashes OSC address text. A pattern is first cut into tokens,
 * and from their kinds the constructor picks the cheapest matcher that can handle them: plain
 * comparison, accept everything, a backtracking glob, or a scan that tracks all reachable
 * positions. Validation and cleaning step through whole UTF-8 sequences and treat a sequence
 * length of 0 as malformed text.
 */
#include "platform/osc/OSCPath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/foundation/UTF8.h"

namespace osc {
namespace {
bool isForbidden(unsigned char c) { return c < 0x20 || c == 0x7F || c == '#' || c == ','; }

bool isReplaced(char c) { return c == '#' || c == ',' || c == '*' || c == '?' || c == '{' || c == '}'; }

// Slashes are refused unless allowSlash is set. An empty text passes, which is why
// isValidNodeName() tests for that separately.
bool validText(std::string_view s, bool allowSlash) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (isForbidden(c) || (!allowSlash && c == '/')) return false;
            ++i;
            continue;
        }
        size_t n = utf8::sequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}
}  // namespace

bool isValidAddress(std::string_view address) {
    bool wildcards = false;
    return checkAddress(address, wildcards);
}

// Finds validity and wildcards in one pass, and writes wildcards only on success. The checks up
// front refuse "", "/" and "/a/"; the loop refuses "/a//b" at its second slash.
bool checkAddress(std::string_view address, bool& wildcards) {
    if (address.size() < 2 || address.front() != '/' || address.back() == '/') return false;
    bool pattern = false;
    char previous = 0;
    for (size_t i = 0; i < address.size();) {
        const unsigned char c = static_cast<unsigned char>(address[i]);
        if (c >= 0x80) {
            const size_t n = utf8::sequenceLength(address, i);
            if (n == 0) return false;
            previous = 0;
            i += n;
            continue;
        }
        if (isForbidden(c) || (c == '/' && previous == '/')) return false;
        pattern = pattern || c == '*' || c == '?' || c == '{';
        previous = char(c);
        ++i;
    }
    wildcards = pattern;
    return true;
}

bool isValidNodeName(std::string_view name) { return !name.empty() && validText(name, false); }

bool hasWildcards(std::string_view address) {
    // One pass over the address (find_first_of searches the set once per character).
    return std::any_of(address.begin(), address.end(), [](char c) { return c == '*' || c == '?' || c == '{'; });
}

// Builds an address from free text: "a//b#1/" becomes "/a/b_1". Malformed bytes and control
// characters are dropped, and text that leaves nothing but slashes gives an empty string.
std::string stringBySanitizingForOSCPath(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 1);
    out.push_back('/');
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = utf8::sequenceLength(s, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (n == 1) {
            if (c == '/') {
                // Tests the output and not the input, so slashes also merge when a dropped
                // character stood between them, and a leading slash does not double the one
                // already written.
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

// Removes at most one slash from each end: "/a/b/" gives "a/b", "//a" gives "/a", and "/" gives an
// empty string.
std::string trimFirstAndLastSlashes(std::string_view s) {
    if (!s.empty() && s.front() == '/') s.remove_prefix(1);
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return std::string(s);
}

namespace {
using PatternToken = Pattern::Token;

std::vector<PatternToken> tokenize(std::string_view p) {
    std::vector<PatternToken> tokens;
    for (size_t i = 0; i < p.size(); ++i) {
        PatternToken t;
        char c = p[i];
        size_t close = std::string_view::npos;
        if (c == '?') {
            t.kind = PatternToken::AnyOne;
        } else if (c == '*') {
            t.kind = PatternToken::AnyRun;
            // Merges "**" into one token, which globMatches() relies on for its bound and the
            // constructor for seeing "**" as matching everything.
            if (!tokens.empty() && tokens.back().kind == PatternToken::AnyRun) continue;
        } else if (c == '[' && (close = p.find(']', i + 1)) != std::string_view::npos) {
            t.kind = PatternToken::Class;
            std::string_view body = p.substr(i + 1, close - i - 1);
            if (!body.empty() && body[0] == '!') {
                t.negated = true;
                body.remove_prefix(1);
            }
            for (size_t k = 0; k < body.size(); ++k) {
                // A '-' is a range only with a character on both sides: "a-c" adds a, b and c,
                // while "a-" adds a and '-'. A reversed range such as "c-a" adds nothing.
                if (k + 2 < body.size() && body[k + 1] == '-') {
                    // ch is an int because an unsigned char would wrap at 255 and never end the
                    // loop for a range up to that byte.
                    for (int ch = static_cast<unsigned char>(body[k]); ch <= static_cast<unsigned char>(body[k + 2]);
                         ++ch)
                        t.set.push_back(static_cast<char>(ch));
                    k += 2;
                } else {
                    t.set.push_back(body[k]);
                }
            }
            i = close;
        } else if (c == '{' && (close = p.find('}', i + 1)) != std::string_view::npos) {
            t.kind = PatternToken::Alternatives;
            std::string_view body = p.substr(i + 1, close - i - 1);
            size_t start = 0;
            // Runs one step past the body so that its end closes the last alternative. Empty ones
            // are kept: "{a,}" yields "a" and "", and the latter matches without using a
            // character.
            for (size_t k = 0; k <= body.size(); ++k) {
                if (k == body.size() || body[k] == ',') {
                    t.alternatives.emplace_back(body.substr(start, k - start));
                    start = k + 1;
                }
            }
            i = close;
        } else {
            t.literal = c;
        }
        tokens.push_back(std::move(t));
    }
    return tokens;
}
}  // namespace

Pattern::Pattern(std::string_view pattern) : tokens_(tokenize(pattern)) {
    for (const auto& t : tokens_) {
        if (t.kind != PatternToken::Literal) isLiteral_ = false;
        literal_.push_back(t.literal);
    }
    if (!isLiteral_) literal_.clear();
    matchesAll_ = tokens_.size() == 1 && tokens_[0].kind == PatternToken::AnyRun;
    isGlob_ = std::all_of(tokens_.begin(), tokens_.end(), [](const PatternToken& t) {
        return t.kind == PatternToken::Literal || t.kind == PatternToken::AnyOne || t.kind == PatternToken::AnyRun;
    });
}

// Matching "a*bc" against "abbc", the '*' first takes nothing and b matches, but c meets the
// second b. The '*' then takes the first b, and bc matches the rest.
bool Pattern::globMatches(std::string_view name) const {
    // Each '*' takes as little as it can; on a mismatch the last one takes one more character.
    // Runs of '*' are one token, so this stays within name length times pattern length.
    constexpr size_t kNone = std::string_view::npos;
    size_t t = 0, i = 0, star = kNone, starAt = 0;
    while (i < name.size()) {
        if (t < tokens_.size() && tokens_[t].kind == PatternToken::AnyRun) {
            star = t++;
            starAt = i;
        } else if (t < tokens_.size() && (tokens_[t].kind == PatternToken::AnyOne || tokens_[t].literal == name[i])) {
            ++t;
            ++i;
        } else if (star != kNone) {
            // Only the latest '*' needs another try: earlier ones already matched as early as
            // possible, which leaves the most text for the tokens after them.
            t = star + 1;
            i = ++starAt;
        } else {
            return false;
        }
    }
    while (t < tokens_.size() && tokens_[t].kind == PatternToken::AnyRun) ++t;
    // Tokens left here need characters the name no longer has, as the b of "a*b" does for the name
    // "a".
    return t == tokens_.size();
}

bool Pattern::matches(std::string_view name) const {
    if (isLiteral_) return name == literal_;
    if (matchesAll_) return true;
    if (isGlob_) return globMatches(name);
    const size_t n = name.size();
    // reachable[i]: the tokens matched so far can end at name position i.
    std::vector<char>& reachable = reachable_;
    std::vector<char>& next = next_;
    reachable.assign(n + 1, 0);
    next.assign(n + 1, 0);
    reachable[0] = 1;
    for (const auto& t : tokens_) {
        // After a swap, next still holds the positions of an earlier token.
        std::fill(next.begin(), next.end(), 0);
        if (t.kind == PatternToken::AnyRun) {
            // Every position from the first reachable one on.
            auto first = std::find(reachable.begin(), reachable.end(), 1);
            // A first position always exists, as the start is reachable and the loop returns as
            // soon as a token leaves none.
            std::fill(next.begin() + (first - reachable.begin()), next.end(), 1);
            reachable.swap(next);
            continue;
        }
        for (size_t i = 0; i <= n; ++i) {
            if (!reachable[i]) continue;
            switch (t.kind) {
                case PatternToken::AnyRun: break;
                case PatternToken::AnyOne:
                    if (i < n) next[i + 1] = 1;
                    break;
                case PatternToken::Literal:
                    if (i < n && name[i] == t.literal) next[i + 1] = 1;
                    break;
                case PatternToken::Class:
                    if (i < n && (t.set.find(name[i]) != std::string::npos) != t.negated) next[i + 1] = 1;
                    break;
                case PatternToken::Alternatives:
                    // All alternatives that fit are followed at once. For "{a,ab}c" and "abc",
                    // positions 1 and 2 become reachable, and only from 2 does c lead to the end
                    // at 3.
                    for (const auto& alt : t.alternatives) {
                        if (name.substr(i, alt.size()) == alt) next[i + alt.size()] = 1;
                    }
                    break;
            }
        }
        reachable.swap(next);
        if (std::find(reachable.begin(), reachable.end(), 1) == reachable.end()) return false;
    }
    return reachable[n] != 0;
}

// Tokenizes the pattern on each call; to test many names, keep a Pattern and call matches() on it.
bool patternMatches(std::string_view pattern, std::string_view name) { return Pattern(pattern).matches(name); }

// Empty pieces are skipped, so "/a//b/" gives a and b. The views point into address, whose text
// must outlive them.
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

// Eight bytes at a time (the last eight overlapping), a multiply and a fold each: addresses
// that share a long prefix still differ in their last word.
size_t osc::addressHash(std::string_view address) {
    constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
    const char* p = address.data();
    const size_t n = address.size();
    // Seeding with the length separates short addresses whose zero-padded words would be equal.
    uint64_t h = n * kMul;
    // The last fold spreads the high bytes, where the words' ends land, into the low bits.
    auto finish = [](uint64_t v) {
        v = (v ^ (v >> 33)) * 0xff51afd7ed558ccdull;
        return size_t(v ^ (v >> 33));
    };
    auto mix = [&h](uint64_t word) {
        h = (h ^ word) * kMul;
        h ^= h >> 32;
    };
    if (n < 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, n);
        mix(word);
        return finish(h);
    }
    uint64_t word;
    // The strict comparison leaves the last word to the read below. For 20 bytes, the words start
    // at 0, 8 and 12, so bytes 12 to 15 are mixed twice; for 8 bytes, the loop does not run.
    for (size_t i = 0; i + 8 < n; i += 8) {
        std::memcpy(&word, p + i, 8);
        mix(word);
    }
    std::memcpy(&word, p + n - 8, 8);
    mix(word);
    return finish(h);
}
