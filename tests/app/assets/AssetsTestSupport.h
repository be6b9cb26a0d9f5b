#pragma once
// Helpers of the asset library tests.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetMgrTXTIMG.h"
#include "app/assets/AssetMgrVidFX.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Dispatch.h"

namespace assettest {
// The main video-effect library once its first scan's list is in place (the test told when the
// scan does not finish).
inline Ref<AssetMgrVidFX> scannedVidFXLibrary() {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return library->scanned(); }, 60)) << "the effect scan never ended";
    return library;
}

// The main composition-mode and text/image-source libraries once their first scan's list is in
// place.
template <class Library>
Ref<Library> scanned(const Ref<Library>& library) {
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return library->scanned(); }, 60)) << "the scan never ended";
    return library;
}
inline Ref<AssetMgrCompModes> scannedCompModes() { return scanned(AssetMgrCompModes::mainInstance()); }
inline Ref<AssetMgrTXTIMG> scannedTXTIMG() { return scanned(AssetMgrTXTIMG::mainInstance()); }

// Holds a scan on its thread while it reads one file, until let go (or for 30 s). A read on the
// main thread is not held, only noted.
class HeldRead {
public:
    HeldRead(Hook<void(const std::string&)>& hook, const std::string& held) : hook_(hook) {
        hook_.install([state = state_, held](const std::string& path) {
            if (path != held || state->reachedOnce.exchange(true)) return;
            state->onMain = dispatch::isMainThread();
            state->reached.set_value();
            if (!state->onMain) state->released.wait_for(std::chrono::seconds(30));
        });
    }
    ~HeldRead() {
        letGo();
        hook_.reset();
    }
    // Whether the scan came to the file (waits up to 30 s).
    bool reached() { return state_->reachedFuture.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }
    bool readOnTheMainThread() const { return state_->onMain.load(); }
    void letGo() {
        if (!state_->releasedOnce.exchange(true)) state_->release.set_value();
    }

private:
    struct State {
        std::promise<void> reached, release;
        std::shared_future<void> reachedFuture = reached.get_future().share();
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> reachedOnce{false}, releasedOnce{false}, onMain{false};
    };
    Hook<void(const std::string&)>& hook_;
    const std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Returns once the rescans started so far have put their lists in place.
template <class Library>
void settle(const Ref<Library>& library) {
    library->waitForScans();
    dispatch::drainMainQueue();
}

// A menu as text: "title" for a leaf, "title[a,b]" for a submenu, "---" for a separator.
inline std::string layout(const Ref<KXMenuRep>& menu) {
    std::string out;
    for (const auto& item : menu->itemArray()->lockCreateArrayCopy()) {
        if (!out.empty()) out += " ";
        if (item->isSeparatorItem()) {
            out += "---";
            continue;
        }
        out += item->title().value_or("(null)");
        if (Ref<KXMenuRep> sub = item->submenu()) {
            std::string inner;
            for (const auto& member : sub->itemArray()->lockCreateArrayCopy())
                inner += (inner.empty() ? "" : ",") + member->title().value_or("(null)");
            out += "[" + inner + "]";
        }
    }
    return out;
}

// Whether the menu lists the entry under that top-level title.
inline bool listed(const Ref<KXMenuRep>& menu, const std::string& top, const std::string& entry) {
    if (!menu) return false;
    for (const auto& item : menu->itemArray()->lockCreateArrayCopy())
        if (item->title() == top && item->submenu())
            for (const auto& member : item->submenu()->itemArray()->lockCreateArrayCopy())
                if (member->title() == entry) return true;
    return false;
}

// A Vuo composition as the Vuo editor saves it: a text source has a text input for a file
// path, otherwise it takes an image (a filter).
inline std::string vuoComposition(bool textSource, const std::string& description = "") {
    return "/**\n * @file\n * " + description + "\n */\n\ndigraph G\n{\n" +
           "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>width\\r|<height>height\\r|<time>time\\r" +
           (textSource ? "|<txtFilePath>txtFilePath\\r" : "|<image>image\\r") +
           "\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _time_type=\"VuoReal\"" +
           (textSource ? " _txtFilePath_type=\"VuoText\"" : " _image_type=\"VuoImage\"") +
           "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>outputImage\\l\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}

// Writes text to path, making its folder. The file is written beside its folder and moved in,
// so a watcher of the folder hears of it once, complete.
inline void writeFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path staged =
        target.parent_path().parent_path() / ("." + target.filename().string() + ".staged");
    std::ofstream(staged, std::ios::binary) << text;
    std::filesystem::rename(staged, target);
}
}  // namespace assettest
