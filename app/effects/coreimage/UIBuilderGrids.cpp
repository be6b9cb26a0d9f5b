// The panel's button and slider grids: element boxes of their own, which the panel hears
// through a small delegate per grid (held by the panel's item) and hosts read as arrays.

#include "app/effects/coreimage/UIBuilder.h"

namespace {
// Marks the grid's key when a cell changed; asks the panel about its cells' receiver paths.
class GridItemDelegate : public Object, public MultiButtonElementDelegate, public MultiSliderElementDelegate {
public:
    // Takes the panel as a strong reference but stores a weak one: the panel's item owns this
    // delegate, and a strong reference back would keep both alive for good.
    GridItemDelegate(const Ref<UIBuilder>& panel, std::string key) : panel_(panel), key_(std::move(key)) {}
    void multiButtonElementUsed(MultiButtonElement*) override { used(); }
    void multiSliderElementUsed(MultiSliderElement*) override { used(); }
    // A grid of another size is another height: views lay out again, on the main thread,
    // whichever thread changed the counts (a snapshot load, an input).
    void multiButtonElementChanged(MultiButtonElement*) override { changed(); }
    void multiSliderElementChanged(MultiSliderElement*) override { changed(); }
    bool isReceiverPathSafeForMultiButtonElement(KXNodeReceiver*, const std::string& path,
                                                 MultiButtonElement*) override {
        return safe(path);
    }
    bool isReceiverPathSafeForMultiSliderElement(KXNodeReceiver*, const std::string& path,
                                                 MultiSliderElement*) override {
        return safe(path);
    }

private:
    void used() {
        // The panel can go away before the grid does, so each call locks it anew and drops the
        // event when it is gone or already marked deleted.
        if (auto p = panel_.lock(); p && !p->objectDeleted()) p->markGridUsed(key_);
    }
    bool safe(const std::string& path) {
        auto p = panel_.lock();
        // With the panel gone there is nobody to ask, and the path is accepted.
        return !p || p->isReceiverPathSafeForKey(key_, path);
    }
    void changed() {
        if (auto p = panel_.lock(); p && !p->objectDeleted()) p->gridElementChanged();
    }
    WeakRef<UIBuilder> panel_;
    const std::string key_;
};

// Makes either kind of grid, with its key as its title too. The delegate goes out through the
// reference parameter because the caller has to store it in the panel's item; this function keeps
// no reference of its own.
template <class E>
Ref<E> makeGrid(const Ref<UIBuilder>& panel, const std::string& key, Ref<Object>& delegate) {
    auto e = E::make();
    e->setKey(key);
    e->setTitle(key);
    delegate = std::make_shared<GridItemDelegate>(panel, key);
    e->setDelegate(delegate);
    return e;
}
}  // namespace

Ref<MultiButtonElement> UIBuilder::createMultiButtonElementForKey(const std::string& key, double columns, double rows) {
    // A key that already has a kind belongs to an item, so a duplicate is refused before any
    // element is made.
    if (key.empty() || kindForKey(key)) return nullptr;
    Ref<Object> delegate;
    auto e = makeGrid<MultiButtonElement>(selfRef<UIBuilder>(), key, delegate);
    // The counts come in as plain doubles from the caller and pass through clampedCounts() before
    // the grid sees them.
    e->mbg()->setButtonCounts(CellGroup::clampedCounts(columns, rows, "-[UIBuilder createMultiButton…]"), false);
    e->mbg()->setMutexFlag(false, false);
    return addItem(key, Item{.kind = Kind::ButtonGrid, .element = e, .elementDelegate = delegate}) ? e : nullptr;
}

Ref<MultiSliderElement> UIBuilder::createMultiSliderElementForKey(const std::string& key, double columns, double rows) {
    if (key.empty() || kindForKey(key)) return nullptr;
    Ref<Object> delegate;
    auto e = makeGrid<MultiSliderElement>(selfRef<UIBuilder>(), key, delegate);
    e->msg()->setSliderCounts(CellGroup::clampedCounts(columns, rows, "-[UIBuilder createMultiSlider…]"), false);
    return addItem(key, Item{.kind = Kind::SliderGrid, .element = e, .elementDelegate = delegate}) ? e : nullptr;
}

// Reads the grid's size from the spec's initial value: a vector of (4, 3) gives 4 columns and 3
// rows, and a value of any other kind gives 2 by 2. Every kind except ButtonGrid ends up as a
// slider grid, so call this for grid specs only.
void UIBuilder::createGridForSpec(const ItemSpec& spec) {
    const bool vector = spec.initial.kind() == CIValue::Kind::Vector;
    const double columns = vector ? spec.initial.vector().X() : 2, rows = vector ? spec.initial.vector().Y() : 2;
    if (spec.kind == Kind::ButtonGrid)
        createMultiButtonElementForKey(spec.key, columns, rows);
    else
        createMultiSliderElementForKey(spec.key, columns, rows);
}

// The cells travel as an array next to an empty CIValue, read from the element at the moment of
// the mark, so the mark carries the whole grid and not just the cell that changed.
void UIBuilder::markGridUsed(const std::string& key) {
    Value cells = Value::array();
    for (double v : normalizedValArrayForKey(key)) cells.push_back(v);
    markTriggered(key, CIValue(), &cells);
}

std::vector<double> UIBuilder::normalizedValArrayForKey(const std::string& key) const {
    Ref<ElementBox> e = elementForKey(key);
    // The element's type decides, not the item's kind. An unknown key gives a null element, both
    // casts fail, and the result is empty, as it is for any other element.
    if (auto b = std::dynamic_pointer_cast<MultiButtonElement>(e)) return b->normalizedValArray();
    if (auto s = std::dynamic_pointer_cast<MultiSliderElement>(e)) return s->normalizedValArray();
    return {};
}
