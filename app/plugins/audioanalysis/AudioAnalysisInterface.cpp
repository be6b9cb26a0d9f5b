// The audio analysis's window content: the spectrum view over a bar of the analysis switch, the
// gain, the input, play-through and channel menus and the add / remove filter buttons, above the
// strip of its local presets; and the editor of the analysis colours in the colour preferences.

#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/plugins/audioanalysis/AAFFTGLView.h"
#include "app/plugins/audioanalysis/AudioAnalysisPlugin.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nibslider/KXSliderControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"

namespace {
// Serves as both the menu title and the marker for no output: the action turns this title into
// nullopt, and the rebuild selects it when the plug-in has no output device.
constexpr const char* kNoPlayThru = "No Play-Thru";

// Gives an empty list for an owner of another type. The plug-in ends up holding the content view
// and the refresh closure, so the actions and the closure keep only weak references; strong ones
// would tie the plug-in and its panel into a cycle that never frees.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<AudioAnalysisPlugin>(owner);
    if (!plugin) return {};
    WeakRef<AudioAnalysisPlugin> weak = plugin;
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 520, 304));
    auto view = AAFFTGLView::initWithFrame(gfx::Rect(0, 30, 520, 250));
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    view->setPlugin(plugin);
    content->addSubview(view);
    LocalPresetUIObjectControl::stripAlongTheTopOf(content, plugin->localPresetControl());

    // The switch shows the plug-in's own model, whose action turns the analysis on and off.
    auto onOff = KXButton::initWithFrame(gfx::Rect(4, 4, 44, 22));
    // The control's own model is dropped before its view is added to the plug-in's model, so that
    // the switch has one state, shared with snapshots and with setAnalysisOn.
    onOff->deleteLocalButtonUIObject();
    if (plugin->onOffButton()) plugin->onOffButton()->addView(onOff->viewLink());
    onOff->setPreventClickInspect(true);
    content->addSubview(onOff);

    auto gain = KXSliderControl::make(gfx::Rect(52, 4, 90, 22));
    gain->deleteLocalSliderUIObject();
    if (plugin->gainSlider()) plugin->gainSlider()->addView(gain->viewLink());
    content->addSubview(gain);

    auto inputs = ui::PopUpButton::initWithFrame(gfx::Rect(146, 4, 120, 22));
    auto outputs = ui::PopUpButton::initWithFrame(gfx::Rect(270, 4, 110, 22));
    auto channels = ui::PopUpButton::initWithFrame(gfx::Rect(384, 4, 60, 22));
    // The item's title itself is handed on as the device choice, "<Default>" included, which is
    // why the rebuild can select the current item by comparing titles.
    inputs->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->setDeviceUniqueID(b->titleOfSelectedItem());
    }));
    outputs->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) {
            const std::string t = b->titleOfSelectedItem();
            p->setOutputDeviceUniqueID(t == kNoPlayThru ? std::nullopt : std::optional<std::string>(t));
        }
    }));
    // Item 0 is "All", so the index is shifted by one: "All" gives -1, and the item titled "1"
    // gives channel 0.
    channels->setAction(ui::Action([weak](Object* sender) {
        auto* b = dynamic_cast<ui::PopUpButton*>(sender);
        if (auto p = weak.lock(); p && b) p->setActiveChannel(int(b->indexOfSelectedItem()) - 1);
    }));
    for (const auto& b : {inputs, outputs, channels}) content->addSubview(b);

    auto add = ui::Button::buttonWithTitle("+", ui::Action([weak](Object*) {
                                               if (auto p = weak.lock()) p->addBiquadDS();
                                           }));
    add->setFrame(gfx::Rect(448, 4, 32, 22));
    auto remove = ui::Button::buttonWithTitle("-", ui::Action([weak](Object*) {
                                                  if (auto p = weak.lock()) p->removeSelectedBiquadDS();
                                              }));
    remove->setFrame(gfx::Rect(484, 4, 32, 22));
    content->addSubview(add);
    content->addSubview(remove);

    // The menus follow the registry, the device choice and the channel count.
    WeakRef<ui::PopUpButton> wi = inputs, wo = outputs, wc = channels;
    // Fills the three menus from the current state. It returns without touching anything once the
    // plug-in or one of the menus is gone, since a call queued earlier can arrive after the panel
    // has been closed.
    auto rebuild = [weak, wi, wo, wc] {
        auto p = weak.lock();
        auto in = wi.lock(), out = wo.lock(), ch = wc.lock();
        if (!p || !in || !out || !ch) return;
        auto manager = KXAudioManager::defaultManager();
        in->removeAllItems();
        in->addItemWithTitle("<Default>");
        for (auto& d : manager->inputs()->lockCreateArrayCopy()) in->addItemWithTitle(d->deviceName());
        in->selectItemWithTitle(p->deviceID().value_or("<Default>"));
        out->removeAllItems();
        out->addItemsWithTitles({kNoPlayThru, "<Default Output>"});
        for (auto& d : manager->outputs()->lockCreateArrayCopy()) out->addItemWithTitle(d->deviceName());
        out->selectItemWithTitle(p->outputDeviceID().value_or(kNoPlayThru));
        ch->removeAllItems();
        ch->addItemWithTitle("All");
        for (uint32_t i = 0; i < p->inputChannelCount(); ++i) ch->addItemWithTitle(std::to_string(i + 1));
        // Undoes the shift made in the channel action. With two channels the menu has three items,
        // so channel 1 selects item 2; a stored channel 2 would need item 3, so "All" is shown,
        // while the plug-in's own setting stays as it was.
        ch->selectItemAtIndex(p->activeChannel() + 1 < ch->numberOfItems() ? p->activeChannel() + 1 : 0);
    };
    // Called directly the first time, so that the menus are filled before the panel is returned.
    // Later calls come through refreshPanel, which a device notification can also reach, and are
    // therefore passed to the main thread.
    rebuild();
    plugin->setPanelRefresh([rebuild] { dispatch::asyncMainOrNow(rebuild); });
    plugin->setContentView(content);
    plugin->setFFTView(view);
    return {content};
}

std::vector<Ref<Object>> buildColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(AudioAnalysisPlugin, buildPanel)
JEXO_REGISTER_INTERFACE(AAColorManager, buildColorEditor)
