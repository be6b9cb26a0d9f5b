/*
 * Builds one pane of grid controls and ties them to whichever builder is inspected at the time. A
 * control's action looks that builder up again, changes it and calls setNeedsRefresh(); refresh()
 * then copies the builder's state back into the controls, so the pane keeps no grid state of its
 * own. The sizes it shows, and the ones an action falls back on, are the larger of the set size
 * and what the items need. Paste skips the controls and applies a stored layout straight to the
 * builder.
 */
#include "app/effects/coreimage/UIBuilderInspector.h"

#include <cmath>
#include <cstdlib>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/foundation/containers/KXPasteboard.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"

namespace {
// Drops the fraction toward zero: 7.9 reads "7".
std::string wholeText(double v) { return std::to_string(int64_t(std::trunc(v))); }
}  // namespace

Ref<UIBuilderInspector> UIBuilderInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<UIBuilderInspector>([] {
        Ref<UIBuilderInspector> i = makeObject<UIBuilderInspector>();
        i->setWorkspaceInspector(true);
        i->setName("User Interface Inspector");
        // The views come before the registration, so the chain receives an inspector that already
        // has its pane.
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void UIBuilderInspector::buildViews() {
    // The check boxes' row clear of the title bar the chain draws over the pane's top.
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 240, 126));
    // Wraps a member function as an action. The inspector owns the views and the views own their
    // actions, so a strong capture here would be a cycle.
    const auto act = [weak = WeakRef<UIBuilderInspector>(selfRef<UIBuilderInspector>())](
                         void (UIBuilderInspector::*method)(Object*)) {
        return ui::Action([weak, method](Object* sender) {
            if (auto i = weak.lock()) ((*i).*method)(sender);
        });
    };
    // The minimise and rotate buttons are item controls that a click does not inspect; what a
    // receiver fires runs on the main thread.
    const auto button = [&](const std::string& title, const gfx::Rect& frame, void (UIBuilderInspector::*m)(Object*)) {
        Ref<KXButton> b = KXButton::initWithFrame(frame);
        b->setButtonType(KXButton::kMomentary);
        b->setTitle(title);
        b->setTitle2(title);
        b->setPreventClickInspect(true);
        // The control is captured weakly because it stores this very action. The call may run
        // later on the main thread, so both references are locked there, and it does nothing if
        // either is gone.
        b->setAction(ui::Action([weak = WeakRef<UIBuilderInspector>(selfRef<UIBuilderInspector>()),
                                 control = WeakRef<KXButton>(b), m](Object*) {
            dispatch::asyncMainOrNow([weak, control, m] {
                Ref<KXButton> sender = control.lock();
                if (auto i = weak.lock(); i && sender) ((*i).*m)(sender.get());
            });
        }));
        return b;
    };
    gridModeButton_ = ui::Button::checkboxWithTitle("Grid Mode", act(&UIBuilderInspector::gridButtonUsed));
    gridModeButton_->setFrame(gfx::Rect(8, 84, 100, 20));
    editGridModeButton_ = ui::Button::checkboxWithTitle("Edit Grid", act(&UIBuilderInspector::gridButtonUsed));
    editGridModeButton_->setFrame(gfx::Rect(116, 84, 100, 20));
    rotateButton_ = button("Rotate", gfx::Rect(8, 4, 100, 22), &UIBuilderInspector::rotateUsed);

    // Groups the size controls so that one setHidden() covers them all. Their frames are relative
    // to this view: a field at y 30 sits at 58 in the pane.
    widthItemHolder_ = ui::View::initWithFrame(gfx::Rect(0, 28, 240, 54));
    const auto field = [&](double x) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, 30, 50, 22));
        f->setAction(act(&UIBuilderInspector::gridSizeUsed));
        widthItemHolder_->addSubview(f);
        return f;
    };
    const auto label = [&](const std::string& text, double x) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, 32, 14, 18));
        widthItemHolder_->addSubview(l);
    };
    label("W", 8);
    widthField_ = field(24);
    label("H", 124);
    heightField_ = field(140);
    const auto stepper = [&](double x) {
        Ref<ui::Stepper> s = ui::Stepper::initWithFrame(gfx::Rect(x, 30, 15, 22));
        // Keeps a stepped side between one cell and the builder's largest side; typed numbers do
        // not pass through this range.
        s->setRange(1, UIBuilder::kMaxGridSide);
        s->setAction(act(&UIBuilderInspector::gridSizeUsed));
        widthItemHolder_->addSubview(s);
        return s;
    };
    widthStepper_ = stepper(78);
    heightStepper_ = stepper(194);
    // Shares its action with the fields and steppers; gridSizeUsed() tells them apart by the
    // sender's address.
    minimizeButton_ = button("Minimize", gfx::Rect(8, 2, 100, 22), &UIBuilderInspector::gridSizeUsed);
    widthItemHolder_->addSubview(minimizeButton_);
    for (const Ref<ui::View>& v :
         std::initializer_list<Ref<ui::View>>{gridModeButton_, editGridModeButton_, widthItemHolder_, rotateButton_})
        pane->addSubview(v);
    // Stays hidden until refresh() finds both grid mode and editing on.
    widthItemHolder_->setHidden(true);
    pane->setObject(selfRef<UIBuilderInspector>());
    setObjectView(pane);
}

// Null when nothing is inspected or the object is no builder; the actions and paste then change
// nothing.
Ref<UIBuilder> UIBuilderInspector::inspectedBuilder() const {
    return std::dynamic_pointer_cast<UIBuilder>(firstInspectedObject());
}

std::optional<double> UIBuilderInspector::numberFromField(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod() leaves end at the start when it finds no number, as with an empty field.
    if (end == begin) return std::nullopt;
    while (*end == ' ') ++end;
    // Only spaces may follow the number: "12 " gives 12 and "12px" nothing. strtod() also accepts
    // "inf" and "nan", which the finite check turns away.
    if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool UIBuilderInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<UIBuilder> b = inspectedBuilder();
    // Without a builder the controls keep what they last showed.
    if (!b) return result;
    const bool mode = b->gridMode(), editing = b->gridModeEditFlag();
    gridModeButton_->setState(mode ? ui::ControlState::On : ui::ControlState::Off);
    editGridModeButton_->setEnabled(mode);
    editGridModeButton_->setState(editing ? ui::ControlState::On : ui::ControlState::Off);
    widthItemHolder_->setHidden(!(mode && editing));
    if (mode && editing) {
        // The grid as laid out: never below what its items need.
        const gfx::Size set = b->gridSize(), needed = b->calculateMinGridSize();
        // Each side is taken separately: a set size of 3 by 5 whose items need 4 by 2 shows as 4
        // by 5. The 1.0 keeps a side from showing less than one cell.
        const gfx::Size shown{std::max({set.width, needed.width, 1.0}), std::max({set.height, needed.height, 1.0})};
        widthField_->setStringValue(wholeText(shown.width));
        heightField_->setStringValue(wholeText(shown.height));
        widthStepper_->setValue(shown.width);
        heightStepper_->setValue(shown.height);
    }
    return result;
}

void UIBuilderInspector::gridButtonUsed(Object* sender) {
    Ref<UIBuilder> b = inspectedBuilder();
    if (!b) return;
    if (sender == gridModeButton_.get()) {
        b->setGridMode(gridModeButton_->state() == ui::ControlState::On);
    } else if (sender == editGridModeButton_.get()) {
        const bool on = editGridModeButton_->state() == ui::ControlState::On;
        if (on) b->setGridMode(true);
        // Clearing the check box ends editing only; the builder stays in grid mode.
        b->setGridModeEditFlag(on);
    }
    setNeedsRefresh();
}

void UIBuilderInspector::gridSizeUsed(Object* sender) {
    Ref<UIBuilder> b = inspectedBuilder();
    if (!b) return;
    const gfx::Size set = b->gridSize(), needed = b->calculateMinGridSize();
    // The same sum as in refresh(), so a side that is not being changed keeps the number the pane
    // shows.
    const gfx::Size current{std::max({set.width, needed.width, 1.0}), std::max({set.height, needed.height, 1.0})};
    if (sender == widthField_.get() || sender == heightField_.get()) {
        // Both fields are read whichever one was used, and text that is no number falls back to
        // the current side: with 4 by 5 current, "abc" and "6" give 4 by 6.
        b->setGridSize({numberFromField(widthField_->stringValue()).value_or(current.width),
                        numberFromField(heightField_->stringValue()).value_or(current.height)});
    } else if (sender == minimizeButton_.get()) {
        b->minimizeGrid();
    } else if (sender == widthStepper_.get() || sender == heightStepper_.get()) {
        // The stepper pressed gives its side; the other side stays as the grid has it.
        b->setGridSize({sender == widthStepper_.get() ? widthStepper_->value() : current.width,
                        sender == heightStepper_.get() ? heightStepper_->value() : current.height});
    }
    // Also runs after unreadable text, so that the refresh can put the number back in the field.
    setNeedsRefresh();
}

void UIBuilderInspector::setUIItemDescription(const std::string& description) {
    InspectorObject::setUIItemDescription(description);
    // The buttons are null until buildViews() has run, hence the check. They get the description
    // as the base class reports it, not the raw argument.
    for (const Ref<KXButton>& b : {minimizeButton_, rotateButton_})
        if (b) b->setUIItemDescription(uiItemDescription());
}

void UIBuilderInspector::rotateUsed(Object*) {
    if (Ref<UIBuilder> b = inspectedBuilder()) b->rotateGrid();
    setNeedsRefresh();
}

void UIBuilderInspector::pasteFirstInspectedObject() {
    Ref<UIBuilder> b = inspectedBuilder();
    if (!b) return;
    const auto stored =
        keyedarchive::unarchiveStored(KXPasteboard::objectForKey(b->className(), InspectorObject::kPasteboardName));
    if (!stored || !stored->isDictionary()) return;
    const Value& mode = (*stored)["KXGridMode"];
    // A copy without a mode was a stacked panel: pasting its layout puts this one on the grid.
    b->setGridMode(mode.isNull() ? true : mode.toBool());
    b->setGridModeEditFlag(false);
    const Value items = b->itemEntriesOfSnapshot(*stored);
    // Matches items by key. Entries this builder has no item for, or that carry no frame string,
    // are passed over; no item is created, and items the copy does not name keep their frames.
    for (const std::string& key : items.keys())
        if (const Value& frame = items[key]["grdFrm"]; frame.isString() && b->kindForKey(key))
            b->setGridFrameForKey(windowgeom::rectFromString(frame.asString()), key);
    // A copy without a size string leaves the builder's grid size as it was.
    if (const Value& size = (*stored)["KXGridSize"]; size.isString())
        b->setGridSize(windowgeom::sizeFromString(size.asString()));
    setNeedsRefresh();
    flashPane(false);
}
