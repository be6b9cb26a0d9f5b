// Data-source drag data as any process may put it on the drag pasteboard: decoding never
// crashes, and what it accepts is a non-empty dictionary of known receiver kinds, each a
// dictionary with a string "src".
#include <cstdlib>

#include "app/uiobjects/base/KXUIObjectControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Value::Data bytes(data, data + size);
    if (auto dict = KXUIObjectControl::decodeDataSourceDrag(bytes)) {
        if (!dict->isDictionary() || dict->empty()) std::abort();
        for (const auto& [kind, snap] : dict->asDictionary())
            if (!snap.isDictionary() || !snap["src"].isString()) std::abort();
    }
    return 0;
}
