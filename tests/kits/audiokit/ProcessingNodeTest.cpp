/*
 * Drives a mixer by hand and checks that its output carries the sum of two inputs. Buffers pushed
 * into the input nodes travel over their connections, are mixed when the mixer's clock task runs,
 * and are read back from the output connection. The time source is a local variable, so it has to
 * be advanced before each clock task.
 */
#include <gtest/gtest.h>

#include "kits/audiokit/KXAudioInputNode.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "kits/audiokit/KXAudioProcessingNode.h"
#include "tests/kits/audiokit/AudioTestSupport.h"

TEST(ProcessingNodeTest, MixerSumsItsInputsOnItsClock) {
    auto mixer = KXAudioMixerNode::make();
    auto a = KXAudioInputNode::initWithName("Mix A", 32), b = KXAudioInputNode::initWithName("Mix B", 32);
    auto sink = KXAudioOutputNode::initWithName("Mix Sink", 32);
    std::vector<Ref<KXAudioConnection>> conns;
    for (auto& src : {a, b}) {
        auto c = KXAudioConnection::createConnection();
        src->addConnection(c);
        EXPECT_TRUE(mixer->addInputConnection(c));
        EXPECT_FALSE(mixer->addInputConnection(c));
        conns.push_back(c);
    }
    EXPECT_EQ(mixer->connectionSync(), conns[0]);  // rate and buffer size both match: the first wins
    auto out = mixer->createOutputConnection();
    sink->addConnection(out);
    a->pushAudioBufferList(audiotest::floatList(std::vector<float>(2048, 0.25f), 2, 48000));
    EXPECT_EQ(out->audioConverter()->totalWriteTime(), 0u);  // mode -1: nothing renders
    double now = 0;
    mixer->setUpkeepMode(0);
    mixer->clockThread()->setTimeSource([&] { return now; }, false);
    mixer->clockThread()->reset();
    for (int i = 0; i < 4; ++i) {
        a->pushAudioBufferList(audiotest::floatList(std::vector<float>(2048, 0.25f), 2, 48000));
        b->pushAudioBufferList(audiotest::floatList(std::vector<float>(2048, 0.5f), 2, 48000));
        // One pushed buffer is 2048 floats over 2 channels, so 1024 frames; the extra microsecond
        // keeps rounding from leaving the time just short of that.
        now += 1024.0 / 48000 + 1e-6;
        mixer->doExternalClockThreadTask();
    }
    auto block = KXAudioBufferList::createWithFrameCapacity(256, audio::floatDescription(48000, 2));
    for (int i = 0; i < 8; ++i) {  // past the fade-ins of the first block
        block->eraseData();
        EXPECT_TRUE(out->writeToAudioBufferList(block.get()));
    }
    // 0.25 from a plus 0.5 from b. The block is erased before each read, so sums cannot build up
    // over the eight reads.
    EXPECT_FLOAT_EQ(static_cast<float*>(block->bufferData())[100], 0.75f);
    mixer->setUpkeepMode(3);
    EXPECT_FALSE(mixer->clockThread()->isRunning());
    for (auto& c : conns) c->prepareToBeDeleted();
    out->prepareToBeDeleted();
    mixer->prepareToBeDeleted();
    for (auto& n : {a, b}) n->prepareToBeDeleted();
    sink->prepareToBeDeleted();
}
