#pragma once
// Small pieces the preference panes share: storing a setting the way every pane does, the
// checks that keep bad values out of the settings, and a column of radio buttons.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace prefsupport {
// Registers the value as the key's default, stores it and writes the defaults out.
void store(const std::string& key, const Value& value);
// A port number typed into a table cell: whole numbers 1 to 65535 only.
std::optional<uint16_t> portNumber(const Value& typed);
// An OSC key as it is matched against incoming addresses: one leading slash, no trailing one,
// no empty components; "" when nothing is left.
std::string oscKey(const std::string& typed);
// The finite value of an arithmetic expression, or nullopt.
std::optional<double> expression(const std::string& text);
// A whole number typed into a field, or nullopt for text that is not one.
std::optional<int64_t> wholeNumber(const std::string& text);
// A finite number typed into a field, or nullopt.
std::optional<double> finiteNumber(const std::string& text);
// Adds a labelled control to a pane at the given row (rows count down from the top).
void place(const Ref<ui::View>& pane, const Ref<ui::View>& control, double x, double row, double width);
// A control taller than a row (a radio matrix): its bottom on the row, its own height kept, so it
// reaches up into the rows left free above it.
void placeTall(const Ref<ui::View>& pane, const Ref<ui::View>& control, double x, double row, double width);
// A labelled control: the label at the left of the row, the control beside it.
void placeLabelled(const Ref<ui::View>& pane, const std::string& label, const Ref<ui::View>& control, double row,
                   double width);
// An editable field that runs its action when editing ends.
Ref<ui::TextField> editField(double width, ui::Action action);
// A table with the given column identifiers in a scroll view on the pane.
Ref<ui::TableView> table(const Ref<ui::View>& pane, const gfx::Rect& frame, const std::vector<std::string>& columns,
                         const WeakRef<ui::TableViewDataSource>& source);
// A text of several lines on the pane, wrapped to the frame's width and selectable (an address
// can be copied); a text taller than the frame scrolls.
Ref<ui::TextView> note(const Ref<ui::View>& pane, const gfx::Rect& frame, const std::string& text);
}  // namespace prefsupport

// A column of radio buttons; the selected row is the mode it stands for.
class RadioMatrix : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<RadioMatrix> make(const std::vector<std::string>& titles, std::function<void(RadioMatrix*)> action);
    long selectedRow() const { return selected_; }
    // Selects without running the action; rows outside the matrix select nothing.
    void selectRow(long row);
    // What a click on a row does: select it and run the action.
    void clickRow(long row);
    long numberOfRows() const { return long(buttons_.size()); }
    const Ref<ui::View>& view() const { return view_; }

protected:
    RadioMatrix() = default;

private:
    std::vector<Ref<ui::Button>> buttons_;
    Ref<ui::View> view_;
    long selected_ = -1;
    std::function<void(RadioMatrix*)> action_;
};
