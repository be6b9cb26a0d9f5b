#pragma once
// The OSC wire format: one bounds-checked parser for datagrams, WebSocket frames and remote
// streams, and the matching writer. The parser refuses (and drops whole) any message whose
// lengths, strings, type tags or array brackets are out of order; it never reads past the
// bytes given.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/osc/OSCMessage.h"

namespace oscpacket {
inline constexpr int kMaxBundleDepth = 8;
inline constexpr int kMaxArrayDepth = 8;

struct ParseStats {
    long messages = 0;  // handed to the sink
    long dropped = 0;   // refused messages, bundle elements or packets
};

using MessageSink = std::function<void(const Ref<OSCMessage>&)>;
// With the time tag of the innermost bundle holding the message (kImmediately outside bundles).
using TimedMessageSink = std::function<void(const Ref<OSCMessage>&, uint64_t timeTag)>;
inline constexpr uint64_t kImmediately = 1;

// Parses a packet (a message or a bundle) and hands each good message to the sink, in order.
// Returns false when the packet as a whole was malformed (nothing further is read then).
bool parse(const uint8_t* data, size_t size, const MessageSink& sink, ParseStats* stats = nullptr);
bool parse(const uint8_t* data, size_t size, const TimedMessageSink& sink, ParseStats* stats = nullptr);

// Seconds since 1900 (the time tags' epoch) as a time tag's 32.32 fixed point, and back.
double timeTagSeconds(uint64_t timeTag);
uint64_t timeTagFromSeconds(double seconds);
// Now on the system clock, in time-tag seconds.
double nowInTimeTagSeconds();

// One message's bytes; empty when a value cannot be written (for example an unknown type).
std::vector<uint8_t> encodeMessage(const OSCMessage& msg);
// A bundle of already encoded elements with a time tag (1 = immediately).
std::vector<uint8_t> encodeBundle(const std::vector<std::vector<uint8_t>>& elements, uint64_t timeTag = 1);
}  // namespace oscpacket
