// Control threads edit what audio threads read without locks: run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kits/audiokit/KXAudioNode.h"
#include "kits/audiokit/KXAudioSnapshotList.h"

TEST(AudioPublicationTest, ReadersSeeWholeListsAndDescriptionsWhileControlThreadsEditThem) {
    KXAudioSnapshotList<int> list;
    auto node = KXAudioNode::make();
    std::atomic<bool> stop{false};
    std::atomic<long> bad{0}, reads{0};
    std::thread audio([&] {
        while (!stop) {
            long sum = 0;
            // The named snapshot lives for the whole loop, so the list may be edited while its
            // items are read.
            for (const auto snap = list.snapshot(); const auto& item : *snap) sum += *item;
            if (sum < 0) ++bad;
            const AudioStreamBasicDescription d = node->audioStreamBasicDescription();
            // Four bytes a channel: 2 channels give 8. A description caught halfway through an
            // edit could pair 8 bytes with 3 channels.
            if (d.mBytesPerFrame != 4 * d.mChannelsPerFrame) ++bad;
            if (auto layout = node->audioChannelLayout(); layout && layout->numberChannelDescriptions() == 0) ++bad;
            ++reads;
        }
    });
    std::thread control([&] {
        for (uint32_t i = 1; i <= 2000; ++i) {
            node->setAudioStreamBasicDescription(
                KXAudioNode::preferredStreamBasicDescriptionForChannelCount(1 + i % 8, 44100));
            node->setAudioChannelLayout(
                KXAudioChannelLayout::createWithChannelDescriptionsForChannelCount(int32_t(1 + i % 8)));
        }
    });
    std::vector<std::shared_ptr<int>> items;
    for (int i = 0; i < 2000; ++i) {
        items.push_back(std::make_shared<int>(i));
        list.add(items.back());
        // Takes out an item added earlier, or at i = 0 the one just added: i = 3 removes item 1, i
        // = 6 removes item 3.
        if (i % 3 == 0) list.remove(items[size_t(i / 2)]);
    }
    list.takeAll();
    // Joined before stop is set, so the reader keeps running until the last format edit is done.
    control.join();
    stop = true;
    audio.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(list.count(), 0u);
}
