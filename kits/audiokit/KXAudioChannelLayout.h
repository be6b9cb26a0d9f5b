#pragma once
// One channel layout block (tag, bitmap, channel descriptions) with its size in bytes.
// Immutable once made; shared freely between threads.

#include <cstdint>
#include <vector>

#include "platform/foundation/Object.h"

struct AudioChannelDescription {
    uint32_t mChannelLabel = 0;
    uint32_t mChannelFlags = 0;
    float mCoordinates[3] = {0, 0, 0};
};

inline constexpr uint32_t kAudioChannelLayoutTag_UseChannelDescriptions = 0;
inline constexpr uint32_t kAudioChannelLayoutTag_UseChannelBitmap = 1u << 16;
inline constexpr uint32_t kAudioChannelLayoutTag_Mono = (100u << 16) | 1;
inline constexpr uint32_t kAudioChannelLayoutTag_Stereo = (101u << 16) | 2;
inline constexpr uint32_t kAudioChannelLayoutTag_StereoHeadphones = (102u << 16) | 2;
inline constexpr uint32_t kAudioChannelLabel_Mono = 42;
inline constexpr uint32_t kAudioChannelLayoutHeaderSize = 12;
inline constexpr uint32_t kAudioChannelDescriptionSize = 20;

class KXAudioChannelLayout : public Object {
public:
    // Takes the block over. Nothing (an object without a layout) for an empty block, and for a
    // block too short for its header or for the descriptions it announces.
    static Ref<KXAudioChannelLayout> createWithAudioChannelLayout(std::vector<uint8_t> block, uint32_t layoutSize);
    static Ref<KXAudioChannelLayout> createWithCopyFromAudioChannelLayout(const void* layout, uint32_t layoutSize);
    static Ref<KXAudioChannelLayout> createWithData(const std::vector<uint8_t>& data);
    static Ref<KXAudioChannelLayout> createWithAudioChannelLayoutTag(uint32_t tag);
    static Ref<KXAudioChannelLayout> createWithPreferredLayoutForChannelCount(int32_t channels);
    static Ref<KXAudioChannelLayout> createWithChannelDescriptionsForChannelCount(int32_t channels);

    // The block, or nullptr when there is none.
    const uint8_t* audioChannelLayout() const { return block_.empty() ? nullptr : block_.data(); }
    uint32_t channelLayoutSize() const { return static_cast<uint32_t>(block_.size()); }
    uint32_t layoutTag() const;
    uint32_t numberChannelDescriptions() const;
    AudioChannelDescription channelDescription(uint32_t index) const;
    // The block as data; empty when there is none.
    std::vector<uint8_t> audioChannelLayoutAsData() const { return block_; }
    void printLayoutTag() const;
    static bool validLayout(const void* layout, uint32_t layoutSize);

protected:
    explicit KXAudioChannelLayout(std::vector<uint8_t> block) : block_(std::move(block)) {}
    friend struct ::ObjectFactory;

private:
    static std::vector<uint8_t> tagged(uint32_t tag);
    std::vector<uint8_t> block_;
};
