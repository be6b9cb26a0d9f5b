#pragma once
// Reading the older slider and button formats: their receiver source is a "syncArray" of
// path components, MIDI sources written as ["MIDI", "ctrl [7] ch. 2"].

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace oldformats {
// The source path of a "syncArray", or nullopt when its MIDI entry cannot be read.
std::optional<std::string> pathFromSyncArray(const Value& syncArray);
}  // namespace oldformats
