#pragma once
// Devices of ALSA: every PCM the configuration announces (its name hints) that opens for
// playback or capture. A started device runs one real-time thread per direction that moves
// one period per cycle between the PCM and the I/O procedure, in interleaved 32-bit float
// (16-bit integer where the PCM refuses float). ALSA does not report hot-plugging of
// configured PCMs; refresh() re-reads the list and notifies when it changed.

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "platform/audio/AudioDeviceBackend.h"

class AlsaAudioBackend : public AudioDeviceTableBackend {
public:
    static Ref<AlsaAudioBackend> make();
    ~AlsaAudioBackend() override;

    // Re-reads the PCM list; notifies listeners when devices came or went.
    void refresh();

    uint64_t startIO(uint32_t deviceID, AudioDeviceIOProc proc) override;
    bool stopIO(uint32_t deviceID, uint64_t procID) override;
    void prepareToBeDeleted() override;

protected:
    AlsaAudioBackend() = default;
    friend struct ::ObjectFactory;

private:
    struct Stream;
    void stopStream(const std::shared_ptr<Stream>& s);

    // Under the table's lock.
    std::map<uint32_t, std::string> pcmNames_;
    std::map<std::string, uint32_t> idsByName_;  // identifiers stay with a PCM name
    std::map<uint64_t, std::shared_ptr<Stream>> streams_;
    uint32_t nextID_ = 1;
    uint64_t nextProc_ = 1;
};
