// The interface of the MIDI sender inspector: the channel above a tab view with the single
// note, note range and controller tabs.

#include "app/devices/MIDISenderInspector.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
using Inspector = MIDISenderInspector;
using Handler = void (Inspector::*)(Object*);

// Makes the controls of the pane, binds their actions to the inspector and adds them to a given
// view. Methods that take a Ref or Matrix by reference store the new controls straight into the
// inspector's outlets, which showSender() later fills and the action methods compare against.
struct Builder {
    Ref<Inspector> inspector;

    ui::Action action(Handler h) const { return ui::Action::bind(inspector, h); }
    Ref<ui::TextField> label(const Ref<ui::View>& in, const std::string& text, int x, int y, int w = 90) const {
        auto l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, y, w, 18));
        in->addSubview(l);
        return l;
    }
    // A number field and its stepper, both sending h.
    void number(const Ref<ui::View>& in, int x, int y, double lo, double hi, Handler h, Ref<ui::TextField>& field,
                Ref<ui::Stepper>& stepper) const {
        // The field is 44 wide and the stepper starts 46 to its right: at x 100 they cover 100 to
        // 144 and 146 to 161. Both get the same handler, so it has to work from whichever control
        // sent it.
        field = ui::TextField::initWithFrame(gfx::Rect(x, y, 44, 20));
        field->setSendsActionOnEndEditing(true);
        field->setAction(action(h));
        stepper = ui::Stepper::initWithFrame(gfx::Rect(x + 46, y - 1, 15, 22));
        stepper->setRange(lo, hi);
        stepper->setAction(action(h));
        in->addSubview(field);
        in->addSubview(stepper);
    }
    // Two radio buttons, 22 apart: y 80 puts them at 80 and 102. The order of the titles carries
    // meaning, because the inspector's actions decide by row index.
    void matrix(const Ref<ui::View>& in, int x, int y, const char* row0, const char* row1, Handler h,
                Inspector::Matrix& m) const {
        const char* titles[] = {row0, row1};
        for (int r = 0; r < 2; ++r) {
            m.rows[r] = ui::Button::radioButtonWithTitle(titles[r], action(h));
            m.rows[r]->setFrame(gfx::Rect(x, y + 22 * r, 130, 20));
            in->addSubview(m.rows[r]);
        }
    }
    // The fixed or from-value velocity, as on both note tabs.
    void velocity(const Ref<ui::View>& in, int y, Inspector::Matrix& m, Ref<ui::TextField>& field,
                  Ref<ui::Stepper>& stepper, Ref<ui::TextField>& valueLabel) const {
        // The number sits beside row 0 and the label beside row 1, so each stands next to the
        // choice it belongs to: for y 60, at 60 and 82. showVelocity() shows one of them at a
        // time.
        matrix(in, 8, y, "Fixed velocity", "Velocity from value", &Inspector::staticVelMatrixUsed, m);
        number(in, 142, y, 0, 127, &Inspector::staticVelFieldUsed, field, stepper);
        valueLabel = label(in, "from the value", 142, y + 22, 128);
    }
};

std::vector<Ref<Object>> buildMIDISenderInspector(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<Inspector>(owner);
    // An owner of another type yields no objects, and nothing is built.
    if (!inspector) return {};
    Builder b{inspector};
    auto& i = *inspector;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 284, 300));
    b.label(pane, "Channel", 8, 20, 60);
    // The range is that of the channel as shown, 1 to 16; channelItemUsed() turns it into the
    // stored 0 to 15.
    b.number(pane, 70, 20, 1, 16, &Inspector::channelItemUsed, i.channelField, i.channelStepper);

    auto noteTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 220));
    b.label(noteTab, "Note", 8, 8);
    b.number(noteTab, 100, 8, 0, 127, &Inspector::singleNoteItemUsed, i.singleNoteField, i.singleNoteStepper);
    b.label(noteTab, "Threshold", 8, 34);
    // The threshold pairs its field with a slider instead of a stepper, so number() does not fit
    // and both controls are wired by hand to one handler.
    i.singleNoteThreshSlider = ui::Slider::initWithFrame(gfx::Rect(100, 34, 120, 20));
    i.singleNoteThreshSlider->setRange(0, 127);
    i.singleNoteThreshSlider->setAction(b.action(&Inspector::singleNoteThreshSliderUsed));
    noteTab->addSubview(i.singleNoteThreshSlider);
    i.singleNoteThreshField = ui::TextField::initWithFrame(gfx::Rect(224, 34, 44, 20));
    i.singleNoteThreshField->setSendsActionOnEndEditing(true);
    i.singleNoteThreshField->setAction(b.action(&Inspector::singleNoteThreshSliderUsed));
    noteTab->addSubview(i.singleNoteThreshField);
    b.velocity(noteTab, 60, i.staticVelMatrix, i.staticVelField, i.staticVelStepper, i.staticVelLabel);
    b.label(noteTab, "Note-off velocity", 8, 110, 120);
    b.number(noteTab, 142, 110, 0, 127, &Inspector::singleNoteOffItemUsed, i.noteOffVelField, i.noteOffVelStepper);

    auto rangeTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 220));
    b.label(rangeTab, "Low note", 8, 8);
    b.number(rangeTab, 100, 8, 0, 127, &Inspector::noteRangeItemUsed, i.rangeLowField, i.rangeLowStepper);
    b.label(rangeTab, "High note", 8, 32);
    b.number(rangeTab, 100, 32, 0, 127, &Inspector::noteRangeItemUsed, i.rangeHighField, i.rangeHighStepper);
    // This checkbox, the note fields and the mode buttons share noteRangeItemUsed(), which tells
    // them apart by comparing the sender with the outlets. A control added here needs its outlet
    // assigned and a branch there.
    i.sendNoteOffsButton = ui::Button::checkboxWithTitle("Send note-offs", b.action(&Inspector::noteRangeItemUsed));
    i.sendNoteOffsButton->setFrame(gfx::Rect(8, 58, 130, 20));
    rangeTab->addSubview(i.sendNoteOffsButton);
    // "On the next note" is row 1, the row that sets the sender's mutex note-off flag.
    b.matrix(rangeTab, 8, 80, "After each note", "On the next note", &Inspector::noteRangeItemUsed,
             i.noteOffModeMatrix);
    // This label is kept in an outlet, unlike the plain captions, because showSender() hides it
    // along with the velocity controls when note-offs are not sent.
    i.rangeNoteOffVelLabel = b.label(rangeTab, "Note-off velocity", 142, 80, 120);
    b.number(rangeTab, 142, 102, 0, 127, &Inspector::singleNoteOffItemUsed, i.rangeNoteOffVelField,
             i.rangeNoteOffVelStepper);
    // These are separate controls from the note tab's but use the same handlers, so both tabs edit
    // the same velocity flag and fixed value. staticVelMatrixUsed() searches both matrices for
    // that reason.
    b.velocity(rangeTab, 132, i.rangeVelMatrix, i.rangeVelField, i.rangeVelStepper, i.rangeVelLabel);

    auto ctrlTab = ui::View::initWithFrame(gfx::Rect(0, 0, 276, 220));
    b.label(ctrlTab, "Controller", 8, 8);
    b.number(ctrlTab, 100, 8, 0, 127, &Inspector::ctrlItemUsed, i.ctrlField, i.ctrlStepper);

    // The order of the tabs must agree with senderTypeForTab(), which maps index 0, 1 and 2 to the
    // types 1, 2 and 4. Inserting or moving a tab here means changing that mapping too.
    i.tabView = KXNSTabView::initWithFrame(gfx::Rect(2, 46, 280, 250),
                                           {KXNSTabViewItem::initWithIdentifier("note", "Note", noteTab),
                                            KXNSTabViewItem::initWithIdentifier("range", "Range", rangeTab),
                                            KXNSTabViewItem::initWithIdentifier("ctrl", "Controller", ctrlTab)});
    pane->addSubview(i.tabView);
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    // Only the pane and the tab view are returned; the other controls are reached through the
    // inspector's outlets or as subviews.
    return {pane, i.tabView};
}
}  // namespace

// The builder lies in an unnamed namespace, so other source files cannot call it by name; this
// registration is what makes it available for the inspector.
JEXO_REGISTER_INTERFACE(MIDISenderInspector, buildMIDISenderInspector)
