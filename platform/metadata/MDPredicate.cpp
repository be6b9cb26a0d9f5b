/*
 * Parses query text into a tree of nodes, evaluates the tree against an attribute dictionary and
 * writes it back as text. Parser descends recursively from OR through AND and NOT to single
 * comparisons, moving one cursor and stopping at the first error. Predicate holds the root, and
 * eval walks down from it, passing comparisons to compareValue and compareOne. Trees may share
 * subtrees, as compound and friendly reuse existing nodes, so a node that is already part of a
 * predicate must be copied before it is changed.
 */
#include "platform/metadata/MDPredicate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/foundation/UTF8.h"
#include "platform/metadata/KXMetadataItem.h"

namespace mdpredicate {

// The kind decides which fields count: value for Const, parts for And, Or and Not, the rest for
// Compare. And and Or must have exactly two parts and Not one, because eval indexes them
// unchecked. A fresh node is the constant false.
struct Node {
    enum Kind { Const, And, Or, Not, Compare } kind = Const;
    bool value = false;
    std::vector<std::shared_ptr<Node>> parts;
    std::string attribute, op, modifiers;
    Value operand;
    bool rawWildcards = false;  // "==" of a raw query: * and ? match
};

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the unsigned parameter.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Each of the comparison options c, d and w once, in that order: repeats mean nothing and the
// canonical text must stay short enough to parse again.
std::string canonicalModifiers(const std::string& mods) {
    std::string out;
    for (char m : {'c', 'd', 'w'})
        if (mods.find(m) != std::string::npos) out += m;
    return out;
}

// The text as the comparison options [c] (case) and [d] (diacritics) compare it.
std::string fold(const std::string& s, const std::string& mods) {
    return utf8::folded(s, mods.find('c') != std::string::npos, mods.find('d') != std::string::npos);
}

// Matches without recursion by remembering the latest star and where its run began. With "abcbd"
// and "a*bd", the star first takes nothing and "b" matches, but "c" is not "d"; the star then
// grows to "b" and to "bc", after which "bd" matches to the end.
bool wildcardMatch(const std::string& text, const std::string& pattern) {
    size_t t = 0, p = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            // On a mismatch the latest star takes one more character and the pattern resumes just
            // after it. Earlier stars need no second try, since the latest one can absorb whatever
            // they would have.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up here, so what remains of the pattern may only be stars, which match
    // nothing.
    return p == pattern.size();
}

class Parser {
public:
    Parser(const std::string& text) : s_(text) {}

    std::shared_ptr<Node> parseAll(std::string* error) {
        auto n = parseOr(0);
        skip();
        // A valid start is not enough: "a == 1 b" parses as far as the 1 and then fails with
        // "unexpected text at 7".
        if (n && pos_ != s_.size()) fail("unexpected text at " + std::to_string(pos_));
        if (!error_.empty()) {
            if (error) *error = error_;
            return nullptr;
        }
        return n;
    }

private:
    void fail(const std::string& why) {
        // The first reason is kept, as it lies closest to the cause. A non-empty error_ also ends
        // the loops in parseOr and parseAnd.
        if (error_.empty()) error_ = why;
    }
    void skip() {
        while (pos_ < s_.size() && std::isspace((unsigned char)s_[pos_])) ++pos_;
    }
    bool eat(const std::string& tok) {
        skip();
        // pos_ never goes beyond the end of the text; at the end itself compare sees an empty rest
        // and simply fails. Leading spaces stay consumed even when the token does not match.
        if (s_.compare(pos_, tok.size(), tok) == 0) {
            pos_ += tok.size();
            return true;
        }
        return false;
    }
    bool eatWord(const std::string& word) {
        skip();
        size_t n = word.size();
        if (pos_ + n > s_.size() || lower(s_.substr(pos_, n)) != lower(word)) return false;
        // The word must end here, so that "IN" is not taken from the front of "index" or "OR" from
        // "order".
        if (pos_ + n < s_.size() && (std::isalnum((unsigned char)s_[pos_ + n]) || s_[pos_ + n] == '_')) return false;
        pos_ += n;
        return true;
    }
    std::shared_ptr<Node> parseOr(int depth) {
        // Depth grows only with NOT and parentheses, which are what make the parser recurse. A
        // long chain of ORs is handled by the loop below and does not use up the limit.
        if (depth > kMaxDepth) {
            fail("nested too deeply");
            return nullptr;
        }
        auto left = parseAnd(depth);
        while (left && error_.empty() && (eat("||") || eatWord("OR"))) {
            auto right = parseAnd(depth);
            if (!right) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::Or;
            n->parts = {left, right};
            // The tree leans left: a OR b OR c becomes (a OR b) OR c.
            left = n;
        }
        return error_.empty() ? left : nullptr;
    }
    std::shared_ptr<Node> parseAnd(int depth) {
        // Since the operands of OR are whole AND chains, AND binds tighter: a OR b AND c is read
        // as a OR (b AND c).
        auto left = parseUnary(depth);
        while (left && error_.empty() && (eat("&&") || eatWord("AND"))) {
            auto right = parseUnary(depth);
            if (!right) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::And;
            n->parts = {left, right};
            left = n;
        }
        return error_.empty() ? left : nullptr;
    }
    std::shared_ptr<Node> parseUnary(int depth) {
        if (depth > kMaxDepth) {
            fail("nested too deeply");
            return nullptr;
        }
        skip();
        // A "!" directly followed by "=" is the start of an operator and is not taken as a
        // negation.
        bool bang = pos_ < s_.size() && s_[pos_] == '!' && s_.compare(pos_, 2, "!=") != 0;
        if (bang) ++pos_;
        if (bang || eatWord("NOT")) {
            // NOT covers just the next unary term: in NOT a == 1 AND b == 2 only the first
            // comparison is negated.
            auto inner = parseUnary(depth + 1);
            if (!inner) return nullptr;
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            n->parts = {inner};
            return n;
        }
        if (eat("(")) {
            auto inner = parseOr(depth + 1);
            if (!inner) return nullptr;
            if (!eat(")")) {
                fail("missing )");
                return nullptr;
            }
            return inner;
        }
        // The constants are tried before a comparison, in either letter case, so these words
        // cannot serve as attribute names.
        for (const char* t : {"TRUEPREDICATE", "true"})
            if (eatWord(t)) return constNode(true);
        for (const char* t : {"FALSEPREDICATE", "false"})
            if (eatWord(t)) return constNode(false);
        return parseComparison();
    }
    static std::shared_ptr<Node> constNode(bool v) {
        auto n = std::make_shared<Node>();
        n->kind = Node::Const;
        n->value = v;
        return n;
    }
    std::shared_ptr<Node> parseComparison() {
        skip();
        size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '*') {
            ++pos_;  // any attribute
        } else {
            while (pos_ < s_.size() && (std::isalnum((unsigned char)s_[pos_]) || s_[pos_] == '_' || s_[pos_] == '.' ||
                                        s_[pos_] == '$' || s_[pos_] == '%'))
                ++pos_;
        }
        if (pos_ == start) {
            fail("expected an attribute at " + std::to_string(pos_));
            return nullptr;
        }
        auto n = std::make_shared<Node>();
        n->kind = Node::Compare;
        n->attribute = s_.substr(start, pos_ - start);
        skip();
        // Longer operators stand before their own prefixes; with "<" first, "<=" would leave a
        // stray "=" in front of the value.
        static const char* symbolOps[] = {"==", "!=", "<=", ">=", "=", "<", ">"};
        for (const char* op : symbolOps)
            if (eat(op)) {
                n->op = op;
                break;
            }
        if (n->op.empty())
            for (const char* w : {"CONTAINS", "BEGINSWITH", "ENDSWITH", "LIKE", "IN"})
                if (eatWord(w)) {
                    // Kept in lower case, the form compareOne tests for; formatNode turns it back
                    // into capitals.
                    n->op = lower(w);
                    break;
                }
        if (n->op.empty()) {
            fail("expected an operator after " + n->attribute);
            return nullptr;
        }
        // Both spellings are one operator from here on, so later code tests only for "==".
        if (n->op == "=") n->op = "==";
        skip();
        if (pos_ < s_.size() && s_[pos_] == '[') {
            size_t close = s_.find(']', pos_);
            // The distance includes the opening bracket, so at most seven letters fit: [cccdddw]
            // passes and one more fails.
            if (close == std::string::npos || close - pos_ > 8) {
                fail("bad modifiers");
                return nullptr;
            }
            n->modifiers = lower(s_.substr(pos_ + 1, close - pos_ - 1));
            // Only the comparison options c, d and w: anything else could not be written back.
            if (n->modifiers.find_first_not_of("cdw") != std::string::npos) {
                fail("bad modifiers");
                return nullptr;
            }
            n->modifiers = canonicalModifiers(n->modifiers);
            pos_ = close + 1;
        }
        skip();
        if (pos_ >= s_.size()) {
            fail("expected a value");
            return nullptr;
        }
        char q = s_[pos_];
        if (q == '"' || q == '\'') {
            std::string text;
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] != q) {
                // A backslash makes the next character plain text, so an escaped quote does not
                // end the string.
                if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) ++pos_;
                text += s_[pos_++];
            }
            if (pos_ >= s_.size()) {
                fail("unterminated string");
                return nullptr;
            }
            ++pos_;
            // Raw-query modifiers after the string: c, d, w, cd, ...
            while (pos_ < s_.size() && std::strchr("cdw", s_[pos_]) && s_[pos_] != '\0') n->modifiers += s_[pos_++];
            // Options can come from the brackets and from behind the string: [c]"x"cd has
            // collected "ccd" by now and becomes "cd".
            n->modifiers = canonicalModifiers(n->modifiers);
            n->operand = Value(text);
            // Wildcards apply to equality only with a quoted string: name == "a*" matches "abc",
            // whereas an unquoted word is compared exactly.
            n->rawWildcards = n->op == "==" || n->op == "!=";
            if (n->op == "like") n->rawWildcards = true;
        } else {
            size_t vs = pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum((unsigned char)s_[pos_]) || s_[pos_] == '.' || s_[pos_] == '-' || s_[pos_] == '+'))
                ++pos_;
            std::string word = s_.substr(vs, pos_ - vs);
            if (word.empty()) {
                fail("expected a value at " + std::to_string(vs));
                return nullptr;
            }
            char* end = nullptr;
            double d = std::strtod(word.c_str(), &end);
            // The word is a number only if strtod used all of it and the result is finite. So 12
            // is a number, while 12px, nan and the overflowing 1e999 stay strings.
            if (end && *end == '\0' && std::isfinite(d))
                n->operand = Value(d);
            else
                n->operand = Value(word);
        }
        return n;
    }

    // Held by reference, so the text must outlive the parser; Predicate::parse uses both within a
    // single call.
    const std::string& s_;
    size_t pos_ = 0;
    std::string error_;
};

bool compareOne(const Node& n, const Value& v) {
    if (n.operand.isString()) {
        // The operand's type picks the comparison. Against a string operand, numbers are compared
        // through their text and other kinds of value do not match.
        if (!v.isString() && !v.isNumber()) return false;
        std::string a = fold(v.isString() ? v.asString() : v.toString(), n.modifiers);
        std::string b = fold(n.operand.asString(), n.modifiers);
        if (n.op == "==") return n.rawWildcards ? wildcardMatch(a, b) : a == b;
        if (n.op == "!=") return n.rawWildcards ? !wildcardMatch(a, b) : a != b;
        if (n.op == "contains") return a.find(b) != std::string::npos;
        // Searching backwards from position 0 can find b only at the very start, which makes this
        // a prefix test.
        if (n.op == "beginswith") return a.rfind(b, 0) == 0;
        // The size check comes first because the unsigned subtraction would wrap for a value
        // shorter than the suffix.
        if (n.op == "endswith") return a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0;
        if (n.op == "like") return wildcardMatch(a, b);
        // The roles are reversed here: the attribute's value is looked for inside the operand, so
        // "mov" is in "mov,mp4".
        if (n.op == "in") return b.find(a) != std::string::npos;
        if (n.op == "<") return a < b;
        if (n.op == "<=") return a <= b;
        if (n.op == ">") return a > b;
        if (n.op == ">=") return a >= b;
        return false;
    }
    // Dates take part as seconds since the reference date, so the operand has to be a number on
    // that same scale.
    double a = v.isDate() ? v.asDate().secondsSinceReferenceDate : v.toDouble(NAN);
    double b = n.operand.toDouble(NAN);
    // Tested before the operators because NaN != x is true in C++ and would count as a match.
    if (std::isnan(a) || std::isnan(b)) return false;
    if (n.op == "==") return a == b;
    if (n.op == "!=") return a != b;
    if (n.op == "<") return a < b;
    if (n.op == "<=") return a <= b;
    if (n.op == ">") return a > b;
    if (n.op == ">=") return a >= b;
    return false;
}

// One attribute's value; an array matches when an element does (for !=, when none is equal).
bool compareValue(const Node& n, const Value& v) {
    if (!v.isArray()) return compareOne(n, v);
    const bool negative = n.op == "!=";
    // The loop stops at the first element that settles the answer. [1, 2] != 2 is false because of
    // the second element, and [1, 3] != 2 is true. An empty array matches only "!=".
    for (const auto& e : v.asArray())
        if (negative ? !compareOne(n, e) : compareOne(n, e)) return !negative;
    return negative;
}

bool eval(const Node& n, const Value::Dictionary& attrs) {
    switch (n.kind) {
        case Node::Const: return n.value;
        case Node::And: return eval(*n.parts[0], attrs) && eval(*n.parts[1], attrs);
        case Node::Or: return eval(*n.parts[0], attrs) || eval(*n.parts[1], attrs);
        case Node::Not: return !eval(*n.parts[0], attrs);
        case Node::Compare: {
            if (n.attribute == "*") {
                // Any attribute: some value matches (for !=, none is equal).
                const bool negative = n.op == "!=";
                // The first value that decides ends the search: one equal value makes "!=" false,
                // and one match makes the other operators true. With no attributes at all only
                // "!=" holds.
                for (const auto& [key, v] : attrs)
                    if (compareValue(n, v) != negative) return !negative;
                return negative;
            }
            auto it = attrs.find(n.attribute);
            // A missing attribute is unequal to everything and fails the other operators.
            if (it == attrs.end()) return n.op == "!=";
            return compareValue(n, it->second);
        }
    }
    return false;
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Escapes exactly the two characters that the parser's backslash rule has to restore: a"b
        // is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string formatNode(const Node& n) {
    switch (n.kind) {
        case Node::Const: return n.value ? "TRUEPREDICATE" : "FALSEPREDICATE";
        case Node::And:
        case Node::Or: {
            // Parentheses only where the grammar needs them, so the text nests no deeper than
            // the tree (a long chain stays flat).
            std::string out;
            for (size_t i = 0; i < n.parts.size(); ++i) {
                const Node& part = *n.parts[i];
                // The wrapping rules give (a OR b) AND c with parentheses, a OR b AND c without, a
                // AND b AND c flat for a left-leaning chain, and a AND (b AND c) when the right
                // part is itself an AND.
                bool wrap = (part.kind == Node::And || part.kind == Node::Or) && part.kind != n.kind;
                if (n.kind == Node::And && part.kind == Node::Or) wrap = true;
                if (n.kind == Node::Or && part.kind == Node::And) wrap = false;  // AND binds tighter
                if (i == 1 && part.kind == n.kind) wrap = true;                  // keeps the left-leaning shape
                if (i) out += n.kind == Node::And ? " AND " : " OR ";
                out += wrap ? "(" + formatNode(part) + ")" : formatNode(part);
            }
            return out;
        }
        case Node::Not: {
            const Node& inner = *n.parts[0];
            // Without the parentheses NOT would bind to the first term only when the text is
            // parsed again.
            bool wrap = inner.kind == Node::And || inner.kind == Node::Or;
            return wrap ? "NOT (" + formatNode(inner) + ")" : "NOT " + formatNode(inner);
        }
        case Node::Compare: {
            std::string op = n.op;
            if (op == "contains" || op == "beginswith" || op == "endswith" || op == "like" || op == "in")
                std::transform(op.begin(), op.end(), op.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            if (n.rawWildcards && (op == "==" || op == "!=")) {
                // Raw form keeps its wildcards: modifiers after the string.
                return n.attribute + " " + op + " " + quote(n.operand.toString()) + n.modifiers;
            }
            // The other operators carry their options in brackets, as in name CONTAINS[c] "x",
            // where the raw form above writes name == "x"c.
            std::string mods = n.modifiers.empty() ? "" : "[" + n.modifiers + "]";
            std::string value = n.operand.isString() ? quote(n.operand.asString()) : n.operand.toString();
            return n.attribute + " " + op + mods + " " + value;
        }
    }
    return "FALSEPREDICATE";
}

// Drops constants whatever their value and closes the gaps they leave: TRUEPREDICATE AND a == 1
// becomes a == 1. Returns nullptr when no comparison remains, as for NOT TRUEPREDICATE.
std::shared_ptr<Node> friendly(const std::shared_ptr<Node>& n) {
    if (!n || n->kind == Node::Const) return nullptr;
    if (n->kind == Node::Compare) return n;
    std::vector<std::shared_ptr<Node>> kept;
    for (auto& p : n->parts)
        if (auto f = friendly(p)) kept.push_back(f);
    if (kept.empty()) return nullptr;
    // An AND or OR left with one part is replaced by that part. NOT has just one to begin with and
    // has to stay, or the meaning would be reversed.
    if (kept.size() == 1 && n->kind != Node::Not) return kept[0];
    // Works on a copy because the original node still belongs to the source predicate; unchanged
    // comparisons are shared.
    auto out = std::make_shared<Node>(*n);
    out->parts = kept;
    return out;
}

}  // namespace

std::shared_ptr<Predicate> Predicate::parse(const std::string& text, std::string* error) {
    // The length limit also bounds long flat chains, which the depth limit does not count but
    // along which eval and formatNode recurse.
    if (text.size() > kMaxTextLength) {
        if (error) *error = "predicate text too long";
        return nullptr;
    }
    Parser parser(text);
    auto root = parser.parseAll(error);
    if (!root) return nullptr;
    auto p = std::make_shared<Predicate>();
    p->root = root;
    return p;
}

std::shared_ptr<Predicate> Predicate::constant(bool value) {
    auto p = std::make_shared<Predicate>();
    // A new node is already of kind Const, so only its value needs setting.
    p->root = std::make_shared<Node>();
    p->root->value = value;
    return p;
}

// Joins the parts from the left, so {a, b, c} becomes (a op b) op c, and a single part just lends
// its root. Any op other than "AND" means OR. The parts must not be null, and their trees are
// shared instead of copied.
std::shared_ptr<Predicate> Predicate::compound(const std::string& op, std::vector<std::shared_ptr<Predicate>> parts) {
    auto p = std::make_shared<Predicate>();
    // With nothing to join, AND is true and OR false, the values that would not alter a larger
    // expression.
    if (parts.empty()) return constant(op == "AND");
    auto node = parts[0]->root;
    for (size_t i = 1; i < parts.size(); ++i) {
        auto n = std::make_shared<Node>();
        n->kind = op == "AND" ? Node::And : Node::Or;
        n->parts = {node, parts[i]->root};
        node = n;
    }
    p->root = node;
    return p;
}

// A predicate without a root matches nothing, in line with format, which writes it as
// FALSEPREDICATE.
bool Predicate::evaluate(const Value::Dictionary& attributes) const { return root && eval(*root, attributes); }
bool Predicate::evaluate(const KXMetadataItem& item) const { return evaluate(item.attributeDictionary()); }
std::string Predicate::format() const { return root ? formatNode(*root) : "FALSEPREDICATE"; }

std::vector<std::string> Predicate::attributes() const {
    std::vector<std::string> out;
    // A std::function, because the lambda has to call itself by name. Names are listed once, in
    // order of first appearance, and the any-attribute "*" is listed like the others.
    const std::function<void(const Node&)> collect = [&](const Node& n) {
        if (n.kind == Node::Compare && std::find(out.begin(), out.end(), n.attribute) == out.end())
            out.push_back(n.attribute);
        for (const auto& part : n.parts) collect(*part);
    };
    if (root) collect(*root);
    return out;
}

std::shared_ptr<Predicate> Predicate::spotlightFriendly(const std::shared_ptr<Predicate>& p) {
    if (!p) return nullptr;
    auto n = friendly(p->root);
    // Nothing but constants was left, so there is no predicate to return.
    if (!n) return nullptr;
    auto out = std::make_shared<Predicate>();
    out->root = n;
    return out;
}

}  // namespace mdpredicate
