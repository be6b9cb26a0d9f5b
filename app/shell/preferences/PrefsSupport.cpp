/*
 * Gives the preference panes shared parsing, storage and layout helpers, plus a radio-button
 * column. The parsers return an empty optional for input they refuse, so a caller can keep its
 * previous value. The placement helpers turn a row number into a frame measured down from the
 * pane's top edge, which means that a pane needs its final height before controls are placed.
 */
#include "app/shell/preferences/PrefsSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/foundation/additions/MathExpression.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ScrollView.h"

namespace prefsupport {

// The same value becomes both the registered default and the stored setting, so a key written here
// still reads as present if its stored value is later removed. Code that depends on a key being
// missing must write it directly instead.
void store(const std::string& key, const Value& value) {
    UserDefaults& d = UserDefaults::standard();
    d.registerDefaults({{key, value}});
    d.setObject(key, value);
    d.synchronize();
}

std::optional<uint16_t> portNumber(const Value& typed) {
    double n = 0;
    if (typed.isInteger()) {
        n = double(typed.toInt());
    } else if (typed.isReal()) {
        n = typed.toDouble();
    } else if (typed.isString()) {
        // Text has to be an integer as a whole: "8000" passes, while "8000.0" is refused even
        // though the real number 8000.0 is accepted.
        auto whole = wholeNumber(typed.asString());
        if (!whole) return std::nullopt;
        n = double(*whole);
    } else {
        return std::nullopt;
    }
    // The range is tested before the cast, because converting an out-of-range double to uint16_t
    // is undefined.
    if (!std::isfinite(n) || n != std::floor(n) || n < 1 || n > 65535) return std::nullopt;
    return uint16_t(n);
}

// Splits at slashes and puts one slash before each non-empty piece: "//a//b/" becomes "/a/b", and
// "/" becomes "".
std::string oscKey(const std::string& typed) {
    std::string out;
    size_t i = 0;
    while (i < typed.size()) {
        size_t j = typed.find('/', i);
        if (j == std::string::npos) j = typed.size();
        if (j > i) out += "/" + typed.substr(i, j - i);
        i = j + 1;
    }
    return out;
}

std::optional<double> expression(const std::string& text) { return mathexpr::evaluate(text); }

namespace {
// The whole text (blanks around it aside) read as one number.
template <class T>
std::optional<T> parseWhole(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    const char* first = text.data() + b;
    const char* last = text.data() + text.find_last_not_of(" \t") + 1;
    T out{};
    auto [end, ec] = std::from_chars(first, last, out);
    // A value too large for the type sets ec, and trailing characters as in "12x" leave end short
    // of last; both give nullopt.
    if (ec != std::errc() || end != last) return std::nullopt;
    return out;
}
}  // namespace

std::optional<int64_t> wholeNumber(const std::string& text) { return parseWhole<int64_t>(text); }

std::optional<double> finiteNumber(const std::string& text) {
    auto out = parseWhole<double>(text);
    // from_chars also reads "inf" and "nan" as doubles, so parsing alone does not guarantee a
    // finite result.
    if (!out || !std::isfinite(*out)) return std::nullopt;
    return out;
}

namespace {
void placeOnRow(const Ref<ui::View>& pane, const Ref<ui::View>& control, double x, double row, double width,
                double height) {
    const double top = pane->frame().height();
    // With y growing upwards, row 1 in a pane 100 high has its bottom at 100 - 30 - 26 = 44.
    control->setFrame(gfx::Rect(x, top - 30 - row * 26, width, height));
    pane->addSubview(control);
}
}  // namespace

void place(const Ref<ui::View>& pane, const Ref<ui::View>& control, double x, double row, double width) {
    placeOnRow(pane, control, x, row, width, 22);
}

void placeTall(const Ref<ui::View>& pane, const Ref<ui::View>& control, double x, double row, double width) {
    placeOnRow(pane, control, x, row, width, std::max(22.0, control->frame().height()));
}

void placeLabelled(const Ref<ui::View>& pane, const std::string& label, const Ref<ui::View>& control, double row,
                   double width) {
    place(pane, ui::TextField::labelWithString(label), 10, row, 200);
    place(pane, control, 220, row, width);
}

Ref<ui::TextField> editField(double width, ui::Action action) {
    auto f = ui::TextField::initWithFrame(gfx::Rect(0, 0, width, 22));
    f->setSendsActionOnEndEditing(true);
    f->setAction(std::move(action));
    return f;
}

Ref<ui::TableView> table(const Ref<ui::View>& pane, const gfx::Rect& frame, const std::vector<std::string>& columns,
                         const WeakRef<ui::TableViewDataSource>& source) {
    auto t = ui::TableView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    for (const std::string& id : columns) {
        auto c = ui::TableColumn::initWithIdentifier(id);
        // The columns share the frame's width equally; with no columns the loop body, and so the
        // division, is never reached.
        c->setWidth(frame.width() / double(columns.size()));
        c->setEditable(true);
        t->addTableColumn(c);
    }
    t->setHeaderVisible(true);
    t->setDataSource(source);
    auto scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setDocumentView(t);
    pane->addSubview(scroll);
    return t;
}

Ref<ui::TextView> note(const Ref<ui::View>& pane, const gfx::Rect& frame, const std::string& text) {
    auto view = ui::TextView::initWithFrame(frame);
    view->setEditable(false);
    view->setSelectable(true);
    view->setBackgroundColor(ui::Color::system("windowBackgroundColor"));
    view->setString(text);
    pane->addSubview(view);
    return view;
}

}  // namespace prefsupport

Ref<RadioMatrix> RadioMatrix::make(const std::vector<std::string>& titles, std::function<void(RadioMatrix*)> action) {
    auto m = makeObject<RadioMatrix>();
    m->action_ = std::move(action);
    // The matrix owns its buttons, so a strong reference in their actions would form a cycle and
    // keep the matrix alive.
    WeakRef<RadioMatrix> weak = m;
    double width = 220;
    for (size_t i = 0; i < titles.size(); ++i) {
        auto b = ui::Button::radioButtonWithTitle(titles[i], ui::Action([weak, i](Object*) {
                                                      if (Ref<RadioMatrix> self = weak.lock()) self->clickRow(long(i));
                                                  }));
        width = std::max(width, b->fittingSize().width);
        m->buttons_.push_back(b);
    }
    // As wide as the longest title, and the buttons follow the matrix's width when it is placed.
    m->view_ = ui::View::initWithFrame(gfx::Rect(0, 0, width, 22.0 * double(titles.size())));
    for (size_t i = 0; i < titles.size(); ++i) {
        // Row 0 belongs at the top, so the order is flipped: of three buttons, the first gets y =
        // 44 and the last y = 0.
        m->buttons_[i]->setFrame(gfx::Rect(0, 22.0 * double(titles.size() - 1 - i), width, 20));
        m->buttons_[i]->setAutoresizingMask(ui::kViewWidthSizable);
        m->view_->addSubview(m->buttons_[i]);
    }
    m->selectRow(0);
    return m;
}

void RadioMatrix::selectRow(long row) {
    selected_ = row >= 0 && row < numberOfRows() ? row : -1;
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setState(long(i) == selected_ ? ui::ControlState::On : ui::ControlState::Off);
}

// The selection changes before the action runs, so the action reads the new row. Clicking the row
// that is already selected runs the action again.
void RadioMatrix::clickRow(long row) {
    if (row < 0 || row >= numberOfRows()) return;
    selectRow(row);
    if (action_) action_(this);
}
