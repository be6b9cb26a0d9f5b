// The composition plug-in on the stand-in Vuo runner: made from a composition of the user's
// plug-in folder, its controls, nodes and taps following its name, sizes and rates clamped,
// a composition missing on restore, and teardown while another thread renders.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/effects/views/UIBuilderView.h"
#include "app/plugins/composition/KXVuoPlugin.h"
#include "app/render/taps/KXTapSend.h"
#include "app/render/taps/VidFXTapPublisher.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/app/plugins/PluginsTestSupport.h"
#include "tests/kits/glkit/GLKitTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using pluginstest::nodeExists;
using pluginstest::nodeValue;

// An image generator with a slider input "amount" (0...10) and a number output "level".
const char* const kBlur =
    "digraph G\n{\n"
    "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>x|<height>x|<amount>x\" "
    "_width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _amount_type=\"VuoReal\" _amount=\"1\" "
    "_amount_suggestedMin=\"0\" _amount_suggestedMax=\"10\"];\n"
    "PublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>x|<level>x\" "
    "_outputImage_type=\"VuoImage\" _level_type=\"VuoReal\"];\n}\n";

// Holds the thread that sends a message to the node at a gate.
class BlockingNode : public Object, public OSCNodeDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // If the lookup finds no node, the spy is still returned but attached to nothing. Its gate is
    // then never entered, so the caller's wait on the gate is what reports a wrong address.
    static Ref<BlockingNode> on(const std::string& address) {
        Ref<BlockingNode> spy = makeObject<BlockingNode>();
        if (Ref<OSCNode> node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address))
            node->addDelegate(spy);
        return spy;
    }
    // Blocks whichever thread delivers the message. In the tests below that is the rendering
    // thread, which stops inside its publish until the gate is released.
    void nodeReceivedOSCMessage(const Ref<OSCNode>&, const Ref<OSCMessage>&) override { gate.enterAndWait(); }
    void nodeNameChanged(const Ref<OSCNode>&) override {}
    void nodeDeleted(const Ref<OSCNode>&) override {}
    testenv::Gate gate;
};

class KXVuoPluginTest : public pluginstest::PluginsFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(glkittest::globalPool()); }
    void SetUp() override {
        PluginsFixture::SetUp();
        VuoCache::configGlobalCacheWithSavePath(paths::homeFolder() + "/VuoBuilds");
        VidFXTapPublisher::installAsEffectTapOutputs();
        // The user's folder is the first of the plug-in folders. The restore test takes the last
        // one as the system-wide folder and asserts that the two differ.
        folder = ProjPlugins::pluginFolders().front();
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The base fixture ends first, while the build cache and the folder are still there.
        // Removing the folder last keeps one test's composition out of the next test's list.
        PluginsFixture::TearDown();
        VuoCache::resetGlobalCacheForTesting();
        fs::remove_all(folder);
    }
    std::string writeBlur(const std::string& name = "Blur.vuo") {
        const fs::path path = folder / name;
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk before the list reads the folder.
        std::ofstream(path, std::ios::binary) << kBlur;
        list_->loadPluginsFromDisk();
        return path.string();
    }
    // Null both when the list creates nothing and when it creates another kind of plug-in, so
    // callers assert the result before using it.
    Ref<KXVuoPlugin> makeFromMenu(const std::string& title) {
        return std::dynamic_pointer_cast<KXVuoPlugin>(list_->createPluginWithName(title));
    }
    // Renders once before reading, because a changed control reaches the runner only in a render.
    // Calling this therefore also publishes the outputs.
    static std::map<std::string, KXVuoValue> sentInputs(KXVuoPlugin& p) {
        p.renderCallback();
        return p.compHolder()->scene()->runnerInputValues();
    }
    // Sets the flag that lets loadSnapshot apply sizes, rates and controls. With it false, the end
    // of the restore test sees the name change but a width of 8 ignored.
    static Value restorable(Value snap) {
        snap.set("RestContent", Value(true));
        return snap;
    }
    fs::path folder;
};

TEST_F(KXVuoPluginTest, AFolderCompositionBecomesAPluginWhoseControlsNodesAndTapsFollowItsName) {
    Ref<KXVuoPlugin> empty = KXVuoPlugin::make();
    EXPECT_EQ(empty->basePluginName(), "XXX");
    EXPECT_EQ(empty->pluginName(), "") << "named once it has a file";
    empty->prepareToBeDeleted();

    const std::string path = writeBlur();
    Ref<KXVuoPlugin> p = makeFromMenu("Blur.vuo");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->basePluginName(), "Blur.vuo");
    EXPECT_EQ(p->pluginName(), "Blur.vuo 1");
    EXPECT_EQ(p->compHolder()->scene()->filePath(), path);
    EXPECT_TRUE(p->dragTabWindow());
    // The returned reference is dropped at once, yet the second plug-in is still listed below, so
    // the list itself holds what it creates. The number keeps the two names apart, and with them
    // the nodes and taps named after them.
    ASSERT_TRUE(makeFromMenu("Blur.vuo"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Blur.vuo 1", "Blur.vuo 2"}));

    // The window: the controls in a scroll view, the size fields, the rate hidden.
    const KXVuoPlugin::Outlets& o = p->outlets();
    ASSERT_TRUE(o.scrollView.lock() && o.widthField.lock() && o.fpsField.lock() && o.fpsLabel.lock());
    auto controls = std::dynamic_pointer_cast<UIBuilderView>(o.scrollView.lock()->documentView());
    ASSERT_TRUE(controls);
    // The composition also publishes width and height, but those belong to the size fields, so
    // only "amount" becomes a control.
    EXPECT_EQ(controls->keys(), (std::vector<std::string>{"amount"}));
    EXPECT_TRUE(controls->sliderForKey("amount"));
    EXPECT_EQ(o.widthField.lock()->stringValue(), "320");
    EXPECT_EQ(o.heightField.lock()->stringValue(), "240");
    EXPECT_TRUE(o.fpsField.lock()->isHidden() && o.fpsLabel.lock()->isHidden());

    // Each render passes a changed control on and publishes the image and the outputs.
    const Ref<UIBuilder>& builder = p->compHolder()->uiBuilder();
    // Setting the control only stores 7; the render inside sentInputs on the next line passes it
    // to the runner.
    ASSERT_TRUE(builder->setValueForKey(CIValue(7.0), "amount"));
    EXPECT_DOUBLE_EQ(std::get<double>(sentInputs(*p).at("amount")), 7.0);
    Ref<KXTapSend> tap = KXTapSend::findTapNamed("Blur.vuo 1-outputImage");
    ASSERT_TRUE(tap);
    EXPECT_TRUE(tap->allocAndSafelyGetBuffer()) << "the main image output shows each frame";
    // The output's value waits in the runner until the next render publishes it on the node, which
    // is why a renderCallback comes before the check.
    p->compHolder()->scene()->runnerPublishOutput("level", 0.25);
    p->renderCallback();
    EXPECT_FLOAT_EQ(nodeValue("/Blur.vuo 1/level"), 0.25f);

    // A rename moves the nodes and the taps; Refresh loads the file again with the values kept.
    p->setPluginName("Sky");
    // Compared with the pointer found under the old name: the rename keeps the same tap object, so
    // whoever holds it need not look it up again.
    EXPECT_EQ(KXTapSend::findTapNamed("Sky-outputImage"), tap);
    EXPECT_FALSE(KXTapSend::findTapNamed("Blur.vuo 1-outputImage"));
    EXPECT_TRUE(nodeExists("/Sky/level"));
    EXPECT_FALSE(nodeExists("/Blur.vuo 1"));
    p->refreshButton()->setBoolValueAndOutput(true, true);
    // The file's own default is 1, so reading 7 after the reload proves the value was carried over
    // and not taken from the file.
    EXPECT_DOUBLE_EQ(builder->valueForKey("amount").number(), 7.0);
    EXPECT_TRUE(nodeExists("/Sky/level"));

    // Teardown is this explicit call, not the destructor: nodes and taps are gone while p is still
    // held, and a snapshot taken afterwards is null.
    p->prepareToBeDeleted();
    EXPECT_FALSE(nodeExists("/Sky"));
    EXPECT_FALSE(KXTapSend::findTapNamed("Sky-outputImage"));
    EXPECT_TRUE(p->createSnapshot().isNull());
}

TEST_F(KXVuoPluginTest, SizesAndRatesAreClampedFromTheFieldsAndFromSnapshots) {
    writeBlur();
    Ref<KXVuoPlugin> p = makeFromMenu("Blur.vuo");
    ASSERT_TRUE(p);
    const double nan = std::nan("");
    struct Case {
        const char* what;
        Value snap;
        double wide, high, fps;
    };
    // Missing sides become 4 by 3, and present ones are clamped to 1...16384, so 100000 gives
    // 16384 and both -5 and 0.5 give 1. An older interval is inverted, 1 / 0.05 = 20, while an
    // interval of 0 gives rate 0 instead of a division. A negative or non-finite rate also gives
    // 0.
    const Case cases[] = {
        {"no size keys", Value::dictionary(), 4, 3, 0},
        {"huge and negative", Value::dictionary({{"wide", Value(100000)}, {"high", Value(-5)}}), 16384, 1, 0},
        {"zero", Value::dictionary({{"wide", Value(0)}, {"high", Value(0.5)}}), 1, 1, 0},
        {"a rate", Value::dictionary({{"wide", Value(64)}, {"high", Value(48)}, {"fps", Value(12.5)}}), 64, 48, 12.5},
        {"the older interval", Value::dictionary({{"RndInt", Value(0.05)}}), 4, 3, 20},
        {"an interval of 0", Value::dictionary({{"RndInt", Value(0.0)}}), 4, 3, 0},
        {"a rate not finite", Value::dictionary({{"fps", Value(nan)}}), 4, 3, 0},
        {"a negative rate", Value::dictionary({{"fps", Value(-3.0)}}), 4, 3, 0},
        {"an infinite rate", Value::dictionary({{"fps", Value(INFINITY)}}), 4, 3, 0},
    };
    for (const Case& c : cases) {
        // The cases load into one plug-in in turn, so a case without keys must reset what the case
        // before it set: after 64 by 48 at 12.5, the interval case reads 4 by 3 at 20.
        p->loadSnapshot(restorable(c.snap));
        EXPECT_EQ(p->renderSize(), (gfx::Size{c.wide, c.high})) << c.what;
        EXPECT_DOUBLE_EQ(p->fps(), c.fps) << c.what;
        const Value saved = p->createSnapshot();
        EXPECT_EQ(saved["wide"].toInt(), int64_t(c.wide)) << c.what;
        EXPECT_EQ(saved["high"].toInt(), int64_t(c.high)) << c.what;
    }

    // The fields: sides clamped, a rate in either notation, anything else logged and kept.
    const Ref<ui::TextField> width = p->outlets().widthField.lock(), height = p->outlets().heightField.lock();
    const Ref<ui::TextField> rate = p->outlets().fpsField.lock();
    ASSERT_TRUE(width && height && rate);
    // 1e300 fits no integer type, so the clamp has to happen while the side is still a double.
    const std::pair<const char*, double> sides[] = {{"-5", 1}, {"100000", 16384}, {"1e300", 16384}, {"640", 640}};
    for (const auto& [text, side] : sides) {
        width->setStringValue(text);
        height->setStringValue("20");
        // Only the width field is reported as used, yet the height typed on the line before is
        // taken too: the action reads both fields, so "-5" and "20" give 1 by 20.
        p->textFieldUsed(width.get());
        EXPECT_EQ(p->renderSize(), (gfx::Size{side, 20})) << text;
        EXPECT_EQ(width->doubleValue(), side) << "the field shows what was taken";
    }
    rate->setStringValue("12,5");
    p->textFieldUsed(rate.get());
    EXPECT_DOUBLE_EQ(p->fps(), 12.5);
    // Unlike a snapshot, where a bad rate becomes 0, a bad text leaves the 12.5 entered just above
    // in place.
    for (const char* bad : {"abc", "-2", "inf"}) {
        logging::Capture log;
        rate->setStringValue(bad);
        p->textFieldUsed(rate.get());
        EXPECT_DOUBLE_EQ(p->fps(), 12.5) << bad;
        EXPECT_TRUE(log.contains(std::string("err: -[KXVuoPlugin textFieldUsed:], couldnt parse string ") + bad))
            << bad;
    }

    // The starting rate: the canvas's, halved while above 30.
    const std::pair<double, double> rates[] = {{60, 30}, {50, 25}, {144, 18}, {120, 30}, {30, 30}, {nan, 0}};
    // 144 is halved three times, 72, 36, 18, while 120 stops at 30 because 30 is not above the
    // limit. A rate that is not a number gives 0.
    for (const auto& [canvas, start] : rates) EXPECT_DOUBLE_EQ(KXVuoPlugin::initialRateForCanvasRate(canvas), start);
}

TEST_F(KXVuoPluginTest, ACompositionMissingOnRestoreKeepsItsControlsUntilItIsBack) {
    const std::string path = writeBlur();
    Ref<KXVuoPlugin> p = makeFromMenu("Blur.vuo");
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->compHolder()->uiBuilder()->setValueForKey(CIValue(7.0), "amount"));
    const Value saved = p->createSnapshot();
    EXPECT_EQ(saved["fullPath"].toString(), path);
    // Taken off the list before its teardown, so the list does not go on offering a plug-in that
    // is already torn down.
    list_->pluginArray()->lockRemoveIdenticalPtr(p);
    p->prepareToBeDeleted();

    // Restored without the file: logged once the folders are read again, the rest applies, and
    // the next save writes the composition's keys back.
    fs::remove(path);
    list_->loadPluginsFromDisk();
    Ref<KXVuoPlugin> lost = KXVuoPlugin::make();
    {
        // Capturing starts before the restore because the message may come at any point from there
        // until the scan's work on the main queue is done.
        logging::Capture log;
        lost->loadSnapshot(restorable(saved));
        ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !list_->pluginScanPending(); }, 30));
        EXPECT_TRUE(log.contains("ERR: couldn't find path for Vuo plugin originally found at " + path));
    }
    EXPECT_EQ(lost->pluginName(), "Blur.vuo 1");
    EXPECT_EQ(lost->renderSize(), (gfx::Size{320, 240}));
    const Value resaved = lost->createSnapshot();
    EXPECT_EQ(resaved["fullPath"], saved["fullPath"]);
    // No controls could be built without the file, so equal values here mean the saved ones were
    // held as they were and written back.
    EXPECT_EQ(resaved["uiBuilder"], saved["uiBuilder"]);
    lost->prepareToBeDeleted();

    // With the file back, in the system-wide folder now (found by name once the plug-in list's
    // scan has read the folders again, not on the restoring thread), the controls come back.
    const fs::path systemFolder = ProjPlugins::pluginFolders().back();
    ASSERT_NE(systemFolder, folder);
    fs::create_directories(systemFolder);
    std::ofstream(systemFolder / "Blur.vuo", std::ios::binary) << kBlur;
    Ref<KXVuoPlugin> back = KXVuoPlugin::make();
    testenv::Gate gate;
    // Occupies the scan queue so that the restore's own scan cannot run yet. Waiting for the gate
    // to be entered makes sure of this before loadSnapshot is called; otherwise the path could
    // already be set when it is checked.
    list_->scanQueue()->async([&gate] { gate.enterAndWait(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    back->loadSnapshot(restorable(resaved));
    EXPECT_FALSE(back->compHolder()->scene()->filePath().has_value()) << "the restore read the folders itself";
    EXPECT_EQ(back->createSnapshot()["uiBuilder"], saved["uiBuilder"]) << "a save meanwhile keeps the controls";
    // Must come before the wait below, since the scan stays pending for as long as the gate holds
    // its queue.
    gate.release();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return !list_->pluginScanPending(); }, 30));
    // The saved full path still names the user's folder, where the file no longer exists, so this
    // path can only come from the search by name.
    EXPECT_EQ(back->compHolder()->scene()->filePath(), (systemFolder / "Blur.vuo").string());
    EXPECT_EQ(back->basePluginName(), "Blur.vuo");
    EXPECT_DOUBLE_EQ(back->compHolder()->uiBuilder()->valueForKey("amount").number(), 7.0);
    EXPECT_DOUBLE_EQ(std::get<double>(sentInputs(*back).at("amount")), 7.0);

    // Without the restore-content flag only the plug-in's own keys load.
    Value nameOnly = resaved;
    nameOnly.set("name", Value("Other"));
    nameOnly.set("RestContent", Value(false));
    nameOnly.set("wide", Value(8));
    back->loadSnapshot(nameOnly);
    EXPECT_EQ(back->pluginName(), "Other");
    EXPECT_EQ(back->renderSize(), (gfx::Size{320, 240}));
    back->prepareToBeDeleted();
    // TearDown removes only the user's folder, so this one is removed here.
    fs::remove_all(systemFolder);
}

TEST_F(KXVuoPluginTest, TeardownAndRenamesWhileAnotherThreadRenders) {
    writeBlur();
    Ref<KXVuoPlugin> p = makeFromMenu("Blur.vuo");
    ASSERT_TRUE(p);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        while (!stop.load()) p->renderCallback();
    });
    for (int i = 0; i < 20; ++i) p->setPluginName("Sky " + std::to_string(i));
    stop = true;
    // The renderer is joined before the checks, so they see the state after the last of the twenty
    // renames, "Sky 19", with no render under way.
    renderer.join();
    EXPECT_TRUE(KXTapSend::findTapNamed("Sky 19-outputImage"));
    EXPECT_TRUE(nodeExists("/Sky 19/level"));

    // A render held inside (a receiver of an output): teardown waits for it.
    Ref<BlockingNode> blocker = BlockingNode::on("/Sky 19/level");
    p->compHolder()->scene()->runnerPublishOutput("level", 0.5);
    std::thread held([&] { p->renderCallback(); });
    ASSERT_TRUE(blocker->gate.waitUntilEntered());
    // Released once the teardown waits for a lock (the render's) or has ended without one.
    const std::atomic<pid_t> tearing{testenv::threadID()};
    std::atomic<bool> tornDown{false};
    // A thread of its own has to open the gate, because this one is blocked in prepareToBeDeleted
    // until the held render ends.
    std::thread releaser([&] {
        EXPECT_TRUE(testenv::untilEndedOrWaitingForALock(tearing, tornDown)) << "the teardown neither ended nor waited";
        blocker->gate.release();
    });
    // Held separately so that the fire count can still be read after the plug-in's teardown.
    const Ref<VuoGLScene> scene = p->compHolder()->scene();
    p->prepareToBeDeleted();
    // Read before tornDown is set. Once that flag is true the releaser opens the gate even if the
    // teardown never waited, and the check would pass for the wrong reason.
    const bool releasedBefore = blocker->gate.wasReleased();
    tornDown = true;
    EXPECT_TRUE(releasedBefore) << "teardown ran while the render was in progress";
    held.join();
    releaser.join();
    // Counted after the held render has been joined, so any further fire could only come from the
    // renderCallback below.
    const size_t fires = scene->runnerFireCount();
    logging::Capture log;
    p->renderCallback();
    EXPECT_EQ(scene->runnerFireCount(), fires);
    EXPECT_TRUE(log.lines().empty()) << "nothing renders once it is gone";
    EXPECT_FALSE(nodeExists("/Sky 19"));
}
// A plug-in deleted while the canvas frame's pass renders the plug-ins after it is held by that
// pass alone; it is released on the main thread, where its panel goes.
TEST_F(KXVuoPluginTest, APluginDeletedDuringTheFramesPassIsReleasedOnTheMainThread) {
    writeBlur();
    Ref<KXVuoPlugin> deleted = makeFromMenu("Blur.vuo"), rendering = makeFromMenu("Blur.vuo");
    ASSERT_TRUE(deleted && rendering);
    // The new name gives this plug-in an address of its own to block on. Being created second, it
    // is rendered after the one to be deleted, which the pass has then already dealt with.
    rendering->setPluginName("Held");
    Ref<BlockingNode> blocker = BlockingNode::on("/Held/level");
    rendering->compHolder()->scene()->runnerPublishOutput("level", 0.5);
    std::thread pass([] { KXVuoPlugin::renderAllVuoPlugins(); });
    ASSERT_TRUE(blocker->gate.waitUntilEntered());
    // Moving gives up the test's own reference; a copy kept here would keep the plug-in alive
    // beyond the pass and hide where it is released.
    pluginstest::expectReleasedOnMainAfterThePass(*list_, std::move(deleted), blocker->gate, pass);
}
}  // namespace
