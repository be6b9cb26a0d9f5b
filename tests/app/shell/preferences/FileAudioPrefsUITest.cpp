// The audio output and channel pop-ups of the "Files" section on loopback devices: what a
// choice stores, what survives a change of the device list, what a reopened pane shows, and
// that a movie player routes to the stored choice.

#include "app/players/sources/movie/MovieAudioRouting.h"
#include "app/shell/preferences/J5FilePrefsController.h"
#include "kits/audiokit/KXAudioOutputNode.h"
#include "kits/audiokit/KXSystemAudioManager.h"
#include "platform/audio/NullAudioBackend.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/app/shell/preferences/PrefsTestSupport.h"

namespace {

const std::vector<std::string> kNoPairs;

// Stereo, six-channel and mono outputs without hardware, listed by a manager of their own.
class FileAudioPrefsTest : public PrefsFixture {
public:
    void SetUp() override {
        // Each test starts with no output chosen, whatever the one before stored.
        forget({kQTAudioDefaultDevice, kQTAudioDefaultChannel, kQTAudioPreviewDevice, kQTAudioPreviewChannel});
        AudioDeviceBackend::setCurrent(backend);
        rig = KXSystemAudioManager::makeWithBackend(backend);
        rig->setEnableSystemDevices(true);
        stereo = add("Stereo Out", "hw:stereo", 2);
        six = add("Six Out", "hw:six", 6);
        mono = add("Mono Out", "hw:mono", 1);
        PrefsFixture::SetUp();
        files = pane<J5FilePrefsController>(kFiles);
        ASSERT_NE(files, nullptr);
    }
    void TearDown() override {
        PrefsFixture::TearDown();
        rig->prepareToBeDeleted();
        AudioDeviceBackend::setCurrent(nullptr);
    }
    uint32_t add(const std::string& name, const std::string& uid, uint32_t channels) {
        return backend->addDevice({0, name, uid, 0, channels, 48000, 512});
    }
    // The pop-ups of the movie players' output (layer) or of preview playback.
    Ref<ui::PopUpButton> outputs(bool preview) const {
        return preview ? files->audioPreviewOutputsPopUpButton : files->audioOutputsPopUpButton;
    }
    Ref<ui::PopUpButton> channels(bool preview) const {
        return preview ? files->audioPreviewChannelsPopUpButton : files->audioChannelsPopUpButton;
    }
    static void choose(const Ref<ui::PopUpButton>& popUp, const std::string& title) {
        const long index = popUp->menu()->indexOfItemWithTitle(title);
        ASSERT_GE(index, 0) << title;
        popUp->noteActivated(int(index));
    }
    // Lets the queued rebuilds of a device-list change run.
    bool settleUntil(const std::function<bool()>& shown) { return dispatch::runMainQueueUntil(shown, 5); }

    Ref<NullAudioBackend> backend = NullAudioBackend::make();
    Ref<KXSystemAudioManager> rig;
    uint32_t stereo = 0, six = 0, mono = 0;
    Ref<J5FilePrefsController> files;
};

}  // namespace

TEST_F(FileAudioPrefsTest, ChoosingAnOutputStoresItsIDAndAChannelPair) {
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(kQTAudioDefaultsChangedNotification, nullptr,
                                                                 [&](const Notification&) { ++posted; });
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "layer");
        const char* deviceKey = preview ? kQTAudioPreviewDevice : kQTAudioDefaultDevice;
        const char* channelKey = preview ? kQTAudioPreviewChannel : kQTAudioDefaultChannel;
        const std::vector<std::string> titles = outputs(preview)->itemTitles();
        ASSERT_GE(titles.size(), 5u);
        EXPECT_EQ(titles[0], "<System Default Output>");
        EXPECT_TRUE(outputs(preview)->itemAtIndex(1)->isSeparatorItem());
        struct Case {
            const char* title;
            std::string stored;
            std::vector<std::string> pairs;
            int64_t channel;
        } cases[] = {
            {"Six Out", "hw:six", {"1|2", "3|4", "5|6"}, 0},
            {"Mono Out", "hw:mono", kNoPairs, -1},  // fewer than two channels: no pair
            {"Stereo Out", "hw:stereo", {"1|2"}, 0},
            {"<System Default Output>", "DefaultOutput", kNoPairs, -1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            choose(outputs(preview), c.title);
            EXPECT_EQ(channels(preview)->itemTitles(), c.pairs);
            EXPECT_EQ(afterRestart(deviceKey), Value(c.stored));
            EXPECT_EQ(afterRestart(channelKey), Value(c.channel));
        }
        choose(outputs(preview), "Six Out");
        channels(preview)->noteActivated(2);
        EXPECT_EQ(afterRestart(channelKey), Value(int64_t(2)));
    }
    // One choice leaves the other pop-up's setting alone.
    EXPECT_EQ(outputs(false)->titleOfSelectedItem(), "Six Out");
    EXPECT_EQ(channels(false)->indexOfSelectedItem(), 2);
    // The players read the keys when they route; the pane announces nothing.
    EXPECT_EQ(posted, 0);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FileAudioPrefsTest, ADeviceListChangeKeepsTheChoice) {
    choose(outputs(false), "Six Out");
    channels(false)->noteActivated(1);
    choose(outputs(true), "Stereo Out");

    // Another device arrives and one the pane does not use leaves.
    add("Eight Out", "hw:eight", 8);
    backend->removeDevice(mono);
    ASSERT_TRUE(settleUntil([&] {
        const auto t = outputs(false)->itemTitles();
        return std::find(t.begin(), t.end(), "Eight Out") != t.end() &&
               std::find(t.begin(), t.end(), "Mono Out") == t.end();
    }));
    EXPECT_EQ(outputs(false)->titleOfSelectedItem(), "Six Out");
    EXPECT_EQ(channels(false)->indexOfSelectedItem(), 1);
    EXPECT_EQ(outputs(true)->titleOfSelectedItem(), "Stereo Out");
    EXPECT_EQ(channels(true)->itemTitles(), std::vector<std::string>{"1|2"});

    // A node listed before its device has given it an ID: choosing it stores the ID it has by then.
    Ref<KXAudioOutputNode> late = KXAudioOutputNode::initWithName("Late Out", 1);
    ASSERT_TRUE(settleUntil([&] { return outputs(true)->menu()->indexOfItemWithTitle("Late Out") >= 0; }));
    late->setUIDString("hw:late");
    choose(outputs(true), "Late Out");
    EXPECT_EQ(afterRestart(kQTAudioPreviewDevice), Value("hw:late"));
    late->prepareToBeDeleted();
    choose(outputs(true), "Stereo Out");

    // The chosen device goes: the menu shows the system default, the stored choice stays.
    backend->removeDevice(six);
    ASSERT_TRUE(settleUntil([&] { return outputs(false)->menu()->indexOfItemWithTitle("Six Out") < 0; }));
    EXPECT_EQ(outputs(false)->indexOfSelectedItem(), 0);
    EXPECT_EQ(channels(false)->numberOfItems(), 0);
    EXPECT_EQ(afterRestart(kQTAudioDefaultDevice), Value("hw:six"));
    EXPECT_EQ(afterRestart(kQTAudioDefaultChannel), Value(int64_t(1)));

    // It comes back: selected again by its ID, with its pair.
    add("Six Out", "hw:six", 6);
    ASSERT_TRUE(settleUntil([&] { return outputs(false)->titleOfSelectedItem() == "Six Out"; }));
    EXPECT_EQ(channels(false)->indexOfSelectedItem(), 1);
}

TEST_F(FileAudioPrefsTest, AReopenedPaneShowsTheStoredOutputAndPair) {
    struct Case {
        const char* what;
        Value device, channel;
        std::string shown;
        long pair;  // -1: an empty channel menu
    } cases[] = {
        {"a stored device and pair", Value("hw:six"), Value(int64_t(2)), "Six Out", 2},
        {"a pair the device no longer has", Value("hw:stereo"), Value(int64_t(2)), "Stereo Out", 0},
        {"no stored pair", Value("hw:six"), Value(), "Six Out", 0},
        {"the system default", Value("DefaultOutput"), Value(int64_t(-1)), "<System Default Output>", -1},
        {"a device that is gone", Value("hw:unplugged"), Value(int64_t(1)), "<System Default Output>", -1},
        {"nothing stored", Value(), Value(), "<System Default Output>", -1},
    };
    UserDefaults& d = UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* key : {kQTAudioPreviewDevice, kQTAudioPreviewChannel}) d.removeObjectForKey(key);
        if (!c.device.isNull()) d.setObject(kQTAudioPreviewDevice, c.device);
        if (!c.channel.isNull()) d.setObject(kQTAudioPreviewChannel, c.channel);
        Ref<J5FilePrefsController> reopened = J5FilePrefsController::make();
        reopened->view();
        reopened->awakeFromNib();
        EXPECT_EQ(reopened->audioPreviewOutputsPopUpButton->titleOfSelectedItem(), c.shown);
        EXPECT_EQ(reopened->audioPreviewChannelsPopUpButton->indexOfSelectedItem(), c.pair);
        // Showing is not choosing: what was stored stays as it was.
        EXPECT_EQ(d.objectForKey(kQTAudioPreviewDevice), c.device);
        EXPECT_EQ(d.objectForKey(kQTAudioPreviewChannel), c.channel);
        reopened->prepareToBeDeleted();
    }
}

TEST_F(FileAudioPrefsTest, AMoviePlayerRoutesToTheStoredChoice) {
    choose(outputs(false), "Six Out");
    channels(false)->noteActivated(2);  // 5|6
    choose(outputs(true), "<System Default Output>");
    UserDefaults& d = UserDefaults::standard();

    // A layer left on "<Default Output>" takes the layer setting; a preview the preview one.
    const MovieAudioOutputChoice layer = chooseMovieAudioOutput(true, 0, "", -1, d);
    EXPECT_EQ(layer.deviceUID, "hw:six");
    EXPECT_EQ(layer.pair, 2);
    const Ref<KXAudioOutputNode> node = KXAudioOutputNode::findOutputNamed(layer.deviceUID);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name(), "Six Out");
    const MovieAudioRoute route = resolveMovieAudioRoute(layer, node->audioStreamBasicDescription().mChannelsPerFrame);
    EXPECT_TRUE(route.connectionEnabled);
    EXPECT_EQ(route.channelOffset, 4u);

    const MovieAudioOutputChoice preview = chooseMovieAudioOutput(false, 0, "", -1, d);
    EXPECT_EQ(preview.deviceUID, "");
    EXPECT_TRUE(resolveMovieAudioRoute(preview, 0u).useDefaultAudioDevice);
}
