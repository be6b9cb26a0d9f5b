#include "platform/osc/OSCMessage.h"

#include "platform/foundation/LineAllocator.h"
#include "platform/foundation/ReturningLineAllocator.h"
#include "platform/foundation/ThreadOwn.h"
#include "platform/osc/OSCPath.h"

namespace {
// Messages and the address strings they share are made on whole cache lines, with their
// control block: a message is often let go on another thread than its maker's (a node keeps the
// last one until the next arrives), and so is the address it holds; the allocator then hands
// that memory to the freeing thread's next allocations, which would otherwise end up beside
// other threads' messages. A message's memory also goes back to the thread that made it, so
// that a thread's messages keep to its own memory.
std::shared_ptr<const std::string> makeSharedAddress(std::string_view address) {
    // The characters are read for every message too. In a small block they would share a line
    // with the next block's header, which the allocator writes each time that block is reused,
    // on whichever thread holds it; two lines to spare past them keep that header off theirs.
    std::string chars;
    chars.reserve(address.size() + 2 * LineAllocator<char>::kLine);
    chars.assign(address);
    return std::allocate_shared<const std::string>(LineAllocator<std::string>(), std::move(chars));
}

// The addresses this thread made messages to lately, each checked once; a message shares the
// string. An address goes to one of kSets sets by its hash and takes the set's oldest place.
struct RecentAddresses {
    static constexpr size_t kSets = 256, kWays = 4;  // as many places as the dispatch cache has
    struct Slot {
        size_t hash = 0;
        std::shared_ptr<const std::string> address;
        bool wildcards = false;
    };
    Slot slots[kSets][kWays];
    uint8_t oldest[kSets] = {};
    const Slot* find(std::string_view address) {
        const size_t hash = osc::addressHash(address);
        const size_t set = hash % kSets;
        for (Slot& slot : slots[set])
            if (slot.hash == hash && slot.address && *slot.address == address) return &slot;
        bool wildcards = false;
        if (!osc::checkAddress(address, wildcards)) return nullptr;
        Slot& slot = slots[set][oldest[set]];
        oldest[set] = uint8_t((oldest[set] + 1) % kWays);
        slot.hash = hash;
        slot.address = makeSharedAddress(address);
        slot.wildcards = wildcards;
        return &slot;
    }
};
}  // namespace

OSCMessage::OSCMessage(Token, std::shared_ptr<const std::string> address, bool wildcards, size_t hash)
    : address_(std::move(address)), addressHash_(hash), wildcards_(wildcards) {}

Ref<OSCMessage> OSCMessage::make(std::shared_ptr<const std::string> address, bool wildcards, size_t hash) {
    return std::allocate_shared<OSCMessage>(ReturningLineAllocator<OSCMessage>(), Token(), std::move(address),
                                            wildcards, hash);
}

Ref<OSCMessage> OSCMessage::createWithAddress(std::string_view address) {
    const RecentAddresses::Slot* slot = threadOwn<RecentAddresses>().find(address);
    return slot ? make(slot->address, slot->wildcards, slot->hash) : nullptr;
}

Ref<OSCMessage> OSCMessage::createWithAddress(const OSCCheckedAddress& address) {
    return make(address.address_, address.wildcards(), address.hash_);
}

std::optional<OSCCheckedAddress> OSCCheckedAddress::make(const std::string& address) {
    bool wildcards = false;
    if (!osc::checkAddress(address, wildcards)) return std::nullopt;
    return OSCCheckedAddress(makeSharedAddress(address), wildcards, osc::addressHash(address));
}

void OSCMessage::append(OSCValue v) {
    if (spilled_.empty() && inlineCount_ < kInlineValues) {
        inline_[inlineCount_++] = std::move(v);
        return;
    }
    if (spilled_.empty()) {
        spilled_.reserve(size_t(kInlineValues) * 2);
        for (uint8_t i = 0; i < inlineCount_; ++i) spilled_.push_back(std::move(inline_[i]));
        for (uint8_t i = 0; i < inlineCount_; ++i) inline_[i] = OSCValue();
    }
    spilled_.push_back(std::move(v));
}

const OSCValue* OSCMessage::valueAtIndex(long index) const {
    const std::span<const OSCValue> values = valueArray();
    if (index < 0 || index >= static_cast<long>(values.size())) return nullptr;
    return &values[static_cast<size_t>(index)];
}

const OSCValue* OSCMessage::valueAtFlatIndex(long index) const {
    if (index < 0) return nullptr;
    long i = 0;
    for (const auto& v : valueArray()) {
        if (v.type() == OSCValueType::Array) {
            const auto& members = v.valueArray();
            long n = static_cast<long>(members.size());
            if (index < i + n) return &members[static_cast<size_t>(index - i)];
            i += n;
        } else {
            if (i == index) return &v;
            ++i;
        }
    }
    return nullptr;
}

float OSCMessage::calculateFloatValue() const {
    const OSCValue* v = value();
    return v ? v->calculateFloatValue() : 0.0f;
}

double OSCMessage::calculateDoubleValue() const {
    const OSCValue* v = value();
    return v ? v->calculateDoubleValue() : 0.0;
}

std::string OSCMessage::typeTagString() const {
    std::string tags = ",";
    for (const auto& v : valueArray()) tags += v.typeTagString();
    return tags;
}

std::string OSCMessage::description() const {
    std::string out = "<OSCMessage " + *address_ + " " + typeTagString();
    for (const auto& v : valueArray()) out += " " + v.calculateStringValue();
    return out + ">";
}
