// The frame-sharing output's window content: one check box per listed tap, titled with its name.

#include <algorithm>

#include "app/plugins/framesharing/SyphonOutput.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
constexpr double kRowHeight = 22;

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<SyphonOutput>(owner);
    if (!plugin) return {};
    WeakRef<SyphonOutput> weak = plugin;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 280, 200));
    WeakRef<ui::View> wc = content;
    auto refresh = [weak, wc] {
        auto p = weak.lock();
        auto c = wc.lock();
        if (!p || !c) return;
        for (const auto& v : std::vector<Ref<ui::View>>(c->subviews())) v->removeFromSuperview();
        const auto names = p->tapNames();
        const double height = std::max(200.0, kRowHeight * double(names.size()) + 8);
        c->setFrame(gfx::Rect(0, 0, 280, height));
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string name = names[i];
            auto box = ui::Button::buttonWithTitle(name, ui::Action([weak, name](Object* sender) {
                                                       auto* b = dynamic_cast<ui::Button*>(sender);
                                                       if (auto s = weak.lock(); s && b)
                                                           s->setTapEnabled(name, b->state() == ui::ControlState::On);
                                                   }));
            box->setButtonType(ui::ButtonType::Switch);
            box->setState(p->tapEnabled(name) ? ui::ControlState::On : ui::ControlState::Off);
            box->setFrame(gfx::Rect(8, height - kRowHeight * double(i + 1) - 4, 264, kRowHeight));
            c->addSubview(box);
        }
    };
    refresh();
    plugin->setPanelRefresh(refresh);
    plugin->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(SyphonOutput, buildPanel)
