/*
 * Turns an OSC type tag string with its JSON VALUE and RANGE into a flat list of typed entries,
 * then serves reads, writes and OSC messages from that list. parseTypeString gathers neighbouring
 * values into runs, and flushRun decides whether a run becomes one multi-value UI item, recorded
 * in the value counts of the refs. The flat index is what links entries, refs and messages:
 * createOSCMessage puts the brackets back from the tag string, and applyOSCMessage flattens
 * incoming arrays in the same order. valLock_ guards the entries, tag string and address once the
 * store is in use.
 */
#include "app/control/mirror/J5OSCNodeValue.h"

#include <cmath>
#include <limits>
#include <span>

#include "app/control/mirror/ValueRefItemTypes.h"
#include "app/control/oscquery/KXOSCQueryProtocol.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/containers/CollectionAdditions.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"

namespace {
constexpr const char* kParseName = "-[J5OSCNodeValue parseTypeString:jsonValArray:jsonRangeArray:address:]";

using Type = OSCValueType;

template <class Int>
Int saturate(double d) {
    // Casting NaN or an out-of-range double to an integer is undefined, so both are settled before
    // the cast. As int32_t, 3e9 gives 2147483647, 1.9 gives 1 and NaN gives 0.
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    // The >= matters for int64_t: its maximum rounds up to 2^63 as a double, a value that no
    // longer fits the type.
    if (d >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(d);
}

// Which part of a value a JSON entry gives (colour errors name it).
enum class Role { Current, Min, Max, Vals };

const char* colorArrayError(Role role) {
    // These are format strings taking two arguments, the method name and then the JSON text; a
    // changed text must keep both in that order.
    switch (role) {
        case Role::Current: return "\t\tERR: %s, malformed couldnt make entry from array of vals: %s";
        case Role::Min: return "\t\tERR: %s, malformed couldnt make color min from array of vals: %s";
        case Role::Max: return "\t\tERR: %s, malformed couldnt make color max from array of vals: %s";
        case Role::Vals: break;
    }
    return "\t\tERR: %s, malformed couldnt make color VALS entry from array of vals: %s";
}

std::optional<OSCColor> colorFromJSON(const Value& v, Role role) {
    if (v.isString()) {
        if (auto c = strings::rgbaColorFrom8BPCHexContents(v.asString()))
            return OSCColor{c->red, c->green, c->blue, c->alpha};
        KXLog("\t\tERR: %s, malformed couldnt make entry from string: %s", kParseName,
              logging::capped(v.debugString()).c_str());
        return std::nullopt;
    }
    if (v.isArray()) {
        // Three numbers are required and a fourth, if present, must be a number as well: [1, 0, 0]
        // passes, [1, 0] and [1, 0, 0, "x"] are logged and refused.
        bool numbers = v.size() >= 3;
        for (size_t i = 0; numbers && i < std::min<size_t>(v.size(), 4); ++i) numbers = v.at(i).isNumber();
        if (auto c = numbers ? arrays::rgbaColorFromContents(v) : std::nullopt)
            return OSCColor{c->red, c->green, c->blue, c->alpha};
        KXLog(colorArrayError(role), kParseName, logging::capped(v.debugString()).c_str());
    }
    // An entry that is neither string nor array ends here without a log line.
    return std::nullopt;
}

// The OSC value of one JSON entry for a type letter; nullopt when the entry is of the wrong kind.
std::optional<OSCValue> valueFromJSON(char letter, const Value& v, Role role) {
    switch (letter) {
        case 'i':
            if (v.isNumber()) return OSCValue::createWithInt(saturate<int32_t>(v.toDouble()));
            break;
        case 'f':
            if (v.isNumber()) return OSCValue::createWithFloat(static_cast<float>(v.toDouble()));
            break;
        case 'h':
            // Integers skip the double path, which is exact only up to 2^53: 9007199254740993
            // would come back as 9007199254740992.
            if (v.isInteger()) return OSCValue::createWithLongLong(v.toInt());
            if (v.isNumber()) return OSCValue::createWithLongLong(saturate<int64_t>(v.toDouble()));
            break;
        case 'd':
            if (v.isNumber()) return OSCValue::createWithDouble(v.toDouble());
            break;
        case 's':
        case 'S':
            if (v.isString()) return OSCValue::createWithString(v.asString());
            break;
        case 'c':
            // The first byte of the string is the character, and an empty string gives a space. A
            // number is limited to -128 to 127, so 200 becomes 127.
            if (v.isString()) return OSCValue::createWithChar(v.asString().empty() ? ' ' : v.asString()[0]);
            if (v.isNumber()) return OSCValue::createWithChar(static_cast<char>(saturate<int8_t>(v.toDouble())));
            break;
        case 'r':
            if (auto c = colorFromJSON(v, role)) return OSCValue::createWithColor(*c);
            break;
        default: break;
    }
    return std::nullopt;
}

OSCValue defaultValue(char letter) {
    // The last resort of parseTypeString, for a letter with neither a usable VALUE nor a range to
    // start from.
    switch (letter) {
        case 'i': return OSCValue::createWithInt(0);
        case 'f': return OSCValue::createWithFloat(0);
        case 'h': return OSCValue::createWithLongLong(0);
        case 'd': return OSCValue::createWithDouble(0);
        case 's':
        case 'S': return OSCValue::createWithString("");
        case 'c': return OSCValue::createWithChar(' ');
        case 'r': return OSCValue::createWithColor(OSCColor{0, 0, 0, 0});
        default: return OSCValue();
    }
}

bool isValueLetter(char c) {
    // These letters take a place in the flat list; brackets and unknown letters don't. The parser
    // and createOSCMessage both count by this test, so their indexes agree.
    switch (c) {
        case 'i':
        case 'f':
        case 'h':
        case 'd':
        case 's':
        case 'S':
        case 'c':
        case 'r':
        case 'T':
        case 'F':
        case 'N':
        case 'I': return true;
        default: return false;
    }
}

// All absent, or all present and equal.
template <class T>
bool alike(const std::vector<const std::optional<T>*>& items) {
    // The list must not be empty, since front() is read at once; flushRun returns early for an
    // empty run. An absent value and a present one are not alike, whatever the value.
    bool present = items.front()->has_value();
    for (auto* item : items) {
        if (item->has_value() != present) return false;
        if (present && !(**item == **items.front())) return false;
    }
    return true;
}
}  // namespace

Ref<J5OSCNodeValue> J5OSCNodeValue::initWithTypeString(const std::optional<std::string>& typeString,
                                                       const Value& jsonVal, const Value& jsonRange,
                                                       const std::optional<std::string>& address) {
    // Without a type or an address there is no store at all, which is how
    // J5OSCNodeValueSlot::populate ends up clearing its slot.
    if (!typeString || !address) return nullptr;
    auto store = makeObject<J5OSCNodeValue>();
    store->address_ = *address;
    store->typeTagString_ = *typeString;
    // The result is not used: after a malformed type string the store still holds the entries read
    // before the error, possibly none.
    store->parseTypeString(*typeString, jsonVal, jsonRange, *address);
    std::lock_guard lk(store->valLock_);
    // Refs are created with index 0 because their place is known only after the runs have been
    // joined. For "ff[ii]" they now become 0, 1, 2 and 3.
    for (size_t i = 0; i < store->entries_.size(); ++i) store->entries_[i].ref->setIndex(static_cast<int32_t>(i));
    return store;
}

bool J5OSCNodeValue::parseTypeString(const std::string& typeString, const Value& jsonVal, const Value& jsonRange,
                                     const std::string& address) {
    if (typeString.empty()) {
        KXLog("\t\tERR: %s, problem with type string %s", kParseName, logging::capped(typeString).c_str());
        return false;
    }
    // A VALUE or RANGE that is not an array applies to each letter at this level: "ff" with VALUE
    // 0.5 starts both at 0.5.
    const bool valArray = jsonVal.isArray();
    const bool rangeArray = jsonRange.isArray();
    bool valDropped = false, rangeDropped = false;
    std::vector<Entry> run;
    size_t i = 0;
    // pos walks the characters while i walks the JSON entries, and a bracket group advances i by
    // one. In "f[ii]s" the f takes entry 0, the group entry 1 and the s entry 2.
    for (size_t pos = 0; pos < typeString.size(); ++pos, ++i) {
        const char c = typeString[pos];
        // The first missing entry is logged once, and later letters then count as having none.
        // With "fff" and [1, 2] the third value falls back to its range or to 0.
        if (valArray && !valDropped && i >= jsonVal.size()) {
            KXLog("\t\tERR: %s, not enough entries in json val array for type tag string. %s/%s", kParseName,
                  logging::capped(typeString).c_str(), logging::capped(jsonVal.debugString()).c_str());
            valDropped = true;
        }
        if (rangeArray && !rangeDropped && i >= jsonRange.size()) {
            KXLog("\t\tERR: %s, not enough entries in json range array for type tag string. %s/%s", kParseName,
                  logging::capped(typeString).c_str(), logging::capped(jsonRange.debugString()).c_str());
            rangeDropped = true;
        }
        // Static, so the references below can point to a null entry without copying a Value.
        static const Value kNone;
        const Value& valEntry = valDropped ? kNone : (valArray ? jsonVal.at(i) : jsonVal);
        const Value& rangeEntry = rangeDropped ? kNone : (rangeArray ? jsonRange.at(i) : jsonRange);

        if (isValueLetter(c)) {
            // The unflushed run counts too. Groups append to the same entries_, so the limit holds
            // for the whole type string and not per group.
            if (entries_.size() + run.size() >= size_t(kMaxValues)) {
                KXLog("\t\terr: %s, more than %d values in %s, the rest were skipped", kParseName, kMaxValues,
                      logging::capped(typeString).c_str());
                break;
            }
            Entry e;
            e.type = static_cast<int32_t>(OSCValue::typeForTypeTagChar(c));
            std::optional<OSCValue> current;
            if (c == 'T' || c == 'F') {
                // A number in VALUE overrides the letter, so T with 0 starts as false. Otherwise
                // the letter itself is the value. RANGE is not read, because the limits can only
                // be false and true.
                current = OSCValue::createWithBool(valEntry.isNumber() ? valEntry.toDouble() != 0 : c == 'T');
                e.min = OSCValue::createWithBool(false);
                e.max = OSCValue::createWithBool(true);
            } else if (c == 'N' || c == 'I') {
                current = c == 'N' ? OSCValue::createWithNil() : OSCValue::createWithInfinity();
                // Nil and infinity carry no data, so the value is its own minimum and maximum and
                // the JSON is not read.
                e.min = e.max = current;
            } else {
                // The starting value is the first one found of VALUE, the first possible value,
                // the minimum, the maximum and the type's default. An f without VALUE but with a
                // range of 1 to 5 starts at 1, not at a 0 outside the range.
                if (!valEntry.isNull()) current = valueFromJSON(c, valEntry, Role::Current);
                if (rangeEntry.isDictionary()) {
                    if (const Value& v = rangeEntry[kKXOSCQ_OptAttr_Range_Min]; !v.isNull())
                        e.min = valueFromJSON(c, v, Role::Min);
                    if (const Value& v = rangeEntry[kKXOSCQ_OptAttr_Range_Max]; !v.isNull())
                        e.max = valueFromJSON(c, v, Role::Max);
                    if (const Value& vals = rangeEntry[kKXOSCQ_OptAttr_Range_Vals]; vals.isArray()) {
                        std::vector<OSCValue> list;
                        for (const Value& v : vals.asArray()) {
                            // Counts accepted values; entries of the wrong kind are left out and
                            // use up no room.
                            if (list.size() >= size_t(kMaxPossibleValues)) {
                                KXLog("\t\terr: %s, more than %d possible values, the rest were skipped", kParseName,
                                      kMaxPossibleValues);
                                break;
                            }
                            if (auto pv = valueFromJSON(c, v, Role::Vals)) list.push_back(*pv);
                        }
                        e.possible = std::move(list);
                    }
                }
                if (!current && e.possible && !e.possible->empty()) current = e.possible->front();
                if (!current) current = e.min;
                if (!current) current = e.max;
                if (!current) current = defaultValue(c);
            }
            e.current = *current;
            // Starts with a value count of 1, a UI item of its own, until flushRun groups it. The
            // index is filled in by initWithTypeString.
            e.ref = J5OSCNodeValueRef::createWithAddress(address, 0, 1);
            run.push_back(std::move(e));
        } else if (c == '[') {
            // Flushed before the group is parsed, for two reasons: values inside and outside the
            // brackets don't share a UI item, and entries_ stays in type string order, since the
            // nested call appends to it.
            flushRun(run);
            size_t close = typeString.find(']', pos + 1);
            if (close == std::string::npos) {
                KXLog("\t\tERR: %s, malformed type tag string, missing close brace: %s", kParseName,
                      logging::capped(typeString).c_str());
                return false;
            }
            if (close == pos + 1) {
                KXLog("\t\tERR: %s, type tag string specifies an empty array: %s", kParseName,
                      logging::capped(typeString).c_str());
                // The empty group adds no entries but still uses up its JSON entry, as continue
                // runs the ++i of the loop.
                pos = close;
                continue;
            }
            // A group takes one entry of VALUE and RANGE; a malformed entry drops the rest of them.
            auto groupEntry = [&](const Value& json, bool arrayMode, bool& dropped, const char* missing,
                                  const char* malformed) -> Value {
                if (dropped) return Value();
                // A VALUE or RANGE that is not an array can't be split between a group and its
                // neighbours, so the group gets null and the letters after it get none either.
                if (!arrayMode) {
                    dropped = true;
                    return Value();
                }
                // In bounds, because a too short array has already set dropped at the top of the
                // loop.
                const Value& entry = json.at(i);
                if (entry.isNull() || !entry.isArray()) {
                    KXLog(entry.isNull() ? missing : malformed, kParseName, logging::capped(typeString).c_str(),
                          logging::capped(json.debugString()).c_str());
                    dropped = true;
                }
                // A malformed entry is still handed to this group, where it applies to each
                // letter. For "[ff]s" with VALUE [5, "x"], both floats get 5 and the s falls back
                // to its default.
                return entry;
            };
            Value groupVal = groupEntry(jsonVal, valArray, valDropped,
                                        "\t\tERR: %s, missing val array, type string is %s val array is %s",
                                        "\t\tERR: %s, malformed val array, type string is %s val array is %s");
            Value groupRange = groupEntry(jsonRange, rangeArray, rangeDropped,
                                          "\t\tERR: %s, missing range array, type string is %s range array is %s",
                                          "\t\tERR: %s, malformed range array, type string is %s range array is %s");
            // The nested call adds its entries to this store directly. The outer run is empty at
            // this point, so returning early loses no entries that were read.
            if (!parseTypeString(typeString.substr(pos + 1, close - pos - 1), groupVal, groupRange, address))
                return false;
            // Leaves pos on the closing bracket, and the loop's ++pos steps past it.
            pos = close;
        }
    }
    flushRun(run);
    return true;
}

// Appends a run of neighbouring values to entries_, first deciding whether they act as one UI
// item. Grouping needs one shared type and no lists of possible values; after that the type, the
// count and the limits decide.
void J5OSCNodeValue::flushRun(std::vector<Entry>& run) {
    if (run.empty()) return;
    const size_t n = run.size();
    bool oneType = true, hasPossible = false;
    // Pointers into run, which avoid copying the values. They must not be used once the entries
    // are moved out below.
    std::vector<const std::optional<OSCValue>*> mins, maxs;
    std::vector<const std::optional<std::vector<OSCValue>>*> lists;
    for (const Entry& e : run) {
        oneType = oneType && e.type == run.front().type;
        hasPossible = hasPossible || (e.possible && !e.possible->empty());
        mins.push_back(&e.min);
        maxs.push_back(&e.max);
        lists.push_back(&e.possible);
    }
    const bool uniform = alike(mins) && alike(maxs) && alike(lists);
    bool grouped = false;
    if (oneType && !hasPossible) {
        const auto type = static_cast<Type>(run.front().type);
        if (type == Type::Float || type == Type::Double) {
            auto zero = [](const std::optional<OSCValue>& v) { return v && v->calculateFloatValue() == 0.0f; };
            if (n == 2) {
                // Two floats also pair up when both minimums are 0 though the maximums differ: 0
                // to 1920 beside 0 to 1080 is one item of two values. Two floats without minimums
                // pair whatever their maximums.
                grouped = (!run[0].min && !run[1].min) || (zero(run[0].min) && zero(run[1].min)) || uniform;
            } else if (n >= 3) {
                // Three or more floats need identical limits, which includes having none, so "fff"
                // without a RANGE is one item of three.
                grouped = uniform;
            }
        } else if (type == Type::Int || type == Type::LongLong || type == Type::Bool || type == Type::Nil ||
                   type == Type::Infinity) {
            // Whole numbers, bools, nil and infinity group from two values up, given equal limits.
            // Strings, characters and colours reach neither branch and stay single.
            grouped = uniform && n >= 2;
        }
    }
    if (grouped) {
        // The first ref carries the whole count and the others 0, so "fff" becomes 3, 0, 0. The
        // counts of a run still add up to its number of values.
        for (size_t k = 0; k < n; ++k) run[k].ref->setValueCount(k == 0 ? static_cast<int32_t>(n) : 0);
    }
    std::lock_guard lk(valLock_);
    for (Entry& e : run) entries_.push_back(std::move(e));
    // The caller goes on filling the same vector, so it is emptied after its entries have been
    // moved out.
    run.clear();
}

int32_t J5OSCNodeValue::numberOfValues() const {
    std::lock_guard lk(valLock_);
    return static_cast<int32_t>(entries_.size());
}

int32_t J5OSCNodeValue::numberOfUIItems() const {
    std::lock_guard lk(valLock_);
    int32_t n = 0;
    // Refs with count 0 belong to an item that an earlier ref leads, so they are not counted.
    for (const Entry& e : entries_) n += e.ref->valueCount() > 0 ? 1 : 0;
    return n;
}

std::string J5OSCNodeValue::typeAndUIItemString() {
    std::string out;
    // Works on a copy of the refs and without valLock_, because the item type lookup is given this
    // store and may call accessors that take the lock.
    for (const auto& ref : valueRefs()) {
        std::string name = valrefitems::stringForItemType(valrefitems::itemTypeForValueRef(*ref, *this));
        if (name.empty()) continue;
        if (!out.empty()) out += "/";
        out += name;
    }
    return out;
}

int32_t J5OSCNodeValue::valTypeForIndex(int32_t index) const {
    std::lock_guard lk(valLock_);
    // Answers 0 for an index outside the list.
    return index >= 0 && static_cast<size_t>(index) < entries_.size() ? entries_[index].type : 0;
}

std::optional<OSCValue> J5OSCNodeValue::currentValForIndex(int32_t index) const {
    std::lock_guard lk(valLock_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::nullopt;
    // Returned as a copy made under the lock, so a later setVal doesn't change what the caller
    // holds.
    return entries_[index].current;
}

std::optional<OSCValue> J5OSCNodeValue::minValForIndex(int32_t index) const {
    std::lock_guard lk(valLock_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::nullopt;
    // nullopt can mean a bad index or a value without a minimum; the caller can't tell the two
    // apart. maxValForIndex works the same way.
    return entries_[index].min;
}

std::optional<OSCValue> J5OSCNodeValue::maxValForIndex(int32_t index) const {
    std::lock_guard lk(valLock_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::nullopt;
    return entries_[index].max;
}

std::optional<std::vector<OSCValue>> J5OSCNodeValue::possibleValsForIndex(int32_t index) const {
    std::lock_guard lk(valLock_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return std::nullopt;
    return entries_[index].possible;
}

Ref<J5OSCNodeValueRef> J5OSCNodeValue::valueRefForIndex(int32_t index) const {
    std::lock_guard lk(valLock_);
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
    return entries_[index].ref;
}

Ref<J5OSCNodeValueRef> J5OSCNodeValue::valueRefForUIItemIndex(int32_t itemIndex) const {
    std::lock_guard lk(valLock_);
    for (const Entry& e : entries_) {
        // The decrement runs only for refs that lead an item. With counts 2, 0, 1, item 0 is entry
        // 0 and item 1 is entry 2.
        if (e.ref->valueCount() > 0 && itemIndex-- == 0) return e.ref;
    }
    return nullptr;
}

std::vector<Ref<J5OSCNodeValueRef>> J5OSCNodeValue::valueRefs() const {
    std::lock_guard lk(valLock_);
    std::vector<Ref<J5OSCNodeValueRef>> out;
    out.reserve(entries_.size());
    // The copied list lets callers go through the refs without holding the lock.
    for (const Entry& e : entries_) out.push_back(e.ref);
    return out;
}

std::string J5OSCNodeValue::typeTagString() const {
    std::lock_guard lk(valLock_);
    return typeTagString_;
}

std::string J5OSCNodeValue::address() const {
    std::lock_guard lk(valLock_);
    return address_;
}

void J5OSCNodeValue::setValLocked(const OSCValue& value, int32_t index) {
    // The caller must hold valLock_. An index out of range is ignored, and the value is stored as
    // given, without conversion to the entry's type.
    if (index >= 0 && static_cast<size_t>(index) < entries_.size()) entries_[index].current = value;
}

void J5OSCNodeValue::setVal(const OSCValue& value, int32_t index) {
    std::lock_guard lk(valLock_);
    setValLocked(value, index);
}

Ref<OSCMessage> J5OSCNodeValue::createOSCMessage() const {
    std::string address, tags;
    std::vector<OSCValue> current;
    {
        // Address, tags and values are copied in one locked step, so they belong together; the
        // message is then built without the lock.
        std::lock_guard lk(valLock_);
        address = address_;
        tags = typeTagString_;
        for (const Entry& e : entries_) current.push_back(e.current);
    }
    auto msg = OSCMessage::createWithAddress(address);
    if (!msg) return nullptr;
    // With tags "f[ii]s" and values 1, 2, 3, "x", the 1 goes straight to the message, the bracket
    // opens a group for 2 and 3, its close adds them as one array, and "x" follows: 1, [2, 3],
    // "x".
    std::vector<std::vector<OSCValue>> groups;  // open groups, innermost last
    size_t k = 0;
    for (char c : tags) {
        if (isValueLetter(c)) {
            // There are fewer values than letters when parsing stopped early or hit the value
            // limit. The letter is logged and passed over.
            if (k >= current.size()) {
                KXLog("\t\terr: %s, flatIndex was %d but currentVals are %zu values",
                      "-[J5OSCNodeValue createOSCMessage]", static_cast<int>(k), current.size());
                continue;
            }
            // Converted because setVal may have stored another type than the tag names. k advances
            // even when the conversion fails, so the next letter still meets its own value.
            if (auto v = current[k++].createValByConvertingToType(OSCValue::typeForTypeTagChar(c))) {
                if (groups.empty())
                    msg->addValue(*v);
                else
                    groups.back().push_back(*v);
            }
        } else if (c == '[') {
            // A group that is still open when the tags end is not added to the message.
            groups.emplace_back();
        } else if (c == ']' && !groups.empty()) {
            OSCValue array = OSCValue::createArray();
            for (const auto& v : groups.back()) array.addValue(v);
            groups.pop_back();
            if (groups.empty())
                msg->addValue(array);
            else
                groups.back().push_back(array);
        }
    }
    return msg;
}

namespace {
// The values that are not arrays anywhere inside an array, counted without recursion.
size_t leafCount(const OSCValue& array) {
    size_t count = 0;
    // Holds pointers into the array given, which stays unchanged during the count. For [1, [2, 3],
    // []] the result is 3.
    std::vector<const OSCValue::ValueArray*> open{&array.valueArray()};
    while (!open.empty()) {
        const OSCValue::ValueArray* values = open.back();
        open.pop_back();
        for (const OSCValue& v : *values) {
            if (v.type() == Type::Array)
                open.push_back(&v.valueArray());
            else
                ++count;
        }
    }
    return count;
}
}  // namespace

void J5OSCNodeValue::applyOSCMessage(const Ref<OSCMessage>& msg) {
    if (!msg) return;
    const auto& values = msg->valueArray();
    std::lock_guard lk(valLock_);
    if (entries_.empty()) return;
    // A message of one value goes to entry 0 and leaves the other entries alone. If it can't be
    // converted, entry 0 keeps its value too.
    if (values.size() == 1) {
        if (auto v = values.front().createValByConvertingToType(static_cast<Type>(entries_.front().type)))
            setValLocked(*v, 0);
        return;
    }
    // Depth first without recursion: a frame per open array, at most kMaxApplyDepth deep.
    struct Frame {
        // A view of the message's own values, valid while msg is held, so opening an array copies
        // nothing.
        std::span<const OSCValue> array;
        size_t next;
    };
    std::vector<Frame> frames{{values, 0}};
    size_t k = 0;
    bool tooDeep = false;
    while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.next >= top.array.size()) {
            frames.pop_back();
            continue;
        }
        // The position advances before a frame is pushed: push_back may move the frames and leave
        // top dangling. v refers into the message, so it stays valid.
        const OSCValue& v = top.array[top.next++];
        if (v.type() == Type::Array) {
            // The first frame is the message itself, so this holds once kMaxApplyDepth arrays are
            // open.
            if (frames.size() > static_cast<size_t>(kMaxApplyDepth)) {
                // Ignored, but its values still take their entries: later ones stay in place.
                tooDeep = true;
                k += leafCount(v);
                continue;
            }
            frames.push_back({v.valueArray(), 0});
            continue;
        }
        // k is the flat index across all arrays: 1, [2, "x"] fills entries 0, 1 and 2. Values
        // beyond the last entry are ignored, and one that can't be converted leaves its entry
        // unchanged but still uses up its place.
        if (k < entries_.size()) {
            if (auto conv = v.createValByConvertingToType(static_cast<Type>(entries_[k].type)))
                entries_[k].current = *conv;
        }
        ++k;
    }
    if (tooDeep) {
        KXLog("\t\terr: %s, values nested deeper than %d arrays were ignored", "-[J5OSCNodeValue applyOSCMessage:]",
              kMaxApplyDepth);
    }
}

void J5OSCNodeValue::setAddress(const std::string& address) {
    std::lock_guard lk(valLock_);
    address_ = address;
    // The refs change under the same lock as address_, so a reader that takes valLock_ doesn't
    // find the store renamed and its refs not yet.
    for (const Entry& e : entries_) e.ref->setAddress(address);
}

std::string J5OSCNodeValue::description() const {
    std::lock_guard lk(valLock_);
    return "<J5OSCNodeValue " + address_ + " " + typeTagString_ + " " + std::to_string(entries_.size()) + ">";
}
