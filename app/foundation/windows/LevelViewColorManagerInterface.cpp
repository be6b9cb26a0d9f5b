// The level-colour editor: two rows (panel levels, title-bar levels) of a background and a level
// well with their labels.

#include "app/foundation/windows/SimpleLevelView.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/TextField.h"

namespace {
std::vector<Ref<Object>> buildLevelViewColorEditor(const Ref<Object>& owner) {
    // Without an owner of this type the view and wells are still built, but nothing receives them
    // as outlets and their actions do nothing.
    auto manager = std::dynamic_pointer_cast<LevelViewColorManager>(owner);
    Ref<ui::View> view = ui::View::initWithFrame(gfx::Rect(0, 0, 260, 80));
    struct Row {
        const char* title;
        double y;
        const char* bg;
        const char* level;
    };
    for (const Row& row :
         {Row{"Panel levels", 44, "simpleBG", "simpleLevel"}, Row{"Title bar levels", 12, "titleBG", "titleLevel"}}) {
        Ref<ui::TextField> label = ui::TextField::labelWithString(row.title);
        label->setFrame(gfx::Rect(10, row.y + 3, 110, 17));
        view->addSubview(label);
        // The wells are 44 wide and start at 130 and 190, the background first, leaving a gap of
        // 16.
        double x = 130;
        for (const char* outlet : {row.bg, row.level}) {
            Ref<ui::ColorWell> well = ui::ColorWell::initWithFrame(gfx::Rect(x, row.y, 44, 23));
            std::string name = outlet;
            // Weak because the manager is handed the well below: a strong reference in the well's
            // action could make the two keep each other alive. The name is copied into the action
            // so wellChanged knows which well was edited.
            WeakRef<LevelViewColorManager> weak = manager;
            well->setAction(ui::Action([weak, name](Object* sender) {
                auto* w = dynamic_cast<ui::ColorWell*>(sender);
                if (auto m = weak.lock(); m && w) m->wellChanged(name, w->color());
            }));
            view->addSubview(well);
            if (manager) manager->setWell(outlet, well);
            x += 60;
        }
    }
    if (manager) manager->setView(view);
    return {view};
}
}  // namespace

JEXO_REGISTER_INTERFACE(LevelViewColorManager, buildLevelViewColorEditor)
