/*
 * Shows a window input's rate, margins, size limit and published size, and passes the user's edits
 * back to it. buildWindowTab makes the controls and binds each to one of the three action methods,
 * which find the control by comparing the sender. Edits go through the input's setters, which
 * clamp them; the field and stepper methods then refresh, so the controls show what was stored
 * rather than what was typed. The panel keeps no copy of the settings.
 */
#include "app/video_io/WindowInputController.h"

#include <cstdio>

#include "app/foundation/additions/StringAdditions.h"
#include "app/video_io/WindowInput.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"

JEXO_DEFINE_LAYER_TAB_INSPECTOR(WindowInputInspector)

namespace {
// The comma expression only gives the registration call a value, so that it can run as the
// initialiser of a namespace-scope constant.
const bool registered =
    (LiveInputTab::registerKindInspector(LiveInputKind::Window, &WindowInputInspector::sharedInspector), true);
// Index order is top, left, bottom, right here, in side(), in padFields and padSteppers and in
// buildWindowTab's names; all must change together.
constexpr char kSides[4] = {'t', 'l', 'b', 'r'};
int side(const WindowInput::Margins& m, int i) {
    return i == 0 ? m.top : i == 1 ? m.left : i == 2 ? m.bottom : m.right;
}
}  // namespace

Ref<WindowInputController> WindowInputController::initWithWindowInput(const Ref<WindowInput>& input) {
    (void)registered;
    if (!input) return nullptr;
    return makePanel<WindowInputController>(input);
}

// Takes a further reference to every control and hands them to releaseOnMain, so that the controls
// need not end on the thread that destroys the controller. A new control belongs in this list too.
WindowInputController::~WindowInputController() {
    std::vector<Ref<Object>> held{fpsField, sizeLabel, wField, hField, sizeButton};
    for (int i = 0; i < 4; ++i) held.insert(held.end(), {padFields[i], padSteppers[i]});
    releaseOnMain(std::move(held));
}

WindowInputController::WindowInputController(const Ref<WindowInput>& input)
    : LiveInputTab(input, "Unknown Window Input") {}

// Gives nullptr when there is no input or it is of another kind, so callers test the result.
Ref<WindowInput> WindowInputController::windowInput() const {
    return std::dynamic_pointer_cast<WindowInput>(videoInput());
}

// Tests each control, since they are empty until buildWindowTab has filled them in.
void WindowInputController::refreshControls() {
    Ref<WindowInput> input = windowInput();
    if (!input || deleted()) return;
    const double fps = input->throttlerFPS();
    if (fpsField) {
        char text[32];
        // One decimal is shown, so a stored 29.97 reads "30.0".
        std::snprintf(text, sizeof text, "%.1f", fps > 0 ? fps : 0.0);
        fpsField->setStringValue(text);
    }
    const WindowInput::Margins m = input->margins();
    for (int i = 0; i < 4; ++i) {
        if (padFields[i]) padFields[i]->setIntValue(side(m, i));
        if (padSteppers[i]) padSteppers[i]->setIntValue(side(m, i));
    }
    const auto [w, h] = input->publishedSize();
    if (sizeLabel) sizeLabel->setStringValue("size: " + std::to_string(w) + " x " + std::to_string(h));
    const WindowInput::Limit l = input->limit();
    if (sizeButton) sizeButton->setState(l.on ? ui::ControlState::On : ui::ControlState::Off);
    if (wField) wField->setIntValue(l.width);
    if (hField) hField->setIntValue(l.height);
}

void WindowInputController::buttonUsed(Object* sender) {
    Ref<WindowInput> input = windowInput();
    // A non-null sender equal to sizeButton.get() also proves that the button exists, so its state
    // can be read below.
    if (deleted() || !input || !sender || sender != sizeButton.get()) return;
    // Starts from the current limit so that switching it on or off keeps the width and height.
    WindowInput::Limit l = input->limit();
    l.on = sizeButton->state() == ui::ControlState::On;
    input->setLimit(l);
}

void WindowInputController::textFieldUsed(Object* sender) {
    Ref<WindowInput> input = windowInput();
    if (deleted() || !input || !sender) return;
    if (sender == fpsField.get()) {
        // Text that is no number leaves the rate alone, and the refresh below puts the old one
        // back in the field. A typed 500 comes back as 240.0.
        if (std::optional<double> rate = strings::decimalFromFieldText(fpsField->stringValue()))
            input->setThrottlerFPS(*rate);
        else
            KXLog("\t\terr: %s, couldnt parse string %s, bailing", "-[WindowInputController textFieldUsed:]",
                  fpsField->stringValue().c_str());
        refresh();
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (sender == padFields[i].get()) {
            // A typed -5 is stored as 0, and the refresh brings the field and its stepper to that
            // value.
            input->setMargin(kSides[i], padFields[i]->intValue());
            refresh();
            return;
        }
    if (sender == wField.get() || sender == hField.get()) {
        // Only the edited side changes; the other side and the switch are kept. A typed 0 is
        // stored as 1.
        WindowInput::Limit l = input->limit();
        (sender == wField.get() ? l.width : l.height) = static_cast<ui::TextField*>(sender)->intValue();
        input->setLimit(l);
        refresh();
    }
}

// The refresh copies the stepped value into the text field beside it.
void WindowInputController::stepperUsed(Object* sender) {
    Ref<WindowInput> input = windowInput();
    if (deleted() || !input || !sender) return;
    for (int i = 0; i < 4; ++i)
        if (sender == padSteppers[i].get()) {
            input->setMargin(kSides[i], padSteppers[i]->intValue());
            refresh();
            return;
        }
}

namespace {
// Returns no views for an owner that is not this controller type. The controls are stored in the
// owner's fields, where refreshControls and the action methods look for them.
std::vector<Ref<Object>> buildWindowTab(const Ref<Object>& owner) {
    auto tab = std::dynamic_pointer_cast<WindowInputController>(owner);
    if (!tab) return {};
    constexpr double kWidth = 320, kRow = 28, kHeight = 4 * kRow + 8;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    // Row 0 gets the largest y: with a height of 120, row 0 is at 88 and row 3 at 4.
    auto rowY = [](int row) { return kHeight - 4 - kRow * (row + 1); };
    auto label = [&](const std::string& text, double x, int row, double width) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, rowY(row) + 2, width, 20));
        content->addSubview(l);
        return l;
    };
    auto field = [&](double x, int row, double width) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, rowY(row), width, 24));
        f->setAction(ui::Action::bind(tab, &WindowInputController::textFieldUsed));
        content->addSubview(f);
        return f;
    };
    label("FPS", 4, 0, 40);
    tab->fpsField = field(48, 0, 60);
    tab->sizeLabel = label("size: 0 x 0", 120, 0, kWidth - 124);
    const char* names[4] = {"Top", "Left", "Bottom", "Right"};
    for (int i = 0; i < 4; ++i) {
        // Places the four margins two to a row: Top and Left on row 1, Bottom and Right on row 2.
        // Right, with i = 3, gets x 162.
        const double x = 4 + (i % 2) * 158;
        const int row = 1 + i / 2;
        label(names[i], x, row, 48);
        tab->padFields[i] = field(x + 50, row, 56);
        tab->padSteppers[i] = ui::Stepper::initWithFrame(gfx::Rect(x + 108, rowY(row), 15, 22));
        // The same range that setMargins clamps to, so a step does not ask for a value that would
        // be changed.
        tab->padSteppers[i]->setRange(0, WindowInput::kMaxSize);
        tab->padSteppers[i]->setAction(ui::Action::bind(tab, &WindowInputController::stepperUsed));
        content->addSubview(tab->padSteppers[i]);
    }
    tab->sizeButton =
        ui::Button::checkboxWithTitle("Limit Size", ui::Action::bind(tab, &WindowInputController::buttonUsed));
    tab->sizeButton->setFrame(gfx::Rect(4, rowY(3), 100, 22));
    content->addSubview(tab->sizeButton);
    tab->wField = field(108, 3, 70);
    label("x", 182, 3, 12);
    tab->hField = field(196, 3, 70);
    tab->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(WindowInputController, buildWindowTab)
