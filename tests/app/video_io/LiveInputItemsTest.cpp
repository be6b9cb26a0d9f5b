// The library items of the project's live inputs (a capture device, a display, a capture card)
// read their status from their input: missing with the stop glyph while it is gone, back once
// it returns, loaded and cached while it runs, whatever the load state and unloads say.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXBlackMagicInputFile.h"
#include "app/library/live/KXDeviceBoundFile.h"
#include "app/library/live/KXMissingSourceIcon.h"
#include "app/render/services/ScreenSource.h"
#include "app/video_io/BMVideoInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/blackmagic/KXBlackmagicKit.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageReader.h"
#include "tests/app/library/LibraryTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"

namespace {
namespace st = kxfilestatus;

bool runMainUntil(const std::function<bool()>& pred) { return dispatch::runMainQueueUntil(pred, 20); }

std::shared_ptr<KXBMFakeDevice> card(const std::string& name, int64_t id) {
    return std::make_shared<KXBMFakeDevice>(
        name, id, std::vector<KXBMMode>{{0x48703235, "HD 1080p 25", true, 1920, 1080}}, false);
}

capturedevices::Device camera(const std::string& id, const std::string& name) {
    capturedevices::Device d;
    d.uniqueID = id;
    d.name = name;
    return d;
}

class LiveInputItemsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        capturedevices::removeAllSyntheticDevices();
        list = ProjVideoInputs::make();
        m = KXFileManager::defaultManager();
    }
    void TearDown() override {
        KXBMHWDetector::unplugAll();
        capturedevices::removeAllSyntheticDevices();
        renderservices::setScreenSource(nullptr);
        ProjVideoInputs::tearDown();
        m->waitUntilIdle();
        dispatch::drainMainQueue();
    }
    void plugCamera(const std::string& id, const std::string& name) {
        capturedevices::addSyntheticDevice(camera(id, name));
        list->reloadCaptureDevices();
    }
    void unplugCamera(const std::string& id) {
        capturedevices::removeSyntheticDevice(id);
        list->reloadCaptureDevices();
    }
    void plugCard(const std::shared_ptr<KXBMFakeDevice>& device) {
        KXBMHWDetector::plugIn(device);
        ASSERT_TRUE(runMainUntil(
            [&] { return list->inputWithUniqueID(LiveInputKind::Blackmagic, device->name()) != nullptr; }));
    }
    void unplugCard(const std::shared_ptr<KXBMFakeDevice>& device) {
        KXBMHWDetector::unplug(device);
        ASSERT_TRUE(runMainUntil(
            [&] { return list->inputWithUniqueID(LiveInputKind::Blackmagic, device->name()) == nullptr; }));
    }
    // The screens the display inputs follow, as a screen change tells them.
    void setScreens(size_t count) {
        std::vector<gl::ScreenInfo> screens;
        for (size_t i = 0; i < count; ++i)
            screens.push_back(gl::ScreenInfo{int32_t(21 + i), 1280.0 * double(i), 0, 1280, 720, 60, "", i == 0});
        renderservices::setScreenSource([screens] { return screens; });
        NotificationCenter::defaultCenter().post(kApplicationDidChangeScreenParametersNotification);
    }
    Ref<ProjVideoInputs> list;
    Ref<KXFileManager> m;
};
}  // namespace

// Gone (camera unplugged, second screen removed, card gone), the item reads missing with the stop
// glyph at once, and each refresh tells its delegates; back, it reads from its input again.
TEST_F(LiveInputItemsTest, AnItemIsMissingWhileItsInputIsGoneAndRecoversWhenItReturns) {
    auto duo = card("Gone Card", 31);
    struct Kind {
        const char* what;
        const char* path;
        int64_t type;
        std::function<void()> plugIn, unplug;
    };
    const Kind kinds[] = {
        {"capture device", "synthetic:gone-cam", kxfiletype::LiveInput,
         [&] { plugCamera("synthetic:gone-cam", "Gone Cam"); }, [&] { unplugCamera("synthetic:gone-cam"); }},
        {"second screen", "Display 1", kxfiletype::DisplayInput, [&] { setScreens(2); }, [&] { setScreens(1); }},
        {"capture card", "Gone Card", kxfiletype::BlackMagicInput, [&] { plugCard(duo); }, [&] { unplugCard(duo); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        k.plugIn();
        auto item = std::dynamic_pointer_cast<KXDeviceBoundFile>(KXFileManager::fileAtPathOfType(k.path, k.type));
        ASSERT_TRUE(item);
        auto page = libtest::FakeDelegate::make(st::NotLoaded);
        item->addDelegate(page);
        m->waitUntilIdle();
        ASSERT_TRUE(item->videoInput());
        EXPECT_NE(item->status(), st::Missing);
        EXPECT_TRUE(item->copyLockRetainedIcon().empty());

        k.unplug();
        EXPECT_TRUE(runMainUntil([&] { return item->status() == st::Missing; })) << item->status();
        m->waitUntilIdle();  // a load still queued from the plug-in ends first
        ASSERT_FALSE(missingsource::icon().empty());
        {
            // A cross: clear in the corners' margin, solid where the strokes meet.
            image::ImageData glyph;
            std::string error;
            const Value::Data& png = missingsource::icon();
            ASSERT_TRUE(
                image::ImageReader::read(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                                         image::ReadLimits{}, &glyph, &error))
                << error;
            ASSERT_EQ(glyph.width, 14);
            ASSERT_EQ(glyph.height, 14);
            EXPECT_EQ(glyph.rgba[3], 0) << "corner";
            EXPECT_EQ(glyph.rgba[(7 * 14 + 7) * 4 + 3], 255) << "centre";
        }
        EXPECT_EQ(item->copyLockRetainedIcon(), missingsource::icon());
        EXPECT_FALSE(item->receiverName());
        const int told = page->changes.load();
        item->refresh();
        item->refresh();
        EXPECT_EQ(page->changes.load(), told + 2);
        EXPECT_EQ(item->status(), st::Missing);
        EXPECT_TRUE(item->threadedCacheMethod()) << "nothing to start";

        k.plugIn();
        EXPECT_TRUE(runMainUntil([&] { return item->status() != st::Missing; }));
        EXPECT_TRUE(item->copyLockRetainedIcon().empty());
        EXPECT_EQ(item->receiverName(), std::optional<std::string>(item->videoInput()->JEXOName()));
        item->removeDelegate(page);
    }
}

// Started by anyone, a camera's or card's input makes its item read loaded and cached, unloaded
// or not; stopped, the item is changed and looked at again. Another input starting or stopping
// leaves the item alone. The item names the tap the running input publishes, also for a card
// whose in-app name had to differ from its unique name.
TEST_F(LiveInputItemsTest, ARunningInputsItemReadsLoadedAndCachedUntilItStops) {
    auto clashing = card("Clash Card", 41);
    struct Kind {
        const char* what;
        std::function<Ref<LiveInput>()> make, other;
        int64_t type;
    };
    const Kind kinds[] = {
        {"capture device",
         [&] {
             plugCamera("synthetic:run-cam", "Run Cam");
             return list->captureInputWithUniqueID("synthetic:run-cam");
         },
         [&] {
             plugCamera("synthetic:other-cam", "Other Cam");
             return list->captureInputWithUniqueID("synthetic:other-cam");
         },
         kxfiletype::LiveInput},
        // A camera of the card's name came first: the card's input is "Clash Card 2".
        {"capture card",
         [&] {
             plugCamera("synthetic:clash-cam", "Clash Card");
             plugCard(clashing);
             return list->inputWithUniqueID(LiveInputKind::Blackmagic, "Clash Card");
         },
         [&] { return list->captureInputWithUniqueID("synthetic:clash-cam"); }, kxfiletype::BlackMagicInput},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        Ref<LiveInput> input = k.make();
        Ref<LiveInput> other = k.other();
        ASSERT_TRUE(input && other);
        auto item =
            std::dynamic_pointer_cast<KXDeviceBoundFile>(KXFileManager::fileAtPathOfType(input->uniqueID(), k.type));
        ASSERT_TRUE(item);
        ASSERT_EQ(item->videoInput(), input);
        item->unload();
        ASSERT_EQ(item->status(), st::NotLoaded);

        input->start();
        EXPECT_TRUE(runMainUntil([&] { return item->status() == st::LoadedAndCached; })) << item->status();
        item->unload();
        EXPECT_TRUE(input->isRunning()) << "the item never stops its input";
        EXPECT_EQ(item->status(), st::LoadedAndCached);
        ASSERT_TRUE(input->sTap());
        EXPECT_EQ(item->receiverName(), std::optional<std::string>(input->sTap()->name()));

        input->stop();
        EXPECT_TRUE(runMainUntil([&] { return item->status() == st::Changed; })) << item->status();
        item->unload();
        other->start();
        other->stop();
        dispatch::drainMainQueue();
        EXPECT_EQ(item->status(), st::NotLoaded) << "refreshed by another input";
    }
    EXPECT_NE(list->inputWithUniqueID(LiveInputKind::Blackmagic, "Clash Card")->JEXOName(), "Clash Card");
}
