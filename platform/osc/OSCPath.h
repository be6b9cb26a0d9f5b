#pragma once
// Address strings of the OSC node tree. Node names may hold spaces, dots, brackets and
// angle brackets ("/MIDI/ch. 1/ctrl [7]", "/<No Src Chosen>"); what they may not hold is
// a slash, a control character, '#' or ','.

#include <string>
#include <string_view>
#include <vector>

namespace osc {
// "/a/b": a leading slash, non-empty components, no trailing slash, valid UTF-8, no
// control characters, '#' or ','. Pattern characters are allowed.
bool isValidAddress(std::string_view address);
// isValidAddress and hasWildcards in one pass; `wildcards` is set only for a valid address.
bool checkAddress(std::string_view address, bool& wildcards);
// A valid single component (a node name).
bool isValidNodeName(std::string_view name);
// Whether the address holds OSC pattern characters ('*', '?', '{').
bool hasWildcards(std::string_view address);
// A copy fit for an OSC path: one leading slash, repeated slashes collapsed, no trailing
// slash, control characters and invalid UTF-8 dropped, '#', ',', '*', '?', '{' and '}'
// replaced by '_'. Empty when nothing is left but the slash.
std::string stringBySanitizingForOSCPath(std::string_view s);
// The string without one leading and one trailing slash.
std::string trimFirstAndLastSlashes(std::string_view s);
// OSC pattern matching of one component: '?' any character, '*' any run, "[a-z]" and
// "[!abc]" character classes, "{foo,bar}" alternatives; everything else literal.
bool patternMatches(std::string_view pattern, std::string_view name);

// One component's pattern, read once and matched against many names in time linear in the
// name's length times the pattern's. Not for use by two threads at once.
class Pattern {
public:
    explicit Pattern(std::string_view pattern);
    bool matches(std::string_view name) const;
    // Nothing but literal characters: it matches the name `literal()` only.
    bool isLiteral() const { return isLiteral_; }
    const std::string& literal() const { return literal_; }

    struct Token {
        enum Kind { Literal, AnyOne, AnyRun, Class, Alternatives } kind = Literal;
        char literal = 0;
        std::string set;  // Class: the characters, ranges expanded
        bool negated = false;
        std::vector<std::string> alternatives;
    };

private:
    bool globMatches(std::string_view name) const;  // for literals, '?' and '*' only
    std::vector<Token> tokens_;
    bool isLiteral_ = true;
    bool isGlob_ = false;
    bool matchesAll_ = false;  // a lone '*'
    std::string literal_;
    mutable std::vector<char> reachable_, next_;  // kept between names
};
// A fast hash of an address (messages carry theirs; dispatch caches are indexed by it).
size_t addressHash(std::string_view address);
// The non-empty components of a path (views into it).
std::vector<std::string_view> pathComponents(std::string_view address);
}  // namespace osc
