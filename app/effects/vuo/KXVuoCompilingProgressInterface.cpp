// The compile progress panel: a floating utility window with the status text above an
// indeterminate progress bar.

#include "app/effects/vuo/CompileProgressIndicator.h"
#include "app/effects/vuo/KXVuoCompilingProgress.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {
std::vector<Ref<Object>> buildCompilingProgress(const Ref<Object>& owner) {
    auto progress = std::dynamic_pointer_cast<KXVuoCompilingProgress>(owner);
    constexpr double kWidth = 320, kHeight = 72;
    Ref<ui::Window> panel =
        ui::Window::initWithContentRect({0, 0, kWidth, kHeight}, ui::kTitledWindowMask | ui::kUtilityWindowMask);
    panel->setTitle("Compiling");
    panel->setLevel(ui::kFloatingWindowLevel);
    Ref<ui::View> content = ui::View::initWithFrame({0, 0, kWidth, kHeight});
    Ref<ui::TextField> label = ui::TextField::labelWithString("");
    // y grows upwards in the 72 high content: the bar fills 16 to 28 and the label 40 to 57, both
    // 288 wide between margins of 16. The label starts empty, as showPanelState sets its text each
    // time.
    label->setFrame({16, 40, kWidth - 32, 17});
    content->addSubview(label);
    Ref<CompileProgressIndicator> indicator = CompileProgressIndicator::initWithFrame({16, 16, kWidth - 32, 12});
    content->addSubview(indicator);
    panel->setContentView(content);
    // An owner of another kind gets the panel without any outlets connected. For the right one
    // this must happen during the load, since showPanelState looks at panel_ straight afterwards.
    if (progress) progress->setOutlets(panel, indicator, label);
    return {panel};
}
}  // namespace

JEXO_REGISTER_INTERFACE(KXVuoCompilingProgress, buildCompilingProgress)
