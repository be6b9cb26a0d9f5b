// The preview made from the Plugins tab: its tap and frame-rate pop-ups are item controls that
// oscsend moves through a receiver set from a right press, kept with their senders and presets
// through a save and a reopen by another process; "Preview Options"' Fit Window to Picture is an
// item control too, and a press sent over OSC fits the window to the picture.

#include "app/plugins/utility/Preview.h"
#include "app/plugins/utility/PreviewView.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/uiviews/nib/KXButton.h"
#include "tests/app/shell_xvfb/PluginItemsXvfbSupport.h"

namespace {
using pluginitems::Row;

Preview& previewOf(KXPlugin& p) { return dynamic_cast<Preview&>(p); }

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"tap", [](KXPlugin& p) { return Ref<KXUIObject>(previewOf(p).tapPopUp()); }, "Main Output"},
        {"rate", [](KXPlugin& p) { return Ref<KXUIObject>(previewOf(p).fpsPopUp()); }, "10"}};
    return table;
}
}  // namespace

TEST(PreviewItemsXvfbTest, ThePreviewsPopUpsAndFitButtonAreItemControlsKeptThroughAReopen) {
    pluginitems::Session s;
    ASSERT_TRUE(s.ready());
    const Ref<AppController>& c = s.c;
    const Ref<ui::Application>& app = s.app;
    const shellxvfb::OSCFeed& feed = s.osc;
    pluginitems::addATestPattern(*c);
    auto preview = std::dynamic_pointer_cast<Preview>(shellxvfb::newPluginFromThePluginsTab(*c, "Preview"));
    ASSERT_TRUE(preview && preview->contentView());
    if (!preview->dragTabWindow()) preview->openInNewWindow();
    for (const Row& row : rows()) pluginitems::driveRow(*app, feed, preview->contentView(), row, row.model(*preview));
    EXPECT_EQ(preview->rTap()->name(), "Main Output");
    EXPECT_EQ(preview->maxDrawFPS(), 10);

    // Fit Window to Picture, in the workspace inspector while the preview is inspected.
    KXPlugin::inspectThisObject(preview);
    Ref<PreviewViewInspector> options = PreviewViewInspector::shared();
    const Ref<KXButton>& fit = options->resizeButton();
    ASSERT_TRUE(app->runUntil([&] { return fit->window() != nullptr; }, 10));
    Ref<PreviewView> view = preview->previewView();
    ASSERT_TRUE(app->runUntil([&] { return view->pictureSize().width >= 1; }, 20)) << "no picture shown";
    const double before = preview->dragTabWindow()->frame().height();
    const Row press{"fit", nullptr, "", "f 1", true, false};
    pluginitems::driveRow(*app, feed, options->objectView(), press, fit->button());
    EXPECT_EQ(fit->button()->uiItemDescription().rfind(options->uiItemDescription(), 0), 0u)
        << fit->button()->uiItemDescription();
    const gfx::Size picture = view->pictureSize();
    EXPECT_TRUE(app->runUntil(
        [&] { return std::abs(view->frame().width() * picture.height / picture.width - view->frame().height()) < 1.5; },
        10))
        << "the window stayed " << before << " high";
    pluginitems::saveAndReopen(*c, *preview, rows(), "PreviewItemsXvfbTest.DISABLED_Reopened");
}

TEST(PreviewItemsXvfbTest, DISABLED_Reopened) { pluginitems::reopenAndCompare<Preview>(rows()); }
