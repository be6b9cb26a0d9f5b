// The interface of the workspace inspector: an inspector pane holding the tab view of the six
// sections, the tab buttons along the top.

#include "app/assets/AssetManagerView.h"
#include "app/filebrowser/ProjFiles.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/plugins/base/ProjPluginsView.h"
#include "app/project/ProjLayers.h"
#include "app/project/ProjPresets.h"
#include "app/shell/workspace/WorkspaceInspector.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> buildWorkspaceInspector(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<WorkspaceInspector>(owner);
    if (!inspector) return {};
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 320, 420));
    std::vector<Ref<KXNSTabViewItem>> items;
    for (const char* id : WorkspaceInspector::kTabIdentifiers) {
        const gfx::Rect frame(0, 0, 316, 380);
        // The plug-ins tab holds the project's plug-in list.
        // The assets tab holds the asset library's window, the video-inputs tab the input list.
        Ref<ui::View> content = std::string_view(id) == "Plugins" ? Ref<ui::View>(ProjPluginsView::initWithFrame(frame))
                                : std::string_view(id) == "Assets"
                                    ? Ref<ui::View>(AssetManagerView::initWithFrame(frame))
                                : std::string_view(id) == "Vid In" ? ProjVideoInputs::make()->view()
                                : std::string_view(id) == "Files"  ? ProjFiles::make(frame)->view()
                                                                   : ui::View::initWithFrame(frame);
        items.push_back(KXNSTabViewItem::initWithIdentifier(id, id, content));
    }
    // The "Layers" tab holds the layer list.
    Ref<ProjLayers> layers = ProjLayers::make();
    const Ref<ui::View>& layersTab = items[WorkspaceInspector::kLayersTab]->view();
    layers->view()->setFrame(gfx::Rect({0, 0}, layersTab->frame().size));
    layersTab->addSubview(layers->view());
    inspector->setProjLayers(layers);
    WeakRef<InspectorObjectView> weakPane = pane;
    layers->setCopyPasteFlashes(
        [weakPane] {
            if (Ref<InspectorObjectView> p = weakPane.lock()) p->setNeedsCopyFlashRedraw();
        },
        [weakPane] {
            if (Ref<InspectorObjectView> p = weakPane.lock()) p->setNeedsPasteFlashRedraw();
        });
    // The "Presets" tab holds the workspace presets.
    Ref<ProjPresets> presets = ProjPresets::make();
    const Ref<ui::View>& presetsTab = items[WorkspaceInspector::kPresetsTab]->view();
    presets->view()->setFrame(gfx::Rect({0, 0}, presetsTab->frame().size));
    presetsTab->addSubview(presets->view());
    inspector->setProjPresets(presets);
    auto tabs = KXNSTabView::initWithFrame(gfx::Rect(2, 16, 316, 388), items);
    tabs->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    pane->addSubview(tabs);
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    inspector->setTabView(tabs);
    inspector->setUIItemDescription(inspector->uiItemDescription());  // the parts made above
    return {pane, tabs};
}
}  // namespace

JEXO_REGISTER_INTERFACE(WorkspaceInspector, buildWorkspaceInspector)
