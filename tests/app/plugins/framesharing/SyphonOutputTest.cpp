// The frame-sharing output: which taps it lists, ticks shared by every such plug-in through the
// tap, the ticks saved for every tap and restored where the tap exists, and the last one's
// deletion ending every publication.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/plugins/framesharing/SyphonOutput.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/SyphonController.h"
#include "platform/foundation/Dispatch.h"

namespace {
class SyphonOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("jexo-syphon-out-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        ::setenv("JEXO_FRAMESHARING_DIR", dir.c_str(), 1);
        layer = KXTapSend::initWithName("Layer 1", KXTapTypeLayer);
        preFX = KXTapSend::initWithName("Layer 1 (Pre-FX)", KXTapTypeLayerPreFX);
        received = KXTapSend::initWithName("Arena-Main", KXTapTypeSharedFrameReceiver);
    }
    void TearDown() override {
        for (auto& p : SyphonOutput::livePlugins()) p->prepareToBeDeleted();
        for (auto* t : {&layer, &preFX, &received}) (*t)->prepareToBeDeleted();
        dispatch::drainMainQueue();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    Ref<KXTapSend> layer, preFX, received;
};

bool lists(const Ref<SyphonOutput>& p, const std::string& name) {
    const auto names = p->tapNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

TEST_F(SyphonOutputTest, ListsTicksSavesAndStops) {
    auto one = SyphonOutput::make();
    auto two = SyphonOutput::make();
    EXPECT_EQ(one->pluginName(), "Syphon Output 1");
    EXPECT_TRUE(lists(one, "Layer 1") && lists(one, "Layer 1 (Pre-FX)"));
    EXPECT_FALSE(lists(one, "Arena-Main"));  // received frames are not published back

    one->setTapEnabled("Layer 1", true);
    one->setTapEnabled("Arena-Main", true);  // not listed: refused
    dispatch::drainMainQueue();
    EXPECT_TRUE(two->tapEnabled("Layer 1"));
    EXPECT_FALSE(received->enableSyphon());
    EXPECT_EQ(syphonpublish::publishedCount(), 1u);

    // Saved for every tap; restored where the tap exists, others skipped.
    Value snap = one->createSnapshot();
    EXPECT_TRUE(snap["enableStates"]["Layer 1"].toBool());
    EXPECT_FALSE(snap["enableStates"]["Layer 1 (Pre-FX)"].toBool());
    EXPECT_TRUE(snap["enableStates"].has("Arena-Main"));
    one->setTapEnabled("Layer 1", false);
    snap.set("enableStates", Value::dictionary({{"Layer 1", Value(true)}, {"Gone", Value(true)}}));
    two->loadSnapshot(snap);
    EXPECT_TRUE(layer->enableSyphon());
    // A restore of the window only (no "RestContent") leaves the ticks as they are.
    two->setTapEnabled("Layer 1", false);
    dispatch::drainMainQueue();
    snap.remove("RestContent");
    two->loadSnapshot(snap);
    EXPECT_FALSE(layer->enableSyphon());
    snap.set("RestContent", true);
    two->loadSnapshot(snap);
    EXPECT_TRUE(layer->enableSyphon());

    // One of two deleted keeps the ticks; the last one stops every publication.
    one->prepareToBeDeleted();
    EXPECT_TRUE(layer->enableSyphon());
    two->prepareToBeDeleted();
    EXPECT_FALSE(layer->enableSyphon());
    EXPECT_EQ(syphonpublish::publishedCount(), 0u);
    EXPECT_TRUE(framesharing::listServers().empty());
}

// Frame sharing is available where its folder can be made and written, not where a file stands
// in the way.
TEST_F(SyphonOutputTest, AvailableOnlyWhereItsFolderCanBeWritten) {
    std::ofstream(dir / "a-file") << "x";
    const struct {
        std::filesystem::path folder;
        bool available;
    } cases[] = {{dir, true}, {dir / "made" / "on" / "demand", true}, {dir / "a-file" / "frames", false}};
    for (const auto& c : cases) {
        ::setenv("JEXO_FRAMESHARING_DIR", c.folder.c_str(), 1);
        EXPECT_EQ(SyphonOutput::frameSharingAvailable(), c.available) << c.folder;
    }
    ::setenv("JEXO_FRAMESHARING_DIR", dir.c_str(), 1);
}
