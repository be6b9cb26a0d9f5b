/*
 * Stores DMX writes in a locked array, so that other threads can read back the channel values and
 * the number of writes.
 */
#pragma once
// A DMX output that keeps one universe of 512 channels in memory.

#include <array>
#include <mutex>

#include "app/control/senders/SenderOutputs.h"

class LoopbackDMXOutput : public DMXOutput {
public:
    static Ref<LoopbackDMXOutput> make() { return makeObject<LoopbackDMXOutput>(); }

    void writeChannels(int firstChannel, const std::vector<uint8_t>& bytes) override {
        std::lock_guard lk(lock_);
        for (size_t i = 0; i < bytes.size(); ++i) {
            long channel = firstChannel + static_cast<long>(i);
            // Bytes that fall outside the universe are dropped one by one: five bytes written from
            // channel 510 set 510, 511 and 512 and lose the last two.
            if (channel >= 1 && channel <= 512) universe_[channel - 1] = bytes[i];
        }
        // Counts calls, so an empty write also adds one.
        ++writes_;
    }
    // The value of a 1-based channel (0 outside 1 to 512).
    uint8_t channelValue(int channel) const {
        std::lock_guard lk(lock_);
        return channel >= 1 && channel <= 512 ? universe_[channel - 1] : 0;
    }
    size_t writeCount() const {
        std::lock_guard lk(lock_);
        return writes_;
    }

protected:
    LoopbackDMXOutput() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    std::array<uint8_t, 512> universe_{};
    size_t writes_ = 0;
};
