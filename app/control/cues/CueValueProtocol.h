#pragma once
// What a cue data source reads of one cue of its cue list.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/osc/OSCValue.h"

// Value types of cues and cue data sources.
enum : int64_t {
    kCueTypeNone = 0,
    kCueTypeGroup = 1,
    kCueTypeFloat = 2,
    kCueTypeIndex = 4,
    kCueTypeBool = 8,
    kCueTypeColor = 16,
    kCueTypeString = 32,
    kCueTypeMediaTrigger = 64,
    kCueTypeEvent = 128,
};

class CueValueProtocol {
public:
    virtual ~CueValueProtocol() = default;
    // Seconds on the cue list's timeline.
    virtual double startTime() const = 0;
    // Index into the data source's possible values; below 0 for none.
    virtual int32_t possibleValIndex() const = 0;
    // The cue's number (0 or false without one).
    virtual double doubleValue() const = 0;
    virtual int32_t intValue() const = 0;
    virtual bool boolValue() const = 0;
    virtual std::optional<OSCColor> colorValue() const = 0;
    virtual std::optional<std::string> stringValue() const = 0;
    virtual int64_t type() const = 0;
};
