// Whole-tree operations on platform menus, their other additions, and the themed pop-up cell.

#include <gtest/gtest.h>

#include "app/foundation/menus/KXNSPopUpButtonCell.h"
#include "app/foundation/menus/NSMenuAdditions.h"
#include "tests/app/foundation/controls/ThemeTestSupport.h"

using ui::Menu;
using ui::MenuItem;

namespace {
// Has no content, so two instances differ by identity alone.
struct Key : Object {};

// Alpha, Beta (Beta1, Beta2), Gamma (Gamma1), then a separator.
struct Tree {
    Ref<Menu> menu = Menu::initWithTitle("Top");
    Ref<MenuItem> alpha, beta, beta1, beta2, gamma, gamma1;
    // Leaves are numbered depth first, and an item with a submenu gets no number of its own: Alpha
    // 0, Beta1 1, Beta2 2, Gamma1 3, separator 4. The expected indexes in the tests follow from
    // this order, so adding an item here shifts them.
    Tree() {
        alpha = menu->addItemWithTitle("Alpha");
        beta = menu->addItemWithTitle("Beta");
        beta->setSubmenu(Menu::initWithTitle("B"));
        beta1 = beta->submenu()->addItemWithTitle("Beta1");
        // The leading spaces are part of the title. They let the indented-title lookup be tested
        // with plain "Beta2".
        beta2 = beta->submenu()->addItemWithTitle("  Beta2");
        gamma = menu->addItemWithTitle("Gamma");
        gamma->setSubmenu(Menu::initWithTitle("G"));
        gamma1 = gamma->submenu()->addItemWithTitle("Gamma1");
        menu->addSeparatorItem();
        alpha->setTag(-1);
        gamma1->setRepresentedValue(Value("gamma one"));
    }
    // States of the four titled leaves in numbering order, so position n in the result is leaf n.
    // The separator is left out.
    std::vector<ui::ControlState> states() const {
        return {alpha->state(), beta1->state(), beta2->state(), gamma1->state()};
    }
};
}  // namespace

TEST(MenuAdditions, NumbersLeavesDepthFirstAndFindsAcrossSubmenus) {
    Tree t;
    using S = ui::ControlState;
    EXPECT_EQ(menus::hierSelectItem(*t.menu, t.alpha), 0);  // later submenus do not reset it
    EXPECT_EQ(t.states(), (std::vector<S>{S::On, S::Off, S::Off, S::Off}));
    // Selecting a leaf also switches off the one selected before, even though Alpha sits in a
    // different menu from Gamma1.
    EXPECT_EQ(menus::hierSelectItem(*t.menu, t.gamma1), 3);
    EXPECT_EQ(t.states(), (std::vector<S>{S::Off, S::Off, S::Off, S::On}));
    menus::hierSelectItemAtIndex(*t.menu, 2);
    EXPECT_EQ(t.states(), (std::vector<S>{S::Off, S::Off, S::On, S::Off}));

    struct Case {
        const char* what;
        int32_t got, want;
    };
    auto stranger = MenuItem::initWithTitle("Stranger");
    // Gamma has no number itself and answers with that of its first leaf, Gamma1, hence 3 for
    // both. The count of 5 is the four titled leaves plus the separator.
    const Case cases[] = {
        {"leaf in a later submenu", menus::hierIndexOfItem(*t.menu, t.gamma1.get()), 3},
        {"item with a submenu: its first leaf", menus::hierIndexOfItem(*t.menu, t.gamma.get()), 3},
        {"title in a later submenu", menus::hierIndexOfItemWithTitle(*t.menu, "Gamma1"), 3},
        {"title of an item with a submenu", menus::hierIndexOfItemWithTitle(*t.menu, "Gamma"), 3},
        {"not in the menu", menus::hierIndexOfItem(*t.menu, stranger.get()), -1},
        {"leaves and separators", menus::hierNumberOfItems(*t.menu), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    EXPECT_EQ(menus::hierItemAtIndex(*t.menu, 1), t.beta1);
    // An index past the last leaf, which is 4 here, gives null.
    EXPECT_EQ(menus::hierItemAtIndex(*t.menu, 9), nullptr);
    EXPECT_EQ(menus::hierItemWithTitle(*t.menu, "Beta"), t.beta);
    EXPECT_EQ(menus::hierItemWithIndentedTitle(*t.menu, "Beta2"), t.beta2);
    EXPECT_EQ(menus::hierItemWithTag(*t.menu, -1), t.alpha);  // the tag is widened with its sign
    EXPECT_EQ(menus::hierItemWithRepresentedObject(*t.menu, Value("gamma one")), t.gamma1);
    int32_t counter = 10;  // carrying a caller's counter
    // Numbering starts at the caller's value instead of 0: Beta2 is leaf 2, so 10 + 2 = 12.
    EXPECT_EQ(menus::hierIndexOfItemCarryIndex(*t.menu, t.beta2.get(), &counter), 12);

    EXPECT_TRUE(menus::hierRemoveItem(*t.menu, t.beta1));
    // The second removal reports false because the item has left the tree. The object itself lives
    // on through t.beta1.
    EXPECT_FALSE(menus::hierRemoveItem(*t.menu, t.beta1));
    EXPECT_EQ(t.beta->submenu()->numberOfItems(), 1);
}

TEST(MenuAdditions, MovesSortsTracesAndClearsMenus) {
    Tree t;
    std::vector<menus::Item> path;
    menus::tracePathToMenuItem(*t.menu, t.gamma1, &path);
    // The path lists the items to open on the way down. The item searched for is not part of it.
    EXPECT_EQ(path, (std::vector<menus::Item>{t.gamma}));

    // Two levels below Alpha: the path holds the one item in between.
    auto sub = Menu::initWithTitle("A");
    auto middle = sub->addItemWithTitle("Middle");
    middle->setSubmenu(Menu::initWithTitle("M"));
    auto deep = middle->submenu()->addItemWithTitle("Deep");
    t.alpha->setSubmenu(sub);
    // The vector still holds Gamma from the first trace, so it is emptied to compare just what the
    // next call writes.
    path.clear();
    // This variant starts from an item rather than a menu, and neither the starting item nor the
    // target appears in the path. From Alpha to Deep that leaves Middle.
    EXPECT_TRUE(menuitems::tracePathToMenuItem(*t.alpha, deep, &path));
    EXPECT_EQ(path, (std::vector<menus::Item>{middle}));
    EXPECT_FALSE(menuitems::tracePathToMenuItem(*t.beta, deep, &path));

    // Both name lists skip the separator. The recursive one puts a parent before its children and
    // keeps the indentation in "  Beta2".
    EXPECT_EQ(menus::allItemNames(*t.menu), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(menus::allItemNamesRecursively(*t.menu),
              (std::vector<std::string>{"Alpha", "Middle", "Deep", "Beta", "Beta1", "  Beta2", "Gamma", "Gamma1"}));

    auto other = Menu::initWithTitle("Other");
    auto x = other->addItemWithTitle("X"), y = other->addItemWithTitle("Y");
    // Moves the items instead of copying them: the source ends up empty and the same objects
    // follow the four top-level items, at indexes 4 and 5.
    menus::addItemsFromNSMenu(*t.menu, other);
    EXPECT_EQ(other->numberOfItems(), 0);
    EXPECT_EQ(t.menu->itemAtIndex(4), x);
    EXPECT_EQ(t.menu->itemAtIndex(5), y);

    // Returns -1 when a has the greater title, which sorts in descending order and brings "Y" to
    // the front.
    menus::shallowSortItemsWithComparator(*t.menu, [](const menus::Item& a, const menus::Item& b) {
        return a->title() > b->title() ? -1 : a->title() < b->title() ? 1 : 0;
    });
    EXPECT_EQ(t.menu->itemAtIndex(0), y);
    EXPECT_EQ(t.beta->submenu()->itemAtIndex(0), t.beta1);  // submenus keep their order

    int chosen = 0;
    // Gives a nested item a working action first, so that the failing performAction below is due
    // to the clearing and shows that it reaches into submenus.
    t.beta1->setAction(ui::Action([&](Object*) { ++chosen; }));
    menus::hierNullifyTargetsAndActions(*t.menu);
    EXPECT_FALSE(t.beta1->performAction());
    EXPECT_EQ(chosen, 0);
    // Empties the submenu of Gamma but leaves the submenu itself attached, so it can still be
    // asked for its count.
    menuitems::removeAllItems(*t.gamma);
    EXPECT_EQ(t.gamma->submenu()->numberOfItems(), 0);
}

TEST(MenuAdditions, TextAttributesGoToTitledTopLevelItemsOnly) {
    Tree t;
    // An item with an empty title must be passed over, like the separator.
    auto untitled = t.menu->addItemWithTitle("");
    const TextAttribs attribs{ui::Font("DejaVu Sans", 20, true), ui::Color::redColor()};

    menus::applyTextAttribDictToAllMenuItems(*t.menu, std::nullopt);  // none: nothing
    for (const auto& item : t.menu->items()) EXPECT_EQ(item->attributedTitle(), nullptr) << item->title();

    menus::applyTextAttribDictToAllMenuItems(*t.menu, attribs);
    for (const auto& item : {t.alpha, t.beta, t.gamma}) {
        const auto& shown = item->attributedTitle();
        ASSERT_TRUE(shown) << item->title();
        EXPECT_EQ(shown->string(), item->title());
        // attributesAtIndex reports in run how far the attributes at index 0 reach. A run as long
        // as the string means that no part of the title was left unstyled.
        ui::TextRange run;
        const ui::TextAttributes got = shown->attributesAtIndex(0, &run);
        EXPECT_EQ(got.font, attribs.font);
        EXPECT_EQ(got.foregroundColor, attribs.color);
        EXPECT_EQ(run.length, shown->length()) << "over the whole title";
    }
    EXPECT_EQ(t.alpha->title(), "Alpha");
    // Covers the cases to be skipped: leaves inside submenus, the item with the empty title, and
    // the separator at index 3.
    for (const auto& item : {t.beta1, t.beta2, t.gamma1, untitled, t.menu->itemAtIndex(3)})
        EXPECT_EQ(item->attributedTitle(), nullptr) << item->title();

    menus::applyTextAttribDictToAllMenuItems(*t.menu, std::nullopt);  // keeps what was given
    EXPECT_TRUE(t.alpha->attributedTitle());
}

TEST(MenuAdditions, PopUpSelectsByRepresentedObject) {
    auto button = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, 100, 20));
    button->addItemsWithTitles({"One", "Two"});
    auto key = makeObject<Key>();
    button->itemAtIndex(1)->setRepresentedObject(key);
    button->itemAtIndex(0)->setRepresentedValue(Value(7));
    button->selectItemAtIndex(0);
    // A fresh Key equals no item's object, so the result is null and the earlier selection stays.
    EXPECT_EQ(popupbuttons::selectItemWithRepresentedObject(*button, makeObject<Key>()), nullptr);
    EXPECT_EQ(button->indexOfSelectedItem(), 0);
    EXPECT_EQ(popupbuttons::selectItemWithRepresentedObject(*button, key), button->itemAtIndex(1));
    EXPECT_EQ(button->indexOfSelectedItem(), 1);
    // Values match by content, so a 64-bit 7 finds the item that was given Value(7).
    EXPECT_EQ(popupbuttons::selectItemWithRepresentedObject(*button, Value(int64_t(7))), button->itemAtIndex(0));
    EXPECT_EQ(button->indexOfSelectedItem(), 0);
}

TEST(PopUpButtonCell, TitleTakesTheThemeOnlyOnceColourAndFontAreBothSet) {
    auto pane = themetest::Pane::make(gfx::Rect(0, 0, 120, 24));
    pane->background = ui::Color::whiteColor();
    auto cell = KXNSPopUpButtonCell::initTextCell("MMMMMMMM");
    const ui::Color red{1, 0, 0, 1};
    const ui::Font big("DejaVu Sans", 20, true);
    // Draws the title into a new image and returns two pixel counts: those more than half opaque,
    // and those among them that are strongly red with little green. Comparing the pairs detects a
    // change of colour, size or weight without a reference picture.
    auto inkOf = [&](const Ref<KXNSPopUpButtonCell>& c) {
        auto image = ui::Image::make(120, 24);
        {
            auto ctx = gfx::Context::forImage(image);
            c->drawTitle(c->title(), gfx::Rect(0, 0, 120, 24), pane.get(), *ctx);
        }
        int redInk = 0, ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x) {
                auto p = themetest::rgba(*image, x, y);
                if (p[3] > 128) ++ink;
                if (p[3] > 128 && p[0] > 200 && p[1] < 60) ++redInk;
            }
        return std::pair{ink, redInk};
    };
    auto plain = inkOf(cell);
    EXPECT_GT(plain.first, 0);
    EXPECT_EQ(plain.second, 0);
    cell->setTextColor(red);  // only a colour: still the default attributes
    // Colour alone must not change the drawing, so both counts have to equal the first ones.
    EXPECT_EQ(inkOf(cell), plain);
    cell->setFont(std::nullopt);  // nil keeps what was set
    cell->setTextColor(std::nullopt);
    EXPECT_EQ(cell->storedColor(), red);
    auto menu = ui::Menu::initWithTitle("Vals");
    // The menu is attached before the font is set, so that setFont has a menu to pass the font to.
    cell->setMenu(menu);
    cell->setFont(big);
    ASSERT_TRUE(menu->font());  // the cell's menu shows its items in the same font
    EXPECT_EQ(*menu->font(), big);
    auto themed = inkOf(cell);
    // A strict test, since the red pixels alone must outnumber all the ink of the plain title.
    EXPECT_GT(themed.second, plain.first);  // red, and larger and bolder

    auto copy = std::static_pointer_cast<KXNSPopUpButtonCell>(cell->copyWithZone());
    // The copy draws with the same colour and font. Recolouring it afterwards must leave the
    // original's stored colour alone.
    EXPECT_EQ(inkOf(copy), themed);
    copy->setTextColor(ui::Color::blueColor());
    EXPECT_EQ(cell->storedColor(), red);
    // Drawing also has to work without a view, and it returns the rectangle it was given.
    EXPECT_EQ(cell->drawTitle("x", gfx::Rect(1, 2, 3, 4), nullptr, *gfx::Context::forImage(ui::Image::make(4, 4))),
              gfx::Rect(1, 2, 3, 4));
}
