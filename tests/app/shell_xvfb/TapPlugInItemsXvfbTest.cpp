// The video buffer and the video-to-DMX plug-in made from the Plugins tab: their tap pop-ups and
// the buffer's Rec, Grab, Clear and Delete Last are item controls that oscsend moves through a
// receiver set from a right press, and that keep value, receiver, sender and preset through a
// save and a reopen by another process (a reopened buffer does not record).

#include "app/devices/VideoToDMX.h"
#include "app/plugins/utility/VideoBufferPlugin.h"
#include "app/render/taps/KXTapReceive.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::openPlugIn;
using pluginitems::Row;

VideoBufferPlugin& bufferOf(KXPlugin& p) { return dynamic_cast<VideoBufferPlugin&>(p); }

const std::vector<Row>& bufferRows() {
    static const std::vector<Row> table{
        {"tap", [](KXPlugin& p) { return Ref<KXUIObject>(bufferOf(p).tapPopUp()); }, "Main Output"},
        {"grab", [](KXPlugin& p) { return Ref<KXUIObject>(bufferOf(p).oneFrameButton()); }, "", "f 1", true, false},
        {"clear", [](KXPlugin& p) { return Ref<KXUIObject>(bufferOf(p).clearBufferButton()); }, "", "f 1", true, false},
        // It has no action of its own.
        {"deletelast", [](KXPlugin& p) { return Ref<KXUIObject>(bufferOf(p).deleteLastFrameButton()); }, "", "f 1",
         true, false},
        {"rec", [](KXPlugin& p) { return Ref<KXUIObject>(bufferOf(p).recButton()); }, "", "f 1", false}};
    return table;
}

const std::vector<Row>& dmxRows() {
    static const std::vector<Row> table{
        {"tap", [](KXPlugin& p) { return Ref<KXUIObject>(dynamic_cast<VideoToDMX&>(p).tapPopUp()); }, "Main Output"}};
    return table;
}

// A plug-in of that kind in its window, over a test pattern on Main Output.
template <class P>
Ref<P> openOverATestPattern(pluginitems::Session& s, const std::string& kind) {
    if (!s.ready()) return nullptr;
    pluginitems::addATestPattern(*s.c);
    return openPlugIn<P>(s, kind);
}
}  // namespace

TEST(TapPlugInItemsXvfbTest, TheVideoBuffersControlsAreItemControlsKeptThroughAReopen) {
    pluginitems::Session s;
    Ref<VideoBufferPlugin> buffer = openOverATestPattern<VideoBufferPlugin>(s, "Video Buffer");
    ASSERT_TRUE(buffer);
    const Ref<VideoBufferArray>& frames = buffer->bufferArray();
    for (const Row& row : bufferRows()) {
        // A grab finds a frame only once the chosen tap has sent one.
        if (row.name == "grab") {
            ASSERT_TRUE(s.app->runUntil([&] { return bool(buffer->rTap()->allocAndSafelyGetBuffer()); }, 20))
                << "Main Output sent no frame to the buffer's tap";
        }
        pluginitems::driveRow(*s.app, s.osc, buffer->contentView(), row, row.model(*buffer));
        if (row.name == "grab") {
            EXPECT_TRUE(s.app->runUntil([&] { return frames->bufferCount() == 1; }, 20)) << "Grab took no frame";
        } else if (row.name == "clear") {
            EXPECT_TRUE(s.app->runUntil([&] { return frames->bufferCount() == 0; }, 20)) << "Clear kept the frames";
        }
    }
    EXPECT_TRUE(s.app->runUntil([&] { return buffer->recording() && frames->bufferCount() > 0; }, 20));
    pluginitems::saveAndReopen(*s.c, *buffer, bufferRows(), "TapPlugInItemsXvfbTest.DISABLED_BufferReopened");
}

TEST(TapPlugInItemsXvfbTest, DISABLED_BufferReopened) {
    pluginitems::reopenAndCompare<VideoBufferPlugin>(bufferRows());
}

TEST(TapPlugInItemsXvfbTest, TheVideoToDMXTapPopUpIsAnItemControlKeptThroughAReopen) {
    pluginitems::Session s;
    Ref<VideoToDMX> dmx = openOverATestPattern<VideoToDMX>(s, "Video To DMX");
    ASSERT_TRUE(dmx);
    for (const Row& row : dmxRows()) pluginitems::driveRow(*s.app, s.osc, dmx->contentView(), row, row.model(*dmx));
    const std::string described = dmxRows().front().model(*dmx)->uiItemDescription();
    EXPECT_EQ(described.rfind(dmx->uiItemDescription() + " -> Video Source", 0), 0u) << described;
    pluginitems::saveAndReopen(*s.c, *dmx, dmxRows(), "TapPlugInItemsXvfbTest.DISABLED_DMXReopened", "DMXItems");
}

TEST(TapPlugInItemsXvfbTest, DISABLED_DMXReopened) { pluginitems::reopenAndCompare<VideoToDMX>(dmxRows(), "DMXItems"); }
