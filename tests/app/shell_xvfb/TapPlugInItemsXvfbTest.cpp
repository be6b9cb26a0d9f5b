// The video-to-DMX plug-in made from the Plugins tab: its tap pop-up is an item control that
// oscsend moves through a receiver set from a right press, and that keeps value, receiver,
// sender and preset through a save and a reopen by another process.

#include "app/devices/VideoToDMX.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::openPlugIn;
using pluginitems::Row;

const std::vector<Row>& dmxRows() {
    static const std::vector<Row> table{
        {"tap", [](KXPlugin& p) { return Ref<KXUIObject>(dynamic_cast<VideoToDMX&>(p).tapPopUp()); }, "Main Output"}};
    return table;
}
}  // namespace

TEST(TapPlugInItemsXvfbTest, TheVideoToDMXTapPopUpIsAnItemControlKeptThroughAReopen) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    pluginitems::addATestPattern(*s.c);
    Ref<VideoToDMX> dmx = openPlugIn<VideoToDMX>(s, "Video To DMX");
    ASSERT_TRUE(dmx);
    for (const Row& row : dmxRows()) pluginitems::driveRow(*s.app, s.osc, dmx->contentView(), row, row.model(*dmx));
    const std::string described = dmxRows().front().model(*dmx)->uiItemDescription();
    EXPECT_EQ(described.rfind(dmx->uiItemDescription() + " -> Video Source", 0), 0u) << described;
    pluginitems::saveAndReopen(*s.c, *dmx, dmxRows(), "TapPlugInItemsXvfbTest.DISABLED_DMXReopened", "DMXItems");
}

TEST(TapPlugInItemsXvfbTest, DISABLED_DMXReopened) { pluginitems::reopenAndCompare<VideoToDMX>(dmxRows(), "DMXItems"); }
