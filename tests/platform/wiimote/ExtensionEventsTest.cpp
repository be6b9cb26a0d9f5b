// A nunchuk's and a classic controller's input devices as the kernel's Wii remote driver makes
// them: which device is which, their events as the plug-in's, and one read through uinput where
// this machine lets the test make a device.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/wiimote/ExtensionEvents.h"

using wiikit::Event;
using wiikit::EventKind;
using wiikit::InputEvent;
using wiikit::Source;

namespace {
// Hands inputs over one at a time and joins the answers in order. One input may give no event, one
// or several.
std::vector<Event> feed(wiikit::ExtensionEvents& mapper, const std::vector<InputEvent>& inputs) {
    std::vector<Event> out;
    for (const InputEvent& i : inputs)
        for (const Event& e : mapper.take(i)) out.push_back(e);
    return out;
}
// Ends one report, as the kernel does after a group of changes. Stick and acceleration values
// gathered since the last one come out here; buttons don't wait for it.
constexpr InputEvent kReport{EV_SYN, SYN_REPORT, 0};
}  // namespace

// Each row gets a mapper of its own, so nothing carries over from the row before. Positions run
// from 0 to 1 and an axis not yet heard of stands at 0.5: ABS_HAT1X at -128 alone gives x 0, y
// 0.5.
TEST(ExtensionEventsTest, ExtensionInputsBecomeThePluginsButtonsSticksAndAccelerations) {
    struct Expect {
        EventKind kind;
        int32_t subkind;
        uint32_t button;
        bool up;
        double x, y, z;
    };
    struct Case {
        const char* what;
        Source source;
        std::vector<InputEvent> inputs;
        std::vector<Expect> events;
    };
    // The stick and acceleration row ends in two reports but expects one event of each kind, since
    // a report with nothing new gives none. The last row has no report and still gives its
    // buttons: KEY_UP and BTN_DPAD_UP share number 1, KEY_NEXT and BTN_START share 1024, and BTN_C
    // gives nothing here, so eight inputs make seven events.
    const Case cases[] = {
        {"nunchuk buttons, repeats left out",
         Source::Nunchuk,
         {{EV_KEY, BTN_Z, 1}, {EV_KEY, BTN_C, 1}, {EV_KEY, BTN_C, 2}, {EV_KEY, BTN_Z, 0}, kReport},
         {{EventKind::Button, 0, 1, false, 0, 0, 0},
          {EventKind::Button, 0, 2, false, 0, 0, 0},
          {EventKind::Button, 0, 1, true, 0, 0, 0}}},
        {"nunchuk stick and accelerations at the report's end",
         Source::Nunchuk,
         {{EV_ABS, ABS_HAT0X, 127}, {EV_ABS, ABS_HAT0Y, -128}, {EV_ABS, ABS_RX, 500}, kReport, kReport},
         {{EventKind::Stick, 0, 0, false, 1, 0, 0}, {EventKind::Accelerometer, 0, 0, false, 1, 0.5, 0.5}}},
        {"classic sticks by side",
         Source::Classic,
         {{EV_ABS, ABS_HAT1X, -128}, kReport, {EV_ABS, ABS_HAT2Y, 127}, kReport},
         {{EventKind::Stick, wiikit::kStickLeft, 0, false, 0, 0.5, 0},
          {EventKind::Stick, wiikit::kStickRight, 0, false, 0.5, 1, 0}}},
        {"classic buttons in either of the driver's key sets",
         Source::Classic,
         {{EV_KEY, BTN_TL, 1},
          {EV_KEY, KEY_UP, 1},
          {EV_KEY, BTN_DPAD_UP, 0},
          {EV_KEY, KEY_NEXT, 1},
          {EV_KEY, BTN_START, 1},
          {EV_KEY, BTN_MODE, 1},
          {EV_KEY, BTN_TR2, 1},
          {EV_KEY, BTN_C, 1}},
         {{EventKind::Button, 0, 8192, false, 0, 0, 0},
          {EventKind::Button, 0, 1, false, 0, 0, 0},
          {EventKind::Button, 0, 1, true, 0, 0, 0},
          {EventKind::Button, 0, 1024, false, 0, 0, 0},
          {EventKind::Button, 0, 1024, false, 0, 0, 0},
          {EventKind::Button, 0, 2048, false, 0, 0, 0},
          {EventKind::Button, 0, 4, false, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        wiikit::ExtensionEvents mapper(c.source);
        const std::vector<Event> got = feed(mapper, c.inputs);
        ASSERT_EQ(got.size(), c.events.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            const Expect& e = c.events[i];
            EXPECT_EQ(got[i].source, c.source) << c.what << " " << i;
            EXPECT_EQ(got[i].kind, e.kind) << c.what << " " << i;
            EXPECT_EQ(got[i].subkind, e.subkind) << c.what << " " << i;
            EXPECT_EQ(got[i].button, e.button) << c.what << " " << i;
            EXPECT_EQ(got[i].buttonUp, e.up) << c.what << " " << i;
            EXPECT_NEAR(got[i].x, e.x, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(got[i].y, e.y, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(got[i].z, e.z, 1e-9) << c.what << " " << i;
        }
    }
    // The device's own range scales; values past it are held at the ends.
    wiikit::ExtensionEvents ranged(Source::Classic);
    // 15 in -30 to 30 lies 45 of 60 steps up, so x is 0.75. ABS_HAT1Y keeps its default range,
    // which 400 exceeds, so y is held at 1. Both axes belong to one stick and one report, hence
    // the single event.
    ranged.setRange(ABS_HAT1X, -30, 30);
    const auto got = feed(ranged, {{EV_ABS, ABS_HAT1X, 15}, {EV_ABS, ABS_HAT1Y, 400}, kReport});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].x, 0.75, 1e-9);
    EXPECT_EQ(got[0].y, 1.0);
}

TEST(ExtensionEventsTest, TheExtensionDevicesBelowARemoteAreFoundByName) {
    namespace fs = std::filesystem;
    const fs::path remote = fs::path(::testing::TempDir()) / ("wiiremote-" + std::to_string(getpid()));
    // Copies the sysfs layout: a folder for each input device, with a name file ending in a
    // newline and a folder called after the event node, from which the expected /dev/input path is
    // built.
    auto device = [&](const char* input, const char* name, const char* event) {
        fs::create_directories(remote / "input" / input / event);
        std::ofstream(remote / "input" / input / "name") << name << "\n";
    };
    // Both extension names begin with the remote's own name, so a match on that beginning alone
    // would wrongly let event3 in.
    device("input7", "Nintendo Wii Remote", "event3");
    device("input8", "Nintendo Wii Remote Nunchuk", "event4");
    device("input9", "Nintendo Wii Remote Classic Controller", "event5");
    auto nodes = wiikit::extensionNodes(remote.string(), "/dev/input");
    // A folder listing has no fixed order, so the nodes are sorted by path before the comparison.
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(nodes, (std::vector<std::pair<Source, std::string>>{{Source::Nunchuk, "/dev/input/event4"},
                                                                  {Source::Classic, "/dev/input/event5"}}));
    EXPECT_TRUE(wiikit::extensionNodes((remote / "none").string()).empty());
    fs::remove_all(remote);
}

// Needs a writable /dev/uinput (not offered on every machine; the test says when it skips).
TEST(ExtensionEventsTest, AUinputNunchukIsReadAsThePluginsEvents) {
    if (access("/dev/uinput", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/uinput here: the uinput nunchuk is not made";
    const int fd = ::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ioctl(fd, UI_SET_EVBIT, EV_KEY);
    ioctl(fd, UI_SET_KEYBIT, BTN_C);
    ioctl(fd, UI_SET_KEYBIT, BTN_Z);
    ioctl(fd, UI_SET_EVBIT, EV_ABS);
    // UI_ABS_SETUP enables the axis and sets its range, which the reader has to take from the
    // device for the position expected below.
    for (int code : {ABS_HAT0X, ABS_HAT0Y}) {
        uinput_abs_setup axis{};
        axis.code = uint16_t(code);
        axis.absinfo.minimum = -100;
        axis.absinfo.maximum = 100;
        ASSERT_EQ(ioctl(fd, UI_ABS_SETUP, &axis), 0);
    }
    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    std::strcpy(setup.name, "Nintendo Wii Remote Nunchuk");
    ASSERT_EQ(ioctl(fd, UI_DEV_SETUP, &setup), 0);
    ASSERT_EQ(ioctl(fd, UI_DEV_CREATE), 0);
    // The kernel picks the device's name, known only once it is created. With the error code a
    // missing sysfs folder ends the loop at once instead of throwing, and the empty node fails the
    // assertion.
    char sysname[64] = {};
    ASSERT_GE(ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname), 0);
    std::string node;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/sys/devices/virtual/input/" + std::string(sysname), ec))
        if (e.path().filename().string().rfind("event", 0) == 0) node = "/dev/input/" + e.path().filename().string();
    ASSERT_FALSE(node.empty());

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Event> got;
    // The lock, condition and list are declared before the reader, so they outlive it even when an
    // assertion leaves the test early.
    auto reader = wiikit::ExtensionReader::open(node, Source::Nunchuk, [&](const Event& e) {
        std::lock_guard guard(lock);
        got.push_back(e);
        changed.notify_all();
    });
    ASSERT_TRUE(reader) << node;
    auto emit = [&](uint16_t type, uint16_t code, int32_t value) {
        input_event ev{};
        ev.type = type;
        ev.code = code;
        ev.value = value;
        ASSERT_EQ(::write(fd, &ev, sizeof ev), ssize_t(sizeof ev));
    };
    // The SYN_REPORT wakes an evdev reader, so both changes arrive together: the button first,
    // then the stick at the report's end. 50 in -100 to 100 is 150 of 200 steps, hence 0.75.
    emit(EV_KEY, BTN_C, 1);
    emit(EV_ABS, ABS_HAT0X, 50);
    emit(EV_SYN, SYN_REPORT, 0);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return got.size() >= 2; }));
        EXPECT_EQ(got[0].kind, EventKind::Button);
        EXPECT_EQ(got[0].button, 2u);
        EXPECT_EQ(got[1].kind, EventKind::Stick);
        EXPECT_NEAR(got[1].x, 0.75, 1e-9);
    }
    // The reader goes before its device does, so it isn't left reading a node that has gone.
    reader.reset();
    ioctl(fd, UI_DEV_DESTROY);
    ::close(fd);
}
