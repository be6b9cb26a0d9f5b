#pragma once
// The element box that feeds a host the live spectrum of an audio input: a pop-up chooses the
// input ("Off", "<Default>" or a device of the audio layer, following devices that come and
// go), the element listens to that device, keeps its latest buffer, and on request measures it
// into 16 band levels from 40 Hz to 20 kHz (each 0...1, lowest first) and a peak (the largest
// sample magnitude times 10). A new element shows "<Default>" but listens only once a choice,
// a snapshot load or setEnabled(true) starts it. The delegate hears audioSpectrumUpdated for
// every buffer, on the audio thread.
//
// Locks: switchLock_ serialises choices (start and stop) and is never taken by the audio
// thread; deviceLock_ guards only the device pointer, bufferLock_ only the latest buffer (the
// audio thread swaps it and leaves), bankLock_ the filter bank. Joining and leaving a device
// happen outside deviceLock_, and a reader measures a buffer it took out of bufferLock_, so a
// choice never waits on a running callback and a callback never waits on a measure.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/audio/KXAudioBiquadFilter.h"
#include "app/audio/KXAudioDevice.h"
#include "app/elements/base/ElementBox.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/foundation/NotificationCenter.h"

class KXAudioSpectrumReceiver;

class KXAudioSpectrumReceiverDelegate {
public:
    virtual ~KXAudioSpectrumReceiverDelegate() = default;
    virtual void audioSpectrumUpdated(KXAudioSpectrumReceiver* receiver) = 0;
};

class KXAudioSpectrumReceiver : public ElementBox {
    friend struct ::ObjectFactory;

public:
    static constexpr int kBands = 16;
    static Ref<KXAudioSpectrumReceiver> make();
    void prepareToBeDeleted() override;
    ~KXAudioSpectrumReceiver() override;

    // The levels of the latest buffer (the bank's held levels are reset after each measure);
    // nullopt before the first buffer. Any thread.
    std::optional<std::vector<float>> audioSpectrum();
    // The latest buffer's peak times 10; 0 before the first buffer.
    float peakValue();

    bool enabled() const { return enabled_.load(); }
    // true starts listening to the chosen input; false stops.
    void setEnabled(bool flag);
    // Keeps the delegate (weakly) only when it is a KXAudioSpectrumReceiverDelegate.
    void setDelegate(const Ref<Object>& delegate) override;
    // Follows the pop-up's choice: stops, starts or switches the device.
    void bang();
    void popUpButtonUsed();
    const Ref<PopUpButtonUIObject>& popUpButton() const { return popUpButton_; }
    // The device listened to; nullptr while idle.
    Ref<KXAudioDevice> inputDevice() const;
    // The menu again from the audio layer's input devices (kept when there are none).
    void _updatePopUpButton();

    // The base's keys and "PUB" (the pop-up's snapshot). Loading takes "PUB" quietly and then
    // follows the choice (bang).
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    // "%@ -> Audio Spectrum UI '%@'" with the key; the pop-up gets it too.
    void setUIItemDescription(const std::string& description) override;

    // The device's side (its audio thread).
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer);
    void audioDeviceWasRemoved(KXAudioDevice& device);

protected:
    KXAudioSpectrumReceiver() = default;

private:
    class Listener;
    void generalInit();
    void _start();  // switchLock_ held
    void _stop();   // switchLock_ held

    std::mutex switchLock_;
    mutable std::mutex deviceLock_;
    Ref<KXAudioDevice> inputDevice_;
    std::mutex bufferLock_;
    Ref<KXAudioBuffer> mostRecentBuffer_;
    std::mutex bankLock_;
    Ref<KXAudioBiquadFilterArray> filters_;
    Ref<PopUpButtonUIObject> popUpButton_;
    std::shared_ptr<Listener> listener_;
    std::atomic<bool> enabled_{true};
    NotificationToken devicesToken_;
};
