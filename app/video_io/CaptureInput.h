#pragma once
// A capture device (camera, capture card) as a live input: while running, a capture session
// (platform/media) on the device delivers frames on its own thread; each becomes a GPU buffer
// published on the input's tap at once, or, with smoothing on, queued in a frame smoother
// whose frame due now the render thread publishes (pushBufferToTap). The device's format is
// chosen from its list and kept across restarts. A device that another program holds leaves
// the input stopped with the status "Used by other app".
//
// Recording writes the device's frames into a Photo-JPEG movie (platform/avfexport) named
// "<folder>/<name> - <date>.mov" and stills into "<folder>/<name> - <date>.png", in the folder
// of the user default "FileOutputDestinationDefault" (else the videos folder); "/" and NUL in
// the name become "-", and a name taken in the same second gets " 2", " 3", ... Whatever ends
// a recording (stop, a rename, a format change, quitting) finishes the movie, waits for it to
// be written (at most 10 s) and files it (fileDidWrite); a movie that cannot be started leaves
// the input not recording.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/audio/KXLiveAudioDevices.h"
#include "app/video_io/LiveInput.h"
#include "kits/audiokit/KXAudioPlayThru.h"
#include "kits/glkit/KXFramerateSmoother.h"
#include "platform/avfexport/MovieExporter.h"
#include "platform/foundation/Hook.h"
#include "platform/media/CaptureSession.h"

inline constexpr const char* kCaptureInputRunningChangedNotification = "CaptureInputRunningChangedNotifcation";

class CaptureInput : public LiveInput {
    friend struct ::ObjectFactory;

public:
    // An input for the device, named uniquely after it; nullptr for a device without an ID.
    static Ref<CaptureInput> initWithDevice(const capturedevices::Device& device);

    LiveInputKind kind() const override { return LiveInputKind::Capture; }
    std::string uniqueID() const override { return device_.uniqueID; }
    const capturedevices::Device& device() const { return device_; }

    // The device's formats (opens the device once to read them; empty when it cannot be read).
    std::vector<capture::Format> formats();
    capture::Format activeFormat();
    // One of formats(): applied at once when running, and at every start.
    bool setVideoDeviceFormat(const capture::Format& format);

    bool smoothFPS() const;
    // Turning smoothing on empties the smoother's queue.
    void setSmoothFPS(bool on);
    // The render thread, once per canvas frame: with smoothing on, the frame due now.
    void pushBufferToTap();
    // Starts recording (a running input keeps running; a stopped one starts); false with a log
    // line when the movie cannot be started.
    bool startRecording();
    // Finishes the movie and files it; nothing while not recording.
    void stopRecording();
    bool isRecording() const;
    // The newest frame as a PNG; the path written, nullopt (and a log line) when there is no
    // frame or it cannot be written.
    std::optional<std::string> captureStillImage();
    // Where recordings and stills go ("~" expanded).
    static std::string recordingFolder();
    // "<folder>/<clean name> - <date><ext>", or with " 2", " 3", ... the first that is free.
    static std::string recordingPath(const std::string& folder, const std::string& name, const std::string& ext);
    // A movie or still was written: the shell files it into the page of that name (the tab's
    // choice), or the first media page for "" or a page that is gone.
    static Hook<void(const std::string& path, const std::string& page)> fileDidWrite;

    // The sound played through while the input runs: from the audio source of that UID to the
    // output of that UID ("" for none of either), at the volume (0 to 1). A camera whose device
    // has a sound card of its own (capturedevices::Device::soundCard) starts with that card's
    // input as its source.
    void setAudioInputDevice(const std::string& uid);
    void setAudioOutputUID(const std::string& uid);
    void setVolume(double volume);
    std::string audioInputUID() const;
    std::string audioOutputUID() const;
    double volume() const;
    // The input among the audio sources' UIDs that records the ALSA card of that ID: its
    // "plughw" PCM, else "sysdefault", else "hw", else any other of the card; "" when none is.
    static std::string pairedSoundSource(const std::string& card, const std::vector<std::string>& uids);
    // Whether the play-through plays now (running, with an output chosen).
    bool playThruActive() const;

    // A device with muxed audio: its sound as an audio device of the application's registry,
    // named after the device's unique ID (nullptr for other devices). Users of the device start
    // the input when they need its sound.
    const Ref<KXAVFAudioDevice>& audioDevice() const { return audioDevice_; }

    // Frames published since the input was made (for the status line and tests).
    uint64_t publishedFrames() const { return published_.load(); }

    // {"JEXOName", "smooth", "running", "format": {"w", "h", "fps", "pix"}}.
    Value createSnapshot() const override;
    // Takes back the saved name (moving another capture input that holds it to a fresh name),
    // the smoothing, the format, then starts or stops as saved.
    void loadSnapshot(const Value& snapshot) override;

    void prepareToBeDeleted() override;

protected:
    explicit CaptureInput(const capturedevices::Device& device);
    const char* runningChangedNotification() const override { return kCaptureInputRunningChangedNotification; }
    bool startSource(const Ref<KXTapSend>& tap) override;
    void stopSource() override;
    Ref<KXTapSend> makeTap(const std::string& name) override;
    Ref<LiveInputTab> makeController() override;

private:
    void filed(const std::string& path);
    void updatePlayThru();
    bool openSession();
    void frameArrived(const capture::Frame& frame);
    // Ends the recording that runs, if any: finished, waited for and filed.
    void finishRecording();

    const capturedevices::Device device_;
    std::unique_ptr<capture::CaptureSession> session_;  // under the control lock
    std::optional<capture::Format> chosenFormat_;       // under the control lock
    mutable std::mutex smoothLock_;
    bool smooth_ = false;
    Ref<KXFramerateSmoother> smoother_;  // under smoothLock_
    LockedValue<Ref<KXTapSend>> liveTap_;
    std::atomic<uint64_t> published_{0};
    // The movie being written, and when its first frame came (under recordLock_).
    mutable std::mutex recordLock_;
    Ref<MovieExporter> exporter_;
    std::optional<std::chrono::steady_clock::time_point> recordStart_;
    // Under the control lock.
    Ref<KXAudioPlayThru> passThru_;
    Ref<KXAVFAudioDevice> audioDevice_;  // made once, for muxed devices
    std::string audioInputUID_, audioOutputUID_;
    double volume_ = 1;
};
