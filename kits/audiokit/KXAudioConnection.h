/*
 * Offers one object through which control threads configure a connection while audio threads push
 * and fill. Most settings are forwarded to converter_, which holds their state; the connection
 * keeps its own copy of those it must report or check itself, such as formats, buffer sizes and
 * volume. Set the ends and the input format before pushing, and turn conversion on before filling,
 * because a fill without a sender or without conversion returns false.
 */
#pragma once
// The edge of the audio graph: carries audio from a sender to a target through its own
// converter (format, rate, layout, volume) and, on demand, a delay queue. Pushes come from the
// producer's thread, fills from the consumer's; the data path takes no lock (ends are published
// atomically, the converter only tries its own).

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "kits/audiokit/KXAudioBufferList.h"
#include "kits/audiokit/KXAudioConnectionProtocols.h"
#include "kits/audiokit/KXAudioConverter.h"
#include "kits/audiokit/KXAudioQueueDelay.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PublishedValue.h"

// Posting this name on the default center makes the connections restart their converter buffers.
inline constexpr const char* kKXAudioConnectionResetNotification = "kKXAudioConnectionResetNotification";

class KXAudioConnection : public Object {
public:
    // The highest count of failed fills that a push tolerates; at 3 it restarts the converter.
    static constexpr int32_t readFailCountMax = 2;

    static Ref<KXAudioConnection> createConnection();
    // Every live connection.
    static std::vector<Ref<KXAudioConnection>> connectionArray();
    // Clears buffered audio only; ends, formats and delay queues stay as they are.
    static void resetAllConnections();

    Ref<KXAudioConnectionSenderProtocol> sender() const { return sender_.load(); }
    void setSender(const Ref<KXAudioConnectionSenderProtocol>& sender);
    Ref<KXAudioConnectionTargetProtocol> target() const { return target_.load(); }
    void setTarget(const Ref<KXAudioConnectionTargetProtocol>& target);
    Ref<KXAudioConnectionDelegateProtocol> delegate() const { return delegate_.load(); }
    void setDelegate(const Ref<KXAudioConnectionDelegateProtocol>& delegate);
    // Clears the sender and then informs the target, unlike setSender(nullptr), which leaves the
    // target uninformed.
    void senderWasDeleted();
    void targetWasDeleted();

    void setInputAudioStreamBasicDescription(const AudioStreamBasicDescription& d);
    AudioStreamBasicDescription inputAudioStreamBasicDescription() const;
    void setOutputAudioStreamBasicDescription(const AudioStreamBasicDescription& d);
    AudioStreamBasicDescription outputAudioStreamBasicDescription() const;
    void setInputBufferSize(uint32_t bytes);
    uint32_t inputBufferSize() const { return inputBufferSize_.load(); }
    // In bytes, like the input size. While conversion is off, the next setInputBufferSize()
    // overwrites it.
    void setOutputBufferSize(uint32_t bytes);
    uint32_t outputBufferSize() const { return outputBufferSize_.load(); }
    void setInputChannelLayout(const Ref<KXAudioChannelLayout>& l);
    void setOutputChannelLayout(const Ref<KXAudioChannelLayout>& l);
    Ref<KXAudioChannelLayout> inputChannelLayout() const { return converter_->inputChannelLayout(); }
    Ref<KXAudioChannelLayout> outputChannelLayout() const { return converter_->outputChannelLayout(); }
    void setPrerollAmount(uint32_t bytes);
    uint32_t prerollAmount() const { return preroll_.load(); }
    // Passed on without a copy being kept here, so it can't be read back from the connection.
    void setMagicCookieDecode(const void* cookie, uint32_t size) { converter_->setMagicCookieDecode(cookie, size); }
    int64_t downmixMode() const { return converter_->downmixMode(); }
    void setDownmixMode(int64_t m) { converter_->setDownmixMode(m); }
    int64_t upmixMode() const { return converter_->upmixMode(); }
    void setUpmixMode(int64_t m) { converter_->setUpmixMode(m); }
    int32_t audioChannelInputOffset() const { return converter_->audioChannelInputOffset(); }
    void setAudioChannelInputOffset(int32_t o) { converter_->setAudioChannelInputOffset(o); }
    int32_t audioChannelOutputOffset() const { return converter_->audioChannelOutputOffset(); }
    void setAudioChannelOutputOffset(int32_t o) { converter_->setAudioChannelOutputOffset(o); }
    // Reports the last value given to setVolume(). It starts at 0.0, which isn't sent to the
    // converter.
    double volume() const { return volume_.load(); }
    void setVolume(double v);
    double audioLevel() const { return converter_->audioLevel(); }
    bool useLCMBufferSize() const { return converter_->useLCMBufferSize(); }
    void setUseLCMBufferSize(bool v) { converter_->setUseLCMBufferSize(v); }
    bool regulateInputTiming() const { return converter_->regulateInputTiming(); }
    void setRegulateInputTiming(bool v) { converter_->setRegulateInputTiming(v); }
    bool useInputTimeStamps() const { return converter_->useInputTimeStamps(); }
    void setUseInputTimeStamps(bool v) { converter_->setUseInputTimeStamps(v); }
    bool avfSampleRateFoundationWorkaround() const { return converter_->avfSampleRateFoundationWorkaround(); }
    void setAvfSampleRateFoundationWorkaround(bool v) { converter_->setAvfSampleRateFoundationWorkaround(v); }
    // Reads as 0 while the connection is disabled, as does maxReadFrames().
    uint32_t maxReadAmount() const;
    uint32_t maxReadFrames() const;
    uint32_t inputBytesNeededForOutputOfBytes(uint32_t bytes) const;
    bool convertFormatIfNeeded() const { return convert_.load(); }
    // Changes the flag alone. Formats, sizes and layouts set earlier aren't copied again, and the
    // converter isn't updated.
    void setConvertFormatIfNeeded(bool v) { convert_.store(v); }
    bool enabled() const { return enabled_.load(); }
    void setEnabled(bool e);

    // Data path.
    void pushNewBufferToTarget(const Ref<KXAudioBufferList>& buffer);
    // Takes raw lists, bypasses the delay queue and, unlike pushNewBufferToTarget(), doesn't check
    // the input channel count.
    void writeAudioBufferListToRingBuffer(const AudioBufferList* abl);
    bool writeToAudioBufferList(KXAudioBufferList* buffer) { return writeToAudioBufferList(buffer, false); }
    // Returns true when the converter filled the buffer, which also sets the fail count back to 0.
    bool writeToAudioBufferList(KXAudioBufferList* buffer, bool overWrite);
    // Gives null when the connection is disabled, has no sender or has conversion off.
    Ref<KXAudioBufferList> createOutputAudioBufferListWithMaxFrameCount(uint32_t frames);
    Ref<KXAudioBufferList> createOutputAudioBufferList();

    void refreshConnection();
    void clearBuffer();

    void adjustDelayInSecondsTo(double seconds);
    void setMaxDelayInSeconds(double seconds);
    double delayInSeconds() const;
    double maxDelayInSeconds() const;

    const Ref<KXAudioConverter>& audioConverter() const { return converter_; }
    int32_t readFailCount() const { return readFailCount_.load(); }
    std::string description() const override;
    void prepareToBeDeleted() override;

protected:
    KXAudioConnection();
    friend struct ::ObjectFactory;

private:
    void notifyDelegateOfEnd(bool present);
    Ref<KXAudioQueueDelay> delayQueue() const;

    // A new connection is enabled but doesn't convert, so it just hands pushed buffers to its
    // target.
    std::atomic<bool> enabled_{true};
    std::atomic<bool> convert_{false};
    // The ends are strong references, so each stays alive until it is replaced or the connection
    // is torn down.
    PublishedValue<Ref<KXAudioConnectionSenderProtocol>> sender_;
    PublishedValue<Ref<KXAudioConnectionTargetProtocol>> target_;
    PublishedValue<Ref<KXAudioConnectionDelegateProtocol>> delegate_;
    std::mutex endLock_;  // serialises end changes (control threads)
    // Created in the constructor and not replaced afterwards, which is why the forwarding methods
    // use it without a null check or a lock.
    Ref<KXAudioConverter> converter_;
    // Raised by the consumer's fills and cleared by a successful fill or by a push that finds it
    // above the maximum.
    std::atomic<int32_t> readFailCount_{0};
    mutable std::mutex delayLock_;
    Ref<KXAudioQueueDelay> delay_;
    // Goes from false to true once, when delay_ is created, and isn't cleared again.
    std::atomic<bool> hasDelay_{false};
    std::atomic<uint32_t> preroll_{0}, inputBufferSize_{0}, outputBufferSize_{0};
    // Guards the two descriptions, which are too large to be read and written in one atomic step
    // like the fields around them.
    mutable std::mutex descLock_;
    AudioStreamBasicDescription inputDesc_, outputDesc_;
    std::atomic<uint32_t> inputChannels_{0};
    std::atomic<double> volume_{0.0};
    // Keeps the reset observer registered; teardown resets it.
    NotificationToken resetObserver_;
};
