/*
 * Builds and reads channel layouts kept as raw bytes: a 12-byte header with the tag at offset 0
 * and the description count at offset 8, then 20 bytes per description. Blocks from callers must
 * pass validLayout() before they are stored, and the factories that build a block themselves write
 * a count that fits it, so the readers can index by the stored count. Rejected input still yields
 * an object, but with an empty block_, which the readers check for.
 */
#include "kits/audiokit/KXAudioChannelLayout.h"

#include <cstring>

#include "platform/foundation/Log.h"

namespace {
// Copies the bytes because the block carries no alignment guarantee for a direct 32-bit read. The
// value is in host byte order.
uint32_t readU32(const uint8_t* p, size_t offset) {
    uint32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}
void writeU32(std::vector<uint8_t>& b, size_t offset, uint32_t v) { std::memcpy(b.data() + offset, &v, 4); }
}  // namespace

bool KXAudioChannelLayout::validLayout(const void* layout, uint32_t layoutSize) {
    if (!layout || layoutSize < kAudioChannelLayoutHeaderSize) return false;
    // Widened to 64 bits so a huge count can't wrap: 214748365 * 20 is 4 in 32 bits, and a 16-byte
    // block would pass. Two descriptions need 12 + 40 = 52 bytes.
    uint64_t n = readU32(static_cast<const uint8_t*>(layout), 8);
    return kAudioChannelLayoutHeaderSize + n * kAudioChannelDescriptionSize <= layoutSize;
}

Ref<KXAudioChannelLayout> KXAudioChannelLayout::createWithAudioChannelLayout(std::vector<uint8_t> block,
                                                                             uint32_t layoutSize) {
    // A smaller layoutSize cuts the block before the check, so a 52-byte block with two
    // descriptions cut to 40 is rejected. A larger one is ignored.
    if (layoutSize < block.size()) block.resize(layoutSize);
    if (!validLayout(block.data(), static_cast<uint32_t>(block.size()))) block.clear();
    return makeObject<KXAudioChannelLayout>(std::move(block));
}

Ref<KXAudioChannelLayout> KXAudioChannelLayout::createWithCopyFromAudioChannelLayout(const void* layout,
                                                                                     uint32_t layoutSize) {
    std::vector<uint8_t> block;
    if (validLayout(layout, layoutSize)) {
        auto* p = static_cast<const uint8_t*>(layout);
        // Keeps all layoutSize bytes, including those past the last description.
        block.assign(p, p + layoutSize);
    }
    return makeObject<KXAudioChannelLayout>(std::move(block));
}

Ref<KXAudioChannelLayout> KXAudioChannelLayout::createWithData(const std::vector<uint8_t>& data) {
    return createWithCopyFromAudioChannelLayout(data.data(), static_cast<uint32_t>(data.size()));
}

std::vector<uint8_t> KXAudioChannelLayout::tagged(uint32_t tag) {
    // The count stays 0 although there is room for one description, so the block is 32 bytes long.
    std::vector<uint8_t> b(kAudioChannelLayoutHeaderSize + kAudioChannelDescriptionSize, 0);
    writeU32(b, 0, tag);
    return b;
}

Ref<KXAudioChannelLayout> KXAudioChannelLayout::createWithAudioChannelLayoutTag(uint32_t tag) {
    return makeObject<KXAudioChannelLayout>(tagged(tag));
}

Ref<KXAudioChannelLayout> KXAudioChannelLayout::createWithPreferredLayoutForChannelCount(int32_t channels) {
    // Three or more channels get one description each; 1 gives mono, while 2, 0 and negative
    // counts give stereo.
    if (channels > 2) return createWithChannelDescriptionsForChannelCount(channels);
    return makeObject<KXAudioChannelLayout>(
        tagged(channels == 1 ? kAudioChannelLayoutTag_Mono : kAudioChannelLayoutTag_Stereo));
}

Ref<KXAudioChannelLayout> KXAudioChannelLayout::createWithChannelDescriptionsForChannelCount(int32_t channels) {
    // Zero and negative counts become 0. For 3 channels the block has 12 + 20 * 4 = 92 bytes, with
    // labels at offsets 12, 32 and 52.
    uint32_t n = channels > 0 ? static_cast<uint32_t>(channels) : 0;
    // Room for one description more than it holds, as the platform's allocation does.
    std::vector<uint8_t> b(kAudioChannelLayoutHeaderSize + kAudioChannelDescriptionSize * (n + 1), 0);
    writeU32(b, 0, kAudioChannelLayoutTag_UseChannelDescriptions);
    writeU32(b, 8, n);
    for (uint32_t i = 0; i < n; ++i)
        writeU32(b, kAudioChannelLayoutHeaderSize + i * kAudioChannelDescriptionSize, kAudioChannelLabel_Mono);
    return makeObject<KXAudioChannelLayout>(std::move(b));
}

// 0 is also the tag for channel descriptions, so test audioChannelLayout() for null to tell the
// two apart.
uint32_t KXAudioChannelLayout::layoutTag() const { return block_.empty() ? 0 : readU32(block_.data(), 0); }

uint32_t KXAudioChannelLayout::numberChannelDescriptions() const {
    return block_.empty() ? 0 : readU32(block_.data(), 8);
}

AudioChannelDescription KXAudioChannelLayout::channelDescription(uint32_t index) const {
    AudioChannelDescription d;
    // An index past the count, or an object without a block, gives a description of zeros.
    if (index < numberChannelDescriptions())
        std::memcpy(&d, block_.data() + kAudioChannelLayoutHeaderSize + index * kAudioChannelDescriptionSize, sizeof d);
    return d;
}

void KXAudioChannelLayout::printLayoutTag() const {
    // Without this return, a missing layout would be logged as channel descriptions, since its tag
    // reads as 0.
    if (block_.empty()) return;
    uint32_t tag = layoutTag();
    switch (tag) {
        case kAudioChannelLayoutTag_UseChannelDescriptions: KXLog("\t\t%s", "Channel Descriptions"); break;
        case kAudioChannelLayoutTag_UseChannelBitmap: KXLog("\t\t%s", "Channel Bitmap"); break;
        case kAudioChannelLayoutTag_Mono: KXLog("\t\t%s", "Mono"); break;
        case kAudioChannelLayoutTag_Stereo: KXLog("\t\t%s", "Stereo"); break;
        case kAudioChannelLayoutTag_StereoHeadphones: KXLog("\t\t%s", "Stereo Headphones"); break;
        default: KXLog("\t\tOther layout type %d", static_cast<int>(tag));
    }
}
