// A camera's sound card found through sysfs, on a tree laid out as the kernel lays it out: the
// video node and the ALSA card are interfaces of one USB device (or, for a PCI card, the same
// PCI function), and only a card with a capture PCM pairs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/CaptureDevices.h"

namespace fs = std::filesystem;

namespace {
class SysfsTree {
public:
    SysfsTree() {
        std::string tmpl = (fs::temp_directory_path() / "jexo-sysfs-XXXXXX").string();
        root = mkdtemp(tmpl.data()) ? tmpl : "";
    }
    ~SysfsTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A device folder below devices/ (an interface of a USB device when `usbInterface`).
    fs::path device(const std::string& path, bool usbInterface) {
        const fs::path dir = root / "devices" / path;
        fs::create_directories(dir);
        if (usbInterface) std::ofstream(dir / "bInterfaceNumber") << "00\n";
        return dir;
    }
    void entry(const std::string& classPath, const fs::path& device) {
        const fs::path dir = root / "class" / classPath;
        fs::create_directories(dir);
        fs::create_directory_symlink(device, dir / "device");
    }
    void card(const std::string& name, const std::string& id, const fs::path& device, bool capture) {
        entry("sound/" + name, device);
        std::ofstream(root / "class/sound" / name / "id") << id << "\n";
        fs::create_directories(root / "class/sound" / name / ("pcmC" + name.substr(4) + "D0p"));
        if (capture) fs::create_directories(root / "class/sound" / name / ("pcmC" + name.substr(4) + "D0c"));
    }
    fs::path root;
};
}  // namespace

TEST(CaptureDevicesTest, ACamerasSoundCardIsTheCaptureCardOfTheSameDevice) {
    SysfsTree sys;
    ASSERT_FALSE(sys.root.empty());
    // A USB camera with its microphone, a USB speaker beside it, a PCI capture card with its own
    // sound, and a camera without any.
    sys.entry("video4linux/video0", sys.device("pci0000:00/usb1/1-2/1-2:1.0", true));
    sys.card("card1", "C920", sys.device("pci0000:00/usb1/1-2/1-2:1.2", true), true);
    sys.card("card2", "Speaker", sys.device("pci0000:00/usb1/1-3/1-3:1.0", true), false);
    sys.entry("video4linux/video2", sys.device("pci0000:00/0000:00:1c.0/0000:03:00.0", false));
    sys.card("card3", "Cx23885", sys.device("pci0000:00/0000:00:1c.0/0000:03:00.0", false), true);
    sys.card("card0", "PCH", sys.device("pci0000:00/0000:00:1f.3", false), true);
    sys.entry("video4linux/video4", sys.device("pci0000:00/usb1/1-3/1-3:1.1", true));
    sys.entry("video4linux/video6", sys.device("pci0000:00/usb1/1-4/1-4:1.0", true));
    const struct {
        const char* node;
        const char* card;
    } cases[] = {
        {"/dev/video0", "C920"},     // the microphone of the same USB device
        {"/dev/video2", "Cx23885"},  // the same PCI function; not the board's other card
        {"/dev/video4", ""},         // the device's card plays only
        {"/dev/video6", ""},         // no card on its device
        {"/dev/video9", ""},         // no such node
    };
    for (const auto& c : cases) EXPECT_EQ(v4l2devices::soundCardFor(c.node, sys.root.string()), c.card) << c.node;
    EXPECT_EQ(v4l2devices::soundCardFor("/dev/video0", (sys.root / "missing").string()), "");
}
