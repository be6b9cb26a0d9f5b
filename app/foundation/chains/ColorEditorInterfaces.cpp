/*
 * Builds the colour editor of a theme manager from its layout and keeps the controls in step with
 * the manager's shown values. build goes through makeForManager, which makes the rows, gives the
 * view to the manager and has it push its colours; a finish callback may then append rows with the
 * add methods. An edit stores the control's value in the manager, runs the change call, and comes
 * back through showValues, which reads the manager into the controls. The view and its actions
 * hold the manager weakly, so an editor that outlives it stops reacting.
 */
#include "app/foundation/chains/ColorEditorInterfaces.h"

#include <cctype>

#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

namespace {
// The layout is protected in the manager; a member pointer taken in a subclass reads it.
struct LayoutAccess : ThemeColorManager {
    // layout_ is inherited, so the member pointer has a base class's type and applies to any
    // manager, not just to a LayoutAccess. The result refers into the manager and must not outlive
    // it.
    static const Layout& of(const ThemeColorManager& m) { return m.*(&LayoutAccess::layout_); }
};

constexpr double kWidth = 440, kRow = 28, kMargin = 10;
constexpr double kMinFontSize = 4, kMaxFontSize = 72;

// "tableTextFont" → "Table text font".
std::string titleFor(const std::string& outlet) {
    // Each capital after the first character starts a new word, so a run of capitals is split too:
    // "myURL" gives "My u r l". The casts matter because the ctype functions are undefined for
    // negative char values.
    std::string t;
    for (char c : outlet) {
        if (std::isupper(static_cast<unsigned char>(c)) && !t.empty()) {
            t += ' ';
            t += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            t += t.empty() ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        }
    }
    return t;
}

template <class T>
Ref<T> find(const std::map<std::string, Ref<T>>& m, const std::string& key) {
    // A missing key answers null and adds no entry, which lets the lookups below stay const.
    auto it = m.find(key);
    return it == m.end() ? nullptr : it->second;
}

// Frames are laid out from the top; the view is not flipped.
gfx::Rect rowRect(double height, double top, double x, double w, double h) {
    // Centres an item of height h in a row whose upper edge lies top below the view's upper edge.
    // With height 100, top 10 and h 17, y is 100 - 10 - 22.5 = 67.5, and the item's middle is at
    // 76, as is the row's.
    return gfx::Rect(x, height - top - (kRow + h) / 2, w, h);
}
}  // namespace

Ref<ColorEditorView> ColorEditorView::makeForManager(const Ref<ThemeColorManager>& manager) {
    if (!manager) return nullptr;
    const ThemeColorManager::Layout& layout = LayoutAccess::of(*manager);
    // Wells go two to a row, rounded up: 5 wells take 3 rows.
    const size_t wellRows = (layout.wells.size() + 1) / 2;
    const double height = kMargin * 2 + kRow * double(wellRows + layout.fonts.size());
    auto view = makeObject<ColorEditorView>(gfx::Rect(0, 0, kWidth, height));
    view->manager_ = manager;
    // The actions below capture weak references. The view's maps own the controls and the controls
    // own their actions, so a strong view in an action would be a cycle that keeps the editor
    // alive.
    WeakRef<ThemeColorManager> weak = manager;
    WeakRef<ColorEditorView> weakView = view;

    for (size_t i = 0; i < layout.wells.size(); ++i) {
        const std::string outlet = layout.wells[i].outlet;
        const auto title = layout.wellTitles.find(outlet);
        const double top = kMargin + kRow * double(i / 2) + kRow;
        // Even entries go to the left column and odd ones to the right: entry 3 sits in the second
        // row at x = 10 + 220 = 230.
        const double x = kMargin + (i % 2) * (kWidth / 2);
        Ref<ui::TextField> label =
            ui::TextField::labelWithString(title == layout.wellTitles.end() ? titleFor(outlet) : title->second);
        label->setFrame(rowRect(height, top, x, 140, 17));
        view->addSubview(label);
        Ref<ui::ColorWell> well = ui::ColorWell::initWithFrame(rowRect(height, top, x + 146, 44, 23));
        // The change call carries just the outlet name, so the new colour has to be stored before
        // it. The outlet is captured by value because the action outlives this loop.
        well->setAction(ui::Action([weak, outlet](Object* sender) {
            auto* w = dynamic_cast<ui::ColorWell*>(sender);
            Ref<ThemeColorManager> m = weak.lock();
            if (!m || !w) return;
            m->setShownValue(outlet, keyedarchive::colorValue(w->color()));
            m->colorAttributeChanged(outlet);
        }));
        view->addSubview(well);
        view->wells_[outlet] = well;
    }

    for (size_t i = 0; i < layout.fonts.size(); ++i) {
        const ThemeColorManager::FontGroup& group = layout.fonts[i];
        const double top = kMargin + kRow * double(wellRows + i) + kRow;
        const std::string nameOutlet = group.nameField, sliderOutlet = group.sizeSlider;
        // Shared by the name field and the size slider of a group. Unlike a well's action it ends
        // in showValues, because the size is also shown in a separate label that has to follow the
        // slider. The view is locked after the manager's work, so one that went away meanwhile is
        // skipped.
        auto fontChanged = [weak, weakView](const std::string& outlet, const Value& value) {
            Ref<ThemeColorManager> m = weak.lock();
            if (!m) return;
            m->setShownValue(outlet, value);
            m->fontAttributeChanged(outlet);
            if (auto v = weakView.lock()) v->showValues();
        };

        Ref<ui::TextField> name = ui::TextField::initWithFrame(rowRect(height, top, kMargin, 190, 22));
        name->setSendsActionOnEndEditing(true);
        name->setAction(ui::Action([fontChanged, nameOutlet](Object* sender) {
            if (auto* f = dynamic_cast<ui::TextField*>(sender)) fontChanged(nameOutlet, Value(f->stringValue()));
        }));
        view->addSubview(name);
        view->fields_[nameOutlet] = name;

        Ref<ui::Slider> slider = ui::Slider::initWithFrame(rowRect(height, top, kMargin + 200, 116, 21));
        slider->setRange(kMinFontSize, kMaxFontSize);
        slider->setAction(ui::Action([fontChanged, sliderOutlet](Object* sender) {
            if (auto* s = dynamic_cast<ui::Slider*>(sender)) fontChanged(sliderOutlet, Value(s->value()));
        }));
        view->addSubview(slider);
        view->sliders_[sliderOutlet] = slider;

        // Starts empty; showValues fills it once the manager has a string for the label's outlet.
        Ref<ui::TextField> size = ui::TextField::labelWithString("");
        // Room for the "%f" of a two-digit size.
        size->setFrame(rowRect(height, top, kMargin + 322, kWidth - kMargin * 2 - 322, 17));
        view->addSubview(size);
        view->fields_[group.sizeLabel] = size;
    }

    // The view and the observer are in place before the push, so values that arrive during it find
    // finished controls to show them.
    manager->setView(view);
    manager->setShownValuesObserver([weakView] {
        if (auto v = weakView.lock()) v->showValues();
    });
    manager->pushColorsToUI();
    return view;
}

gfx::Rect ColorEditorView::addRow() {
    // Moves every subview present at the time of the call, so a caller takes its row first and
    // adds its own controls afterwards; a control added earlier would be shifted along with the
    // others.
    setFrameSize(gfx::Size(frame().width(), frame().height() + kRow));
    for (const Ref<ui::View>& sub : subviews()) {
        gfx::Rect f = sub->frame();
        f.origin.y += kRow;
        sub->setFrame(f);
    }
    return gfx::Rect(kMargin, kMargin, kWidth - kMargin * 2, kRow);
}

// The locked manager stays alive while fn runs, and the view is locked again only afterwards,
// since fn may have let go of it. selfRef needs a view already held by a Ref, so this cannot be
// used from the constructor.
ui::Action ColorEditorView::managerAction(std::function<void(ThemeColorManager&, Object* sender)> fn) {
    WeakRef<ThemeColorManager> weak = manager_;
    WeakRef<ColorEditorView> weakView = selfRef<ColorEditorView>();
    return ui::Action([weak, weakView, fn](Object* sender) {
        Ref<ThemeColorManager> m = weak.lock();
        if (!m) return;
        fn(*m, sender);
        if (auto v = weakView.lock()) v->showValues();
    });
}

void ColorEditorView::addCheckbox(const std::string& outlet, const std::string& title,
                                  std::function<void(ThemeColorManager&)> then) {
    Ref<ui::Button> box =
        ui::Button::checkboxWithTitle(title, managerAction([outlet, then](ThemeColorManager& m, Object* sender) {
                                          auto* b = dynamic_cast<ui::Button*>(sender);
                                          if (!b) return;
                                          // Any state other than On is stored as 0, and showValues
                                          // in turn shows anything but 1 as Off.
                                          m.setShownValue(outlet, Value(b->state() == ui::ControlState::On ? 1 : 0));
                                          if (then) then(m);
                                      }));
    const gfx::Rect row = addRow();
    // Sets just the origin, as the box keeps the size it was made with. A box 18 high in a row at
    // y = 10 is placed at 10 + 5 = 15.
    box->setFrameOrigin(gfx::Point(row.x(), row.y() + (kRow - box->frame().height()) / 2));
    addSubview(box);
    buttons_[outlet] = box;
    // Gives the new box the state the manager holds already; without it the box would keep its
    // initial state until the next refresh.
    showValues();
}

void ColorEditorView::addSlider(const std::string& outlet, const std::string& labelOutlet, const std::string& title,
                                double min, double max, std::function<void(ThemeColorManager&)> then) {
    // Within the row the title takes 0 to 140, the slider 146 to 336 and the value label the rest
    // from 346, which is 420 - 346 = 74 wide.
    const gfx::Rect row = addRow();
    Ref<ui::TextField> label = ui::TextField::labelWithString(title);
    label->setFrame(gfx::Rect(row.x(), row.y() + (kRow - 17) / 2, 140, 17));
    addSubview(label);
    Ref<ui::Slider> slider = ui::Slider::initWithFrame(gfx::Rect(row.x() + 146, row.y() + (kRow - 21) / 2, 190, 21));
    slider->setRange(min, max);
    slider->setAction(managerAction([outlet, then](ThemeColorManager& m, Object* sender) {
        auto* s = dynamic_cast<ui::Slider*>(sender);
        if (!s) return;
        m.setShownValue(outlet, Value(s->value()));
        if (then) then(m);
    }));
    addSubview(slider);
    sliders_[outlet] = slider;
    Ref<ui::TextField> value = ui::TextField::labelWithString("");
    value->setFrame(gfx::Rect(row.x() + 346, row.y() + (kRow - 17) / 2, row.width() - 346, 17));
    addSubview(value);
    // Registered with the font fields, so showValues fills it the same way, from a string under
    // labelOutlet.
    fields_[labelOutlet] = value;
    showValues();
}

void ColorEditorView::addChoice(const std::string& outlet, const std::vector<std::string>& titles,
                                std::function<void(ThemeColorManager&)> then) {
    const gfx::Rect row = addRow();
    Ref<ui::PopUpButton> popUp = ui::PopUpButton::initWithFrame(gfx::Rect(row.x(), row.y() + 2, 190, 24));
    popUp->addItemsWithTitles(titles);
    popUp->setAction(managerAction([outlet, then](ThemeColorManager& m, Object* sender) {
        auto* p = dynamic_cast<ui::PopUpButton*>(sender);
        if (!p) return;
        // The index is stored and not the title, so the order of titles is part of the value's
        // meaning: reordering them changes what a stored index selects.
        m.setShownValue(outlet, Value(int64_t(p->indexOfSelectedItem())));
        if (then) then(m);
    }));
    addSubview(popUp);
    popUps_[outlet] = popUp;
    showValues();
}

// The row does not wrap: buttons start at 10, 106, 202 and 298, so four end at 388 within the
// width of 440. Every action must be callable, because it is run without the test that the other
// add methods make on `then`. Of two equal titles, button() finds the one added last.
void ColorEditorView::addPushButtons(
    const std::vector<std::pair<std::string, std::function<void(ThemeColorManager&)>>>& buttons) {
    const gfx::Rect row = addRow();
    double x = row.x();
    for (const auto& [title, action] : buttons) {
        // A named copy, because a lambda cannot capture a structured binding before C++20.
        auto run = action;
        Ref<ui::Button> b =
            ui::Button::buttonWithTitle(title, managerAction([run](ThemeColorManager& m, Object*) { run(m); }));
        b->setFrame(gfx::Rect(x, row.y() + 2, 90, 24));
        addSubview(b);
        pushButtons_[title] = b;
        x += 96;
    }
}

// A shown value of the wrong type leaves its well, field, slider or pop-up as it is, while check
// boxes are set on every call. Push buttons carry no value and are not touched. Does nothing once
// the manager has gone.
void ColorEditorView::showValues() {
    Ref<ThemeColorManager> m = manager_.lock();
    if (!m) return;
    for (auto& [outlet, well] : wells_)
        if (auto c = keyedarchive::colorFromValue(m->shownValue(outlet))) well->setColor(*c);
    for (auto& [outlet, field] : fields_)
        if (Value v = m->shownValue(outlet); v.isString()) field->setStringValue(v.toString());
    for (auto& [outlet, slider] : sliders_)
        if (Value v = m->shownValue(outlet); v.isNumber()) slider->setValue(v.toDouble());
    for (auto& [outlet, button] : buttons_)
        button->setState(m->shownValue(outlet).toInt() == 1 ? ui::ControlState::On : ui::ControlState::Off);
    for (auto& [outlet, popUp] : popUps_)
        if (Value v = m->shownValue(outlet); v.isNumber()) popUp->selectItemAtIndex(long(v.toInt()));
}

void ColorEditorView::viewDidMoveToWindow() {
    // The window is null when the view has just left one, so the refresh happens on arrival.
    if (window()) showValues();
}

Ref<ui::ColorWell> ColorEditorView::well(const std::string& outlet) const { return find(wells_, outlet); }
Ref<ui::TextField> ColorEditorView::textField(const std::string& outlet) const { return find(fields_, outlet); }
Ref<ui::Slider> ColorEditorView::slider(const std::string& outlet) const { return find(sliders_, outlet); }
Ref<ui::Button> ColorEditorView::button(const std::string& outlet) const {
    // A check box wins when its outlet equals the title of a push button.
    Ref<ui::Button> b = find(buttons_, outlet);
    return b ? b : find(pushButtons_, outlet);
}
Ref<ui::PopUpButton> ColorEditorView::popUp(const std::string& outlet) const { return find(popUps_, outlet); }

namespace coloreditor {
std::vector<Ref<Object>> build(const Ref<Object>& owner, const std::function<void(ColorEditorView&)>& finish) {
    auto manager = std::dynamic_pointer_cast<ThemeColorManager>(owner);
    if (!manager) return {};
    // A family first used off the main thread gets its editor made there later.
    if (!dispatch::isMainThread()) {
        // Waiting work holds the manager weakly, so it does not prolong the family's life. The
        // second test skips the build if the manager got a view in the meantime. The caller has
        // its empty list by then, so this editor is reached through the manager and not through
        // the result.
        WeakRef<ThemeColorManager> weak = manager;
        dispatch::async(dispatch::main(), [weak, finish] {
            Ref<ThemeColorManager> m = weak.lock();
            if (!m || m->view()) return;
            if (Ref<ColorEditorView> view = ColorEditorView::makeForManager(m); view && finish) finish(*view);
        });
        return {};
    }
    Ref<ColorEditorView> view = ColorEditorView::makeForManager(manager);
    if (!view) return {};
    if (finish) finish(*view);
    return {view};
}
}  // namespace coloreditor

namespace {
// Adapts build to a builder that takes the owner alone; a default argument is not part of a
// function's type, so build itself would not fit.
std::vector<Ref<Object>> buildElementColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(ObjectChainColorManager, buildElementColorEditor)
