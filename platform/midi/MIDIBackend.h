#pragma once
// Where MIDI comes from and goes to. A backend lists the sources and destinations it sees,
// makes the program's two virtual ports (one that other programs send to, one that they
// receive from), delivers incoming bytes per source and says when the set of ports changed.
// ALSASequencerBackend runs on the ALSA sequencer; LoopbackMIDIBackend serves tests.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace midi {

struct Endpoint {
    std::string name;        // the port's name
    std::string deviceName;  // the client's (device's) name
    std::string fullName;    // unique: "device: name" style
    bool operator==(const Endpoint&) const = default;
};

class Backend {
public:
    // Bytes from a source (a whole event's bytes, on the backend's input thread).
    using InputHandler = std::function<void(const Endpoint& source, const uint8_t* data, size_t size)>;
    using SetupHandler = std::function<void()>;

    virtual ~Backend() = default;
    // Makes the two virtual ports and starts delivering input; false when it cannot run.
    virtual bool start(const std::string& receivingName, const std::string& sendingName) = 0;
    virtual void stop() = 0;
    virtual std::vector<Endpoint> sources() = 0;
    virtual std::vector<Endpoint> destinations() = 0;
    // Sends bytes to a destination (by full name); false when it is not there.
    virtual bool send(const std::string& destinationFullName, const std::vector<uint8_t>& bytes) = 0;
    // Sends bytes out of the program's own sending port.
    virtual bool sendFromVirtual(const std::vector<uint8_t>& bytes) = 0;
    // Whether a source's input is delivered (all are, until disabled).
    virtual void setSourceEnabled(const std::string& fullName, bool enabled) = 0;

    void setInputHandler(InputHandler handler) { input_ = std::move(handler); }
    void setSetupHandler(SetupHandler handler) { setup_ = std::move(handler); }

protected:
    InputHandler input_;
    SetupHandler setup_;
};

// The ALSA sequencer backend, or nullptr where there is no sequencer (no /dev/snd/seq, or
// built without ALSA).
std::unique_ptr<Backend> makeALSASequencerBackend();

}  // namespace midi
