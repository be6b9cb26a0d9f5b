#pragma once
// The DMX kind of protocol sender: writes a value as one to three bytes (by bit depth), or
// a colour as a run of channels, into a dedicated DMX output from its start channel. Every
// call writes; nothing is suppressed.
// Types: DMXSenderType.

#include <atomic>
#include <mutex>

#include "app/control/senders/MIDIOSCDMXSender.h"
#include "app/control/senders/SenderOutputs.h"
#include "platform/osc/OSCValue.h"

class DMXSender : public MIDIOSCDMXSenderClass<DMXSender> {
public:
    static Ref<DMXSender> make();

    Value createSnapshot() const override;
    void loadSnapshot(const Value& snap) override;
    void switchToOutPortAtIndex(long index) override;
    void sendValue(const SentValue& value) override;
    DMXSenderType dmxType() const { return DMXSenderType(senderType()); }

    // Clamped to the bit depth's range.
    void sendInt(int64_t v);
    void sendColor(const OSCColor& color);

    // Index into the dedicated outputs of the output this sender writes to; -1 for none (also
    // once that output was deleted).
    int64_t portNumber() const;
    int32_t channel() const { return channel_.load(); }
    void setChannel(int32_t v);
    // Both clamped to 0 and the largest value of the current bit depth.
    int32_t lowIntVal() const { return lowIntVal_.load(); }
    void setLowIntVal(int32_t v);
    int32_t highIntVal() const { return highIntVal_.load(); }
    void setHighIntVal(int32_t v);
    bool intInvertFlag() const { return intInvertFlag_.load(); }
    void setIntInvertFlag(bool v) { setAndReport(intInvertFlag_, v); }
    bool intNormalizeAndScaleFlag() const { return intNormalizeAndScaleFlag_.load(); }
    void setIntNormalizeAndScaleFlag(bool v) { setAndReport(intNormalizeAndScaleFlag_, v); }
    // 0 single channel (brightness), 1 RGB, 2 HSB.
    int64_t colorMode() const { return colorMode_.load(); }
    void setColorMode(int64_t v) { setAndReport(colorMode_, v); }
    // 0 ignore alpha, 1 alpha in its own channel after the components, 2 multiplied in.
    int64_t colorAlphaMode() const { return colorAlphaMode_.load(); }
    void setColorAlphaMode(int64_t v) { setAndReport(colorAlphaMode_, v); }
    // Bytes per value minus one: 0 8-bit, 1 16-bit, 2 24-bit. A new depth of 0 to 2 first
    // moves highIntVal to that depth's largest value; lowIntVal stays.
    int64_t bitDepth() const { return bitDepth_.load(); }
    void setBitDepth(int64_t v);
    // The output's refresh period in seconds.
    double updateRate() const { return 1.0 / 44.0; }

protected:
    DMXSender() = default;
    friend struct ::ObjectFactory;

private:
    void sendItemValue(const SliderSentValue& value);
    void sendItemValue(const PopUpSentValue& value);
    void sendItemValue(const CueSentValue& value);
    void sendItemValue(const ButtonSentValue& value);
    void sendItemValue(const LocalPresetSentValue& value);
    void sendItemValue(const ClipSentValue& value);
    // The output chosen, resolved from the port number once (after a snapshot loads, when the
    // outputs exist) and kept: deleting another output moves the numbers, not the choice.
    Ref<DMXOutput> output() const;
    // 255, 65535 or 16777215 for bit depth 0, 1 or 2 (others count as the nearest).
    static int64_t largestValue(int64_t depth);
    // The bytes of one value at the current bit depth.
    std::vector<uint8_t> bytesForValue(int64_t v) const;

    struct Port {
        Ref<DMXOutput> output;    // once resolved; nullptr while the number waits for its outputs
        int64_t number = -1;      // the number loaded or chosen
        uint64_t generation = 0;  // of the shared outputs the output was resolved in
    };
    void setPort(Port port);
    mutable std::mutex portLock_;
    mutable Port port_;
    std::atomic<int32_t> channel_{1}, lowIntVal_{0}, highIntVal_{255};
    std::atomic<bool> intInvertFlag_{false}, intNormalizeAndScaleFlag_{true};
    std::atomic<int64_t> colorMode_{1}, colorAlphaMode_{0}, bitDepth_{0};
};
