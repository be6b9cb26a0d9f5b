#pragma once
// Building blocks of the inspector panes: controls placed at a point (rows of 24 points, top
// down; plain settings controls and item controls), table columns, and the table pages the item inspectors share: a table of the
// controller's rows over its add, delete and learning controls. Main thread.

#include <algorithm>
#include <cmath>
#include <functional>
#include <type_traits>

#include "app/elements/inspectors/CellInspectorTables.h"
#include "app/foundation/controls/KXNSTableColumn.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace inspectorpages {
inline constexpr int kPaneWidth = 284;

template <class T, class B>
inline ui::Action act(const Ref<T>& owner, void (B::*method)(Object*)) {
    WeakRef<T> weak = owner;
    return ui::Action(std::static_pointer_cast<Object>(owner), [weak, method](Object* sender) {
        if (auto o = weak.lock()) ((*o).*method)(sender);
    });
}

template <class V>
Ref<V> place(const Ref<ui::View>& in, const Ref<V>& v, double x, double y, double w, double h = 20) {
    v->setFrame(gfx::Rect(x, y, w, h));
    in->addSubview(v);
    return v;
}

inline Ref<ui::Button> button(const Ref<ui::View>& in, const char* title, ui::Action a, double x, double y,
                              double w = 64) {
    return place(in, ui::Button::buttonWithTitle(title, std::move(a)), x, y, w);
}

inline Ref<ui::Button> check(const Ref<ui::View>& in, const char* title, ui::Action a, double x, double y,
                             double w = 130) {
    return place(in, ui::Button::checkboxWithTitle(title, std::move(a)), x, y, w);
}

// At least w wide, and wide enough for its widest title beside the arrow.
template <size_t N>
Ref<ui::PopUpButton> popUp(const Ref<ui::View>& in, const char* const (&titles)[N], double x, double y, double w) {
    auto p = ui::PopUpButton::initWithFrame(gfx::Rect(0, 0, w, 20));
    for (const char* t : titles) {
        p->addItemWithTitle(t);
        w = std::max(w, std::ceil(p->font().widthOfString(t)) + 28);
    }
    return place(in, p, x, y, w);
}

// An item control button (its own model; the inspector's controls never inspect on a click).
inline Ref<KXButton> itemButton(const Ref<ui::View>& in, const char* title, ui::Action a, double x, double y,
                                double w = 64) {
    Ref<KXButton> b = KXButton::initWithFrame(gfx::Rect(x, y, w, 20));
    b->setTitle(title);
    b->setTitle2(title);
    b->setAction(a);
    b->setPreventClickInspect(true);
    b->setTriggerOnMain(true);  // its actions change the page
    in->addSubview(b);
    return b;
}

// Hands an item pop-up's choice (a click's or a receiver's, on any thread) to chosen(owner,
// index) on the main thread with the index taken when the choice is made: a refresh in between
// does not put back the one before, and the pop-up shows the choice again (quietly) when one
// showed the old setting meanwhile.
template <class I, class Chosen>
void applyChoiceOnMain(const Ref<KXPopUpButton>& p, const Ref<I>& owner, Chosen chosen) {
    p->setTarget(owner);
    WeakRef<I> weak = owner;
    WeakRef<PopUpButtonUIObject> weakModel = p->popUpButtonUIObject();
    p->setAction([weak, weakModel, chosen](const Ref<Object>&, const Ref<Object>&) {
        Ref<PopUpButtonUIObject> model = weakModel.lock();
        if (!model) return;
        const long index = model->indexOfSelectedItem();
        dispatch::asyncMainOrNow([weak, weakModel, chosen, index] {
            Ref<I> strong = weak.lock();
            if (!strong) return;
            if (Ref<PopUpButtonUIObject> m = weakModel.lock(); m && index >= 0 && m->indexOfSelectedItem() != index)
                m->selectItemAtIndex(int32_t(index), false);
            std::invoke(chosen, *strong, index);
        });
    });
}

// An item control pop-up of the titles, at least w wide and wide enough for its widest title.
template <size_t N>
Ref<KXPopUpButton> itemPopUp(const Ref<ui::View>& in, const char* const (&titles)[N], double x, double y, double w) {
    const ui::Font font = ui::Font::systemFont(ui::Font::systemFontSize());
    for (const char* t : titles) w = std::max(w, std::ceil(font.widthOfString(t)) + 28);
    Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(gfx::Rect(x, y, w, 20));
    for (const char* t : titles) p->addItemWithTitle(std::string(t));
    p->selectItemAtIndex(0, false);
    p->setPreventClickInspect(true);
    in->addSubview(p);
    return p;
}

// With a cell, a themed column whose rows that cell draws and tracks (not edited as text).
inline Ref<ui::TableColumn> column(const Ref<KXNSTableView>& table, const char* id, const char* title, double width,
                                   bool editable = true, const Ref<KXCell>& cell = nullptr) {
    return tableviews::addColumn(*table, id, title, width, editable, cell);
}

// A page with a table of the controller's rows.
template <class C>
Ref<ui::View> tablePage(const Ref<C>& c, const Ref<InspectorObject>& inspector, double height) {
    auto page = ui::View::initWithFrame(gfx::Rect(0, 0, kPaneWidth - 8, height));
    c->inspector = inspector;
    c->tableView = KXNSTableView::initWithFrame(gfx::Rect(0, 4, kPaneWidth - 8, height - 60));
    c->tableView->setHeaderVisible(true);
    c->tableView->setDataSource(c);
    c->tableView->setDelegate(c);
    page->addSubview(c->tableView);
    return page;
}

// Add, delete and the learning controls under a table (add and delete item controls where the
// controller holds them as such, none for a table of fixed rows); returns where the row ends.
template <class C>
double tableButtons(const Ref<ui::View>& page, const Ref<C>& c, double y, bool detect) {
    double x = 4;
    if constexpr (requires { C::kFixedRows; }) {
    } else if constexpr (std::is_same_v<decltype(c->addButton), Ref<KXButton>>) {
        c->addButton = itemButton(page, "+", act(c, &C::newButtonUsed), 4, y, 32);
        c->deleteButton = itemButton(page, "-", act(c, &C::deleteButtonUsed), 40, y, 32);
        x = 76;
    } else {
        c->addButton = button(page, "+", act(c, &C::newButtonUsed), 4, y, 32);
        c->deleteButton = button(page, "-", act(c, &C::deleteButtonUsed), 40, y, 32);
        x = 76;
    }
    if constexpr (requires { &C::detectButtonUsed; }) {
        if (detect) {
            c->detectButton = itemButton(page, "Detect", act(c, &C::detectButtonUsed), x, y, 64);
            c->detectKindButton = itemPopUp(page, kReceiverDetectKindTitles, x + 68, y, 64);
            return c->detectKindButton->frame().maxX();
        }
    }
    return x - 4;
}

// A page of rows that each have a source path and an enabled flag, with a column between them
// (when given; drawn by its cell when one is given), the add, delete and learning controls, and
// a second row of controls at y + 26. A learning-style pop-up goes at the end of the learning
// row when it fits there, else on a row of its own under the learning controls (the table
// giving up that row).
struct RowsPage {
    Ref<ui::View> view;
    double y;
};
template <class C>
RowsPage rowsPage(const Ref<C>& c, const Ref<InspectorObject>& inspector, double height, const char* pathTitle,
                  double pathWidth, Ref<ui::TableColumn>* middle = nullptr, const char* middleTitle = "",
                  double middleWidth = 0, const Ref<KXCell>& middleCell = nullptr) {
    auto page = tablePage(c, inspector, height);
    c->pathColumn = column(c->tableView, "path", pathTitle, pathWidth);
    if (middle) *middle = column(c->tableView, middleTitle, middleTitle, middleWidth, true, middleCell);
    c->enabledColumn = column(c->tableView, "enabled", "On", 40);
    double y = height - 52;
    const double rowEnd = tableButtons(page, c, y, true);
    if constexpr (requires { c->detectStylePUB; }) {
        c->detectStylePUB = itemPopUp(page, cellinspector::kDetectStyleTitles, rowEnd + 4, y, 64);
        if (c->detectStylePUB->frame().maxX() > page->bounds().width() - 4) {
            // Under the learning controls, lined up with the detect button.
            for (const Ref<ui::View>& v : page->subviews())
                if (v != c->tableView) v->setFrameOrigin(gfx::Point(v->frame().x(), v->frame().y() - 26));
            const gfx::Rect table = c->tableView->frame();
            c->tableView->setFrame(gfx::Rect(table.x(), table.y(), table.width(), table.height() - 26));
            c->detectStylePUB->setFrameOrigin(gfx::Point(c->detectButton->frame().x(), y));
        }
    }
    return {page, y + 26};
}
}  // namespace inspectorpages
