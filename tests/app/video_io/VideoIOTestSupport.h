#pragma once
// Shared by the video-input tests: waiting for another thread's frames with a generous bound,
// and an audio device's user that keeps what it hears.

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/KXAudioDevice.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureDevices.h"
#include "tests/support/TestEnvironment.h"

namespace videoiotest {
// Every sample it was given, interleaved, and the channel count of the last block.
struct SoundSink : KXAudioInputDeviceDelegate {
    std::mutex lock;
    std::vector<float> samples;
    uint32_t channels = 0;
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice&, const Ref<KXAudioBuffer>& b) override {
        std::lock_guard guard(lock);
        channels = b->numberOfChannels();
        samples.insert(samples.end(), b->bufferData(), b->bufferData() + b->numberOfSamples() * channels);
    }
    size_t count() {
        std::lock_guard guard(lock);
        return samples.size();
    }
};

// Polls until pred() holds or 20 s pass; answers pred().
template <class Pred>
bool waitUntil(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Recordings go to a fresh folder (answered); the synthetic devices are a camera "cam" of that
// name and "ref", "Refuser", which refuses its file output.
inline std::string setUpCameraAndRefuser(const std::string& cameraName, const std::string& tag) {
    const std::string folder = testenv::makeTempFolder(tag);
    UserDefaults::standard().setObject("FileOutputDestinationDefault", Value(folder));
    capturedevices::removeAllSyntheticDevices();
    capturedevices::Device d;
    d.uniqueID = "cam";
    d.name = cameraName;
    capturedevices::addSyntheticDevice(d);
    d.uniqueID = "ref";
    d.name = "Refuser";
    d.refusesFileOutput = true;
    capturedevices::addSyntheticDevice(d);
    return folder;
}
}  // namespace videoiotest
