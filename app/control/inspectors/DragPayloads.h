#pragma once
// The pasteboard payloads of the control inspectors' drags: a row of a send table or of a
// possible-values table (moved inside its own table), and a data source (a receiver's class
// name and snapshot, dropped onto a control). Drags are visible to every process, so
// decoding reads property-list types only (through the strict keyed-archive decoder) and
// checks every field: a row drop names the table and the object it was dragged from and
// must come back to the same ones with a row below their count; a data-source drop names
// exactly one of the four receiver classes and carries a dictionary. Anything else is
// refused. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace dragpayloads {
inline constexpr const char* kCellSenderDragType = "com.Tallok.CellSenderDragType";
inline constexpr const char* kPossibleValDragType = "com.Tallok.CueValueDataSourcePossibleValDragType";
inline constexpr const char* kDataSourceDragType = "com.tallok.DataSourceDrag";

// A process-unique text for an object (the process and the address), naming a drag's source.
// Pass the most-derived address (dynamic_cast<const void*>) of objects reached through a base.
std::string identityOf(const void* object);

// A dragged row of a table showing an object's list.
std::optional<Value::Data> encodeRow(long row, const void* table, const void* object);
// The row, when the payload is well formed, names this table and object and 0 <= row < count.
std::optional<long> decodeRow(const Value::Data& data, const void* table, const void* object, long count);

struct DataSourceDrag {
    std::string className;  // "FloatNodeReceiver", "BoolNodeReceiver", "StringNodeReceiver", "ColorNodeReceiver"
    Value snapshot;         // a dictionary
};
bool isReceiverClassName(const std::string& name);
std::optional<Value::Data> encodeDataSource(const std::string& className, const Value& snapshot);
std::optional<DataSourceDrag> decodeDataSource(const Value::Data& data);
}  // namespace dragpayloads
