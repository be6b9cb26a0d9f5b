#pragma once
// The MIDI manager: takes every enabled source's bytes from the backend, turns each message
// into one OSC message dispatched into the main address space below "MIDI" (or the node of a
// dedicated input), tracks MIDI timecode per source, polls registered objects every 0.015 s
// and announces setup changes.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/midi/ControllerPairs.h"
#include "platform/midi/MIDIBackend.h"
#include "platform/midi/MIDIMessage.h"
#include "platform/midi/MIDIParser.h"
#include "platform/midi/MTCAssembler.h"
#include "platform/osc/OSCAddressSpace.h"

inline constexpr const char* KXMIDIRegisterForPollNotification = "KXMIDIRegisterForPollNotification";
inline constexpr const char* KXMIDIUnregisterForPollNotification = "KXMIDIUnregisterForPollNotification";
inline constexpr const char* KXMIDISetupAboutToChangeNotification = "KXMIDISetupAboutToChangeNotification";
inline constexpr const char* JEXO5MIDISetupChangedNotification = "JEXO5MIDISetupChangedNotification";
inline constexpr const char* KXMIDIDedicatedNotification = "KXMIDIDedicatedNotification";

// An object polled by the MIDI manager's thread.
class MIDIPollable {
public:
    virtual ~MIDIPollable() = default;
    virtual void bang() = 0;
};

class J5MIDIManager : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<J5MIDIManager> mainManager();
    static void setMainManager(const Ref<J5MIDIManager>& manager);

    // Starts the backend with the two virtual ports; a backend that cannot start is kept but
    // gives no ports.
    static Ref<J5MIDIManager> make(std::unique_ptr<midi::Backend> backend, Ref<OSCAddressSpace> space);
    void prepareToBeDeleted() override;

    midi::Backend& backend() { return *backend_; }
    bool backendRunning() const { return running_; }
    std::vector<midi::Endpoint> sourceArray() const { return backend_->sources(); }
    std::vector<midi::Endpoint> destArray() const { return backend_->destinations(); }
    std::optional<midi::Endpoint> findSourceNodeWithFullName(const std::string& fullName) const;
    std::optional<midi::Endpoint> findSourceNodeNamed(const std::string& name) const;
    std::optional<midi::Endpoint> findDestNodeWithFullName(const std::string& fullName) const;
    std::optional<midi::Endpoint> findDestNodeNamed(const std::string& name) const;
    std::optional<midi::Endpoint> findDestNodeWithDeviceName(const std::string& deviceName) const;
    std::string defaultEchoDestNameForSrcNamed(const std::string& srcName) const;

    // The input road (also called by the OSC manager for MIDI-typed OSC values, with no source).
    void receivedMIDI(const std::vector<midi::Message>& messages, const midi::Endpoint* source);
    // The source's current timecode in seconds (0 when none has come).
    double mtcSeconds(const std::string& sourceFullName) const;
    // The frame rate of the source's timecode (0 when none has come).
    double mtcFrameRate(const std::string& sourceFullName) const;

    // Dedicated inputs: key = the path below "/MIDI", value = the dedicated name.
    Value::Dictionary dedicatedSourcesDict() const;
    void setDedicatedSourcesDict(const Value::Dictionary& dict);
    std::string getUniqueDedicatedName() const;
    void saveDedicatedToDefaults() const;
    void loadDedicatedFromDefaults();

    void setSourceEnabled(const std::string& fullName, bool enabled);
    bool sourceEnabled(const std::string& fullName) const;
    void saveSourceEnableStatesToDefaults() const;
    void loadSourceEnableStatesFromDefaults();

    // Called by the backend when ports come or go.
    void setupChanged();

    void registerForPoll(const Ref<Object>& poller);
    void unregisterForPoll(const Object* poller);
    void bang();

    static std::string receivingNodeName() { return "To JEXO"; }
    static std::string sendingNodeName() { return "From JEXO"; }
    static std::string naturalNameForMIDINoteValue(int note);

protected:
    J5MIDIManager(std::unique_ptr<midi::Backend> backend, Ref<OSCAddressSpace> space);

private:
    struct SourceState {
        std::unique_ptr<midi::Parser> parser;
        midi::MTCAssembler mtc;
        midi::ControllerPairs pairs;
        std::vector<midi::Message> pending;
    };
    void bytesFromSource(const midi::Endpoint& source, const uint8_t* data, size_t size);

    std::unique_ptr<midi::Backend> backend_;
    Ref<OSCAddressSpace> space_;
    bool running_ = false;

    mutable std::mutex sourcesLock_;
    std::map<std::string, std::unique_ptr<SourceState>> sourceStates_;
    std::map<std::string, bool> enabled_;

    mutable std::mutex dedicatedLock_;
    Value::Dictionary dedicated_;

    std::mutex pollLock_;
    std::vector<std::pair<const Object*, WeakRef<Object>>> pollers_;
    Ref<KXThreadLoop> pollLoop_;
    std::vector<NotificationToken> observers_;
};
