/*
 * Builds size messages and checks incoming ones, turning a loose dictionary into a typed Message.
 * checkMessage picks the rule by the message's name, lets the helpers read sizes and paths, and
 * hands over the result only if every required field fits. Receivers can therefore use the fields
 * for that name without testing them again.
 */
#include "app/players/sources/flash/OffscreenViewWindowXPCProtocol.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace ovwxpc {
namespace {

// Keeps the later cast to int32_t lossless: 2147483647 passes, 2147483648 is refused.
bool isIndex(const Value& v) {
    return v.isInteger() && v.toInt() >= std::numeric_limits<int32_t>::min() &&
           v.toInt() <= std::numeric_limits<int32_t>::max();
}

// A bool is refused explicitly, so true can't pass for a side of 1. The size is written only after
// both sides have passed.
bool readSize(const Value& m, Message* out) {
    const Value& w = m[kWidthKey];
    const Value& h = m[kHeightKey];
    if (!w.isNumber() || w.isBool() || !h.isNumber() || h.isBool() || !validSize(w.toDouble(), h.toDouble()))
        return false;
    out->size = {w.toDouble(), h.toDouble()};
    return true;
}

// A path: absent (none), or a string of at most kMaxPathBytes without NUL.
bool readPath(const Value& m, Message* out) {
    const Value& p = m[kPathKey];
    if (p.isNull()) return true;
    // A NUL is refused because C file functions would end the path there and open a different
    // name. The limit counts bytes: 4096 pass, 4097 don't.
    if (!p.isString() || p.asString().size() > kMaxPathBytes || p.asString().find('\0') != std::string::npos)
        return false;
    out->path = p.asString();
    return true;
}

}  // namespace

bool validSize(double width, double height) {
    // The finite test comes first, so NaN and infinity are out before the range is looked at. 320
    // and 16384 pass; 0, 320.5 and 16385 don't. Whole sides also make later casts to int exact.
    auto side = [](double d) { return std::isfinite(d) && d >= 1 && d <= kMaxSide && d == std::floor(d); };
    return side(width) && side(height);
}

bool isNoFrameID(uint64_t id) { return id == 0 || id == 0xFFFFFFFFu || id == 0x7FFFFFFFFFFFFFFFull; }

Value sizeMessage(const char* name, gfx::Size size) {
    return Value::dictionary(
        {{kMsgKey, Value(name)}, {kWidthKey, Value(size.width)}, {kHeightKey, Value(size.height)}});
}

bool validParameter(const Value& p) {
    if (!p.isDictionary()) return false;
    const Value& type = p["type"];
    const Value& name = p["name"];
    if (!type.isInteger() || !name.isString() || !isIndex(p["index"])) return false;
    const int64_t t = type.toInt();
    return (t == 0 || t == 1 || t == 10 || t == 100) && !name.asString().empty() && name.asString().size() <= 256;
}

// Fields are gathered in a local message, some of them before their check is complete, so a
// refused message leaves out untouched. out may be null when only the verdict is wanted.
bool checkMessage(const Value& m, Message* out) {
    if (!m.isDictionary() || !m[kMsgKey].isString()) return false;
    Message msg;
    msg.name = m[kMsgKey].asString();
    const std::string& n = msg.name;
    bool ok = false;
    if (n == kEstablish) {
        ok = readSize(m, &msg) && m[kContentModeKey].isInteger() && m[kUploadModeKey].isInteger();
        msg.contentMode = m[kContentModeKey].toInt();
        msg.uploadMode = m[kUploadModeKey].toInt();
    } else if (n == kSetSize || n == kEstablished || n == kServiceSize) {
        ok = readSize(m, &msg);
    } else if (n == kUseFlashFile || n == kFinishedLoading) {
        ok = readPath(m, &msg);
    } else if (n == kGetParameterArray || n == kRenderSurface || n == kRenderBitmap) {
        ok = true;
    } else if (n == kSetEvent || n == kSetFloat || n == kSetBool || n == kSetString) {
        const Value& v = m[kValueKey];
        ok = isIndex(m[kIndexKey]);
        msg.index = int32_t(m[kIndexKey].toInt());
        if (n == kSetFloat) {
            ok = ok && v.isNumber() && !v.isBool() && std::isfinite(v.toDouble());
            msg.value = Value(v.toDouble());
        } else if (n == kSetBool) {
            ok = ok && v.isBool();
            msg.value = v;
        } else if (n == kSetString) {
            ok = ok && v.isString() && v.asString().size() <= kMaxStringBytes;
            msg.value = v;
        }
    } else if (n == kParameterArray) {
        const Value& list = m[kParamsKey];
        ok = list.isNull() || (list.isArray() && list.size() <= kMaxParameters);
        // A null list becomes an empty array, which tells a receiver that the file has no
        // parameters, unlike a list that hasn't come yet. Invalid entries are dropped singly, but
        // more than kMaxParameters entries refuse the whole message.
        msg.params = Value::array();
        for (const Value& p : list.asArray())
            if (validParameter(p)) msg.params.push_back(p);
    } else if (n == kRenderedSurface) {
        const Value& id = m[kSurfaceIDKey];
        const Value& rows = m[kRowBytesKey];
        ok = id.isInteger() && id.toInt() >= 0;
        msg.surfaceID = uint64_t(id.toInt());
        // Only a real frame needs a layout, and its rows must be packed at four bytes a pixel: a
        // width of 320 requires rowBytes of exactly 1280.
        if (ok && !isNoFrameID(msg.surfaceID)) {
            ok = readSize(m, &msg) && rows.isInteger() && rows.toInt() == int64_t(msg.size.width) * 4;
            msg.rowBytes = int(rows.toInt());
        }
    } else if (n == kRenderedBitmap) {
        ok = m[kDataKey].isNull() || m[kDataKey].isData();
        msg.value = m[kDataKey];
    }
    if (ok && out) *out = std::move(msg);
    return ok;
}

}  // namespace ovwxpc
