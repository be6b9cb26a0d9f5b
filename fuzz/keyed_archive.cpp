// Keyed archives as drags, pasteboards and layer snapshots carry them: decoding arbitrary data
// never crashes and stays within its budget; colours come out within 0..1.
#include <cstdlib>

#include "app/foundation/ground/KeyedArchiveCoding.h"

namespace {
void checkColours(const Value& v) {
    if (auto colour = keyedarchive::colorFromValue(v)) {
        const Value& rgba = v["$rgba"];
        for (size_t i = 0; i < 4; ++i) {
            double c = rgba.at(i).toDouble();
            if (!(c >= 0 && c <= 1)) std::abort();
        }
    }
    if (const auto* a = v.arrayPtr())
        for (const Value& item : *a) checkColours(item);
    if (const auto* d = v.dictionaryPtr())
        for (const auto& [key, item] : *d) checkColours(item);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Value::Data bytes(data, data + size);
    if (auto root = keyedarchive::unarchive(bytes)) {
        checkColours(*root);
        keyedarchive::archive(*root);
    }
    keyedarchive::unarchiveStored(Value(bytes));
    return 0;
}
