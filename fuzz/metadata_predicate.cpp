// Saved-search and query text on arbitrary bytes: a parse either fails with a reason or gives
// a predicate whose canonical text parses again to one that decides a sample item alike.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/metadata/MDPredicate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto p = mdpredicate::Predicate::parse(text, &error);
    if (!p) {
        if (error.empty()) std::abort();
        return 0;
    }
    static const Value::Dictionary item{{"kMDItemFSName", Value("Take One.mov")},
                                        {"kMDItemContentTypeTree", Value::array({Value("public.movie")})},
                                        {"kMDItemFSSize", Value(2048)}};
    auto again = mdpredicate::Predicate::parse(p->format(), &error);
    if (!again || again->evaluate(item) != p->evaluate(item)) std::abort();
    (void)mdpredicate::Predicate::spotlightFriendly(p);
    return 0;
}
