// The launch with hostile files in the user's effects folder: compositions whose colour and point
// defaults run to 100 000 digits neither crash it nor hold it up, and the effect scan, which the
// launch does not wait for, lists them once it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "app/assets/AssetMgrVidFX.h"
#include "app/render/canvas/Canvas.h"
#include "app/shell/startup/AppController.h"
#include "app/shell/startup/ShellStartup.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/coreimage/CIAttributes.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"
#include "tests/app/assets/AssetsTestSupport.h"
#include "tests/support/Afresh.h"

namespace {
namespace fs = std::filesystem;

// A Vuo image filter with one more input of that type and default.
std::string filter(const std::string& type, const std::string& value) {
    return "digraph G\n{\nPublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<image>image\\r|<v>v\\r\" "
           "_image_type=\"VuoImage\" _v_type=\"" +
           type + "\" _v=\"" + value +
           "\"];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>outputImage\\l\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}

// An image filter whose making holds the effect scan until released (at most a minute, so a
// scan on the main thread ends the test instead of hanging it).
struct Hold {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false, released = false, onLaunchThread = false;
    std::thread::id launchThread = std::this_thread::get_id();

    Ref<CIFilter> make() {
        std::unique_lock l(lock);
        if (!released && !held) {
            held = true;
            onLaunchThread = std::this_thread::get_id() == launchThread;
            changed.wait_for(l, std::chrono::seconds(60), [&] { return released; });
        }
        return CIFilter::filterWithName("CIPerspectiveTransform");
    }
    void release() {
        std::lock_guard l(lock);
        released = true;
        changed.notify_all();
    }
};

}  // namespace

TEST(EffectsFolderLaunchXvfbTest, HostileCompositionsNeitherCrashNorHoldTheLaunch) {
    // The effect library is made and scanned once a process: after an earlier launch of this
    // run, a fresh process shows the first launch's scan.
    if (AssetMgrVidFX::existingInstance()) return testenv::expectPassesAfresh();
    const std::string folder = paths::userFolder() + "/vuoFX";
    fs::create_directories(folder);
    std::ofstream(folder + "/Long Colour.vuo")
        << filter("VuoColor", "{r:" + std::string(100000, '7') + ",g:0,b:0,a:1}");
    std::ofstream(folder + "/Long Point.vuo") << filter("VuoPoint2d", "{x:" + std::string(100000, '7') + ",y:0}");
    static Hold hold;
    struct Release {
        ~Release() { hold.release(); }
    } releaseOnExit;
    CIFilter::registerFilterName(
        "TestHeldLaunchScan", [](const std::string&) { return hold.make(); },
        Value::dictionary({{kCIAttributeFilterDisplayName, "Held Launch Scan"},
                           {kCIAttributeFilterCategories, Value::array({kCICategoryBlur})}}));

    shell::installProviders();
    Ref<AppController> c = AppController::launch({});
    ASSERT_TRUE(c);
    Ref<ui::Application> app = ui::Application::sharedApplication();
    ASSERT_TRUE(app->runUntil([&] { return c->finishedLaunching(); }, 120)) << "the launch never finished";
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::existingInstance();
    ASSERT_TRUE(library) << "the launch made no effect library";
    {
        std::lock_guard l(hold.lock);
        EXPECT_FALSE(hold.onLaunchThread) << "the launch scanned the effects folders itself";
    }
    EXPECT_FALSE(library->scanned()) << "the launch waited for the scan";

    // The main output's effect pop-up fills once the scan ends.
    hold.release();
    ASSERT_TRUE(Canvas::mainCanvas() && Canvas::mainCanvas()->fxController());
    const Ref<PopUpButtonUIObject>& button = Canvas::mainCanvas()->fxController()->assetPopUpButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(app->runUntil([&] { return assettest::listed(button->buttonMenuRep(), "Vuo", "Long Colour.vuo"); }, 60))
        << "the effect pop-up never listed the scan's effects";
    EXPECT_TRUE(library->scanned());
    EXPECT_TRUE(assettest::listed(button->buttonMenuRep(), "Vuo", "Long Point.vuo"));
    EXPECT_TRUE(assettest::listed(button->buttonMenuRep(), "Blur", "Held Launch Scan"));
    c->tearDown();
}
