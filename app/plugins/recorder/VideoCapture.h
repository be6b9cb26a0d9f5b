#pragma once
// The movie recorder ("Movie Recorder" in the plug-in list): records one tap ("Main Output" by
// default) into a movie through the exporter and writes stills of it.
//
// Threads: the buttons act on the main thread; frames arrive on the thread that publishes the
// tap (the render thread for "Main Output"), which only hands the buffer to the recorder's own
// read-back queue: there it is read back and queued to the exporter, which never blocks. So
// the canvas never waits for a recording; a frame that finds the read-back queue full is
// dropped and counted, as are those the exporter's full queue drops. Each frame takes a slot of
// the recording's grid (the canvas's rate, or the throttle's) by the canvas frame it is: the
// display refresh it is rendered for, or the nearest canvas period on the recording clock. It
// is stamped with the slot's time, so the movie's times are regular; the first frame of a slot
// stays, and a slot no canvas frame reached is counted as dropped. sessionLock_ guards the
// recording fields for short steps only:
// every call on the exporter is made after it is released, so an exporter report made from any
// thread can never deadlock with it. Exporter reports change the status at once and move the
// window's controls on the main thread.
//
// A stop, a deletion and the application's termination finish the movie: the exporter is
// stopped and waited for (bounded), so the file is complete and playable.

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "app/audio/KXAudioDevice.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/recorder/VideoCaptureOptions.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/avfexport/MovieExporter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Hook.h"

class GLtoCPUNode;
class KXFile;
class KXMediaPage;
class VideoCaptureStatusView;

class VideoCapture : public KXPlugin,
                     public TapReceiveDelegateProtocol,
                     public TapReceiveEveryFrameDelegateProtocol,
                     public MovieExporterDelegate,
                     public KXAudioRawInputDeviceDelegate,
                     public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    enum Status : int64_t {
        kCantRecord = 1,
        kReady = 2,
        kQuantWaitStart = 3,
        kRecording = 4,
        kQuantWaitStop = 5,
        kSaving = 6,
        kSlowDrive = 7,
        kFailed = 8,
    };

    static Ref<VideoCapture> make();
    // The clock of recordings, in seconds: video frames and sound are both stamped on it. The
    // monotonic clock unless installed (tests run long recordings on their own clock).
    static Hook<double()> recordingClock;
    static double clockNow();
    // Called on the read-back queue before each frame is read back (tests hold it there).
    static Hook<void()> readbackWillRun;
    // Frames handed over and not yet read back, beyond which the render thread's frames drop.
    static constexpr int kMaxFramesInReadback = 4;
    static std::vector<Ref<VideoCapture>> livePlugins();
    // Stops every running recording and waits (at most the bound, in seconds) for its file.
    static void finishAllRecordings(double seconds);

    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;

    // The record toggle, the quantise toggle and the still button (main thread).
    void recButtonUsed(bool on);
    // Quantised, a start or stop waits for the first clock's next downbeat.
    void quantizeButtonUsed(bool on);
    bool quantizing() const;
    // The quantise trigger fired (the downbeat, on the main thread): acts only on a pending
    // start or stop.
    void quantTriggerFired();
    // The trigger button: shown while quantising, its first receiver bound to the first clock's
    // downbeat unless its own settings were kept from an earlier switch or a snapshot.
    const Ref<ButtonUIObject>& quantTrigger() const { return quantTrigger_; }
    void imgCapButtonUsed();
    // The panel's item models, owned here so that receivers reach them without a window: the
    // tap, audio and page pop-ups, the record and quantise toggles and the still button.
    const Ref<PopUpButtonUIObject>& vidSrcPUB() const { return vidSrcPUB_; }
    const Ref<PopUpButtonUIObject>& audSrcPUB() const { return audSrcPUB_; }
    const Ref<PopUpButtonUIObject>& pagePUB() const { return pagePUB_; }
    const Ref<ButtonUIObject>& vidCapToggle() const { return vidCapToggle_; }
    const Ref<ButtonUIObject>& imgCapButton() const { return imgCapButton_; }
    const Ref<ButtonUIObject>& quantToggle() const { return quantToggle_; }
    // Refills the pop-ups and shows the toggles' states (main thread).
    void updateControls();
    // The toggle's state and whether it can be used.
    bool recordToggleOn() const { return toggleOn_.load(); }
    bool recordToggleEnabled() const { return toggleEnabled_.load(); }

    int64_t status() const { return status_.load(); }
    std::optional<std::string> statusString() const;
    const Ref<VideoCaptureOptions>& options() const { return opts_; }
    const Ref<KXTapReceive>& tapReceiver() const { return rTap_; }
    void setStatusView(const Ref<VideoCaptureStatusView>& view);
    Ref<VideoCaptureStatusView> statusView() const;
    // The window's controls follow the toggle and status (main thread).
    void setPanelRefresh(std::function<void()> refresh);
    std::optional<std::string> lastMoviePath() const;
    std::optional<std::string> lastStillPath() const;
    int64_t framesWritten() const { return framesWritten_.load(); }
    // Frames of the running or last recording dropped because the read-back or the exporter
    // (its encoder or drive) fell behind.
    int64_t framesDroppedInReadback() const { return readbackDrops_.load(); }
    int64_t framesDroppedByExporter() const;
    // Slots of the canvas's frame grid that no canvas frame reached (the canvas fell behind).
    int64_t framesDroppedByCanvas() const { return canvasDrops_.load(); }
    // What the status line adds to its text: "no audio input" when sound is asked for and no
    // input can give it, and the frames dropped with their reason; nullopt for nothing.
    std::optional<std::string> detailString() const;
    Ref<MovieExporter> exporter() const;

    // Delegates.
    void tapReceiveChanged(KXTapReceive& receiver) override;
    void tapReceivedNewFrame(KXTapReceive& receiver) override;
    void exporterFinishedWritingFile(MovieExporter& exporter, const std::string& path, int64_t status) override;
    void exporterReportsSlowDrive(MovieExporter& exporter) override;
    void audioDeviceDidReceiveSampleBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) override;
    // The page list: a change of it or a page rebuilds the window's page menu.
    void fileDidLoad(const Ref<KXFile>& file) override { fileDidChange(file); }
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>&) override { return 1; }
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

    // The audio input recorded with the movie (a device name of the audio registry), nullopt for
    // none. A change while recording takes effect when the recording ends.
    void setAudioSourceName(const std::optional<std::string>& name);
    std::optional<std::string> audioSourceName() const;
    // The written channel count for a device's channel count in an audio format: AAC mono or
    // stereo, Apple Lossless up to 8 channels (stereo beyond), PCM the device's own.
    static int writtenChannelCount(uint32_t format, uint32_t deviceChannels);

    // Hours, minutes, seconds, frames (from 1) of a time at a rate; zeros for t < 0 or r <= 0.
    static std::array<int64_t, 4> timecode(double t, double rate);
    // The movie and still paths for the options' folder and the tap's name.
    std::optional<std::string> createUniqueMoviePath() const;
    std::optional<std::string> createUniqueImagePath() const;
    // The media page finished files join (a page's path); none or a path that is no page: the
    // first page, which an empty page list makes unless only shown (makeOne false: a list being
    // loaded is empty for a moment).
    void setPagePath(const std::optional<std::string>& path);
    std::optional<std::string> pagePath() const;
    Ref<KXMediaPage> targetPage(bool makeOne = true) const;
    // Files a finished movie or still into the target page as a clip (when the options say
    // so): an empty effect chain when asked, and a quantised movie gets "qp" and its length in
    // measures of the first clock. The clips it added.
    std::vector<Ref<KXFile>> fileIntoPage(const std::string& path, bool movie, double seconds, bool quantised);
    // The length in whole measures (halves away from zero), when both are above 0.
    static std::optional<int32_t> durationInBars(double seconds, double measureDuration);

protected:
    VideoCapture();

private:
    void startRecording();
    void stopOnNextFrame();
    void stopRecording();
    void setStatus(int64_t status, const std::optional<std::string>& text);
    void setToggle(bool on, bool enabled);
    void refreshPanel();
    void canvasConditionChanged();
    // Joins the chosen device's raw delegates and leaves the old one's (never under a lock).
    void bindAudioSource();
    void showQuantTrigger(bool on);
    bool cannotRecordMainOutput() const;

    Ref<VideoCaptureOptions> opts_;
    Ref<KXTapReceive> rTap_;
    Ref<GLtoCPUNode> frameNode_;
    Ref<dispatch::Queue> readbackQueue_;
    std::atomic<int> framesInReadback_{0};
    std::atomic<int64_t> readbackDrops_{0}, exporterDrops_{0}, canvasDrops_{0};
    std::atomic<int64_t> status_{kReady};
    std::atomic<bool> toggleOn_{false}, toggleEnabled_{true};
    std::atomic<int64_t> framesWritten_{0};

    mutable std::mutex sessionLock_;
    Ref<MovieExporter> sessionExporter_;
    bool sessionRecEveryFrame_ = true;
    int32_t sessionTimescale_ = 3000;
    bool sessionProcessingFlag_ = false;
    double sessionStart_ = 0;  // on clockNow()
    double lastStopwatchTime_ = -1;
    // The frame grid: the first frame's time (the movie's times count from it), the canvas's
    // rate, the grid's origin on the recording clock (the earliest a canvas frame was shown
    // or published, so a late first frame does not shift it) and the last slot taken; whether
    // empty slots are counted (the canvas's tap recorded at most at its rate) and whether
    // refresh times place the frames.
    double gridStart_ = -1, gridOrigin_ = 0, canvasRate_ = 30;
    int64_t lastSlot_ = -1;
    bool sessionCountsCanvasDrops_ = false, sessionRefreshGrid_ = false;
    bool stopOnNextFrame_ = false;
    uint64_t stopGeneration_ = 0;
    gfx::Size sessionSize_;
    std::optional<std::string> statusString_;
    bool sessionAudio_ = false;
    std::optional<double> audioCutoff_;  // recording time of the stop request
    std::optional<std::string> audioSrcName_;
    Ref<KXAudioDevice> boundAudioDevice_;
    bool rebindAfterRecording_ = false;
    bool sessionQuantizeFlag_ = false;
    bool sessionQuantWaitToStart_ = false;
    bool sessionQuantWaitToStop_ = false;
    Ref<ButtonUIObject> quantTrigger_;
    // Made with the plug-in (its panel is built meanwhile), never replaced.
    Ref<PopUpButtonUIObject> vidSrcPUB_, audSrcPUB_, pagePUB_;
    Ref<ButtonUIObject> vidCapToggle_, imgCapButton_, quantToggle_;
    Value sessionQuantTriggerSnapshot_;  // the trigger's settings while it is hidden
    std::optional<std::string> pagePath_;
    std::optional<std::string> pendingPageTitle_;  // a saved page not listed yet
    std::optional<std::string> lastMoviePath_, lastStillPath_;

    mutable std::mutex viewLock_;
    WeakRef<VideoCaptureStatusView> statusView_;
    std::function<void()> panelRefresh_;
    std::vector<NotificationToken> observers_;
};
