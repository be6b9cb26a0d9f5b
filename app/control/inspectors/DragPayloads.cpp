/*
 * Packs drags into keyed archives and reads them back, giving nullopt as soon as one check fails.
 * Row payloads are tied to their source by text identities, which are compared but never turned
 * back into pointers.
 */
#include "app/control/inspectors/DragPayloads.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "app/foundation/ground/KeyedArchiveCoding.h"

namespace dragpayloads {
namespace {
constexpr std::array kReceiverClasses{"FloatNodeReceiver", "BoolNodeReceiver", "StringNodeReceiver",
                                      "ColorNodeReceiver"};
}

std::string identityOf(const void* object) {
    char text[64];
    // The process id tells apart equal addresses in two processes.
    std::snprintf(text, sizeof text, "%ld:%p", static_cast<long>(::getpid()), object);
    return text;
}

std::optional<Value::Data> encodeRow(long row, const void* table, const void* object) {
    return keyedarchive::archive(
        Value::dictionary({{"row", row}, {"table", identityOf(table)}, {"object", identityOf(object)}}));
}

std::optional<long> decodeRow(const Value::Data& data, const void* table, const void* object, long count) {
    auto root = keyedarchive::unarchive(data);
    // The exact size refuses payloads with additional keys.
    if (!root || !root->isDictionary() || root->size() != 3) return std::nullopt;
    const Value& row = (*root)["row"];
    const Value& tableId = (*root)["table"];
    const Value& objectId = (*root)["object"];
    if (!row.isInteger() || !tableId.isString() || !objectId.isString()) return std::nullopt;
    if (tableId.asString() != identityOf(table) || objectId.asString() != identityOf(object)) return std::nullopt;
    const int64_t r = row.toInt();
    // A count of 3 admits rows 0 to 2, and a count of 0 admits none. Checking before the cast
    // means the value fits a long.
    if (r < 0 || r >= count) return std::nullopt;
    return static_cast<long>(r);
}

bool isReceiverClassName(const std::string& name) {
    for (const char* c : kReceiverClasses)
        if (name == c) return true;
    return false;
}

std::optional<Value::Data> encodeDataSource(const std::string& className, const Value& snapshot) {
    if (!isReceiverClassName(className) || !snapshot.isDictionary()) return std::nullopt;
    Value root;
    // The class name is itself the only key, which is why decoding asks for exactly one entry.
    root.set(className, snapshot);
    return keyedarchive::archive(root);
}

std::optional<DataSourceDrag> decodeDataSource(const Value::Data& data) {
    auto root = keyedarchive::unarchive(data);
    if (!root || !root->isDictionary() || root->size() != 1) return std::nullopt;
    // These names refer into root, so the result is built while root is still alive.
    const auto& [name, snap] = *root->asDictionary().begin();
    if (!isReceiverClassName(name) || !snap.isDictionary()) return std::nullopt;
    return DataSourceDrag{name, snap};
}
}  // namespace dragpayloads
