#include "app/foundation/containers/NamedMutLockArray.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace named_arrays {
int caseInsensitiveCompare(const std::string& a, const std::string& b) {
    int8_t order = icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}
}  // namespace named_arrays
