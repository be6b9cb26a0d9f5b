#pragma once
// The audio-analysis plug-in: listens to one input device of the audio registry and publishes,
// below its name, the peak frequency, the overall energy, "FFT Delta" and one level per band
// filter, and keeps the held levels of a 100-band display bank for its spectrum view. One
// class-wide loop runs every plug-in's pass 60 times a second: the pass joins the newest window
// of just over 1023 queued samples, applies the gain and the channel choice, runs the FFT and
// the filters and publishes.
//
// Threads: the device's I/O thread only queues (the queue keeps about a second of audio, the
// oldest dropped first); the loop's thread analyses under lock_; the main thread chooses the
// device, edits the filters and loads snapshots. The view reads the results as snapshots swapped
// whole and never takes lock_.

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "app/audio/KXAudioManager.h"
#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/plugins/audioanalysis/AABiquadDS.h"
#include "app/plugins/base/KXPlugin.h"
#include "platform/foundation/LockedValue.h"

class KXAudioPlayThru;
class KXTapSend;
class LocalPresetUIObject;
class ButtonUIObject;
class SliderUIObject;
class AAOptionsController;

inline constexpr const char* KXRedrawAANotification = "KXRedrawAANotification";

class AudioAnalysisPlugin : public KXPlugin, public KXAudioInputDeviceDelegate, public LocalPresetTargetProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<AudioAnalysisPlugin> make();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setPluginName(const std::string& name) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    void setInspected(bool inspected) override;

    // Device delegate (I/O thread).
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) override;
    void audioDeviceWasRemoved(KXAudioDevice& device) override;

    // One analysis pass (the class loop, or a test).
    void dsThreadProc();
    // The class loop's pass over the plug-ins; one it held last is released on the main thread,
    // where its views go.
    static void runPasses(std::vector<Ref<AudioAnalysisPlugin>> plugins);
    // Whether the class loop runs the passes (tests drive dsThreadProc themselves).
    static void setPassesRunOnClassLoop(bool run);
    static std::vector<Ref<AudioAnalysisPlugin>> livePlugins();

    void setDeviceUniqueID(const std::optional<std::string>& name);
    void setOutputDeviceUniqueID(const std::optional<std::string>& name);
    std::optional<std::string> deviceID() const;
    std::optional<std::string> outputDeviceID() const;
    uint32_t inputChannelCount() const { return inputChannelCount_.load(); }
    Ref<KXAudioDevice> inputDevice() const;
    int activeChannel() const { return activeChannel_.load(); }
    void setActiveChannel(int channel);
    float gain() const { return gain_.load(); }
    // Moves the gain slider to the ranged value gain (with output).
    void setGain(float gain);
    // The input gain: logarithmic, marks at 1, 0.5 and 0.25; its ranged value is the gain.
    const Ref<SliderUIObject>& gainSlider() const { return gainSlider_; }
    void gainSliderUsed(const SliderUIObject& slider);
    bool analysisOn() const { return analysisOn_.load(); }
    // Also moves the on/off button, without output.
    void setAnalysisOn(bool on);
    // The analysis switch: a toggle whose action runs setAnalysisOn.
    const Ref<ButtonUIObject>& onOffButton() const { return onOffButton_; }
    size_t queuedBufferCount() const;

    // Filters.
    const Ref<MutLockArray<AABiquadDS>>& filtersArray() const { return filters_; }
    Ref<AABiquadDS> addBiquadDS() { return addFilterWithName(std::nullopt); }
    Ref<AABiquadDS> addFilterWithName(const std::optional<std::string>& base);
    void removeInspectedBiquadDS();
    void removeSelectedBiquadDS();
    std::string nextUniqueFilterNameForBasePath(const std::optional<std::string>& base) const;
    bool isThisNameUnique(const std::string& name) const;
    // A rename typed by the user: refused when empty or holding "/", pattern characters replaced,
    // an unchanged name kept, a taken one numbered. Answers the name in force afterwards.
    std::string renameFilter(const Ref<AABiquadDS>& filter, const std::string& typed);
    void prepareDefaultFilters();
    void autospaceAllFilters();
    int selectedFilterIndex() const { return selectedFilterIndex_.load(); }
    void setSelectedFilterIndex(int index);
    Ref<AABiquadDS> filterAtIndex(int index) const;

    // Local presets: the filters, kept by the panel's preset list under "aa" (presets typed "AA").
    Value createLocalPresetSnapshot() override;
    void loadLocalPresetSnapshot(const Value& snap) override;
    const Ref<LocalPresetUIObject>& localPresetControl() const { return localPresetControl_; }

    // What the view draws (any thread).
    Ref<KXFFTResults> results() const { return results_.get(); }
    std::shared_ptr<const std::vector<FFTPoint>> displayResults() const { return displayResults_.get(); }
    void resetDisplayValues();
    const Ref<AAFFTDS>& fft() const { return fft_; }
    // "<name>-FFT" and "<name>-Wave": the spectrum and the analysed samples as one-row grey images.
    Ref<KXTapSend> fftTap() const;
    Ref<KXTapSend> rawTap() const;
    const Ref<AAOptionsController>& optionsController() const { return optionsController_; }
    // Bumped whenever the filters' layout (list, frequency, width, names) changed.
    uint64_t layoutGeneration() const { return layoutGeneration_.load(); }
    void filtersChanged();
    // The window's controls: rebuilt (on the main thread) when devices or choices change.
    void setPanelRefresh(std::function<void()> refresh);
    void setFFTView(const Ref<Object>& view) { fftView_ = view; }
    Ref<Object> fftView() const { return fftView_.lock(); }

protected:
    // The preset list and the controls exist before the panel that shows them is built.
    AudioAnalysisPlugin();

private:
    struct FilterRelay;
    void start();
    void stop();
    void restartIfOn();
    void pushBuffer(const Ref<KXAudioBuffer>& buffer);
    void clearQueue();
    void devicesChanged();
    void refreshPanel();
    void nameTaps();
    // A grey one-row image of the values through the global pool (nullptr without one).
    static void publishRow(const Ref<KXTapSend>& tap, const std::vector<uint8_t>& grey);
    static void classInit();

    mutable std::recursive_mutex lock_;  // device fields, the processing half of a pass
    Ref<KXAudioDevice> inputDevice_;
    // The device buffers are taken from, read on its I/O thread without lock_ (nullptr: none).
    std::atomic<const KXAudioDevice*> receivingFrom_{nullptr};
    std::optional<std::string> deviceID_ = std::string("<Default>");
    std::optional<std::string> outputDeviceID_;
    std::atomic<uint32_t> inputChannelCount_{0};
    std::atomic<int> activeChannel_{-1};
    std::atomic<float> gain_{1.0f};
    Ref<SliderUIObject> gainSlider_;
    Ref<ButtonUIObject> onOffButton_;
    std::atomic<bool> analysisOn_{true};
    std::atomic<bool> restoringPreset_{false};
    std::atomic<bool> deleted_{false};
    Ref<KXAudioPlayThru> passThru_;

    mutable std::mutex queueLock_;
    std::deque<Ref<KXAudioBuffer>> queue_;
    uint64_t queuedFrames_ = 0;

    Ref<MutLockArray<AABiquadDS>> filters_ = MutLockArray<AABiquadDS>::make();
    std::shared_ptr<FilterRelay> relay_;
    Ref<KXAudioBiquadFilterArray> displayFilters_ = KXAudioBiquadFilterArray::make();
    Ref<AAFFTDS> fft_;
    Ref<AAOptionsController> optionsController_;
    Ref<LocalPresetUIObject> localPresetControl_;
    // Swapped whole under their own locks (held only for the copy).
    LockedValue<Ref<KXFFTResults>> results_;
    LockedValue<std::shared_ptr<const std::vector<FFTPoint>>> displayResults_;
    std::atomic<int> selectedFilterIndex_{-1};
    std::atomic<uint64_t> layoutGeneration_{1};
    std::vector<NotificationToken> observers_;
    mutable std::mutex tapLock_;
    Ref<KXTapSend> fftTap_, rawTap_;
    std::mutex panelLock_;
    std::function<void()> panelRefresh_;
    WeakRef<Object> fftView_;
};

// The object the options inspector shows: the plug-in, and the filter its table should select
// at its next reload (-1 none).
class AAOptionsController : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<AAOptionsController> make(const Ref<AudioAnalysisPlugin>& plugin);
    Ref<AudioAnalysisPlugin> aaPlugin() const { return plugin_.lock(); }
    int latentFilterIndex() const { return latentFilterIndex_.load(); }
    void setLatentFilterIndex(int index);
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected) { inspected_.store(inspected); }
    // Called when the plug-in's options or filters changed (refreshes a shown inspector).
    static void setRefreshHandler(std::function<void()> handler);
    static void refreshIfInspected(const AAOptionsController* controller);

protected:
    AAOptionsController() = default;

private:
    WeakRef<AudioAnalysisPlugin> plugin_;
    std::atomic<int> latentFilterIndex_{0};
    std::atomic<bool> inspected_{false};
};
