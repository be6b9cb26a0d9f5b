// Menus: items fire their actions (and not for a gone target), shown menus are real Qt
// menus whose chosen item runs, key equivalents find their item, attributed titles reach the
// shown menu and a pop-up button's list.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "platform/ui/private/QtBridge.h"
#include "platform/ui/private/ViewBacking.h"

using namespace ui;

namespace {
// Counts the calls and keeps the tag of the last sender, so a test can tell both that an action
// ran and which item ran it. The constructor is protected, so instances come from `make()`, and
// the `Ref` it returns can be dropped to play a target that has gone.
class Target : public Object {
public:
    static Ref<Target> make() { return makeObject<Target>(); }
    void chosen(MenuItem* sender) {
        ++calls;
        // A null sender gives -1, which differs from the 0 that tests reset `lastTag` to and from
        // the tags they set.
        lastTag = sender ? sender->tag() : -1;
    }
    int calls = 0;
    long lastTag = 0;

protected:
    Target() = default;
    friend struct ::ObjectFactory;
};

// Runs step on the menu that is showing, every 5 ms, until it answers true. Polling stops
// when the answer is dropped, so a menu that closed early leaves nothing to act in later tests.
using Poll = std::unique_ptr<QTimer>;
// `popUpMenuPositioningItem` returns only once the menu has closed, so the test cannot act on it
// from the next statement. The timer is started beforehand and ticks in the event loop that runs
// while the menu is open. The caller must keep the returned pointer for that long: dropping it
// destroys the timer, and then nothing closes the menu.
[[nodiscard]] Poll whileShown(std::function<bool(QMenu*)> step) {
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    // `step` is copied into the lambda because it runs after this function has returned. The
    // connection belongs to the timer and ends with it, so the raw `timer` pointer cannot outlive
    // its object here.
    QObject::connect(poll.get(), &QTimer::timeout, [timer = poll.get(), step, ticks = 0]() mutable {
        // 400 ticks of 5 ms make the two seconds. They count from the start of the poll, even
        // while no menu shows. Without the limit, a step that keeps answering false would leave
        // the test waiting for good.
        if (++ticks > 400) {  // two seconds: give up and close whatever shows
            if (QWidget* w = QApplication::activePopupWidget()) w->close();
            timer->stop();
            return;
        }
        // Null when no popup shows or when the popup is not a menu; the tick is then skipped and
        // the next one looks again.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && step(menu)) timer->stop();
    });
    poll->start();
    return poll;
}

// Compares the whole text and looks at this menu's own actions only, not into submenus. The first
// match wins, and null means there is none.
QAction* actionTitled(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

// Chooses the item titled `title` in the menu that is showing, once it shows.
[[nodiscard]] Poll chooseWhenShown(const QString& title) {
    return whileShown([title](QMenu* menu) {
        QAction* a = actionTitled(menu, title);
        if (!a) return false;
        // Return triggers the active action, so the action has to be made active first. Sending
        // the key takes the menu through its own handling of a choice, which also closes it, and
        // `sendEvent` delivers it before returning.
        menu->setActiveAction(a);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
        return true;
    });
}
}  // namespace

TEST(MenuTest, ItemsRunTheirActionsWhileTheTargetLives) {
    Ref<Target> target = Target::make();
    Ref<Menu> menu = Menu::initWithTitle("File");
    Ref<MenuItem> open = menu->addItemWithTitle("Open", Action::bind(target, &Target::chosen), "o");
    open->setTag(7);
    menu->addSeparatorItem();
    Ref<MenuItem> disabled = menu->addItemWithTitle("Disabled", Action::bind(target, &Target::chosen));
    disabled->setEnabled(false);

    // `open` carries tag 7, so a `lastTag` of 7 proves that the item itself was passed as the
    // sender.
    EXPECT_TRUE(open->performAction());
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(target->lastTag, 7);
    EXPECT_FALSE(disabled->performAction());
    EXPECT_FALSE(menu->itemAtIndex(1)->performAction());  // separator
    // Still 1: neither the disabled item nor the separator reached the target.
    EXPECT_EQ(target->calls, 1);

    EXPECT_EQ(menu->itemWithTag(7), open);
    // Separators take up an index: "Open" is 0, the separator 1 and "Disabled" 2.
    EXPECT_EQ(menu->indexOfItemWithTitle("Disabled"), 2);
    EXPECT_EQ(menu->indexOfItemWithTitle("Nope"), kNotFound);
    EXPECT_EQ(menu->itemAtIndex(99), nullptr);

    // An item belongs to one menu at a time.
    Ref<Menu> other = Menu::initWithTitle("Other");
    // `open` still belongs to `menu`, so this call changes nothing. The same call works below once
    // the item has been removed from its first menu.
    other->addItem(open);
    EXPECT_EQ(other->numberOfItems(), 0);
    menu->removeItem(open);
    other->addItem(open);
    EXPECT_EQ(open->menu(), other.get());

    // Gone target: nothing runs, nothing crashes.
    target.reset();
    // The bound action does not keep its target alive: the test held the last reference, so the
    // item finds no target and answers false.
    EXPECT_FALSE(open->performAction());
    // A target-less action always runs.
    int plain = 0;
    Ref<MenuItem> free = MenuItem::initWithTitle("Free", Action([&](Object*) { ++plain; }));
    EXPECT_TRUE(free->performAction());
    EXPECT_EQ(plain, 1);
}

// The event goes to the menu bar while the matching items sit in its "Edit" submenu, so the search
// has to descend.
TEST(MenuTest, KeyEquivalentsFindTheirItemInSubmenus) {
    Ref<Target> target = Target::make();
    Ref<Menu> bar = Menu::initWithTitle("Main");
    Ref<Menu> edit = Menu::initWithTitle("Edit");
    edit->addItemWithTitle("Copy", Action::bind(target, &Target::chosen), "c")->setTag(1);
    edit->addItemWithTitle("Redo", Action::bind(target, &Target::chosen), "Z")->setTag(2);
    Ref<MenuItem> editItem = bar->addItemWithTitle("Edit");
    editItem->setSubmenu(edit);
    EXPECT_EQ(edit->supermenu(), bar.get());

    struct Case {
        std::string chars;
        uint32_t mods;
        bool handled;
        long tag;
    };
    // The modifiers must match exactly: adding Alternate to Command+C finds nothing. An upper-case
    // equivalent stands for Shift as well, so "Z" needs Command and Shift, and a plain Command+"z"
    // does not reach "Redo".
    const Case cases[] = {
        {"c", kCommandKeyMask, true, 1},
        {"c", 0, false, 0},
        {"c", kCommandKeyMask | kAlternateKeyMask, false, 0},
        {"Z", kCommandKeyMask | kShiftKeyMask, true, 2},
        {"z", kCommandKeyMask, false, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each row, or an unhandled event would still show the tag left by the row
        // before it.
        target->lastTag = 0;
        // The key code is C in all rows, even those for "Z", so the match is shown to depend on
        // the characters.
        Event e = Event::keyEvent(EventType::KeyDown, keycode::C, c.chars, c.mods);
        EXPECT_EQ(bar->performKeyEquivalent(e), c.handled) << c.chars << " " << c.mods;
        EXPECT_EQ(target->lastTag, c.tag) << c.chars << " " << c.mods;
    }
}

TEST(MenuTest, PopUpShowsARealMenuAndRunsTheChosenItem) {
    Ref<Application> app = Application::sharedApplication();
    Ref<Target> target = Target::make();
    Ref<Menu> menu = Menu::initWithTitle("Choices");
    menu->addItemWithTitle("One", Action::bind(target, &Target::chosen))->setTag(1);
    Ref<Menu> sub = Menu::initWithTitle("More");
    menu->addItemWithTitle("More")->setSubmenu(sub);
    menu->addItemWithTitle("Two", Action::bind(target, &Target::chosen))->setTag(2);

    // Has to be set up before the menu is popped up, since the next call blocks until a choice is
    // made.
    Poll choosing = chooseWhenShown("Two");
    Ref<View> anchor = View::initWithFrame(gfx::Rect(0, 0, 100, 100));
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {10, 10}, anchor.get()));
    // The action has already run when the pop-up call returns, and the chosen item can still be
    // read as the highlighted one after closing.
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(target->lastTag, 2);
    ASSERT_TRUE(menu->highlightedItem());
    EXPECT_EQ(menu->highlightedItem()->title(), "Two");

    // Dismissed without a choice.
    Poll closing = whileShown([](QMenu* shown) { return shown->close(); });
    // False tells a dismissed menu from a chosen item. The earlier poll stopped its timer after
    // choosing "Two", so it does not act on this second showing.
    EXPECT_FALSE(menu->popUpMenuPositioningItem(nullptr, {10, 10}, nullptr));
    EXPECT_EQ(target->calls, 1);
}

namespace {
// Fills the menu with `count` items named by index, stopping after `stopAfter`.
class Filler : public Object, public MenuDelegate {
public:
    static Ref<Filler> make() { return makeObject<Filler>(); }
    // Not reset between the rows of the test, unlike `updated`; the test compares it with a count
    // taken just before showing.
    void menuNeedsUpdate(Menu*) override { ++needsUpdate; }
    long numberOfItemsInMenu(Menu*) override { return count; }
    // False ends the updating after the current item. With `stopAfter` 2, index 0 gives 1 < 2 and
    // goes on, index 1 gives 2 < 2 and stops, so two items are updated.
    bool updateItem(Menu*, MenuItem* item, long index, bool) override {
        item->setTitle("Item " + std::to_string(index));
        item->setTag(index);
        ++updated;
        return index + 1 < stopAfter;
    }
    void menuWillOpen(Menu*) override { events += "open "; }
    void menuDidClose(Menu*) override { events += "close"; }
    long count = 3, stopAfter = 1000;
    int needsUpdate = 0, updated = 0;
    std::string events;

protected:
    Filler() = default;
    friend struct ::ObjectFactory;
};
}  // namespace

TEST(MenuTest, DelegatesShapeTheMenuBeforeItShows) {
    Ref<Application> app = Application::sharedApplication();
    Ref<Menu> menu = Menu::initWithTitle("Dynamic");
    // Five items to start with, so the first row, asking for three, has to remove two.
    for (const char* t : {"a", "b", "c", "d", "e"}) menu->addItemWithTitle(t);
    Ref<Filler> filler = Filler::make();
    menu->setDelegate(filler);
    EXPECT_EQ(menu->delegate(), filler);

    struct Case {
        long count, stopAfter;
        long items;
        int updated;
    };
    // The order of the rows matters, since each starts from the items the previous one left. The
    // -1 row expects 6 items because the row before it made 6, and the last row grows the menu
    // from 4 to the cap of 100000 while updating a single item.
    const Case cases[] = {
        {3, 1000, 3, 3},           // extra items go
        {6, 1000, 6, 6},           // missing ones are added
        {-1, 1000, 6, 0},          // no answer: unchanged
        {4, 2, 4, 2},              // updating stops when the delegate says so
        {1L << 40, 1, 100000, 1},  // an absurd count is capped
    };
    for (const Case& c : cases) {
        filler->count = c.count;
        filler->stopAfter = c.stopAfter;
        filler->updated = 0;
        menu->update();
        EXPECT_EQ(menu->numberOfItems(), c.items) << c.count;
        EXPECT_EQ(filler->updated, c.updated) << c.count;
        EXPECT_EQ(menu->itemAtIndex(0)->title(), "Item 0") << c.count;
    }

    // Showing runs the hooks on the menu and its submenus; the chosen item is the delegate's.
    filler->count = 3;
    // The menu still holds 100000 items here. Showing it below asks the delegate again and cuts it
    // to three, and the raised limit lets all three be updated.
    filler->stopAfter = 1000;
    Ref<Menu> sub = Menu::initWithTitle("Sub");
    Ref<Filler> subFiller = Filler::make();
    // `sub` starts empty, so any items found in it later came from this delegate.
    subFiller->count = 2;
    sub->setDelegate(subFiller);
    Ref<Menu> outer = Menu::initWithTitle("Outer");
    outer->addItemWithTitle("Sub")->setSubmenu(sub);
    outer->addItemWithTitle("Pick", Action([](Object*) {}));
    Poll picking = chooseWhenShown("Pick");
    EXPECT_TRUE(outer->popUpMenuPositioningItem(nullptr, {10, 10}, nullptr));
    // The choice was made in `outer` without opening `sub`, yet `sub` is filled: showing a menu
    // updates its submenus too, and asks the delegate of this one once.
    EXPECT_EQ(sub->numberOfItems(), 2);
    EXPECT_EQ(subFiller->needsUpdate, 1);

    // Taken as a baseline, so the check does not depend on how often the `update()` calls above
    // ran the hook.
    const int before = filler->needsUpdate;
    Poll choosing = chooseWhenShown("Item 2");
    EXPECT_TRUE(menu->popUpMenuPositioningItem(nullptr, {10, 10}, nullptr));
    EXPECT_EQ(filler->needsUpdate, before + 1);
    // `events` has not been cleared since the delegate was made, so this also shows that the plain
    // `update()` calls ran neither the open nor the close hook.
    EXPECT_EQ(filler->events, "open close");
    ASSERT_TRUE(menu->highlightedItem());
    EXPECT_EQ(menu->highlightedItem()->tag(), 2);

    // Held weakly; objects that are not menu delegates are ignored.
    filler.reset();
    EXPECT_EQ(menu->delegate(), nullptr);
    Ref<Target> other = Target::make();
    // `Target` is an object without the `MenuDelegate` interface, so the update that follows
    // leaves the three items as they are.
    menu->setDelegate(other);
    menu->update();
    EXPECT_EQ(menu->numberOfItems(), 3);
}

namespace {
// What the real menu held for the item titled "Styled", next to the plain "Plain".
struct Shown {
    QFont plainFont, styledFont;
    // -1 means that no picture was taken. It fails both the check for more than 20 red pixels and
    // the check for exactly 0, so a menu that did not show cannot pass for one without red.
    int redPixels = -1;
};

// Shows the menu, reads the fonts and counts red pixels from inside the poll, then closes it. The
// lambda may write to the local `shown` by reference because the pop-up call does not return
// before the menu has closed.
Shown showAndLook(Menu& menu) {
    Shown shown;
    Poll looking = whileShown([&shown](QMenu* qm) {
        QAction* plain = actionTitled(qm, "Plain");
        QAction* styled = actionTitled(qm, "Styled");
        if (!plain || !styled) return false;
        shown.plainFont = plain->font();
        shown.styledFont = styled->font();
        qm->setActiveAction(plain);  // so the styled item is drawn unhighlighted
        const QImage image = qm->grab().toImage();
        shown.redPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts nearly pure red only: (255, 0, 0) passes, while a blended glyph edge such
                // as (255, 128, 128) does not.
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++shown.redPixels;
            }
        // Lets the blocked pop-up call return.
        qm->close();
        return true;
    });
    menu.popUpMenuPositioningItem(nullptr, {10, 10}, nullptr);
    return shown;
}
}  // namespace

TEST(MenuTest, AttributedTitlesShowInTheirFontAndColourUntilCleared) {
    Ref<Application> app = Application::sharedApplication();
    Ref<Menu> menu = Menu::initWithTitle("Styles");
    menu->addItemWithTitle("Plain");
    Ref<MenuItem> styled = menu->addItemWithTitle("Styled");
    TextAttributes attributes;
    // Large and bold, so that both the size and the weight can be told from the font of "Plain".
    attributes.font = Font("DejaVu Sans", 24, true);
    attributes.foregroundColor = Color::redColor();
    Ref<AttributedString> title = AttributedString::initWithString("Styled", attributes);
    styled->setAttributedTitle(title);
    title->appendString(" later");  // the item holds its own copy
    ASSERT_TRUE(styled->attributedTitle());
    EXPECT_EQ(styled->attributedTitle()->string(), "Styled");
    EXPECT_EQ(menu->itemWithTitle("Styled"), styled);

    Shown on = showAndLook(*menu);
    EXPECT_TRUE(on.styledFont.bold());
    EXPECT_GT(on.styledFont.pointSizeF(), on.plainFont.pointSizeF());
    EXPECT_FALSE(on.plainFont.bold());
    // A loose bound, so the test does not hang on the exact shape of the glyphs.
    EXPECT_GT(on.redPixels, 20);

    // A pop-up button's list shows the same.
    Ref<PopUpButton> popup = PopUpButton::initWithFrame(gfx::Rect(0, 0, 120, 24));
    popup->setMenu(menu);
    // The rows of the combo box's model are read directly, without opening the list. They follow
    // the menu's order: 0 is "Plain" and 1 is "Styled".
    auto* model = qobject_cast<QStandardItemModel*>(static_cast<QComboBox*>(detail::widgetOf(popup.get()))->model());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->item(1)->text(), "Styled");
    EXPECT_EQ(model->item(1)->font(), on.styledFont);
    EXPECT_EQ(model->item(1)->foreground().color(), QColor(255, 0, 0));
    // An unstyled row carries no colour at all rather than a copy of the default one.
    EXPECT_FALSE(model->item(0)->data(Qt::ForegroundRole).isValid());

    // Cleared (by nothing or by an empty string): drawn like any other item again.
    for (Ref<AttributedString> clear : {Ref<AttributedString>(), AttributedString::initWithString("")}) {
        // Set again in each round so that there is something to clear. `title` reads "Styled
        // later" by now, but after clearing the menu has to show "Styled" again, or `showAndLook`
        // would not find the item and `redPixels` would stay -1.
        styled->setAttributedTitle(title);
        styled->setAttributedTitle(clear);
        EXPECT_EQ(styled->attributedTitle(), nullptr);
        Shown off = showAndLook(*menu);
        EXPECT_EQ(off.styledFont, off.plainFont);
        EXPECT_EQ(off.redPixels, 0);
    }
    // Brings the pop-up button's list in line with the changed item. The font and colour entries
    // must then be gone, not merely set to default values.
    popup->synchronizeTitlesAndSelection();
    EXPECT_FALSE(model->item(1)->data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model->item(1)->data(Qt::FontRole).isValid());
}

TEST(MenuTest, MenuFontReachesItsItemsSubmenusAndPopUpLists) {
    Ref<Application> app = Application::sharedApplication();
    Ref<Menu> menu = Menu::initWithTitle("Fonts");
    menu->addItemWithTitle("Plain");
    Ref<MenuItem> styled = menu->addItemWithTitle("Styled");
    TextAttributes attributes;
    // Differs from the menu's font in size and weight, so the checks can tell which of the two an
    // item ended up with.
    attributes.font = Font("DejaVu Sans", 24, true);
    styled->setAttributedTitle(AttributedString::initWithString("Styled", attributes));
    Ref<Menu> sub = Menu::initWithTitle("Sub");
    sub->addItemWithTitle("Inner");
    menu->addItemWithTitle("More")->setSubmenu(sub);
    const Font small("DejaVu Sans", 9, false);
    menu->setFont(small);

    QFont menuFont, subFont, styledFont;
    // Answers false until the submenu and the styled item are there, so no font is read from a
    // half-found menu. The submenu's font is read without opening it.
    Poll looking = whileShown([&](QMenu* qm) {
        menuFont = qm->font();
        QAction* more = actionTitled(qm, "More");
        if (!more || !more->menu() || !actionTitled(qm, "Styled")) return false;
        subFont = more->menu()->font();
        styledFont = actionTitled(qm, "Styled")->font();
        qm->close();
        return true;
    });
    menu->popUpMenuPositioningItem(nullptr, {10, 10}, nullptr);
    EXPECT_EQ(menuFont, detail::qfont(small));
    EXPECT_EQ(subFont, detail::qfont(small));  // no font of its own: the menu's
    // An item's own attributed font wins over the font of its menu; the pop-up list below follows
    // the same rule.
    EXPECT_EQ(styledFont, detail::qfont(*attributes.font));

    Ref<PopUpButton> popup = PopUpButton::initWithFrame(gfx::Rect(0, 0, 120, 24));
    popup->setMenu(menu);
    auto* model = qobject_cast<QStandardItemModel*>(static_cast<QComboBox*>(detail::widgetOf(popup.get()))->model());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->item(0)->font(), detail::qfont(small));
    EXPECT_EQ(model->item(1)->font(), detail::qfont(*attributes.font));

    // Without a menu font the list has no font entry for "Plain" once it is synchronized.
    menu->setFont(std::nullopt);
    popup->synchronizeTitlesAndSelection();
    EXPECT_FALSE(model->item(0)->data(Qt::FontRole).isValid());
}
