/*
 * Checks HID input stage by stage: descriptor bytes become elements with cookies, report bytes
 * become values under those cookies, and the manager passes changed values to a device's delegate.
 * The manager tests drive a fake backend and call settle() before they look at results, since the
 * work happens on the HID thread. The later tests run real backends, first on temporary folders
 * with FIFOs for device nodes, then on a uinput device where the machine allows one. What
 * callbacks collect is shared between threads, so Recorder and Events each guard it with a mutex.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/hid/EvdevTranslation.h"
#include "platform/hid/FakeHIDBackend.h"
#include "platform/hid/HIDReportDescriptor.h"
#include "platform/hid/KXHIDDeviceElement.h"
#include "platform/hid/KXHIDManager.h"
#include "platform/hid/KXHIDMessage.h"
#include "tests/platform/hid/HIDDescriptors.h"
#include "tests/support/TestEnvironment.h"

using namespace hid;
namespace fx = hidfixtures;
using hidfixtures::device;

namespace {

ReportDescriptor parsed(const std::vector<uint8_t>& bytes) {
    std::string error;
    auto d = parseReportDescriptor(bytes.data(), bytes.size(), &error);
    EXPECT_TRUE(d) << error;
    // EXPECT does not stop the test, so a refused descriptor comes back as an empty one without
    // elements.
    return d ? *d : ReportDescriptor{};
}

std::vector<ElementValue> decode(const ReportDescriptor& d, const std::vector<uint8_t>& report) {
    return decodeInputReport(d, report.data(), report.size());
}

int64_t valueOf(const std::vector<ElementValue>& values, uint32_t cookie) {
    for (const ElementValue& v : values)
        if (v.cookie == cookie) return v.value;
    ADD_FAILURE() << "no value for cookie " << cookie;
    // The failure is already recorded. This only gives the caller something to compare.
    return -999;
}

}  // namespace

TEST(HIDReportDescriptor, ReadsTheElementsOfRealDeviceKinds) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // Usage page first, then usage. On page 1, the generic desktop page, 5 is a game pad, 4 a
        // joystick, 6 a keyboard and 2 a mouse.
        UsagePair primary;
        size_t inputs;  // input elements
    };
    const Case cases[] = {
        {"game pad", fx::kGamePad, {1, 5}, 10},
        {"joystick", fx::kJoystick, {1, 4}, 8},
        {"keyboard", fx::kKeyboard, {1, 6}, 8 + 102},
        {"mouse", fx::kMouse, {1, 2}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportDescriptor d = parsed(c.bytes);
        ASSERT_FALSE(d.applicationUsages.empty());
        EXPECT_EQ(d.applicationUsages.front(), c.primary);
        size_t inputs = 0;
        for (const Element& e : d.elements)
            if (e.type != ElementType::Collection && e.type != ElementType::Output && e.type != ElementType::Feature)
                ++inputs;
        EXPECT_EQ(inputs, c.inputs);
        // Cookies are the element's index plus one. The tests below rely on it: elements[2] of the
        // pad is a button, and its value is looked up under cookie 3.
        for (size_t i = 0; i < d.elements.size(); ++i) EXPECT_EQ(d.elements[i].cookie, i + 1);
    }
    const ReportDescriptor pad = parsed(fx::kGamePad);
    EXPECT_EQ(pad.elements[2].type, ElementType::InputButton);
    EXPECT_EQ(pad.elements[2].usagePage, 9u);
    EXPECT_EQ(pad.elements[10].type, ElementType::InputAxis);
    EXPECT_EQ(pad.elements[10].logicalMin, -127);
    EXPECT_EQ(pad.elements[10].logicalMax, 127);
    const ReportDescriptor stick = parsed(fx::kJoystick);
    EXPECT_EQ(stick.elements[1].logicalMax, 1023);
    EXPECT_EQ(stick.elements.back().logicalMax, 16777215);  // a 4-byte maximum
}

TEST(HIDReportDescriptor, DecodesInputReports) {
    const ReportDescriptor pad = parsed(fx::kGamePad);
    // The first byte has bits 0 and 2 set, so buttons 1 and 3 are on, under cookies 3 and 5. As
    // signed bytes, 0x81 is -127 and 0x7F is 127.
    const auto padValues = decode(pad, {0b00000101, 0x81, 0x7F});
    EXPECT_EQ(valueOf(padValues, 3), 1);  // button 1
    EXPECT_EQ(valueOf(padValues, 4), 0);
    EXPECT_EQ(valueOf(padValues, 5), 1);
    EXPECT_EQ(valueOf(padValues, 11), -127);  // signed where the minimum is negative
    EXPECT_EQ(valueOf(padValues, 12), 127);

    const ReportDescriptor stick = parsed(fx::kJoystick);
    // The leading 1 is the report ID. The rest is little-endian: FF 03 is 1023, 00 02 is 512, and
    // 56 34 12 is 0x123456. In between, 05 is the hat and 09 has bits 0 and 3 set, for buttons 1
    // and 4.
    const auto stickValues = decode(stick, {1, 0xFF, 0x03, 0x00, 0x02, 0x05, 0x09, 0x56, 0x34, 0x12});
    EXPECT_EQ(valueOf(stickValues, 2), 1023);
    EXPECT_EQ(valueOf(stickValues, 3), 512);
    EXPECT_EQ(valueOf(stickValues, 4), 5);  // the hat
    EXPECT_EQ(valueOf(stickValues, 5), 1);  // button 1 after the padding
    EXPECT_EQ(valueOf(stickValues, 8), 1);  // button 4
    EXPECT_EQ(valueOf(stickValues, 9), 0x123456);
    EXPECT_TRUE(decode(stick, {2, 0, 0}).empty()) << "another report ID";
    // After the ID only two bytes are left, enough for the first 16-bit field and nothing more.
    EXPECT_EQ(decode(stick, {1, 0xFF, 0x03}).size(), 1u) << "a short report gives the fields it holds";

    // The keyboard's key slots: usage 0x04 ('a') is on while a slot holds 4.
    const ReportDescriptor kb = parsed(fx::kKeyboard);
    uint32_t cookieA = 0;
    // Array fields give one element for each usage they can report, so the key is searched for by
    // its usage rather than by a fixed cookie.
    for (const Element& e : kb.elements)
        if (e.arrayItem && e.usage == 4) cookieA = e.cookie;
    ASSERT_NE(cookieA, 0u);
    EXPECT_EQ(valueOf(decode(kb, {0, 0, 0, 4, 0, 0, 0, 0}), cookieA), 1);
    // With another key in the slot, 'a' is still reported, with the value 0. That is how a key
    // release becomes visible.
    EXPECT_EQ(valueOf(decode(kb, {0, 0, 0, 5, 0, 0, 0, 0}), cookieA), 0);
}

TEST(HIDReportDescriptor, RefusesBrokenOrUnboundedDescriptors) {
    // One byte over the limit. The two loops below also go one step too far, since they count up
    // to and including their limits with Push items and opened collections.
    std::vector<uint8_t> tooLong(kMaxDescriptorSize + 1, 0x00);
    std::vector<uint8_t> deepPush;
    for (int i = 0; i <= kMaxPushDepth; ++i) deepPush.push_back(0xA4);
    std::vector<uint8_t> deepCollections;
    for (int i = 0; i <= kMaxCollectionDepth; ++i) deepCollections.insert(deepCollections.end(), {0xA1, 0x00});
    // A report count of 2^31 one-bit fields.
    const std::vector<uint8_t> hugeCount = {0x05, 0x09, 0x09, 0x01, 0x75, 0x01, 0x97,
                                            0x00, 0x00, 0x00, 0x80, 0x81, 0x02};
    // Many fields, each inside the report bound, together beyond it.
    std::vector<uint8_t> longReport = {0x05, 0x09, 0x09, 0x01, 0x75, 0x20, 0x96, 0x00, 0x04};
    // Each Input item adds 1024 fields of 32 bits, which is 4096 bytes, so the second brings the
    // report to 8192.
    for (int i = 0; i < 2; ++i) longReport.insert(longReport.end(), {0x81, 0x02});
    // The truncated cases announce more than they hold. The item 0x26 promises two data bytes and
    // has one; the long item promises sixteen and has one after its tag.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated item", {0x05, 0x01, 0x26, 0xFF}},
        {"truncated long item", {0xFE, 0x10, 0x00, 0x01}},
        {"too long", tooLong},
        {"push too deep", deepPush},
        {"pop without push", {0xB4}},
        {"collections too deep", deepCollections},
        {"end without collection", {0xC0}},
        {"huge report count", hugeCount},
        {"report beyond its bound", longReport},
        {"report ID 0", {0x85, 0x00}},
        {"no elements", {0x05, 0x01, 0x09, 0x05}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(parseReportDescriptor(c.bytes.data(), c.bytes.size(), &error));
        // A refusal must also say why, so an empty error string fails the case.
        EXPECT_FALSE(error.empty());
    }
    // A usage range of 65536 usages keeps the first kMaxUsagesPerField.
    const std::vector<uint8_t> wideRange = {0x05, 0x0C, 0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x15, 0x00,
                                            0x26, 0xFF, 0x7F, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00};
    const ReportDescriptor wide = parsed(wideRange);
    // The descriptor opens no collection, so the element count is exactly the number of usages
    // kept.
    EXPECT_EQ(wide.elements.size(), kMaxUsagesPerField);
}

// ---- the manager, on the fake backend

namespace {

// Records what a device tells its delegate, and when the list changed relative to it.
struct Recorder : KXHIDDeviceDelegate {
    // Held by the callbacks and the change observer while they write, and by the tests while they
    // read.
    std::mutex lock;
    std::vector<std::pair<uint32_t, double>> values;
    // Removals and list changes go into one list, so that their order can be compared.
    std::vector<std::string> events;
    bool offTheHIDThread = false;
    void receivedHIDMessage(const Ref<KXHIDMessage>& m, const Ref<KXHIDDevice>&) override {
        std::lock_guard guard(lock);
        values.emplace_back(m->cookie(), m->value());
        // Once a value has arrived on another thread the flag stays set, whatever follows.
        offTheHIDThread |= !KXHIDManager::mainManager()->onHIDThread();
    }
    void deviceWasRemoved(const Ref<KXHIDDevice>& d) override {
        std::lock_guard guard(lock);
        events.push_back("removed " + d->JEXOName());
    }
};

class HIDManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<FakeHIDBackend>();
        // The manager takes ownership of the backend. This plain pointer is kept to drive it and
        // must not be used after TearDown puts in another one.
        fake = backend.get();
        KXHIDManager::useBackend(std::move(backend));
        manager = KXHIDManager::mainManager();
        token = NotificationCenter::defaultCenter().addObserver(KXHIDDevicesChangedNotification, nullptr,
                                                                [this](const Notification&) {
                                                                    std::lock_guard guard(recorder->lock);
                                                                    recorder->events.push_back("changed");
                                                                });
    }
    void TearDown() override {
        // The observer captures this fixture, so it is removed first. Replacing the backend can
        // then no longer reach it with a notification.
        token.reset();
        KXHIDManager::useBackend(std::make_unique<FakeHIDBackend>());
    }
    // Lets the HID thread take everything the fake has sent so far.
    void settle() {
        // An ASSERT in a helper leaves only the helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(manager->performOnHIDThreadAndWait([] {}));
    }
    std::vector<std::string> listedNames() {
        // Settling first makes the list include the devices plugged just before.
        settle();
        std::vector<std::string> names;
        for (const auto& d : manager->devices()->lockCreateArrayCopy()) names.push_back(d->JEXOName());
        return names;
    }

    FakeHIDBackend* fake = nullptr;
    Ref<KXHIDManager> manager;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    NotificationToken token;
};

}  // namespace

TEST_F(HIDManagerTest, ListsControllersOnlyUnderUniqueNames) {
    fake->plug(device("a", "Pad", 1));
    fake->plug(device("b", "Pad", 2));
    fake->plug(device("c", "Pad", 3));
    fake->plug(device("k", "Keys", 4, fx::kKeyboard));
    fake->plug(device("m", "Rat", 5, fx::kMouse));
    fake->plug(device("km", "Combo", 6, fx::keyboardWithGamePad()));
    fake->plug(device("n", "", 7, fx::kJoystick));
    // The descriptor ends a collection that was never opened, so the parser refuses it and the
    // device is not listed. The keyboard, the mouse and the combined device are left out as well,
    // while the joystick with an empty name is kept as "Unknown Device".
    fake->plug(device("bad", "Broken", 8, {0x05, 0x01, 0xC0}));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Pad", "Pad 2", "Pad 3", "Unknown Device"}));

    // A name freed by an unplugged device is taken again by the next one.
    fake->unplug("a");
    // The remaining devices keep their numbers when one is unplugged.
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"Pad 2", "Pad 3", "Unknown Device"}));
    fake->plug(device("d", "Pad", 9));
    const auto names = listedNames();
    // Looked up instead of comparing whole lists, so the position of the new device is left open.
    EXPECT_NE(std::find(names.begin(), names.end(), "Pad"), names.end());
    EXPECT_EQ(manager->deviceForIOHIDDeviceRef("d")->JEXOName(), "Pad");
}

TEST_F(HIDManagerTest, HandsValueChangesToTheDelegateAndTellsItOfRemovalFirst) {
    fake->plug(device("j", "Stick", 1, fx::kJoystick));
    settle();
    Ref<KXHIDDevice> stick = manager->deviceForIOHIDDeviceRef("j");
    ASSERT_TRUE(stick);
    EXPECT_TRUE(fake->isOpen("j"));
    EXPECT_EQ(stick->deviceUsagePage(), 1);
    EXPECT_EQ(stick->deviceUsage(), 4);
    stick->setDelegate(recorder);
    const auto elements = stick->elements();
    // The collection is not among them. The first of the eight is X with cookie 2, the last the
    // throttle with cookie 9.
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_EQ(elements[0]->usageName(), "X");
    EXPECT_EQ(elements[7]->usageName(), "Throttle");

    // The delegate gets only fields that differ from their last value, and fields start out as 0.
    // So X and the throttle are reported here, but not the second axis, the hat or the buttons,
    // which are 0. The second report adds nothing and the third only button 1.
    fake->send("j", {1, 0xFF, 0x03, 0, 0, 0, 0, 0x56, 0x34, 0x12});
    fake->send("j", {1, 0xFF, 0x03, 0, 0, 0, 0, 0x56, 0x34, 0x12});  // nothing changed
    fake->send("j", {1, 0xFF, 0x03, 0, 0, 0, 0x01, 0x56, 0x34, 0x12});
    settle();
    {
        // The throttle appears with 0.0 because its raw value 0x123456 did change, while the
        // message made for this 24-bit field carries 0.
        std::lock_guard guard(recorder->lock);
        // X at 1023, the 24-bit throttle as 0, then button 1.
        EXPECT_EQ(recorder->values, (std::vector<std::pair<uint32_t, double>>{{2, 1023.0}, {9, 0.0}, {5, 1.0}}));
        EXPECT_FALSE(recorder->offTheHIDThread) << "values reach the delegate on the manager's thread";
        // Plugging the device in has already put a "changed" into the list. Clearing it leaves
        // only what the removal causes.
        recorder->events.clear();
    }
    fake->unplug("j");
    settle();
    std::lock_guard guard(recorder->lock);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"removed Stick", "changed"}));
    EXPECT_FALSE(manager->deviceForIOHIDDeviceRef("j"));
}

TEST_F(HIDManagerTest, NamesAndRefusals) {
    EXPECT_EQ(manager->displayNameForPage(1), "Generic Desktop");
    // Pages below and above the known range give the same placeholder text, whereas unknown usages
    // give no string at all.
    EXPECT_EQ(manager->displayNameForPage(-1), "Undefined HID Page");
    EXPECT_EQ(manager->displayNameForPage(100000), "Undefined HID Page");
    EXPECT_EQ(manager->displayStringForUsagePage(1, 5), "Game Pad");
    EXPECT_EQ(manager->displayStringForUsagePage(1, -1), std::nullopt);
    EXPECT_EQ(manager->displayStringForUsagePage(1, 100000), std::nullopt);
    EXPECT_EQ(manager->uniqueNameForDeviceNamed(std::nullopt), std::nullopt);

    // 0xFF00 is 65280. Without a known name for the usage, the element is called by its page and
    // usage numbers.
    const Element unnamed{7, ElementType::InputMisc, 0xFF00, 3};
    EXPECT_EQ(KXHIDDeviceElement::createWithElement(&unnamed, manager->usageNames())->usageName(), "65280 - 3");
    // 70000 with a width of 24 becomes 0, while 700 with a width of 16 comes through. The throttle
    // in the test above reads 0 the same way.
    EXPECT_EQ(KXHIDMessage::createWithValue(3, 70000, 24)->value(), 0.0);
    EXPECT_EQ(KXHIDMessage::createWithValue(3, 700, 16)->value(), 700.0);

    // A device that cannot be opened stays listed, without elements.
    std::vector<std::string> log;
    const int sink = logging::addSink([&](const std::string& line) { log.push_back(line); });
    // The manager opens a device as it arrives, so the refusal has to be set up before the plug.
    fake->refuseOpening("x");
    fake->plug(device("x", "Locked", 1));
    settle();
    // Unplugging a device the manager has never seen must do no harm.
    fake->unplug("nobody");
    manager->performOnHIDThreadAndWait([] {});
    // The sink holds a reference to log, so it is removed before log goes away and before the
    // lines are searched.
    logging::removeSink(sink);
    ASSERT_TRUE(manager->deviceForIOHIDDeviceRef("x"));
    EXPECT_TRUE(manager->deviceForIOHIDDeviceRef("x")->elements().empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "error: opening HID device"), log.end());
}

TEST_F(HIDManagerTest, AReportFloodStaysBounded) {
    fake->plug(device("p", "Pad", 1));
    settle();
    Ref<KXHIDDevice> pad = manager->deviceForIOHIDDeviceRef("p");
    pad->setDelegate(recorder);
    // Holds the HID thread while a flood arrives: what waits is bounded, the rest is dropped.
    std::mutex gate;
    std::condition_variable changed;
    // Both flags are guarded by gate. The first says that the HID thread is inside the callback,
    // the second lets it leave.
    bool inside = false, release = false;
    // performOnHIDThreadAndWait blocks its caller until the callback returns, so it needs a thread
    // of its own while the test sends the flood.
    std::thread blocker([&] {
        manager->performOnHIDThreadAndWait([&] {
            std::unique_lock g(gate);
            inside = true;
            changed.notify_all();
            changed.wait(g, [&] { return release; });
        });
    });
    // The HID thread is held and a flood arrives: a wait that never ends fails the test at once.
    testenv::finishWithin(std::chrono::seconds(30), "a report flood while the HID thread is held", [&] {
        {
            std::unique_lock g(gate);
            // Without this wait the HID thread could still be working through reports, and the
            // backlog would not build up.
            changed.wait(g, [&] { return inside; });
        }
        // Three times as many reports as may wait. The first byte alternates between 0 and 1, so
        // button 1 flips each time; identical reports would give no values, and nothing could be
        // counted.
        for (int i = 0; i < int(KXHIDManager::kMaxPendingReports) * 3; ++i) fake->send("p", {uint8_t(i & 1), 0, 0});
    });
    {
        std::lock_guard g(gate);
        release = true;
        changed.notify_all();
    }
    // Joined while gate and changed still exist, since the callback uses both.
    blocker.join();
    settle();
    std::lock_guard guard(recorder->lock);
    // A report changes at most button 1 and so gives at most one value. The number of values
    // therefore bounds the number of reports that got through.
    EXPECT_LE(recorder->values.size(), KXHIDManager::kMaxPendingReports + 1);
    EXPECT_GE(recorder->values.size(), 1u);
}

// ---- the raw HID nodes, in folders laid out as the kernel lays them out

namespace {

struct Events {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<DeviceInfo> added;
    std::vector<std::string> removed;
    std::vector<std::vector<uint8_t>> reports;

    // The callbacks keep a pointer to this object, so the backend must stop calling before it is
    // destroyed. The tests call stop() at their end.
    Backend::Events sink() {
        Backend::Events e;
        e.added = [this](const DeviceInfo& d) { note([&] { added.push_back(d); }); };
        e.removed = [this](const std::string& id) { note([&] { removed.push_back(id); }); };
        // The device ID is dropped, which is enough while a test opens a single device.
        e.report = [this](const std::string&, std::vector<uint8_t> r) { note([&] { reports.push_back(r); }); };
        return e;
    }
    template <class Fn>
    void note(Fn fn) {
        // The change is made under the lock and then announced, so that a thread in waitFor cannot
        // miss it.
        std::lock_guard guard(lock);
        fn();
        changed.notify_all();
    }
    // Waits (a generous bound, for loaded machines) until the predicate holds.
    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock guard(lock);
        // The predicate runs with the lock held, so it may read the vectors directly and must not
        // lock again. A timeout gives false unless the predicate holds by then.
        return changed.wait_for(guard, std::chrono::seconds(20), pred);
    }
};

class HidrawFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // An array instead of a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/jexo-hidraw-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        root = pattern;
        std::filesystem::create_directories(root + "/class");
        std::filesystem::create_directories(root + "/dev");
    }
    void TearDown() override {
        // These descriptors stay open for the whole test, so the FIFOs keep a writer until the
        // end.
        for (int fd : writers) ::close(fd);
        std::filesystem::remove_all(root);
    }
    // A node's description as the kernel writes it, then the node itself (a FIFO stands in).
    void addNode(const std::string& name, const std::vector<uint8_t>& descriptor) {
        const std::string device = root + "/class/" + name + "/device";
        std::filesystem::create_directories(device);
        // The test reads these fields back: HID_NAME as the product, HID_UNIQ as the serial
        // number, and bus 0003 in HID_ID as the transport USB.
        std::ofstream(device + "/uevent") << "DRIVER=hid-generic\nHID_ID=0003:0000046D:0000C216\n"
                                             "HID_NAME=Knob Co. Knob Box\nHID_PHYS=usb-0000:00:14.0-2/input0\n"
                                             "HID_UNIQ=KB-0042\nMODALIAS=hid:b0003g0001v0000046Dp0000C216\n";
        std::ofstream(device + "/report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), std::streamsize(descriptor.size()));
        // The node is made last, so a backend that notices it finds its description already
        // complete.
        ASSERT_EQ(mkfifo((root + "/dev/" + name).c_str(), 0600), 0);
    }
    int writerFor(const std::string& name) {
        // On Linux, opening a FIFO for reading and writing does not wait for another reader. It
        // also leaves a write end open, so the backend's side sees no end of file between reports.
        const int fd = ::open((root + "/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) writers.push_back(fd);
        return fd;
    }

    std::string root;
    std::vector<int> writers;
};

}  // namespace

TEST_F(HidrawFolders, ListsNodesReadsReportsAndFollowsArrivalsAndRemovals) {
    // This node exists before the backend starts, so it covers the first listing. The one added
    // further down covers an arrival during the run.
    addNode("hidraw3", fx::kKnobBox);
    std::unique_ptr<Backend> backend = makeHidrawBackend(root + "/class", root + "/dev");
    Events events;
    ASSERT_TRUE(backend->start(events.sink()));
    ASSERT_TRUE(events.waitFor([&] { return events.added.size() == 1; }));
    {
        // The backend may add to the vector from its own thread, so the lock is held for as long
        // as the reference into it is used.
        std::lock_guard guard(events.lock);
        const DeviceInfo& d = events.added[0];
        // The path of the node serves as the device's ID, and the same string is passed to open()
        // below.
        EXPECT_EQ(d.id, root + "/dev/hidraw3");
        EXPECT_EQ(d.product, "Knob Co. Knob Box");
        EXPECT_EQ(d.serialNumber, "KB-0042");
        EXPECT_EQ(d.transport, "USB");
        EXPECT_GT(d.location, 0);
        EXPECT_EQ(d.reportDescriptor, fx::kKnobBox);
    }

    const int writer = writerFor("hidraw3");
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(backend->open(root + "/dev/hidraw3"));
    EXPECT_FALSE(backend->open("/etc/passwd")) << "only nodes of its own folder";
    const uint8_t report[] = {200, 10, 0, 5, 1};
    ASSERT_EQ(write(writer, report, sizeof report), ssize_t(sizeof report));
    ASSERT_TRUE(events.waitFor([&] { return !events.reports.empty(); }));
    {
        std::lock_guard guard(events.lock);
        // The bytes must arrive exactly as written, since the backend does not decode them.
        EXPECT_EQ(events.reports[0], std::vector<uint8_t>(report, report + sizeof report));
    }

    addNode("hidraw4", fx::kGamePad);
    // The arrival is awaited before the node is deleted. Otherwise it could be gone before the
    // backend had seen it, and there would be no removal to report.
    ASSERT_TRUE(events.waitFor([&] { return events.added.size() == 2; }));
    std::filesystem::remove(root + "/dev/hidraw4");
    ASSERT_TRUE(events.waitFor([&] { return events.removed.size() == 1; }));
    {
        std::lock_guard guard(events.lock);
        EXPECT_EQ(events.added[1].reportDescriptor, fx::kGamePad);
        EXPECT_EQ(events.removed[0], root + "/dev/hidraw4");
        // The same port gives the same location.
        EXPECT_EQ(events.added[1].location, events.added[0].location);
    }
    backend->stop();
}

// ---- event devices seen as HID devices

TEST(EvdevTranslation, GivesUsagesADescriptorAndReportsThatReadBack) {
    using namespace hid::evdev;
    // A common game pad: sticks of ±32767, triggers 0..1023, a hat of -1..1, thirteen buttons.
    Capabilities pad;
    // The order matters: element 0 is the collection, then come the axes as listed and then the
    // buttons. X is elements[1] with cookie 2, ABS_HAT0Y has cookie 7, and the first button has
    // cookie 9.
    pad.axes = {{ABS_X, -32768, 32767}, {ABS_Y, -32768, 32767}, {ABS_Z, 0, 1023},     {ABS_RZ, 0, 1023},
                {ABS_HAT0X, -1, 1},     {ABS_HAT0Y, -1, 1},     {ABS_MISC, 0, 100000}};
    // The range covers fifteen codes; without BTN_C and BTN_Z thirteen are left.
    for (uint16_t b = BTN_SOUTH; b <= BTN_THUMBR; ++b)
        if (b != BTN_C && b != BTN_Z) pad.buttons.push_back(b);
    Capabilities keyboard;
    keyboard.keyboardKeys = true;
    Capabilities mouse;
    mouse.relativeAxes = true;
    mouse.buttons = {BTN_LEFT, BTN_RIGHT};
    Capabilities stick;
    stick.axes = {{ABS_X, 0, 255}};
    stick.buttons = {BTN_TRIGGER};
    Capabilities knobs;
    knobs.axes = {{ABS_THROTTLE, 0, 127}};
    // The usage follows from the capabilities: BTN_SOUTH makes a game pad, BTN_TRIGGER a joystick,
    // and an axis without buttons the usage 8.
    const struct {
        const char* name;
        const Capabilities& caps;
        UsagePair primary;
    } cases[] = {{"pad", pad, {1, 5}},
                 {"keyboard", keyboard, {1, 6}},
                 {"mouse", mouse, {1, 2}},
                 {"joystick", stick, {1, 4}},
                 {"knobs", knobs, {1, 8}}};
    for (const auto& c : cases) EXPECT_EQ(primaryUsage(c.caps), c.primary) << c.name;
    // A keyboard still has a primary usage but gets no descriptor, so there are no elements to
    // read from it.
    EXPECT_TRUE(synthesizeDescriptor(keyboard).empty());

    const std::vector<uint8_t> bytes = synthesizeDescriptor(pad);
    const ReportDescriptor d = parsed(bytes);
    ASSERT_EQ(d.applicationUsages.front(), (UsagePair{1, 5}));
    // One collection, seven axes and thirteen buttons.
    ASSERT_EQ(d.elements.size(), 1 + 7 + 13u);
    EXPECT_EQ(d.elements[1].usage, 0x30u);
    EXPECT_EQ(d.elements[1].logicalMin, -32768);
    EXPECT_EQ(d.elements[3].logicalMax, 1023);
    EXPECT_EQ(d.elements[7].usage, 0x36u);  // the wide axis: 32 bits
    EXPECT_EQ(d.elements[7].bitSize, 32u);
    EXPECT_EQ(d.elements[8].usagePage, 9u);
    EXPECT_EQ(d.elements[8].usage, 1u);

    // The assembler gathers changes and hands out a report only at SYN_REPORT, and only if
    // something has changed since the last one. The events in between must return nothing.
    ReportAssembler assembler(pad);
    EXPECT_FALSE(assembler.take(EV_SYN, SYN_REPORT, 0)) << "nothing changed yet";
    EXPECT_FALSE(assembler.take(EV_ABS, ABS_X, -32768));
    EXPECT_FALSE(assembler.take(EV_ABS, ABS_HAT0Y, -1));
    EXPECT_FALSE(assembler.take(EV_KEY, BTN_EAST, 1));
    EXPECT_FALSE(assembler.take(EV_KEY, KEY_A, 1)) << "not one of its buttons";
    const auto report = assembler.take(EV_SYN, SYN_REPORT, 0);
    ASSERT_TRUE(report);
    const auto values = decodeInputReport(d, report->data(), report->size());
    EXPECT_EQ(valueOf(values, 2), -32768);
    // The hat's up position comes back as -1, so the sign survives the trip through the report.
    EXPECT_EQ(valueOf(values, 7), -1);
    EXPECT_EQ(valueOf(values, 9), 0);   // BTN_SOUTH
    EXPECT_EQ(valueOf(values, 10), 1);  // BTN_EAST
    EXPECT_FALSE(assembler.take(EV_SYN, SYN_REPORT, 0)) << "one report per set of changes";

    // A button listed twice is one button (it indexed past the states before: found by fuzzing).
    Capabilities twice;
    // The trigger takes bit 0 and the thumb button bit 1, while the repeated trigger shares bit 0.
    // With both pressed and no axes, the whole report is the single byte 0b11.
    twice.buttons = {BTN_TRIGGER, BTN_THUMB, BTN_TRIGGER};
    ReportAssembler again(twice);
    again.take(EV_KEY, BTN_TRIGGER, 1);
    again.take(EV_KEY, BTN_THUMB, 1);
    const auto one = again.take(EV_SYN, SYN_REPORT, 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::vector<uint8_t>{0b11});
}

// A game pad made through uinput where this machine lets the test make one: the event backend
// lists it by its name, and its events arrive as reports of the descriptor made for it.
TEST(EvdevBackend, AUinputGamePadIsListedAndSendsReports) {
    if (access("/dev/uinput", W_OK) != 0) GTEST_SKIP() << "no writable /dev/uinput here";
    std::unique_ptr<Backend> backend = makeEvdevBackend();
    Events events;
    // Started before the pad exists, so the pad has to be noticed as an arrival.
    ASSERT_TRUE(backend->start(events.sink()));
    const int pad = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pad, 0);
    // The kernel takes these settings only until UI_DEV_CREATE, so everything the pad can do is
    // declared first.
    ASSERT_EQ(ioctl(pad, UI_SET_EVBIT, EV_KEY), 0);
    ioctl(pad, UI_SET_KEYBIT, BTN_SOUTH);
    ioctl(pad, UI_SET_KEYBIT, BTN_EAST);
    ioctl(pad, UI_SET_EVBIT, EV_ABS);
    ioctl(pad, UI_SET_ABSBIT, ABS_X);
    uinput_abs_setup axis{};
    axis.code = ABS_X;
    axis.absinfo.minimum = 0;
    axis.absinfo.maximum = 255;
    ASSERT_EQ(ioctl(pad, UI_ABS_SETUP, &axis), 0);
    uinput_setup setup{};
    setup.id.bustype = BUS_USB;
    setup.id.vendor = 0x1209;
    setup.id.product = 0x0001;
    // The process ID tells this pad apart from one made by another test run on the same machine.
    const std::string name = "JEXO test pad " + std::to_string(getpid());
    std::snprintf(setup.name, sizeof setup.name, "%s", name.c_str());
    ASSERT_EQ(ioctl(pad, UI_DEV_SETUP, &setup), 0);
    ASSERT_EQ(ioctl(pad, UI_DEV_CREATE), 0);

    // Reads the vector without locking, so the caller must hold the lock. waitFor does so for its
    // predicate, and the block below takes it itself.
    auto ours = [&] {
        for (const DeviceInfo& d : events.added)
            if (d.product == name) return std::optional<DeviceInfo>(d);
        return std::optional<DeviceInfo>();
    };
    ASSERT_TRUE(events.waitFor([&] { return ours().has_value(); }));
    DeviceInfo info;
    {
        std::lock_guard guard(events.lock);
        info = *ours();
    }
    EXPECT_EQ(info.transport, "USB");
    const ReportDescriptor d = parsed(info.reportDescriptor);
    ASSERT_FALSE(d.applicationUsages.empty());
    EXPECT_EQ(d.applicationUsages.front(), (UsagePair{1, 5}));
    // Opened before the events are written, since an event device passes on only what happens
    // after it was opened.
    ASSERT_TRUE(backend->open(info.id));
    // The kernel drops axis events that repeat the current value, and 200 differs from the initial
    // 0. SYN_REPORT closes the set, so the axis and the button arrive in one report.
    const input_event sent[] = {{{}, EV_ABS, ABS_X, 200}, {{}, EV_KEY, BTN_EAST, 1}, {{}, EV_SYN, SYN_REPORT, 0}};
    ASSERT_EQ(write(pad, sent, sizeof sent), ssize_t(sizeof sent));
    ASSERT_TRUE(events.waitFor([&] { return !events.reports.empty(); }));
    std::vector<uint8_t> report;
    {
        std::lock_guard guard(events.lock);
        report = events.reports.front();
    }
    const auto values = decodeInputReport(d, report.data(), report.size());
    // The collection has cookie 1, so X has 2 and the two buttons follow with 3 and 4.
    EXPECT_EQ(valueOf(values, 2), 200);  // X
    EXPECT_EQ(valueOf(values, 3), 0);    // BTN_SOUTH
    EXPECT_EQ(valueOf(values, 4), 1);    // BTN_EAST

    ioctl(pad, UI_DEV_DESTROY);
    ::close(pad);
    // Waits for this pad's own ID, because other devices on the machine may come and go during the
    // test.
    EXPECT_TRUE(events.waitFor(
        [&] { return std::find(events.removed.begin(), events.removed.end(), info.id) != events.removed.end(); }));
    backend->stop();
}
