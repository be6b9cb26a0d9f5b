// The interface of the panel inspector: an inspector pane with the open-in-new-window button
// and the container the inspected panel's content is placed in (2 points in from the sides,
// 16 from the bottom, below the title bar).

#include "app/foundation/windows/DragTabViewControllerInspector.h"
#include "platform/ui/View.h"

std::vector<Ref<Object>> DragTabViewControllerInspector::buildInterface(const Ref<Object>& owner) {
    auto inspector = std::dynamic_pointer_cast<DragTabViewControllerInspector>(owner);
    if (!inspector) return {};
    auto pane = DragTabViewInspectorView::initWithFrame(gfx::Rect(0, 0, 284, 243));
    auto container = ui::View::initWithFrame(gfx::Rect(2, 16, 280, 210));
    container->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    pane->addSubview(container);
    pane->setObject(inspector);
    inspector->setObjectView(pane);
    inspector->setContainerView(container);
    return {pane, container};
}

JEXO_REGISTER_INTERFACE(DragTabViewControllerInspector, DragTabViewControllerInspector::buildInterface)
