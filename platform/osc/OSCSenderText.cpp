/*
 * Unpacks the sender's 32-bit address into dotted text, highest byte first, and appends the port;
 * address 0 returns before any unpacking.
 */
#include "platform/osc/OSCSenderText.h"

#include "platform/osc/OSCMessage.h"

namespace osc {
std::string senderText(const OSCMessage& msg) {
    const uint32_t a = msg.txAddress();
    if (a == 0) return "this machine";
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
           "." + std::to_string(a & 0xFF) + ":" + std::to_string(msg.txPort());
}
}  // namespace osc
