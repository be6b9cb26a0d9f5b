// Taps and their receivers: names, types, order and menus, frame hand-off, binding by name
// through renames and withdrawals, every-frame delivery and the pop-up model.

#include <strings.h>

#include <map>
#include <random>
#include <set>

#include "RenderTestSupport.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/TestEnvironment.h"

namespace {
using namespace rendertest;

class TapTest : public CanvasTest {
protected:
    // Each call gives a frame with a time stamp of its own, which a tap takes as new content.
    Ref<KXBuffer> stampedBuffer() {
        Ref<KXBuffer> b = Canvas::bufferPool()->allocBGRTexSized({8, 6});
        KXBufferPool::timestampThisBuffer(b);
        return b;
    }
};

TEST_F(TapTest, InitialisersRefuseAndTypeAsTheOwnerSays) {
    Ref<Object> owner = FrameCounter::make();
    auto plain = KXTapSend::initWithName("Cam", KXTapTypeEffectOutput);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(KXTapSend::initWithName("Cam", KXTapTypePlugin)) << "taken name";
    EXPECT_FALSE(KXTapSend::initWithName("", KXTapTypePlugin));
    EXPECT_FALSE(KXTapSend::initWithName("Other", nullptr, KXTapTypeLayer)) << "no owner";
    EXPECT_FALSE(KXTapSend::initWithName("Other", owner, KXTapTypePlugin)) << "not a canvas or layer type";
    EXPECT_FALSE(KXTapSend::initWithNamePluginPtr("P", nullptr));
    // Made after "Cam" the output and under the same name, yet found first below: place in the
    // list decides, not age.
    auto second = KXTapSend::initWithNameVidInPtr("Cam", owner);
    ASSERT_TRUE(second) << "input initialisers do not check names";
    EXPECT_EQ(KXTapSend::findTapNamed("Cam"), second) << "the first in list order (inputs sort before outputs)";

    EXPECT_EQ(c->sTap()->type(), KXTapTypeCanvas);
    Ref<Layer> layer = colorLayer("L", {8, 6}, {255, 0, 0, 255});
    Ref<Layer> grp = group("G", {8, 6});
    EXPECT_EQ(layer->sTap()->type(), KXTapTypeLayer);
    EXPECT_EQ(layer->preFXTap()->type(), KXTapTypeLayerPreFX);
    EXPECT_EQ(grp->sTap()->type(), KXTapTypeGroup);
    EXPECT_EQ(grp->preFXTap()->type(), KXTapTypeGroupPreFX);
    EXPECT_EQ(layer->preFXTap()->name(), "L (Pre-FX)");

    // With "Cam" and "Cam 2" both taken, the next free name is "Cam 3". The variable keeps this
    // tap alive while the names are asked for.
    auto cam2 = KXTapSend::initWithName("Cam 2", KXTapTypePlugin);
    EXPECT_EQ(KXTapSend::uniqueTapNameBasedOnString(std::string("Cam")), "Cam 3");
    EXPECT_EQ(KXTapSend::uniqueTapNameBasedOnString(std::string("Free")), "Free");
    EXPECT_FALSE(KXTapSend::uniqueTapNameBasedOnString(std::nullopt));
    EXPECT_FALSE(KXTapSend::tapNamesMatchingType(KXTapTypeAudioFFT)) << "nil, not an empty list";
    // These taps are not part of the canvas, and neither layer was inserted into it, so TearDown()
    // would not reach them and their names would stay taken for later tests.
    for (auto& t : {plain, second, cam2}) t->prepareToBeDeleted();
    grp->prepareToBeDeleted();
    layer->prepareToBeDeleted();
}

TEST_F(TapTest, ListOrderAndMenuSections) {
    Ref<Layer> a = group("A", {16, 12});
    Ref<Layer> b = colorLayer("B", {8, 6}, {0, 0, 255, 255});
    c->insertLayers({a}, 0, nullptr);
    // B goes inside group A, which is why its taps follow those of A in the list and its titles
    // are indented by four spaces in the menus.
    c->insertLayers({b}, 0, a);
    auto input = KXTapSend::initWithNameVidInPtr("Input", FrameCounter::make());
    auto plugin = KXTapSend::initWithNamePluginPtr("Plugin", FrameCounter::make());
    std::vector<std::string> names;
    for (auto& tap : KXTapSend::tapList()->lockCreateArrayCopyFromObjects()) names.push_back(tap->name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Main Output", "A (Pre-FX)", "A", "B (Pre-FX)", "B", "Input", "Plugin"}));

    struct Case {
        int64_t mask;
        std::vector<std::string> titles;  // "---" for a separator
    };
    // A separator leads the input section and the plug-in section even when nothing stands above
    // it, as the last case shows. With mask 31 neither section appears.
    const Case cases[] = {
        {31, {"Main Output", "A (Pre-FX)", "A", "    B (Pre-FX)", "    B"}},
        {kKXTapMaskAll, {"Main Output", "A (Pre-FX)", "A", "    B (Pre-FX)", "    B", "---", "Input", "---", "Plugin"}},
        {KXTapTypePlugin, {"---", "Plugin"}},
    };
    for (const auto& test : cases) {
        Ref<KXMenuRep> menu = KXTapSend::menuRepOfTapsMatchingMask(test.mask);
        ASSERT_TRUE(menu);
        std::vector<std::string> titles;
        for (long i = 0; i < menu->numberOfItems(); ++i) {
            auto item = menu->itemAtIndex(i);
            titles.push_back(item->isSeparatorItem() ? "---" : item->title().value_or(""));
            if (!item->isSeparatorItem()) {
                // Takes the indent off before comparing: in "    B" the first other character is
                // at 4, which leaves "B".
                EXPECT_EQ(item->toolTip(), titles.back().substr(titles.back().find_first_not_of(' ')))
                    << "tool tips hold the plain name";
            }
        }
        EXPECT_EQ(titles, test.titles) << "mask " << test.mask;
    }
    input->prepareToBeDeleted();
    plugin->prepareToBeDeleted();
}

// A new tap goes where a sort of the whole list puts it, whatever the order taps come in: layers
// made and then inserted anywhere in the tree, inputs that share names, outputs whose names differ
// only in case. The first of a shared name is the first in that order.
TEST_F(TapTest, NewTapsStandWhereASortOfTheWholeListPutsThem) {
    auto taps = [] { return KXTapSend::tapList()->lockCreateArrayCopyFromObjects(); };
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& tap : taps()) out.push_back(tap->name());
        return out;
    };
    // Sorts the whole list and expects no change. Names are compared, so two taps of the same name
    // changing places would go unseen here; the madeAt check below covers that. A wrong order is
    // mended by the sort itself, but the recorded failure ends the loop.
    auto expectSorted = [&](const std::string& what) {
        const auto before = names();
        KXTapSend::sortTaps();
        EXPECT_EQ(names(), before) << what;
    };
    // "beta" and "BETA", like "Alpha" and "alpha", tie when case is ignored but are different
    // names in a look-up, while "Gamma" ties only with itself.
    const char* shared[] = {"beta", "Alpha", "alpha", "Gamma", "BETA"};
    // A fixed seed gives the same steps on every run, so a failing step number can be repeated.
    std::mt19937 random(7);
    std::vector<Ref<Layer>> groups;
    std::vector<Ref<KXTapSend>> others;
    // The step in which each input or output was made. Keys are plain addresses, which stay unique
    // because others holds every one of these taps until the end.
    std::map<const KXTapSend*, int> madeAt;
    Ref<KXTapSend> loose;
    for (int step = 0; step < 80 && !HasFailure(); ++step) {
        const std::string label = "step " + std::to_string(step);
        // From step 40 to 49 this tap has a layer's type but no layer in the tree, so the
        // comparison with a full sort is left out. Taps keep coming in, and the checks on ties and
        // look-ups still run.
        if (step == 40) loose = KXTapSend::initWithName("Loose", KXTapTypeLayer);  // a layer's type, no place
        if (step == 50) {
            loose->prepareToBeDeleted();
            // One full sort after the loose tap has gone, because the checks that resume in this
            // step need a sorted list to start from.
            KXTapSend::sortTaps();
        }
        switch (random() % 4) {
            case 0:
            case 1: {
                const bool isGroup = random() % 3 == 0;
                Ref<Layer> layer = isGroup ? group("G" + std::to_string(step), {8, 6})
                                           : colorLayer("L" + std::to_string(step), {8, 6}, {0, 0, 255, 255});
                // Checked before the insertion as well: a layer has its taps as soon as it is
                // made, and inserting it moves them to another place.
                if (step < 40 || step >= 50) expectSorted(label + ": a layer made");
                // Without groups, or half of the time, the layer goes to the top level; otherwise
                // a random earlier group becomes its parent.
                Ref<Layer> parent = groups.empty() || random() % 2 ? nullptr : groups[random() % groups.size()];
                const long count = long((parent ? parent->layerArray() : c->layerArray())->lockCount());
                // The position runs from 0 to count inclusive: among three layers, 0 puts it first
                // and 3 puts it last.
                c->insertLayers({layer}, long(random() % size_t(count + 1)), parent);
                // Recorded after the insertion, so each group picked as a parent later is already
                // in the tree.
                if (isGroup) groups.push_back(layer);
                break;
            }
            case 2:
                // This initialiser accepts names already in use, which is how the ties come about.
                others.push_back(KXTapSend::initWithNameVidInPtr(shared[random() % 5], FrameCounter::make()));
                break;
            default: {
                // The step number keeps the name free, since this initialiser refuses a taken one.
                // It also means that a look-up of a bare shared name can only find an input.
                auto output = KXTapSend::initWithName(std::string(shared[random() % 5]) + " " + std::to_string(step),
                                                      KXTapTypeEffectOutput);
                ASSERT_TRUE(output);
                others.push_back(output);
            }
        }
        if (step < 40 || step >= 50) expectSorted(label);
        // emplace() leaves an existing entry alone. An input made at step 4 is still the last of
        // others when step 5 makes a layer, and it has to keep the 4.
        if (!others.empty()) madeAt.emplace(others.back().get(), step);
        // Taps the order ranks alike (inputs of one name in any case) stand in the order made.
        const auto now = taps();
        // Neighbours are enough, since taps that rank alike stand next to each other: a "beta"
        // from step 3 has to come before a "BETA" from step 9.
        for (size_t i = 1; i < now.size(); ++i) {
            const auto a = madeAt.find(now[i - 1].get()), b = madeAt.find(now[i].get());
            if (a != madeAt.end() && b != madeAt.end() && now[i - 1]->type() == now[i]->type() &&
                strcasecmp(now[i - 1]->name().c_str(), now[i]->name().c_str()) == 0) {
                EXPECT_LT(a->second, b->second) << label << ": " << now[i]->name();
            }
        }
        for (const char* name : shared) {
            // Searches for the oldest tap of exactly this name, apart from the list order. It
            // stays null until one is made, and the look-up has to come back empty then too.
            Ref<KXTapSend> first;
            for (const auto& tap : others)
                if (tap->name() == name && (!first || madeAt[tap.get()] < madeAt[first.get()])) first = tap;
            EXPECT_EQ(KXTapSend::findTapNamed(name), first) << label << ": the first made of " << name;
        }
    }
    // Makes sure the run did nest layers; with hardly any groups the order within the tree would
    // go almost untested.
    EXPECT_GT(groups.size(), 3u);
    for (auto& tap : others) tap->prepareToBeDeleted();
}

TEST_F(TapTest, FramesAreCountedAndWakeReceiversOncePerTimestamp) {
    auto tap = KXTapSend::initWithName("Frames", KXTapTypePlugin);
    auto counter = FrameCounter::make();
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Frames"));
    receiver->setDelegate(counter);
    // Moves the receiver from the ordinary count to the every-frame count, hence 1 and 0 below.
    receiver->setWantsEveryFrame(true);
    EXPECT_EQ(tap->everyFrameReceiverCount(), 1u);
    EXPECT_EQ(tap->receiverCount(), 0u);

    Ref<KXBuffer> frame = stampedBuffer();
    tap->setBuffer(frame);
    // A different buffer object with the stamp of the first, so the count stays at 1; the next
    // stamped buffer takes it to 2. The counts are read right after each call, so delivery has to
    // happen inside setBuffer().
    tap->setBuffer(frame->copy());  // same content time stamp
    EXPECT_EQ(counter->frameCount(), 1);
    tap->setBuffer(stampedBuffer());
    EXPECT_EQ(counter->frameCount(), 2);
    EXPECT_TRUE(counter->last) << "the receiver reads the tap from inside the wake-up";
    EXPECT_EQ(tap->safelyGetSize(), (gfx::Size{8, 6}));

    // Null empties the tap. Its size then falls back to 640 by 480 instead of keeping the 8 by 6
    // of the last frame.
    tap->setBuffer(nullptr);
    EXPECT_FALSE(tap->allocAndSafelyGetBuffer());
    EXPECT_EQ(tap->safelyGetSize(), (gfx::Size{640, 480}));
    EXPECT_EQ(counter->frameCount(), 2) << "an empty tap wakes nobody";

    tap->setBuffer(stampedBuffer());
    // Asked for first with an ASSERT, because the next lines use the result without a check.
    ASSERT_TRUE(tap->allocSafelyGet2DTexBuffer());
    EXPECT_EQ(tap->allocSafelyGet2DTexBuffer()->target(), GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(tap->allocSafelyGetRectTexBuffer()->target(), GLenum(GL_TEXTURE_RECTANGLE));

    tap->prepareToBeDeleted();
    EXPECT_FALSE(tap->allocAndSafelyGetBuffer());
    EXPECT_EQ(tap->tapFPS(), 0);
    // The variable still holds the withdrawn tap, so the call itself is valid; the frame is
    // dropped and the tap stays empty.
    tap->setBuffer(stampedBuffer());
    EXPECT_FALSE(tap->allocAndSafelyGetBuffer()) << "a withdrawn tap ignores frames";
}

TEST_F(TapTest, ReceiversBindByNameFollowRenamesAndWaitAfterWithdrawal) {
    auto counter = FrameCounter::make();
    // No tap has this name yet, so the receiver keeps it as a wish, without a sender and without
    // frames.
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Later"));
    receiver->setDelegate(counter);
    EXPECT_FALSE(receiver->sender());
    EXPECT_FALSE(receiver->allocAndSafelyGetBuffer());

    auto tap = KXTapSend::initWithName("Later", KXTapTypePlugin);
    EXPECT_EQ(receiver->sender(), tap) << "binds when the tap appears";
    EXPECT_GE(counter->changeCount(), 1);

    // The rename reaches the receiver's desired name and its snapshot as well, so a snapshot saved
    // now looks for the new name.
    tap->setName("Renamed");
    EXPECT_EQ(receiver->name(), "Renamed");
    EXPECT_EQ(receiver->desiredName(), "Renamed");
    EXPECT_EQ(receiver->createSnapshot()["name"].asString(), "Renamed");

    tap->setName("Renamed");  // its own name: nothing
    auto other = KXTapSend::initWithName("Other", KXTapTypePlugin);
    tap->setName("Other");
    EXPECT_EQ(tap->name(), "Renamed") << "a taken name is refused";

    // Measured as a difference, because the number of notices sent so far is not fixed.
    const int before = counter->changeCount();
    receiver->setName(std::string("Renamed"));
    EXPECT_EQ(counter->changeCount(), before) << "the same desired name changes nothing";

    // Withdrawal takes the sender but leaves the desired name, so the replacement made below is
    // picked up without a call on the receiver.
    tap->prepareToBeDeleted();
    EXPECT_FALSE(receiver->sender());
    EXPECT_EQ(receiver->desiredName(), "Renamed");
    auto replacement = KXTapSend::initWithName("Renamed", KXTapTypePlugin);
    EXPECT_EQ(receiver->sender(), replacement);

    // Loading a snapshot rebinds by name.
    auto second = KXTapReceive::initWithTapNamed(std::nullopt);
    // The second receiver was made without a name, so its binding can come only from the snapshot.
    second->loadSnapshot(receiver->createSnapshot());
    EXPECT_EQ(second->sender(), replacement);
    // A bare name becomes a dictionary with a "name" entry, the form createSnapshot() gives; no
    // name becomes an empty Value.
    EXPECT_EQ(KXTapReceive::_convertB7TapName(std::nullopt), Value());
    EXPECT_EQ(KXTapReceive::_convertB7TapName(std::string("X"))["name"].asString(), "X");

    receiver->prepareToBeDeleted();
    // Two receivers were bound to the replacement; the one left is second.
    EXPECT_EQ(replacement->receiverCount(), 1u) << "a deleted receiver leaves its tap";
    second->prepareToBeDeleted();
    other->prepareToBeDeleted();
    replacement->prepareToBeDeleted();
}

TEST_F(TapTest, SuspendedNotificationsStillBindAndSortPostsOnce) {
    // Declared before the token, so the counter the observer writes to is destroyed after it.
    int posts = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kKXTapSendArrayChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++posts; });
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Quiet"));
    // Three changes follow, made, withdrawn and made again, and none is posted. The receiver is
    // bound all the same, so binding does not depend on the notification.
    KXTapSend::setNotificationsSuspended(true);
    auto tap = KXTapSend::initWithName("Quiet", KXTapTypePlugin);
    tap->prepareToBeDeleted();
    auto again = KXTapSend::initWithName("Quiet", KXTapTypePlugin);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(receiver->sender(), again);
    KXTapSend::setNotificationsSuspended(false);
    // Resuming and sorting together give one post, not one for each change made in the quiet time.
    KXTapSend::sortTaps();
    EXPECT_EQ(posts, 1);
    again->prepareToBeDeleted();
}

// A pop-up model that records what the receiver puts into it.
class FakePopUp : public Object, public TapPopUpProtocol {
public:
    static Ref<FakePopUp> make() { return makeObject<FakePopUp>(); }
    void updateButtonMenuRepWithContentsOfMenuRep(const Ref<KXMenuRep>& m) override {
        menu = m;
        ++rebuilds;
        // Once false it stays false, so a single rebuild on another thread is enough to fail the
        // test.
        rebuildOnMain = rebuildOnMain && dispatch::isMainThread();
    }
    void selectItemWithIndentedTitle(const std::string& title, bool) override {
        // Looks in the menu stored last, so the receiver has to hand over the menu before it
        // selects a title.
        selected = menu ? menu->hierItemWithIndentedTitle(title) : nullptr;
    }
    Ref<KXMenuItemRep> selectedItem() override { return selected; }
    void setPopUpAction(std::function<void()> a) override { action = std::move(a); }
    Value createSnapshot() override { return Value::dictionary(); }
    void loadSnapshot(const Value&, bool) override {}
    Ref<KXMenuRep> menu;
    Ref<KXMenuItemRep> selected;
    // What the receiver wants run after a pick; the test calls it in place of the user.
    std::function<void()> action;
    int rebuilds = 0;
    bool rebuildOnMain = true;
};

TEST_F(TapTest, PopUpIsRebuiltOnTheMainThreadOncePerBurst) {
    Ref<Layer> layer = colorLayer("Shown", {8, 6}, {0, 255, 0, 255});
    c->insertLayers({layer}, 0, nullptr);
    auto receiver = KXTapReceive::initWithTapNamed(std::string("Shown"));
    auto popUp = FakePopUp::make();
    receiver->setPopUpButton(popUp);
    // Settled once the layer's tap is listed and chosen (its own notice may come late).
    ASSERT_TRUE(dispatch::runMainQueueUntil(
        [&] { return popUp->rebuilds >= 1 && popUp->selected && popUp->selected->toolTip() == "Shown"; }, 5));
    // Runs the rebuilds still queued before the count is noted, or a late one would be taken for
    // part of the burst.
    dispatch::drainMainQueue();
    const int settled = popUp->rebuilds;

    // Taps made on another thread: the rebuild still happens on the main thread, once.
    std::thread worker([] {
        // Nothing keeps the returned taps, so each is made and dropped again, and the list changes
        // many times before the main thread gets to it.
        for (int i = 0; i < 5; ++i) KXTapSend::initWithName("Burst " + std::to_string(i), KXTapTypePlugin);
    });
    // The main thread waits here and runs nothing from its queue, so all requests are in before
    // the first rebuild. Without the wait a rebuild could run between two taps and the count could
    // pass settled + 1.
    worker.join();
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return popUp->rebuilds > settled; }, 5));
    // Lets a surplus rebuild show itself; the wait above ends at the first one.
    dispatch::drainMainQueue();
    EXPECT_EQ(popUp->rebuilds, settled + 1);
    EXPECT_TRUE(popUp->rebuildOnMain);
    ASSERT_TRUE(popUp->menu);
    EXPECT_EQ(popUp->menu->itemAtIndex(0)->title(), "-");
    ASSERT_TRUE(popUp->selected);
    EXPECT_EQ(popUp->selected->toolTip(), "Shown");

    receiver->setPopUpButtonMode(10);
    ASSERT_TRUE(dispatch::runMainQueueUntil([&] { return popUp->rebuilds == settled + 2; }, 5));
    std::set<std::string> listed;
    // Starts at 1 because item 0 is the "-" entry for no tap. The main output and "Shown (Pre-FX)"
    // exist as well but are not listed in this mode.
    for (long i = 1; i < popUp->menu->numberOfItems(); ++i) listed.insert(popUp->menu->itemAtIndex(i)->toolTip());
    EXPECT_EQ(listed, (std::set<std::string>{"Shown"})) << "mode 10 lists layer and group taps after effects";

    // Plays a user's pick: the selection is set first because the action reads it. Choosing "-"
    // makes that the desired name and leaves the receiver without a sender.
    popUp->selected = popUp->menu->itemAtIndex(0);
    popUp->action();
    EXPECT_EQ(receiver->desiredName(), "-");
    EXPECT_FALSE(receiver->sender());
    EXPECT_EQ(KXTapReceive::maskForPopUpMode(1024), KXTapTypePlugin);
    EXPECT_EQ(KXTapReceive::maskForPopUpMode(0), kKXTapMaskAll);
}

}  // namespace

// Looking a tap up walks the weak tap list under its read lock. A tap dropped meanwhile on
// another thread is then held only by the walk, and its teardown leaves the list.
TEST_F(TapTest, TapsDroppedDuringLookUpsLeaveTheListAfterTheWalk) {
    // Keeps tens of thousands of short-lived taps from posting a notification for every change.
    KXTapSend::setNotificationsSuspended(true);
    // Were the last reference to a tap let go inside the walk, its teardown would wait for the
    // lock the walk itself holds. The time limit turns such a deadlock into a failure with this
    // message.
    testenv::finishWithin(std::chrono::seconds(60), "a tap look-up released a tap under the list's lock", [] {
        std::atomic<bool> stop{false};
        std::thread looking([&] {
            while (!stop.load()) {
                // The results are not used; the walk matters, since it may be the last holder of a
                // tap that the other thread has just dropped.
                KXTapSend::findTapNamed("Nowhere");
                KXTapSend::tapNamesMatchingType(KXTapTypePlugin);
            }
        });
        // Each tap is dropped as soon as it is made. The seven names come round again, and a name
        // still held by the walk is simply refused, which does no harm as the result is not used.
        for (int i = 0; i < 60000; ++i) KXTapSend::initWithName("Churn " + std::to_string(i % 7), KXTapTypePlugin);
        // The thread reads this flag by reference, so it has to be stopped and joined before the
        // flag goes out of scope; destroying a thread not yet joined would end the process.
        stop = true;
        looking.join();
    });
    KXTapSend::setNotificationsSuspended(false);
    // Asked after the join, when nothing holds a churned tap any more, so a hit would mean that an
    // entry had outlived its tap.
    EXPECT_FALSE(KXTapSend::findTapNamed("Churn 0"));
}
