// The pop-up inspector's item-row drags as any process may put them on a pasteboard: decoding
// never crashes, and rows come back only distinct, ascending and inside the count, for the
// outline and pop-up named.
#include <cstdlib>

#include "app/elements/inspectors/PUBInspectorItemController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Value::Data bytes(data, data + size);
    static const int outline = 0, popUp = 0;
    for (long count : {0L, 1L, 5L, 1L << 40}) {
        auto rows = pubinspector::decodeRows(bytes, &outline, &popUp, count);
        if (!rows) continue;
        if (rows->empty()) std::abort();
        for (size_t i = 0; i < rows->size(); ++i)
            if ((*rows)[i] < 0 || (*rows)[i] >= count || (i > 0 && (*rows)[i] <= (*rows)[i - 1])) std::abort();
    }
    return 0;
}
