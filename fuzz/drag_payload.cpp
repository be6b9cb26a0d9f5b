// The control inspectors' drag payloads as any process may put them on a pasteboard: decoding
// never crashes; a row comes back only inside the count and for the table and object named;
// a data source only as one of the four receiver classes with a dictionary.
#include <cstdlib>

#include "app/control/inspectors/DragPayloads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Value::Data bytes(data, data + size);
    static const int table = 0, object = 0;
    for (long count : {0L, 1L, 4L, 1L << 40}) {
        if (auto row = dragpayloads::decodeRow(bytes, &table, &object, count))
            if (*row < 0 || *row >= count) std::abort();
    }
    if (auto drag = dragpayloads::decodeDataSource(bytes)) {
        if (!dragpayloads::isReceiverClassName(drag->className) || !drag->snapshot.isDictionary()) std::abort();
        if (!dragpayloads::encodeDataSource(drag->className, drag->snapshot)) std::abort();
    }
    return 0;
}
