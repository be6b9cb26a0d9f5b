#pragma once
// Predicates over metadata attributes, parsed from text in either of two forms:
//   raw queries:  kMDItemContentType == "public.movie"cd && (kMDItemFSName == "*take*"c || false)
//   predicates:   kMDItemContentTypeTree CONTAINS[cd] 'public.movie' AND NOT kMDItemFSSize < 10
// Comparisons: == = != < <= > >=, CONTAINS, BEGINSWITH, ENDSWITH, LIKE, IN; modifiers [c] [d]
// [cd] after the operator, or c/d/cd after a raw query's string. In "==" comparisons of raw
// queries and in LIKE, * and ? are wildcards. An attribute holding an array matches when any
// element does. Logic: && || ! AND OR NOT, parentheses, TRUEPREDICATE FALSEPREDICATE true false.
// Parsing is bounded (length and nesting) and never throws; bad text gives nullptr and a reason.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class KXMetadataItem;

namespace mdpredicate {

inline constexpr size_t kMaxTextLength = 64 * 1024;
inline constexpr int kMaxDepth = 64;

struct Node;

class Predicate {
public:
    static std::shared_ptr<Predicate> parse(const std::string& text, std::string* error = nullptr);
    static std::shared_ptr<Predicate> constant(bool value);
    static std::shared_ptr<Predicate> compound(const std::string& op, std::vector<std::shared_ptr<Predicate>> parts);

    bool evaluate(const Value::Dictionary& attributes) const;
    bool evaluate(const KXMetadataItem& item) const;
    // A canonical text that parses back to the same predicate.
    std::string format() const;
    // The attribute names it compares, each once ("*" when it compares any attribute).
    std::vector<std::string> attributes() const;
    // nullptr for a constant; otherwise this predicate without constant parts (see
    // KXMetadataQuery::spotlightFriendlyPredicate).
    static std::shared_ptr<Predicate> spotlightFriendly(const std::shared_ptr<Predicate>& p);

    std::shared_ptr<Node> root;
};

}  // namespace mdpredicate
