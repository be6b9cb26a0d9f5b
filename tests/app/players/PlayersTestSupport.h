#pragma once
// File players on the test canvas: pictures made with ImageMagick, library items for them, and a
// delegate that records what the player tells it.

#include <cstdlib>
#include <string>
#include <vector>

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/MediaPlayerIMG.h"
#include "app/players/items/KXFileManager.h"
#include "app/players/items/KXImageFile.h"
#include "platform/foundation/Dispatch.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace playertest {

inline const std::string& folder() {
    static const std::string made = testenv::makeTempFolder("players");
    return made;
}

// A picture written by ImageMagick (`convert <spec> <name>`), once per process.
inline std::string picture(const std::string& name, const std::string& spec) {
    const std::string path = folder() + "/" + name;
    if (std::system(("test -e '" + path + "' || convert " + spec + " '" + path + "' >/dev/null 2>&1").c_str()) != 0)
        ADD_FAILURE() << "convert failed for " << name;
    return path;
}

inline Ref<KXImageFile> imageItem(const std::string& path) {
    Ref<KXImageFile> item = KXImageFile::make(path);
    KXFileManager::defaultManager()->registerFile(item);
    return item;
}

// Waits (draining the main queue) until the player has no load running or pending.
inline bool settle(const Ref<FilePlayer>& player, double seconds = 10) {
    return dispatch::runMainQueueUntil([&] { return !player->loading(); }, seconds);
}

class Recorder : public Object, public FilePlayerDelegate {
public:
    static Ref<Recorder> make() { return makeObject<Recorder>(); }
    void filePlayerSizeChanged(LayerFrameSource&) override { add("size"); }
    void filePlayerWillLoadFile(const Ref<Object>& item) override { add("willLoad", item); }
    void filePlayerLoadedNewFile(LayerFrameSource&) override { add("loaded"); }
    void filePlayerWillEjectFile(const Ref<Object>& item) override { add("willEject", item); }
    void filePlayerDidEjectFile(const Ref<Object>& item) override { add("didEject", item); }
    void filePlayerUserEjectedFile() override { add("userEjected"); }
    void filePlayerRenderingFirstFrameOfNewFile() override { add("firstFrame"); }
    std::string layerName() override { return "Layer 1"; }

    std::vector<Ref<Object>> itemsOf(const std::string& event) {
        std::lock_guard lock(m);
        std::vector<Ref<Object>> items;
        for (auto& [name, item] : events)
            if (name == event) items.push_back(item);
        return items;
    }
    int count(const std::string& event) { return int(itemsOf(event).size()); }
    void clear() {
        std::lock_guard lock(m);
        events.clear();
    }

private:
    void add(const std::string& name, const Ref<Object>& item = nullptr) {
        std::lock_guard lock(m);
        events.emplace_back(name, item);
    }
    std::mutex m;
    std::vector<std::pair<std::string, Ref<Object>>> events;
};

class PlayerTest : public rendertest::CanvasTest {
protected:
    void SetUp() override {
        rendertest::CanvasTest::SetUp();
        player = FilePlayer::make();
        recorder = Recorder::make();
        player->setDelegate(recorder);
    }
    void TearDown() override {
        settle(player);
        player.reset();
        KXFileManager::defaultManager()->removeAllFiles();
        rendertest::CanvasTest::TearDown();
    }
    // Loads and waits for the loader to finish.
    void loadAndSettle(const Ref<KXFile>& item) {
        player->loadFile(item);
        ASSERT_TRUE(settle(player));
    }
    Ref<FilePlayer> player;
    Ref<Recorder> recorder;
};

}  // namespace playertest
