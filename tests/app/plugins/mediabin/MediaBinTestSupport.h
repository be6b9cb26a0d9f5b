#pragma once
// A media bin on the test canvas: layers that play through file players, pages of clips made
// from files written by ffmpeg and ImageMagick, a fake control clock and the project's plug-in
// list, emptied after each test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/control/ground/ControlClock.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/kinds/KXFileClip.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/library/pages/KXPageController.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/clocks/ClockPlugin.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/render/controllers/LayerSrcController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Image.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "tests/app/render/RenderTestSupport.h"
#include "tests/platform/media/MediaFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace mbtest {

inline const std::string& folder() {
    static const std::string made = testenv::makeTempFolder("mediabin");
    return made;
}

// A still of one colour written by ImageMagick, once per process.
inline std::string still(const std::string& name, const std::string& color) {
    const std::string path = folder() + "/" + name;
    if (std::system(("test -e '" + path + "' || convert -size 16x12 xc:'" + color + "' '" + path + "' >/dev/null 2>&1")
                        .c_str()) != 0)
        ADD_FAILURE() << "convert failed for " << name;
    return path;
}

// A 2-second movie of one colour made by ffmpeg.
inline std::string colorMovie(const std::string& name, const std::string& color) {
    return mediafix::make(
        name, "ffmpeg -v error -y -f lavfi -i \"color=c=" + color + ":s=64x48:r=10:d=2\" -c:v mjpeg -q:v 1");
}

inline double nodeValue(const std::string& address) {
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address);
    if (!node) return NAN;
    auto value = node->lastReceivedValue();
    return value ? value->floatValue() : NAN;
}

// The pixel at (x, y) of the view's coordinates (y up) of a grab.
inline rendertest::RGBA pixelAt(const Ref<ui::Image>& image, int x, int y) {
    const int row = image->height() - 1 - y;
    const size_t i = (size_t(row) * size_t(image->width()) + size_t(x)) * 4;
    const std::vector<uint8_t>& p = image->pixels();
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

// The sprite of a grid's cell (sprites are kept in drawing order, not cell order).
inline Ref<KXSprite> cellSprite(const Ref<MediaBrowserTriggerView>& grid, long cell) {
    for (const Ref<KXSprite>& s : grid->spriteManager()->spriteArray()->lockCreateArrayCopy())
        if (s->userInfo().toInt(-1) == cell) return s;
    return nullptr;
}

// Counts the messages a node dispatches (a bin's "Triggered Index": one per trigger).
struct MessageCounter : OSCNodeDelegateProtocol {
    std::atomic<int> n{0};
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { ++n; }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
};

inline Ref<FilePlayer> playerOf(const Ref<Layer>& layer) {
    return std::dynamic_pointer_cast<FilePlayer>(layer->srcController()->filePlayer());
}

class MediaBinTest : public rendertest::CanvasTest {
protected:
    void SetUp() override {
        rendertest::CanvasTest::SetUp();
        now_ = 0;
        controlclock::setNowForTesting([this] { return now_.load(); });
        list_ = ProjPlugins::make();
        pages_ = KXPageController::defaultController();
        ASSERT_TRUE(pages_);
        pages_->removeAllPages();
        page_ = pages_->firstPage();
        ASSERT_TRUE(page_);
    }
    void TearDown() override {
        // No library worker may still be filing clips when the process ends.
        KXFileManager::defaultManager()->waitUntilIdle();
        for (const Ref<Layer>& layer : layers_)
            if (Ref<FilePlayer> p = playerOf(layer)) dispatch::runMainQueueUntil([&] { return !p->loading(); }, 10);
        list_->deleteAllPlugins();
        for (auto& w : DragTabWindow::openWindows()) w->removeAllControllersAndClose();
        dispatch::drainMainQueue();
        list_.reset();
        layers_.clear();
        controlclock::setNowForTesting(nullptr);
        // The cases' controller surface: its nodes keep the last value sent, so the next case
        // starts without them.
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, "/surface");
        rendertest::CanvasTest::TearDown();
    }

    Ref<Layer> addLayer(const std::string& name) {
        FilePlayer::installLayerPlayerMaker();
        Ref<Layer> layer = Layer::create();
        LayerSrcController::filePlayerMaker.reset();
        EXPECT_TRUE(layer->setLayerName(name));
        layer->setLayerSize(Canvas::canvasSize());
        c->insertLayers({layer}, long(layers_.size()), nullptr);
        layers_.push_back(layer);
        return layer;
    }
    Ref<MediaBrowser> makeBin() {
        Ref<MediaBrowser> bin = MediaBrowser::create();
        list_->pluginArray()->lockAddObject(bin);
        dispatch::drainMainQueue();
        return bin;
    }
    Ref<ClockPlugin> addClock() {
        Ref<ClockPlugin> clock = ClockPlugin::make();
        list_->pluginArray()->lockAddObject(clock);
        return clock;
    }
    // Clips for the files, at the end of the page, once the page has filed them.
    std::vector<Ref<KXFile>> fill(const std::vector<std::string>& paths) {
        std::vector<Ref<KXFile>> clips;
        for (const std::string& p : paths)
            clips.push_back(KXFileClip::createFileClipWithFile(KXFileManager::fileAtPath(p), nullptr));
        page_->insertClips(clips, long(page_->contents().size()));
        dispatch::drainMainQueue();
        return clips;
    }
    // Waits until the layer's player has settled on the file (nullptr: on nothing).
    bool showsFile(const Ref<Layer>& layer, const Ref<KXFile>& file, double seconds = 10) {
        Ref<FilePlayer> p = playerOf(layer);
        return dispatch::runMainQueueUntil([&] { return !p->loading() && p->currentFile() == file; }, seconds);
    }
    // The colour at the middle of "Main Output" once it has become the expected one.
    rendertest::RGBA mainOutputBecomes(rendertest::RGBA expected, double seconds = 10) {
        rendertest::RGBA seen;
        dispatch::runMainQueueUntil(
            [&] {
                for (const Ref<Layer>& layer : layers_)
                    if (Ref<FilePlayer> p = playerOf(layer)) p->renderUpkeep();
                rendertest::Picture out = renderMainOutput();
                if (out.width == 0) return false;
                seen = out.at(out.width / 2, out.height / 2);
                return rendertest::near(seen, expected, 24);
            },
            seconds);
        return seen;
    }
    void advanceTo(double seconds) { now_ = seconds; }

    std::atomic<double> now_{0};
    Ref<ProjPlugins> list_;
    Ref<KXPageController> pages_;
    Ref<KXMediaPage> page_;
    std::vector<Ref<Layer>> layers_;
};

// A bin whose grid is 402 points wide with a fixed number of columns.
class MediaBinGridTest : public MediaBinTest {
protected:
    explicit MediaBinGridTest(int columns) : columns_(columns) {}
    void SetUp() override {
        MediaBinTest::SetUp();
        bin = makeBin();
        grid = bin->triggerView();
        ASSERT_TRUE(grid);
        grid->setFrame(gfx::Rect(0, 0, 402, 300));
        grid->setAutoSize(false);
        grid->setColumns(columns_);
    }
    // The names of the page's items in order, "-" for an empty placeholder.
    static std::vector<std::string> names(const Ref<KXFile>& page) {
        std::vector<std::string> out;
        for (const Ref<KXFile>& f : page->contents()) out.push_back(f->isEmptyFile() ? "-" : f->fileName());
        return out;
    }

    const int columns_;
    Ref<MediaBrowser> bin;
    Ref<MediaBrowserTriggerView> grid;
};

}  // namespace mbtest
