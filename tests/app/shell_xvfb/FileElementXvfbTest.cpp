// The file element's view in a window of its own in the running application (the text-source
// asset test shows it in a host's panel): the text and the current unit drawn in the
// highlight colours, "next" clicked, the unit chosen from its menu, a double-clicked line
// waiting for "next", a text a host replaces from its thread, and an edit committed with
// keypad Enter.

#include <gtest/gtest.h>

#include <thread>

#include "app/elements/file/FileElementView.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "platform/ui/Screen.h"
#include "tests/app/shell_xvfb/ShellXvfbPixels.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/platform/uitoolbox/XScreenshot.h"

namespace {
// The mean column of the pixels in the current unit's dark grey; -1 when none shows.
double darkGreyColumn(const std::vector<uint32_t>& px, int width) {
    double sum = 0;
    int count = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        const uint32_t p = px[i];
        bool grey = true;
        for (int shift : {0, 8, 16}) grey = grey && std::abs(int((p >> shift) & 0xFF) - 0x55) <= 3;
        if (grey) sum += double(int(i) % width), ++count;
    }
    return count > 20 ? sum / count : -1;
}
}  // namespace

TEST(FileElementXvfbTest, TheViewStepsHighlightsChoosesAndCommits) {
    Ref<AppController> c = shellxvfb::launchWithNoLayers();
    Ref<ui::Application> app = ui::Application::sharedApplication();
    Ref<ui::Window> window = ui::Window::initWithContentRect(gfx::Rect(100, 100, 380, 200), ui::kTitledWindowMask);
    window->setContentView(WinFormatSupplierView::initWithFrame(gfx::Rect(0, 0, 380, 200)));
    Ref<FileElement> element = FileElement::make();
    element->setTitle("Text Input");
    fileelementviews::FileViews views = fileelementviews::makeFileView(gfx::Rect(10, 10, 360, 180), element);
    ASSERT_TRUE(views.box && views.back && views.fwd && views.loop && views.unit && views.text);
    window->contentView()->addSubview(views.box);
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return window->isExposed(); }, 20));
    EXPECT_EQ(views.box->title(), "Text Input");
    EXPECT_EQ(views.text->string(), FileElement::kDefaultText);
    EXPECT_EQ(views.text->toolTip(), FileElement::kToolTip);
    EXPECT_EQ(views.unit->frame().y(), views.box->contentView()->frame().height() - 16);

    // The current unit, "Default ", in white on dark grey at the start of the text.
    const int width = int(views.text->bounds().width());
    double before = -1;
    ASSERT_TRUE(
        app->runUntil([&] { return (before = darkGreyColumn(shellxvfb::onScreen(*views.text), width)) >= 0; }, 20));
    ASSERT_EQ(views.text->highlights().size(), 1u);
    EXPECT_EQ(views.text->highlights()[0].location, 0);
    EXPECT_EQ(views.text->highlights()[0].length, 8);

    // "next" twice: the unit is "and", and its highlight is drawn further right.
    for (int i = 0; i < 2; ++i)
        shellxvfb::click(*window, *views.fwd, {views.fwd->bounds().midX(), views.fwd->bounds().midY()});
    EXPECT_EQ(element->currentString(), "and");
    double after = -1;
    EXPECT_TRUE(app->runUntil(
        [&] {
            after = darkGreyColumn(shellxvfb::onScreen(*views.text), width);
            return after > before + 20;
        },
        20))
        << before << " " << after;

    // A host replaces the text from its own thread (the unit stays where it was, inside the
    // second line); the view shows it, the unit menu picks "line end" and a double-click on the
    // third line leaves it waiting until "next".
    std::thread([&] { element->setContentsFromString("first line\nsecond line\nthird"); }).join();
    EXPECT_TRUE(app->runUntil([&] { return views.text->string() == "first line\nsecond line\nthird"; }, 20));
    std::vector<std::string> titles;
    ui::Menu::setTestHandler([&](ui::Menu& menu) -> Ref<ui::MenuItem> {
        for (const auto& item : menu.items()) titles.push_back(item->title());
        return menu.itemWithTitle("line end");
    });
    shellxvfb::click(*window, *views.unit, {views.unit->bounds().width() / 3, views.unit->bounds().midY()});
    ui::Menu::setTestHandler(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"character", "word", "sentence", "line end"}));
    EXPECT_EQ(element->parseMode(), KXStringParser::kLine);
    EXPECT_EQ(element->currentString(), "second line");
    views.text->setSelectedRange(23, 5);  // the word the platform selects on a double-click
    shellxvfb::click(*window, *views.text, {20, views.text->bounds().height() - 20}, 2);
    EXPECT_TRUE(element->textOnDeck());
    EXPECT_TRUE(app->runUntil([&] { return views.text->highlights().size() == 2; }, 20));
    EXPECT_EQ(views.text->highlights()[0].location, 23) << "the waiting line";
    EXPECT_EQ(views.text->highlights()[0].background, ui::Color::deviceRGB(0.75, 0.75, 0, 1));
    EXPECT_EQ(element->currentString(), "second line") << "nothing moves before next";
    shellxvfb::click(*window, *views.fwd, {views.fwd->bounds().midX(), views.fwd->bounds().midY()});
    EXPECT_EQ(element->currentString(), "third");

    // Typing and keypad Enter commit the edit at once (keys go to the view itself: the X server
    // without a window manager gives the window no keyboard focus).
    views.text->setSelectedRange(0, 0);
    views.text->keyDown(ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::A, "A"));
    EXPECT_EQ(element->fileString(), "first line\nsecond line\nthird") << "not before Enter";
    views.text->keyDown(
        ui::Event::keyEvent(ui::EventType::KeyDown, ui::keycode::KeypadEnter, "\x03", ui::kNumericPadKeyMask));
    EXPECT_EQ(element->fileString(), "Afirst line\nsecond line\nthird");
    window->close();
    element->prepareToBeDeleted();
    c->tearDown();
}
