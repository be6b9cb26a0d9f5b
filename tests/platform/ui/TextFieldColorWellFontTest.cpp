// Text field selection, overlay drawing and the turned field, the colour well and its panel, and the shared
// font manager's panel changes reaching its target.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "platform/ui/Application.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/gfx/Context.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;
using gfx::Rect;

namespace {
// A text field that counts its overlay calls, keeps the last dirty rectangle and paints a 4 by 4
// red square at its origin, whose place in a shot shows which way up the overlay's coordinates
// run.
class OutlinedField : public TextField {
public:
    int overlays = 0;
    Rect lastDirty;
    void drawOverlay(const Rect& dirty, gfx::Context& ctx) override {
        ++overlays;
        lastDirty = dirty;
        ctx.setFillColor(Color::redColor());
        ctx.fillRect(Rect(0, 0, 4, 4));
    }

protected:
    using TextField::TextField;
    friend struct ::ObjectFactory;
};

// The box around the dark pixels of a shot, 3 pixels in from its edges (inside the frame).
QRect inkOf(const QImage& shot) {
    // Starts as a null rectangle, which united ignores, so the first dark pixel sets the box by
    // itself and a shot without dark pixels gives an empty one. Dark means a channel sum under
    // 300: a grey of 99 counts, one of 100 does not.
    QRect ink;
    for (int y = 3; y < shot.height() - 3; ++y)
        for (int x = 3; x < shot.width() - 3; ++x)
            if (const QColor c = shot.pixelColor(x, y); c.red() + c.green() + c.blue() < 300)
                ink = ink.united(QRect(x, y, 1, 1));
    return ink;
}

class UIControlsTest : public ::testing::Test {
protected:
    void SetUp() override { app = Application::sharedApplication(); }
    // Showing a panel queues its activation. Delivered in a later test's event loop, after the
    // panel has gone, it deactivates the application and so closes that test's pop-up menus.
    void TearDown() override { QCoreApplication::processEvents(); }
    Ref<Application> app;
};
}  // namespace

TEST_F(UIControlsTest, SelectTextSelectsAllOfASelectableField) {
    struct Case {
        const char* name;
        bool editable, selectable;
        bool selects;
    } cases[] = {
        {"editable", true, true, true},
        {"selectable only", false, true, true},
        {"plain label", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<TextField> f = TextField::initWithFrame(Rect(0, 0, 120, 22));
        f->setEditable(c.editable);
        f->setSelectable(c.selectable);
        f->setStringValue("hello world");
        f->selectText();
        auto* edit = static_cast<QLineEdit*>(detail::widgetOf(f.get()));
        // Compares two truth values, so the plain label passes only when its text is not selected
        // as a whole.
        EXPECT_EQ(edit->selectedText() == "hello world", c.selects);
        EXPECT_EQ(f->stringValue(), "hello world");
    }
}

TEST_F(UIControlsTest, OverlayDrawsOverTheFieldInViewCoordinates) {
    Ref<OutlinedField> f = makeObject<OutlinedField>(Rect(0, 0, 60, 20));
    f->setStringValue("abc");
    QImage shot = detail::widgetOf(f.get())->grab().toImage();
    // Also makes sure that one view unit is one pixel of the shot, which the pixel positions below
    // rely on.
    ASSERT_EQ(shot.size(), QSize(60, 20));
    EXPECT_GE(f->overlays, 1);
    EXPECT_EQ(f->lastDirty, Rect(0, 0, 60, 20));
    // Unflipped: the square sits at the bottom left.
    EXPECT_EQ(shot.pixelColor(1, 18), QColor(Qt::red));
    // Shot rows count from the top, so row 18 of 20 is near the view's bottom. A red pixel up here
    // would mean that the overlay was drawn upside down.
    EXPECT_NE(shot.pixelColor(1, 1), QColor(Qt::red));
}

// Compares the shape of the text's ink box: wider than tall when upright, taller than wide when
// turned. The field is shot plain, turned, being edited, and after the edit.
TEST_F(UIControlsTest, ATurnedFieldReadsUpwardsUntilItIsEdited) {
    Ref<Window> w = Window::initWithContentRect(Rect(0, 0, 200, 200), kTitledWindowMask);
    w->setContentView(View::make());
    Ref<TextField> f = TextField::initWithFrame(Rect(10, 10, 24, 150));
    w->contentView()->addSubview(f);
    f->setStringValue("hello world");
    int actions = 0;
    f->setAction(Action([&](Object*) { ++actions; }));
    w->makeKeyAndOrderFront();
    ASSERT_TRUE(app->runUntil([&] { return w->isExposed(); }, 5));
    auto* edit = static_cast<QLineEdit*>(detail::widgetOf(f.get()));
    // The window's own focus, not the field's (the only focusable widget takes it on activation).
    w->makeFirstResponder(nullptr);
    // Focus changes arrive through the event loop, and a focused field would draw as the upright
    // editor, so the shots wait for them.
    ASSERT_TRUE(app->runUntil([&] { return !edit->hasFocus(); }, 5));
    const auto ink = [&] { return inkOf(edit->grab().toImage()); };

    const QRect upright = ink();
    ASSERT_FALSE(upright.isEmpty());
    EXPECT_GT(upright.width(), upright.height()) << "a plain field draws upright";
    f->setTurned(true);
    const QRect turned = ink();
    ASSERT_FALSE(turned.isEmpty());
    EXPECT_GT(turned.height(), 2 * turned.width()) << "the text runs along the field";
    // Rows of the shot grow downward, so a centre below row 75 of 150 puts the text in the lower
    // half.
    EXPECT_GT(turned.center().y(), 150 / 2) << "and starts at the bottom, reading upwards";

    // Edited, the field is the upright editor, and typing sets its value.
    ASSERT_TRUE(w->makeFirstResponder(f.get()));
    ASSERT_TRUE(app->runUntil([&] { return edit->hasFocus(); }, 5));
    const QRect editing = ink();
    EXPECT_GT(editing.width(), editing.height());
    // Moving the cursor also drops any selection, so the typed "ok " goes in front of the text
    // instead of replacing it.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, "ok ");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f->stringValue(), "ok hello world");
    EXPECT_EQ(actions, 1);
    w->makeFirstResponder(nullptr);
    ASSERT_TRUE(app->runUntil([&] { return !edit->hasFocus(); }, 5));
    const QRect after = ink();
    EXPECT_GT(after.height(), 2 * after.width()) << "turned again once the editing ended";
    w->close();
}

// Opens the panel with a press and follows the action count: none on opening, none while the
// panel's colour changes, one when the panel is accepted.
TEST_F(UIControlsTest, ColorWellPanelRunsTheActionOnlyWhenTheUserPicks) {
    struct Case {
        const char* name;
        bool enabled;
        bool opens;
    } cases[] = {{"enabled", true, true}, {"disabled", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<ColorWell> well = ColorWell::initWithFrame(Rect(0, 0, 44, 23));
        int actions = 0;
        well->setAction(Action([&](Object*) { ++actions; }));
        well->setColor(Color::blueColor());
        well->setEnabled(c.enabled);
        EXPECT_EQ(well->color(), Color::blueColor());
        well->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {10, 10}));
        EXPECT_EQ(well->isActive(), c.opens);
        auto* dialog = detail::widgetOf(well.get())->findChild<QColorDialog*>();
        // Fatal, and checked both ways: a disabled well must not even create the dialog. The loop
        // then leaves that case before it uses the pointer.
        ASSERT_EQ(dialog != nullptr, c.opens);
        EXPECT_EQ(actions, 0);
        if (!dialog) continue;
        EXPECT_EQ(dialog->currentColor(), QColor(Qt::blue));
        dialog->setCurrentColor(QColor(255, 0, 0, 128));
        EXPECT_EQ(actions, 0) << "browsing in the panel is not a pick";
        dialog->accept();
        EXPECT_EQ(actions, 1);
        // Red is the highest byte and alpha the lowest, so 255, 0, 0, 128 packs to FF 00 00 80:
        // the alpha picked in the panel is kept.
        EXPECT_EQ(well->color().rgba8(), 0xFF000080u);
        EXPECT_FALSE(well->isActive());
    }
}

TEST_F(UIControlsTest, ColorWellTakesItsOpenPanelAlong) {
    Ref<ColorWell> well = ColorWell::initWithFrame(Rect(0, 0, 44, 23));
    well->activate();
    // A QPointer turns null when its object is deleted, so the last check can ask about the dialog
    // after the well has gone; a plain pointer would be left dangling.
    QPointer<QColorDialog> dialog = detail::widgetOf(well.get())->findChild<QColorDialog*>();
    ASSERT_TRUE(dialog);
    well->setColor(Color::greenColor());
    EXPECT_EQ(dialog->currentColor(), QColor(Qt::green));
    // Drops the test's reference, the last one to the well, so that the well and its open panel
    // are destroyed here.
    well.reset();
    EXPECT_TRUE(dialog.isNull());
}

namespace ui {
// Lets a failed comparison print the fonts in words. GoogleTest finds it through the argument's
// namespace, so it has to stand in ui beside Font.
void PrintTo(const Font& f, std::ostream* os) {
    *os << f.familyName() << " " << f.pointSize() << (f.bold() ? " bold" : "") << (f.italic() ? " italic" : "");
}
}  // namespace ui

namespace {
// A target that reacts as a text view would: told of a change, it asks the manager to convert its
// own font and keeps the result. The notice itself carries no font.
struct FontTarget : FontChanging {
    // Differs from the panel's starting font in family, size and slant, so a property copied over
    // by mistake shows in the result.
    Font own{"DejaVu Sans Mono", 13, false, true};
    int calls = 0;
    std::optional<Font> converted;
    void changeFont(FontManager& sender) override {
        ++calls;
        converted = sender.convertFont(own);
    }
};

// Finds the shared panel among the application's top-level widgets, as the test has no other
// handle on it. The list includes hidden windows, so finding it does not mean that it is visible.
QFontDialog* fontPanel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFontDialog*>(w)) return d;
    return nullptr;
}
}  // namespace

// Only what the user changed in the panel is applied to the target's font.
TEST_F(UIControlsTest, FontPanelChangesReachTheTargetConverted) {
    // Each panel font differs from the selected "DejaVu Sans" 12 in one property. In the "family"
    // case the panel's size stays 12, so the target keeps its own 13 and takes only the new
    // family.
    struct Case {
        const char* name;
        QFont panel;
        Font expected;
    } cases[] = {
        {"size", QFont("DejaVu Sans", 20), Font("DejaVu Sans Mono", 20, false, true)},
        {"family", QFont("DejaVu Serif", 12), Font("DejaVu Serif", 13, false, true)},
        {"bold", QFont("DejaVu Sans", 12, QFont::Bold), Font("DejaVu Sans Mono", 13, true, true)},
    };
    FontManager& manager = FontManager::shared();
    // The manager and its panel are shared: however the test ends, the panel is closed and
    // no target is left set.
    struct Restore {
        FontManager& manager;
        ~Restore() {
            if (QFontDialog* panel = fontPanel()) panel->hide();
            manager.setTarget({});
        }
    } restore{manager};
    auto target = std::make_shared<FontTarget>();
    manager.setTarget(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        target->calls = 0;
        // Sets the starting point that changes are measured from, which also undoes what the
        // previous case did to the panel.
        manager.setSelectedFont(Font("DejaVu Sans", 12), false);
        manager.orderFrontFontPanel();
        EXPECT_TRUE(manager.isFontPanelVisible());
        QFontDialog* panel = fontPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->currentFont().family(), "DejaVu Sans");
        EXPECT_EQ(target->calls, 0) << "selecting is not a change";
        // With nothing changed in the panel yet, a conversion must give back the same font.
        std::optional<Font> unchanged = manager.convertFont(target->own);
        ASSERT_TRUE(unchanged);
        EXPECT_EQ(*unchanged, target->own);

        panel->setCurrentFont(c.panel);
        // At least one, as a single change of the dialog's font may be reported more than once.
        ASSERT_GE(target->calls, 1);
        ASSERT_TRUE(target->converted);
        EXPECT_EQ(*target->converted, c.expected);
    }
    // What the user did in the panel has not altered the manager's record of the selected font.
    EXPECT_EQ(manager.selectedFont(), Font("DejaVu Sans", 12));
    EXPECT_FALSE(manager.isMultiple());

    // A panel change after the target went away reaches nobody and still converts.
    target.reset();
    // The manager does not keep its target alive: once the test lets go of it, the target is gone.
    EXPECT_FALSE(manager.target());
    fontPanel()->setCurrentFont(QFont("DejaVu Serif", 30));
    std::optional<Font> later = manager.convertFont(Font("DejaVu Sans", 12));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->pointSize(), 30);
}
