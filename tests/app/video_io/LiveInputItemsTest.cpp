// The library items of the project's live inputs (a capture device, a display, a capture card)
// read their status from their input: missing with the stop glyph while it is gone, back once
// it returns with their kind's icon, loaded and cached while it runs, whatever the load state and
// unloads say. Every live-source folder and item shows its kind's image as its icon.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/foundation/windows/WindowGeometry.h"
#include "app/library/items/KXFileManager.h"
#include "app/library/live/KXBlackMagicInputFile.h"
#include "app/library/live/KXDeviceBoundFile.h"
#include "app/library/live/KXMissingSourceIcon.h"
#include "app/library/live/KXNDIClientFile.h"
#include "app/library/live/KXSourceIcons.h"
#include "app/library/live/KXWindowInputs.h"
#include "app/render/services/ScreenSource.h"
#include "app/video_io/BMVideoInput.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/blackmagic/KXBlackmagicKit.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RegularFile.h"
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
        const char* icon;
        std::function<void()> plugIn, unplug;
    };
    const Kind kinds[] = {
        {"capture device", "synthetic:gone-cam", kxfiletype::LiveInput, "VideoInputs.png",
         [&] { plugCamera("synthetic:gone-cam", "Gone Cam"); }, [&] { unplugCamera("synthetic:gone-cam"); }},
        {"second screen", "Display 1", kxfiletype::DisplayInput, "Computer.png", [&] { setScreens(2); },
         [&] { setScreens(1); }},
        {"capture card", "Gone Card", kxfiletype::BlackMagicInput, "UserGroup.png", [&] { plugCard(duo); },
         [&] { unplugCard(duo); }},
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
        ASSERT_FALSE(sourceicons::named(k.icon).empty());
        EXPECT_EQ(item->copyLockRetainedIcon(), sourceicons::named(k.icon));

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
        EXPECT_EQ(item->copyLockRetainedIcon(), sourceicons::named(k.icon));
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

// Each live-source folder and item shows its kind's image from the resources folder as its icon
// from the start, and keeps it when unloaded (a window item, its capture off, then reads missing
// and shows the stop glyph).
TEST_F(LiveInputItemsTest, EachLiveSourceKindShowsItsOwnImage) {
    plugCamera("synthetic:icon-cam", "Icon Cam");
    auto duo = card("Icon Card", 51);
    plugCard(duo);
    setScreens(1);
    // Each kind as the file manager makes it, of the type named, and purged after.
    const auto at = [](const std::string& path, int64_t type) { return KXFileManager::fileAtPathOfType(path, type); };
    struct Kind {
        const char* what;
        std::function<Ref<KXFile>()> make;
        const char* image;
        bool missingUnloaded;
    };
    const Kind kinds[] = {
        {"live-input folder", [&] { return at(KXFileManager::kLiveInputPath, kxfiletype::LiveInputManager); },
         "VideoInputs.png", false},
        {"capture device", [&] { return at("synthetic:icon-cam", kxfiletype::LiveInput); }, "VideoInputs.png", false},
        {"capture card", [&] { return at("Icon Card", kxfiletype::BlackMagicInput); }, "UserGroup.png", false},
        {"display folder", [&] { return at("/DisplayInputs", kxfiletype::DisplayInputManager); }, "Computer.png",
         false},
        {"display", [&] { return at("Display 0", kxfiletype::DisplayInput); }, "Computer.png", false},
        {"layer folder", [&] { return at("/Layers", kxfiletype::ReceiverManager); }, "LayerSources.png", false},
        {"layer tap", [&] { return at("Icon Layer", kxfiletype::VideoReceiver); }, "ExitFullScreen.png", false},
        {"plug-in folder", [&] { return at("/Plugins", kxfiletype::PluginReceiverManager); }, "PluginIcon.png", false},
        {"plug-in tap", [&] { return at("Icon Plugin", kxfiletype::PluginReceiver); }, "PluginIcon.png", false},
        {"shared-frame folder", [&] { return at("/Syphon", kxfiletype::SyphonManager); }, "SyphonIcon.png", false},
        {"shared-frame server", [&] { return at("App-Icon Server", kxfiletype::SyphonServer); }, "SyphonIcon.png",
         false},
        {"network folder", [&] { return at(KXNDIClientFileManager::kPath, kxfiletype::NDIClientManager); },
         "NDIIcon.png", false},
        {"network source", [&] { return at("HOST (Icon)", kxfiletype::NDIClient); }, "NDIIcon.png", false},
        {"window folder", [&] { return at(KXWindowInputFileManager::kTopPath, kxfiletype::WindowInputManager); },
         "WindowIcon.png", false},
        {"application folder", [&] { return at("/kWindowsInputs/Icon App", kxfiletype::WindowInputManager); },
         "WindowIcon.png", false},
        {"window", [&] { return at("/kWindowsInputs/Icon App/Icon App-Title", kxfiletype::WindowInput); },
         "WindowIcon.png", true},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        std::string error;
        const std::optional<std::string> file =
            regularfile::read(paths::resourcesFolder() + "/" + k.image, 1 << 20, &error);
        ASSERT_TRUE(file) << error;
        const Value::Data resource(file->begin(), file->end());
        {
            image::ImageData picture;
            ASSERT_TRUE(image::ImageReader::read(*file, image::ReadLimits{}, &picture, &error)) << error;
            EXPECT_EQ(picture.width, 128);
            EXPECT_EQ(picture.height, 128);
        }
        Ref<KXFile> item = k.make();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->copyLockRetainedIcon(), resource);
        EXPECT_EQ(item->iconForDisplay(), resource);
        item->unload();
        EXPECT_EQ(item->copyLockRetainedIcon(), k.missingUnloaded ? missingsource::icon() : resource);
        m->purgeFiles({item});
    }
    unplugCard(duo);
}
