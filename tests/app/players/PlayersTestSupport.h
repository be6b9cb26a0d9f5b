#pragma once
// File players on the test canvas: pictures made with ImageMagick, library items for them, and a
// delegate that records what the player tells it.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/library/items/KXFileManager.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/image/MediaPlayerIMG.h"
#include "app/render/taps/TapCarrierProtocol.h"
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

// Keeps an item loaded in the library, as another user of it would.
class Keeper : public Object, public KXFileDelegateProtocol {
public:
    static Ref<Keeper> make(int64_t need = kxfilestatus::Loaded) {
        Ref<Keeper> keeper = makeObject<Keeper>();
        keeper->need = need;
        return keeper;
    }
    void fileDidLoad(const Ref<KXFile>&) override { ++loads; }
    void fileDidChange(const Ref<KXFile>&) override {}
    int64_t statusForFile(const Ref<KXFile>&) override { return need; }
    int64_t need = kxfilestatus::Loaded;
    std::atomic<int> loads{0};
    void fileWillBeDeleted(const Ref<KXFile>&) override {}
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }
};

inline bool isReady(const Ref<KXFile>& item) {
    const int64_t s = item ? item->status() : 0;
    return s == kxfilestatus::Loaded || s == kxfilestatus::LoadedAndCached;
}

// The library's item of that kind for a file, loaded by the library before a player takes it.
inline Ref<KXFile> itemAt(const std::string& path, int64_t type) {
    Ref<KXFile> item = KXFileManager::fileAtPathOfType(path, type);
    EXPECT_TRUE(item && item->type() == type) << path;
    if (!item || item->status() == kxfilestatus::Missing) return item;
    // One keeper an item: the item outlives a test, and a keeper more each time it is asked for
    // would leave the next test's players among more delegates than it made.
    for (const Ref<Object>& d : item->delegateObjects())
        if (dynamic_cast<Keeper*>(d.get())) {
            EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return isReady(item); }, 10)) << path;
            return item;
        }
    static std::vector<Ref<Keeper>> keepers;
    keepers.push_back(Keeper::make());
    const Ref<Keeper>& keeper = keepers.back();
    const bool wasReady = isReady(item);
    item->addDelegate(keeper, true);
    // A load the keeper started has told its delegates before a player joins them (else the
    // player would hear of it too).
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return isReady(item) && (wasReady || keeper->loads > 0); }, 10))
        << path;
    return item;
}

// Whether the object is among the item's delegates.
inline bool isDelegateOf(const Ref<KXFile>& item, const Ref<Object>& object) {
    for (const Ref<Object>& d : item->delegateObjects())
        if (d == object) return true;
    return false;
}
inline Ref<KXFile> imageItem(const std::string& path) { return itemAt(path, 3); }

// An item whose video a named tap carries (the kinds of live inputs and layers).
class TapItem : public KXFile, public TapCarrierProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<TapItem> make(int64_t type, const std::string& path, const std::string& tap) {
        Ref<TapItem> item = makeObject<TapItem>();
        item->initWithPath(path);
        item->setType(type);
        item->tap_ = tap;
        return item;
    }
    std::optional<std::string> receiverName() const override { return tap_; }

protected:
    TapItem() = default;

private:
    std::string tap_;
};

// Waits (draining the main queue) until the player has no load running or pending.
inline bool settle(const Ref<FilePlayer>& player, double seconds = 30) {
    return dispatch::runMainQueueUntil([&] { return !player->loading(); }, seconds);
}

// Tears the player down as deleting its layer does (which joins its loader thread), then drops it
// here once the loader's last hold has gone. A loader thread still ending while the process exits
// frees its thread-local data as the libraries' statics are destroyed, which can crash the exit.
inline void tearDownPlayer(Ref<FilePlayer>& player) {
    if (!player) return;
    settle(player);
    player->prepareToBeDeleted();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return player.use_count() == 1; }, 10)) << "the player is still held";
    player.reset();
}

class Recorder : public Object, public FilePlayerDelegate {
public:
    static Ref<Recorder> make() { return makeObject<Recorder>(); }
    void filePlayerSizeChanged(LayerFrameSource&) override { add("size"); }
    void filePlayerWillLoadFile(const Ref<Object>& item) override { add("willLoad", item); }
    void filePlayerLoadedNewFile(LayerFrameSource&) override { add("loaded"); }
    void filePlayerWillEjectFile(const Ref<Object>& item) override { add("willEject", item); }
    void filePlayerDidEjectFile(const Ref<Object>& item) override {
        add("didEject", item);
        std::function<void(const Ref<Object>&)> also;
        {
            std::lock_guard lock(m);
            also = onDidEject_;
        }
        if (also) also(item);
    }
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
    // Runs inside the player's eject, on its thread, after the event is recorded (null: none).
    void setOnDidEject(std::function<void(const Ref<Object>&)> fn) {
        std::lock_guard lock(m);
        onDidEject_ = std::move(fn);
    }

private:
    void add(const std::string& name, const Ref<Object>& item = nullptr) {
        std::lock_guard lock(m);
        events.emplace_back(name, item);
    }
    std::mutex m;
    std::vector<std::pair<std::string, Ref<Object>>> events;
    std::function<void(const Ref<Object>&)> onDidEject_;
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
        for (Ref<FilePlayer>& other : others_) tearDownPlayer(other);
        tearDownPlayer(player);
        rendertest::CanvasTest::TearDown();
    }
    // A further player of the case, torn down with the fixture's own.
    Ref<FilePlayer> makePlayer() { return others_.emplace_back(FilePlayer::make()); }
    // Loads and waits for the loader to finish.
    void loadAndSettle(const Ref<KXFile>& item) {
        player->loadFile(item);
        ASSERT_TRUE(settle(player));
    }
    Ref<FilePlayer> player;
    Ref<Recorder> recorder;

private:
    std::vector<Ref<FilePlayer>> others_;
};

}  // namespace playertest
