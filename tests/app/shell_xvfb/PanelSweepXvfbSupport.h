#pragma once
// The panels a sweep over every control looks at, opened from the menus: a layer's tabs with
// one effect of each kind its effects list offers, the canvas's own tabs (Workspace > Inspect
// Canvas), a window of every kind in the Plugins tab's new-plug-in menu and every tab of the
// workspace inspector. forEachPanel hands each panel's name and view tree to a function.
// A sweep runs in parts, a case each, so that no case runs long: the layer's and the canvas's
// tabs with the effect kinds in slices first, then the plug-in kinds in slices; the workspace
// inspector's tabs are in every part. The first part also plays an ffmpeg-made movie in a layer
// of its own from a media bin, so that layer's Source tab shows the movie's transport strip.

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "app/effects/core/VidFXChain.h"
#include "app/players/fileplayer/FilePlayerSourceView.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/panels/LayerFXTab.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/panels/LayerWinUIController.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "platform/ui/Application.h"
#include "tests/app/shell_xvfb/ShellXvfbSupport.h"
#include "tests/support/TestEnvironment.h"

namespace panelsweep {
constexpr int kEffectSlices = 2, kPluginSlices = 3;
constexpr int kParts = kEffectSlices + kPluginSlices;

// A part's name, for its case.
inline std::string partName(int part) {
    return part < kEffectSlices
               ? "LayerTabsWithEffects" + std::to_string(part + 1) + "Of" + std::to_string(kEffectSlices)
               : "PluginKinds" + std::to_string(part - kEffectSlices + 1) + "Of" + std::to_string(kPluginSlices);
}

struct Opened {
    int effects = 0;  // effects added from the layer's effects list
    int kinds = 0;    // plug-in kinds made from the Plugins tab
    int offered = 0;  // effect or plug-in kinds offered, in every slice
};

// A layer playing an ffmpeg-made movie from a media bin, its Source tab shown with the movie's
// transport strip (the test told of a step that fails).
inline void openAMovieSourceTab(AppController& c) {
    Ref<ui::Application> app = ui::Application::sharedApplication();
    const std::string movie = testenv::makeTempFolder("sweep-movie") + "/sweep.avi";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=10:d=20 -c:v mjpeg -q:v 2 '" + movie + "' </dev/null";
    if (std::system(make.c_str()) != 0) {
        ADD_FAILURE() << "ffmpeg made no movie";
        return;
    }
    Ref<Layer> layer;
    Ref<MediaBrowser> bin;
    if (!shellxvfb::newLayerWithABinPlayingOnIt(*app, c, layer, bin) ||
        !shellxvfb::dropAndClickTheFirstClip(*app, *bin, {movie})) {
        ADD_FAILURE() << "no layer plays the movie";
        return;
    }
    Ref<FilePlayerSourceView> source = shellxvfb::showSourceTab(*app, c, layer);
    if (!source || !app->runUntil([&] { return source->stripView() != nullptr; }, 30))
        ADD_FAILURE() << "no movie transport strip in the Source tab";
}

// Opens the panels of the part (the test told of each step that fails): for an effects part a
// layer with an effect of each kind of its slice in its chain and the canvas's tabs, for a
// plug-in part a window of each kind of its slice.
inline Opened openPanels(AppController& c, int part) {
    Opened opened;
    Ref<ui::Application> app = ui::Application::sharedApplication();
    if (part < kEffectSlices) {
        shellxvfb::CompositionTab tab = shellxvfb::openEffectsTabOfANewTestPattern(c);
        if (!tab.window) return opened;
        const Ref<ui::PopUpButton>& list = tab.panels->fxTab()->effectListPopUpButton;
        const Ref<VidFXChain>& chain = tab.layer->fxController()->chain();
        if (!list || list->window() != tab.window.get() || !chain) {
            ADD_FAILURE() << "the effects list is not in the window";
            return opened;
        }
        for (int i = 0; i < int(list->itemTitles().size()); ++i) {
            if (list->itemTitles()[size_t(i)].empty()) continue;
            if (opened.offered++ % kEffectSlices != part) continue;
            const int32_t before = chain->count();
            list->noteActivated(i);
            if (app->runUntil([&] { return chain->count() > before; }, 5)) ++opened.effects;
        }
        if (part == 0) openAMovieSourceTab(c);
        Ref<ui::MenuItem> workspace = c.menu()->itemWithTitle("Workspace");
        Ref<ui::MenuItem> inspectCanvas =
            workspace && workspace->submenu() ? workspace->submenu()->itemWithTitle("Inspect Canvas") : nullptr;
        if (!inspectCanvas) {
            ADD_FAILURE() << "no Workspace > Inspect Canvas";
            return opened;
        }
        inspectCanvas->performAction();
    } else {
        Ref<ProjPluginsView> section = shellxvfb::openPluginsTab(c);
        if (!section) return opened;
        for (const std::string& kind : section->newPluginMenu()->itemTitles()) {
            if (kind.empty() || kind.find("New") == 0) continue;
            if (opened.offered++ % kPluginSlices != part - kEffectSlices) continue;
            if (shellxvfb::newPluginFromThePluginsTab(c, kind)) ++opened.kinds;
        }
    }
    app->processEvents(0.2);
    return opened;
}

// What a part must have opened: effects of two kinds at least (four in all), or a window of every
// plug-in kind of its slice (of twenty kinds at least in all).
inline void expectOpened(const Opened& opened, int part) {
    if (part < kEffectSlices) {
        EXPECT_GE(opened.effects, 4 / kEffectSlices) << "effects added from the list";
        return;
    }
    const int slice = part - kEffectSlices;
    EXPECT_GE(opened.offered, 20) << "plug-in kinds offered";
    EXPECT_EQ(opened.kinds, (opened.offered - slice + kPluginSlices - 1) / kPluginSlices) << "plug-in kinds made";
}

using PanelFn = std::function<void(const std::string& name, const Ref<ui::View>& root)>;

// Every tab of the workspace inspector (each chosen in turn), every layer's tabs and the
// canvas's, and each plug-in's panel.
inline void forEachPanel(const PanelFn& fn) {
    if (Ref<WorkspaceInspector> inspector = WorkspaceInspector::mainInstance(); inspector && inspector->tabView()) {
        const auto& items = inspector->tabView()->tabViewItems();
        for (size_t i = 0; i < items.size(); ++i) {
            inspector->tabView()->selectTabViewItemAtIndex(long(i));
            fn("Workspace '" + items[i]->identifier() + "'", items[i]->view());
        }
    }
    auto tabsOf = [&](const std::string& owner, const Ref<LayerPanels>& panels) {
        if (!panels) return;
        const std::pair<const char*, Ref<LayerWinUIController>> tabs[] = {{"Source", panels->srcTab()},
                                                                          {"Group", panels->groupTab()},
                                                                          {"Effects", panels->fxTab()},
                                                                          {"Composition", panels->compositeeTab()}};
        for (const auto& [name, t] : tabs)
            if (t) fn(owner + " " + name + " tab", t->contentView());
    };
    for (const Ref<Layer>& layer : Canvas::mainCanvas()->layerArray()->lockCreateArrayCopy())
        tabsOf("Layer '" + layer->layerNameString() + "'", LayerPanels::existingPanelsForLayer(layer.get()));
    tabsOf("Canvas", LayerPanels::panelsForCanvas());
    for (const Ref<KXPlugin>& plugin : ProjPlugins::singleton()->pluginArray()->lockCreateArrayCopy())
        fn("Plug-in '" + plugin->pluginName() + "'", plugin->contentView());
}
}  // namespace panelsweep
