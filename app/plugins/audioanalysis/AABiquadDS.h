#pragma once
// The data sources of the audio analysis. AABiquadDS is one band of the filter list: a band-pass
// filter whose output level (5 × peak, squared, times the gain, rises at once and falls smoothed)
// is published to its own node once per analysis pass; four decimal receivers drive its
// frequency, width, gain and smoothing. AAFFTDS is the plug-in's FFT engine, which publishes the
// peak frequency (a fraction of half the rate), the overall energy and "FFT Delta", a measure of
// how much the spectrum differs from its recent past.
//
// The analysis thread filters and publishes; settings come from the main thread and from the
// receivers' threads. Levels are atomics read by the spectrum view's draw thread.

#include <atomic>
#include <mutex>
#include <string>

#include "app/audio/KXAudioBiquadFilter.h"
#include "app/audio/KXAudioFFT.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "platform/basics/MutLockArray.h"
#include "platform/osc/OSCNode.h"

class KXGLStaticTextLabel;

class AABiquadDS;

// The view that draws a filter: told when the filter's frequency, width or name changed.
class AABiquadDSDelegate {
public:
    virtual ~AABiquadDSDelegate() = default;
    virtual void biquadDSNeedsLayout(AABiquadDS& filter) = 0;
};

namespace aanames {
// A node or data-source name from what a user typed: nullopt (with a log line) for an empty name
// or one holding "/", OSC pattern characters replaced by "_".
std::optional<std::string> cleanedName(const std::string& typed);
}  // namespace aanames

class AABiquadDS : public KXAudioBiquadFilter, public FloatReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<AABiquadDS> createWithNode(const Ref<OSCNode>& node);
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    // Filters, updates the levels and publishes; nullptr once deleted.
    Ref<KXAudioBuffer> processedAudioBuffer(const Ref<KXAudioBuffer>& buffer) override;
    void setFrequency(float frequency) override;
    void setWidth(float width) override;
    void setGain(float gain) override;
    float smoothing() const { return smoothing_.load(); }
    void setSmoothing(float smoothing);
    float peak() const { return peak_.load(); }
    float displayPeak() const { return displayPeak_.load(); }
    void resetDisplayPeak() { displayPeak_.store(peak_.load()); }
    void updatePublishedDataSourceValue();

    Ref<OSCNode> biquadNode() const;
    void setBiquadNode(const Ref<OSCNode>& node);
    std::string nodeName() const;
    // Renames the node (and label); false when the node refuses the name.
    bool setNodeName(const std::string& name);
    std::string labelText() const;
    // The name drawn on the filter's handle (drawing threads take it under its own lock).
    Ref<KXGLStaticTextLabel> label() const;

    const Ref<FloatNodeReceiver>& frequencyReceiver() const { return receivers_[0]; }
    const Ref<FloatNodeReceiver>& widthReceiver() const { return receivers_[1]; }
    const Ref<FloatNodeReceiver>& gainReceiver() const { return receivers_[2]; }
    const Ref<FloatNodeReceiver>& smoothingReceiver() const { return receivers_[3]; }
    Ref<FloatNodeReceiver> receiverAtIndex(int index) const;

    void setDelegate(const std::shared_ptr<AABiquadDSDelegate>& delegate);
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool inspected) { inspected_.store(inspected); }
    void setUIItemDescription(const std::string& description);

    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    AABiquadDS() = default;

private:
    void tellDelegate();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> inspected_{false};
    mutable std::mutex nodeLock_;  // node_, label_, delegate_
    WeakRef<OSCNode> node_;
    std::string label_;
    Ref<KXGLStaticTextLabel> glLabel_;
    std::weak_ptr<AABiquadDSDelegate> delegate_;
    Ref<FloatNodeReceiver> receivers_[4];
    std::atomic<float> peak_{0};
    std::atomic<float> displayPeak_{0};
    std::atomic<float> smoothing_{0.6f};
};

class AAFFTDS : public KXAudioFFT {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kHistory = 86;
    static Ref<AAFFTDS> initWithNodes(const Ref<OSCNode>& freq, const Ref<OSCNode>& freqMag,
                                      const Ref<OSCNode>& fftDiff);
    void prepareToBeDeleted() override;
    // Publishes the three values of one pass; nothing for nullptr.
    void updatePublishedDataSourceValuesWithResults(const Ref<KXFFTResults>& results);
    // The values of the last publication: peak frequency fraction, energy, FFT delta.
    float lastPeakFraction() const { return lastValues_[0].load(); }
    float lastEnergy() const { return lastValues_[1].load(); }
    float lastDelta() const { return lastValues_[2].load(); }
    // "FFT Delta" of a history (newest first), as published.
    static float fftDelta(const std::vector<Ref<KXFFTCompareVector>>& history);

protected:
    AAFFTDS() = default;

private:
    std::atomic<bool> deleted_{false};
    std::mutex nodeLock_;
    WeakRef<OSCNode> nodes_[3];
    Ref<MutLockArray<KXFFTCompareVector>> history_ = MutLockArray<KXFFTCompareVector>::make();
    std::atomic<float> lastValues_[3] = {0, 0, 0};
};
