// The pane of "Movie Recorder Inspector": the still type, codec, quality and alpha, the
// frame-rate throttle and size, audio, the page options, workspace presets and the custom
// folder, one row each.

#include "app/elements/inspectors/InspectorPages.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/recorder/VideoCaptureOptionsInspector.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
// Positions below are fitted to this width: the pop-ups run from 100 to 276, as do the right edges
// of "Alpha" and "Choose...", which leaves 8 on the right to match the left margin.
constexpr double kWidth = 284, kRow = 26;

// Creates the controls, stores them in the inspector's outlets and returns the pane as the one
// top-level object. An owner of another class gives an empty list.
std::vector<Ref<Object>> buildPane(const Ref<Object>& owner) {
    using I = VideoCaptureOptionsInspector;
    auto inspector = std::dynamic_pointer_cast<I>(owner);
    if (!inspector) return {};
    // 26 * 14 + 8 = 372. The last row filled has index 11, so it sits at y = 372 - 26 * 12 = 60.
    const double height = kRow * 14 + 8;
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, height));
    double row = 0;
    // Reads row at each call, so every ++row moves the controls made after it down by 26: row 0 is
    // at 346, row 1 at 320.
    auto y = [&] { return height - kRow * (row + 1); };
    auto label = [&](const std::string& text) {
        auto l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(8, y() + 2, 90, 18));
        pane->addSubview(l);
    };
    // Pop-up handlers take the chosen item's index, while the boxes and fields below pass their
    // sender.
    auto popUp = [&](double x, double w, void (I::*chosen)(long)) {
        Ref<KXPopUpButton> p = KXPopUpButton::initWithFrame(gfx::Rect(x, y(), w, 22));
        p->setPreventClickInspect(true);
        inspectorpages::applyChoiceOnMain(p, inspector, chosen);
        pane->addSubview(p);
        return p;
    };
    auto box = [&](const std::string& title, double x, double w, void (I::*h)(Object*)) {
        auto b = ui::Button::buttonWithTitle(title, ui::Action::bind(inspector, h));
        b->setButtonType(ui::ButtonType::Switch);
        b->setFrame(gfx::Rect(x, y(), w, 22));
        pane->addSubview(b);
        return b;
    };
    auto field = [&](double x, double w, void (I::*h)(Object*)) {
        auto f = ui::TextField::initWithFrame(gfx::Rect(x, y(), w, 22));
        f->setAction(ui::Action::bind(inspector, h));
        // Leaving the field counts as entering its value, so a number typed without Return still
        // reaches the handler.
        f->setSendsActionOnEndEditing(true);
        pane->addSubview(f);
        return f;
    };
    label("Still Type");
    inspector->imgFileTypePUB = popUp(100, 176, &I::imgFileTypeChosen);
    ++row;
    label("Codec");
    inspector->codecPUB = popUp(100, 176, &I::codecChosen);
    ++row;
    label("Quality");
    inspector->qualityPUB = popUp(100, 100, &I::qualityChosen);
    inspector->alphaToggle = box("Alpha", 206, 70, &I::videoItemUsed);
    ++row;
    // The box and its field share one handler, so a change to either arrives at the same place;
    // the size row does this with three controls.
    inspector->fpsToggle = box("Limit FPS", 8, 100, &I::fpsItemUsed);
    inspector->fpsField = field(110, 60, &I::fpsItemUsed);
    ++row;
    inspector->resToggle = box("Native Size", 8, 100, &I::resItemUsed);
    inspector->widthField = field(110, 60, &I::resItemUsed);
    inspector->heightField = field(176, 60, &I::resItemUsed);
    ++row;
    inspector->audioToggle = box("Audio", 8, 90, &I::audioItemUsed);
    inspector->audioCodecPUB = popUp(100, 176, &I::audioFormatChosen);
    ++row;
    inspector->addToPageToggle = box("Add to Page", 8, 260, &I::pageItemUsed);
    ++row;
    inspector->addEmptyToggle = box("Empty FX Chain", 24, 250, &I::pageItemUsed);
    ++row;
    inspector->addQuantizedToggle = box("Quantized Playback", 24, 250, &I::pageItemUsed);
    ++row;
    inspector->ignoreWorkspacePresetsToggle = box("Ignore Workspace Presets", 8, 260, &I::otherItemUsed);
    ++row;
    inspector->customExportDirToggle = box("Custom Folder", 8, 260, &I::customExportItemUsed);
    ++row;
    inspector->customExportDirField = field(8, 190, &I::customExportItemUsed);
    inspector->customExportChooseButton = inspectorpages::itemButton(
        pane, "Choose...", ui::Action::bind(inspector, &I::customExportChooseButtonUsed), 202, y(), 74);
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    // Sets the description it already has once more, now that the outlets exist: the pop-ups and
    // the folder button take theirs from this call.
    inspector->setUIItemDescription(inspector->uiItemDescription());
    return {pane};
}
}  // namespace

JEXO_REGISTER_INTERFACE(VideoCaptureOptionsInspector, buildPane)
