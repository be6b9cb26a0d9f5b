#pragma once
// The sub-types of the protocol senders and the masks of sub-types an owner offers. The
// numbers are the ones stored in snapshots ("senderType") and in the masks, so they never
// change; a stored number no enumerator names stays as it is and sends nothing.

#include <cstdint>
#include <type_traits>

// What a MIDI sender makes of a value.
enum class MIDISenderType : int32_t {
    None = 0,
    SingleNote = 1,  // a note on above the threshold, its note off below
    NoteRange = 2,   // the value picks a note of the range
    Controller = 4,  // a control change
    Unfinished = 8,  // offered by no item; the inspector logs it
};

// What an OSC sender makes of a value.
enum class OSCSenderType : int32_t {
    None = 0,
    Bool = 1,
    Int = 2,
    Float = 4,
    String = 8,
    Color = 16,
    Momentary = 32,
};

// What a DMX sender makes of a value.
enum class DMXSenderType : int32_t {
    None = 0,
    ChannelValue = 1,
    Color = 2,
};

// A set of sender sub-types of one protocol, stored as the bitwise or of their numbers.
template <class Type>
class SenderTypes {
public:
    constexpr SenderTypes() = default;
    constexpr SenderTypes(Type type) : bits_(static_cast<int32_t>(type)) {}  // NOLINT: one type is a set
    static constexpr SenderTypes fromBits(int32_t bits) {
        SenderTypes types;
        types.bits_ = bits;
        return types;
    }
    constexpr int32_t bits() const { return bits_; }
    constexpr bool contains(Type type) const { return (bits_ & static_cast<int32_t>(type)) != 0; }
    constexpr SenderTypes operator|(SenderTypes other) const { return fromBits(bits_ | other.bits_); }
    constexpr bool operator==(const SenderTypes&) const = default;

private:
    int32_t bits_ = 0;
};

template <class Type>
concept SenderTypeEnum =
    std::is_same_v<Type, MIDISenderType> || std::is_same_v<Type, OSCSenderType> || std::is_same_v<Type, DMXSenderType>;

template <SenderTypeEnum Type>
constexpr SenderTypes<Type> operator|(Type a, Type b) {
    return SenderTypes<Type>(a) | SenderTypes<Type>(b);
}

// The stored number of a sub-type.
template <SenderTypeEnum Type>
constexpr int32_t senderTypeNumber(Type type) {
    return static_cast<int32_t>(type);
}
