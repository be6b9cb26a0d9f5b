#pragma once
// How a log line names the sender of a message.

#include <string>

class OSCMessage;

namespace osc {
// "a.b.c.d:port" of the sender, or "this machine" for a local message.
std::string senderText(const OSCMessage& msg);
}  // namespace osc
