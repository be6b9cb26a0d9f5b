#pragma once
// A MIDI backend in memory: tests add sources and destinations, inject bytes as if a device
// had sent them, and read what was sent.

#include <map>
#include <mutex>
#include <set>

#include "platform/midi/MIDIBackend.h"

namespace midi {
class LoopbackMIDIBackend : public Backend {
public:
    bool start(const std::string& receivingName, const std::string& sendingName) override;
    void stop() override {}
    std::vector<Endpoint> sources() override;
    std::vector<Endpoint> destinations() override;
    bool send(const std::string& destinationFullName, const std::vector<uint8_t>& bytes) override;
    bool sendFromVirtual(const std::vector<uint8_t>& bytes) override;
    void setSourceEnabled(const std::string& fullName, bool enabled) override;

    // Adding or removing a port reports a setup change.
    void addSource(const Endpoint& e);
    void removeSource(const std::string& fullName);
    void addDestination(const Endpoint& e);
    void removeDestination(const std::string& fullName);
    // Delivers bytes as if they came from that source (nothing for unknown or disabled ones).
    void inject(const std::string& sourceFullName, const std::vector<uint8_t>& bytes);

    // Everything sent, per destination full name; the virtual port's under `sendingName()`.
    std::vector<uint8_t> sentTo(const std::string& fullName) const;
    void clearSent();
    std::string receivingName() const;
    std::string sendingName() const;

private:
    mutable std::mutex lock_;
    std::vector<Endpoint> sources_, destinations_;
    std::set<std::string> disabled_;
    std::map<std::string, std::vector<uint8_t>> sent_;
    std::string receivingName_, sendingName_;
};
}  // namespace midi
