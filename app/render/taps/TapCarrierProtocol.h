#pragma once
// An object (a library item of a live input, a layer, shared frames, a plug-in image, a window,
// a display or a network source) whose video is carried by a named tap.

#include <optional>
#include <string>

class TapCarrierProtocol {
public:
    virtual ~TapCarrierProtocol() = default;
    // The name of the tap that carries the video; nullopt when unbound.
    virtual std::optional<std::string> receiverName() const = 0;
};
