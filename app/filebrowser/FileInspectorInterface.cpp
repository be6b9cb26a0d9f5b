// FileInspector: the panel. Name and path on top, then the tabs "Attributes" (information,
// description, lock and revert-on-eject boxes), "Source" and "Composition" (the two attribute
// chains), "FX" (the preview's effect chain and "Store FX Chain") and "Outline"; Apply, Revert,
// Cancel and Set Icon below.

#include "app/effects/views/VidFXScrollView.h"
#include "app/filebrowser/FIChainObject.h"
#include "app/filebrowser/FileInspector.h"
#include "app/filebrowser/FileInspectorTriggerController.h"
#include "app/foundation/controls/KXNSTabView.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/render/controllers/LayerFXController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace {
// Frames are measured from the bottom edge, so larger y is higher up. The buttons take y 4 to 28,
// the tabs 34 to 314, the path label 318 to 336 and the name label 338 to 356 of the 360. Changing
// one height means checking this stack again.
constexpr double kWidth = 320, kHeight = 360;
constexpr double kTabsY = 34, kTabsHeight = 280;
constexpr double kPageWidth = kWidth - 4, kPageHeight = kTabsHeight - 30;
}  // namespace

// Needs fxController_ to be set already, because the FX page asks it for its scroll view.
void FileInspector::buildViews() {
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, kWidth, kHeight));
    Ref<FileInspector> self = selfRef<FileInspector>();
    // The actions capture this weak reference. The inspector owns the buttons and the buttons hold
    // their actions, so a strong capture would close a cycle and keep the inspector alive.
    WeakRef<FileInspector> weak = self;
    // Wraps a member function as a control action; a click that arrives after the inspector is
    // gone does nothing.
    auto act = [weak](void (FileInspector::*used)()) {
        return ui::Action([weak, used](Object*) {
            if (Ref<FileInspector> i = weak.lock()) ((*i).*used)();
        });
    };
    auto label = [&](const Ref<ui::View>& in, double y) {
        Ref<ui::TextField> f = ui::TextField::labelWithString("");
        f->setFrame(gfx::Rect(4, y, in->frame().width() - 8, 18));
        in->addSubview(f);
        return f;
    };
    nameField_ = label(pane, kHeight - 22);
    pathField_ = label(pane, kHeight - 42);

    // Attributes
    Ref<ui::View> attributes = ui::View::initWithFrame(gfx::Rect(0, 0, kPageWidth, kPageHeight));
    infoField_ = label(attributes, kPageHeight - 24);
    descriptionField_ = ui::TextField::initWithFrame(gfx::Rect(4, kPageHeight - 50, kPageWidth - 8, 20));
    descriptionField_->setEditable(true);
    descriptionField_->setAction(act(&FileInspector::descriptionFieldUsed));
    attributes->addSubview(descriptionField_);
    // Mixed state is allowed on these boxes because the inspected items can disagree. At 150 wide,
    // boxes at x 4 and 158 end at 154 and 308, inside the 316 of the page.
    auto box = [&](const Ref<ui::View>& in, const char* title, double x, double y, void (FileInspector::*used)()) {
        Ref<ui::Button> b = ui::Button::checkboxWithTitle(title, act(used));
        b->setAllowsMixedState(true);
        b->setFrame(gfx::Rect(x, y, 150, 20));
        in->addSubview(b);
        return b;
    };
    lockBox_ = box(attributes, "Unlocked", 4, kPageHeight - 76, &FileInspector::lockButtonUsed);
    revertBox_ = box(attributes, "Revert on Eject", 158, kPageHeight - 76, &FileInspector::revertSettingsButtonUsed);

    // The two attribute chains.
    auto chainScroll = [&] {
        Ref<ui::ScrollView> s = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, kPageWidth, kPageHeight));
        s->setHasVerticalScroller(true);
        s->setDocumentView(ui::View::initWithFrame(gfx::Rect(0, 0, FIChainObject::kWidth, kPageHeight)));
        return s;
    };
    srcScrollView_ = chainScroll();
    compScrollView_ = chainScroll();

    // FX: the preview's chain, and whether the items store it.
    Ref<ui::View> fx = ui::View::initWithFrame(gfx::Rect(0, 0, kPageWidth, kPageHeight));
    storeFXBox_ = box(fx, "Store FX Chain", 4, kPageHeight - 24, &FileInspector::enableFXChainAttributeButtonUsed);
    // Widens the box from the 150 that the helper gives to 200.
    storeFXBox_->setFrame(gfx::Rect(4, kPageHeight - 24, 200, 20));
    // Without a chain view the page holds just the box. With one, the view reaches y 222 and the
    // box starts at 226.
    if (Ref<VidFXScrollView> chainView = fxController_->scrollView()) {
        chainView->setFrame(gfx::Rect(2, 2, kPageWidth - 4, kPageHeight - 30));
        fx->addSubview(chainView);
    }

    // Outline
    triggerController_ = FileInspectorTriggerController::make(self);
    Ref<ui::ScrollView> outline = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, kPageWidth, kPageHeight));
    outline->setHasVerticalScroller(true);
    outline->setDocumentView(triggerController_->outlineView());

    std::vector<Ref<KXNSTabViewItem>> tabs;
    // Paired with kTabTitles by index, so the two lists must keep the same order and length; a
    // title without a page would read past the end of this array.
    const Ref<ui::View> pages[] = {attributes, srcScrollView_, fx, compScrollView_, outline};
    for (size_t i = 0; i < std::size(kTabTitles); ++i)
        tabs.push_back(KXNSTabViewItem::initWithIdentifier(kTabTitles[i], kTabTitles[i], pages[i]));
    tabView_ = KXNSTabView::initWithFrame(gfx::Rect(2, kTabsY, kWidth - 4, kTabsHeight), std::move(tabs));
    tabView_->setPreventClickInspect(true);
    pane->addSubview(tabView_);
    tabView_->selectTabViewItemAtIndex(0);

    // Buttons are 74 wide and 78 apart, so the fourth, at 238, ends at 312 of 320.
    auto button = [&](const char* title, double x, void (FileInspector::*used)()) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, act(used));
        b->setFrame(gfx::Rect(x, 4, 74, 24));
        pane->addSubview(b);
        return b;
    };
    applyButton_ = button("Apply", 4, &FileInspector::applyChangedButtonUsed);
    revertButton_ = button("Revert", 82, &FileInspector::revertButtonUsed);
    cancelButton_ = button("Cancel", 160, &FileInspector::cancelButtonUsed);
    setIconButton_ = button("Set Icon", 238, &FileInspector::updateIconButtonUsed);
    pane->setObject(self);
    setObjectView(pane);
}

// Stacks the editors downwards from the top of a new document view. With a 250 high scroll view
// and editors of 40 and 60, the document is 248 high and the editors sit at y 208 and 148. An
// empty chain gives a blank document.
void FileInspector::layoutChain(const std::vector<Ref<FIChainObject>>& chain, const Ref<ui::ScrollView>& scroll) {
    if (!scroll) return;
    double total = 0;
    for (const Ref<FIChainObject>& e : chain) total += e->viewHeight();
    Ref<ui::View> doc =
        ui::View::initWithFrame(gfx::Rect(0, 0, FIChainObject::kWidth, std::max(total, scroll->frame().height() - 2)));
    double top = doc->frame().height();
    for (const Ref<FIChainObject>& e : chain) {
        if (!e->view()) continue;
        top -= e->viewHeight();
        // On a repeated layout the editor's view still sits in the previous document, so it is
        // taken out before it joins the new one.
        e->view()->removeFromSuperview();
        e->view()->setFrameOrigin({0, top});
        doc->addSubview(e->view());
    }
    scroll->setDocumentView(doc);
}
