// The step sequencer's window content: the step grid over a bar of the tracks pop-up, the add-track menu (its
// items' tags are the track types), the steps field and the mutate and delete buttons, with the
// transport along the bottom (placed by the plug-in once it has made it).

#include "app/plugins/stepsequencer/StepSequencer.h"
#include "app/plugins/stepsequencer/StepSequencerGLView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace {
constexpr double kBarY = 100;

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<StepSequencer>(owner);
    if (!plugin) return {};
    Ref<StepSequencerController> controller = plugin->sequencerController();
    WeakRef<StepSequencerController> weak = controller;
    const gfx::Rect frame(0, 0, 520, 300);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    auto grid =
        StepSequencerGLView::initWithFrame(gfx::Rect(0, kBarY + 28, frame.width(), frame.height() - kBarY - 28));
    grid->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    grid->setDatasource(controller);
    content->addSubview(grid);
    WeakRef<StepSequencerGLView> weakGrid = grid;
    controller->setChangeHandler([weakGrid] {
        if (auto g = weakGrid.lock()) g->setSpritesNeedUpdate(true);
    });

    auto tracks = ui::PopUpButton::initWithFrame(gfx::Rect(4, kBarY, 160, 22));
    tracks->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        auto item = b ? b->selectedItem() : nullptr;
        if (auto c = weak.lock(); c && item) c->setViewedTrackTag(item->tag());
    }));
    content->addSubview(tracks);
    controller->setTracksMenu(tracks);

    auto add = ui::PopUpButton::initWithFrame(gfx::Rect(168, kBarY, 110, 22));
    add->addItemWithTitle("Add Track");
    for (int64_t type : {kSSTrackNumber, kSSTrackIndex, kSSTrackBoolean, kSSTrackColor, kSSTrackString}) {
        add->addItemWithTitle(StepSequencerTrack::labelForType(type));
        add->lastItem()->setTag(long(type));
    }
    add->selectItemAtIndex(0);
    WeakRef<ui::PopUpButton> weakAdd = add;
    add->setAction(ui::Action([weak, weakAdd](Object*) {
        auto c = weak.lock();
        auto b = weakAdd.lock();
        auto item = b ? b->selectedItem() : nullptr;
        if (c && item && item->tag() > 0) c->addTrackByType(item->tag());
        if (b) b->selectItemAtIndex(0);
    }));
    content->addSubview(add);

    auto steps = ui::TextField::initWithFrame(gfx::Rect(282, kBarY, 44, 22));
    steps->setEditable(true);
    steps->setStringValue(std::to_string(controller->numberOfSteps()));
    WeakRef<ui::TextField> weakSteps = steps;
    steps->setAction(ui::Action([weak, weakSteps](Object*) {
        auto c = weak.lock();
        auto f = weakSteps.lock();
        if (!c || !f) return;
        const std::string text = f->stringValue();
        char* end = nullptr;
        const long n = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str()) c->setNumberOfSteps(int(std::clamp(n, 0L, long(StepSequencerController::kMaxSteps))));
        f->setStringValue(std::to_string(c->numberOfSteps()));
    }));
    content->addSubview(steps);

    auto mutate = ui::Button::buttonWithTitle("Mutate", ui::Action([weak](Object*) {
                                                  if (auto c = weak.lock()) c->mutateTracks();
                                              }));
    mutate->setFrame(gfx::Rect(330, kBarY, 70, 22));
    content->addSubview(mutate);
    auto remove = ui::Button::buttonWithTitle("Delete Track", ui::Action([weak](Object*) {
                                                  if (auto c = weak.lock()) c->deleteTrack(c->viewedTrackTag());
                                              }));
    remove->setFrame(gfx::Rect(404, kBarY, 100, 22));
    content->addSubview(remove);

    plugin->setContentView(content);
    plugin->setDefaultViewSize(frame.size);
    plugin->setMinViewSize(gfx::Size{320, 200});
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(StepSequencer, buildPanel)
