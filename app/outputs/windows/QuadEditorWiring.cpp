/*
 * Fills the render layer's hooks with functions that make the corner-pin editors and draw their
 * handles; nothing is hooked up until install() has run. Both makers build their editor on a
 * LayerQuadEditTarget over the controller's layer and return it with callbacks that hold it
 * weakly, so a callback kept too long does nothing. Each frame drawQuadUI turns the compositor's
 * inputs into overlay inputs and passes them to quadoverlay. The windows here are made on first
 * show and reused after that.
 */
#include "app/outputs/windows/QuadEditorWiring.h"

#include "app/foundation/windows/DragTabWindow.h"
#include "app/outputs/editors/LayerGroupSpriteView.h"
#include "app/outputs/editors/LayerQuadEditTarget.h"
#include "app/outputs/editors/QuadVertexInspectorPane.h"
#include "app/outputs/windows/QuadHandleOverlay.h"
#include "app/render/compositing/Compositor.h"
#include "app/render/controllers/LayerGroupController.h"
#include "app/render/layers/Layer.h"
#include "app/render/quads/CompositeeQuadColorManager.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

namespace quadediting {
namespace {
// The callback must not hold a strong reference: whoever keeps it would keep the manager alive
// after the controller has dropped it.
LayerGroupController::GroupEditor makeGroupEditor(LayerGroupController& controller) {
    Ref<LayerGroupSpriteManager> manager = LayerGroupSpriteManager::make();
    manager->setTarget(std::make_shared<LayerQuadEditTarget>(controller.layer()));
    WeakRef<LayerGroupSpriteManager> weak = manager;
    return {manager, [weak] {
                if (auto m = weak.lock()) m->setSpritesNeedUpdate();
            }};
}

// The group tab's editor view over the same sub-layers.
LayerGroupController::SublayerView makeSublayerView(LayerGroupController& controller) {
    Ref<LayerGroupSpriteView> view = LayerGroupSpriteView::initWithFrame({0, 0, 320, 192});
    view->setTarget(std::make_shared<LayerQuadEditTarget>(controller.layer()));
    WeakRef<LayerGroupSpriteView> weak = view;
    // Wraps a call on the view so that it runs only while the view exists and is not yet marked
    // deleted. A view can be in between: prepareToBeDeleted() called, but a reference still held
    // somewhere.
    auto with = [weak](auto fn) {
        return [weak, fn] {
            if (auto v = weak.lock(); v && !v->deleted()) fn(*v);
        };
    };
    return {view,
            [weak](gfx::Size size) {
                if (auto v = weak.lock()) v->setLastGroupSize(size);
            },
            with([](LayerGroupSpriteView& v) {
                // The group manager and the view each keep their own mark for sprites to rebuild,
                // so a refresh sets both before it asks for a redraw.
                v.groupManager()->setSpritesNeedUpdate();
                v.setSpritesNeedUpdate(true);
                v.setNeedsDisplay(true);
            }),
            with([](LayerGroupSpriteView& v) { v.zoomInUsed(); }),
            with([](LayerGroupSpriteView& v) { v.zoomOutUsed(); }),
            with([](LayerGroupSpriteView& v) { v.prepareToBeDeleted(); })};
}

// On the render thread: lays the editor out for this frame's size when it can, then draws.
void drawQuadUI(const Ref<Object>& object, gfx::Size frameSize, const std::vector<Compositor::QuadUIInput>& inputs) {
    // The compositor hands the editor over as a plain Object; null or an object of another type
    // draws nothing.
    auto manager = std::dynamic_pointer_cast<LayerGroupSpriteManager>(object);
    if (!manager) return;
    // The size goes in before the update, so that a layout made now uses this frame's size and not
    // the last one's.
    manager->setLastGroupSize(frameSize);
    manager->tryUpdateSprites();
    std::vector<quadoverlay::Input> overlay;
    overlay.reserve(inputs.size());
    for (const auto& in : inputs) {
        // Inputs that are not layers, or layers without a name, are dropped, since the overlay
        // finds a layer's sprites by its name. The others keep their order, which decides what is
        // drawn on top.
        auto* layer = dynamic_cast<Layer*>(in.input.get());
        const auto name = layer ? layer->layerName() : std::nullopt;
        if (!name) continue;  // only layers get handles
        overlay.push_back({*name, in.visible, quadoverlay::inspectedCorners(LayerQuadEditTarget::quadInUse(*layer))});
    }
    quadoverlay::drawQuadUI(manager.get(), overlay);
}
}  // namespace

Ref<ui::Window> showQuadColorEditor() {
    Ref<CompositeeQuadColorManager> manager = CompositeeQuadColorManager::_compQuadColorManager();
    Ref<ui::View> editor = manager->view();
    if (!editor) return nullptr;
    // Never destroyed, like the manager whose view it shows.
    static auto* window = new Ref<ui::Window>;
    if (!*window) {
        // The window takes the editor's size at the first show. Its content view is a plain
        // container, so the editor can be taken out by another owner and added again at the next
        // show.
        const gfx::Rect f = editor->frame();
        *window =
            ui::Window::initWithContentRect(DragTabWindow::cascadedFrame(f.size),
                                            ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kUtilityWindowMask);
        (*window)->setTitle("Quad Colors");
        (*window)->setContentView(ui::View::initWithFrame({0, 0, f.width(), f.height()}));
    }
    // The preferences may have borrowed the view since it was last shown here.
    editor->setFrameOrigin({0, 0});
    (*window)->contentView()->addSubview(editor);
    // Runs at every show, not just the first, because the colours may have changed while the
    // window was closed.
    manager->pushColorsToUI();
    (*window)->makeKeyAndOrderFront();
    return *window;
}

QuadSpriteViewEditor::QuadSpriteViewEditor() : view_(CompositeeQuadSpriteView::initWithFrame({0, 0, 320, 240})) {}

// The window goes first, as its scroll view still has view_ as its document; view_ is told last.
// Without a show() there is no window to close.
QuadSpriteViewEditor::~QuadSpriteViewEditor() {
    if (window_) {
        window_->close();
        window_->prepareToBeDeleted();
    }
    view_->prepareToBeDeleted();
}

// The first call builds the window; later calls only set the title and bring it to the front. Once
// the view is deleted, a call does nothing.
void QuadSpriteViewEditor::show(const std::string& title) {
    if (view_->deleted()) return;
    if (!window_) {
        // The content is 420 x 352: the scroll view starts at y = 32, above a bar where the
        // 24-high buttons sit at y = 4, leaving 4 free above them. Buttons are 90 wide and 96
        // apart (8, 104, 200, 296), so the last ends at 386.
        constexpr double kWidth = 420, kHeight = 320, kBar = 32;
        window_ = ui::Window::initWithContentRect(
            DragTabWindow::cascadedFrame({kWidth, kHeight + kBar}),
            ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kResizableWindowMask | ui::kUtilityWindowMask);
        Ref<ui::View> content = ui::View::initWithFrame({0, 0, kWidth, kHeight + kBar});
        Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame({0, kBar, kWidth, kHeight});
        scroll->setHasHorizontalScroller(true);
        scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
        // Read after the scroller is switched on, since a scroller can take room from the content.
        // The view starts at just this size, so at first there is nothing to scroll to.
        const gfx::Size clip = scroll->contentSize();
        view_->setFrame({0, 0, clip.width, clip.height});
        scroll->setDocumentView(view_);
        content->addSubview(scroll);
        // The view's button models, as item controls.
        auto button = [&](const char* label, double x, const Ref<ButtonUIObject>& model) {
            Ref<ButtonUIObjectControl> b = ButtonUIObjectControl::initWithFrame({x, 4, 90, 24}, model);
            b->setTitle(label);
            b->setTitle2(label);
            b->setPreventClickInspect(true);
            content->addSubview(b);
        };
        button("Zoom In", 8, view_->zoomInButton());
        button("Zoom Out", 104, view_->zoomOutButton());
        button("Reset", 200, view_->resetButton());
        Ref<ui::Button> colors =
            ui::Button::buttonWithTitle("Colors...", ui::Action([](Object*) { showQuadColorEditor(); }));
        colors->setFrame({296, 4, 90, 24});
        content->addSubview(colors);
        window_->setContentView(content);
        views::formatSupplierMayHaveChanged(view_.get());
        view_->setSpritesNeedUpdate(true);
    }
    window_->setTitle(title);
    window_->makeKeyAndOrderFront();
}

void install() {
    LayerGroupController::groupEditorMaker.install(makeGroupEditor);
    LayerGroupController::sublayerViewMaker.install(makeSublayerView);
    Compositor::quadUIDrawer.install(drawQuadUI);
    // Each call makes a new editor with its own view, so composition tabs don't share one.
    CompositeeController::quadEditorViewLoader.install([] { return std::make_shared<QuadSpriteViewEditor>(); });
    // Queued: the refresh that asks may be the pane's own.
    CompositeeQuadVertexInspector::paneShower.install([](bool shown) {
        // The pane is looked up when the block runs, not when it is queued. A second request to
        // show finds the current pane and does nothing, so repeated refreshes don't open more
        // panes.
        dispatch::async(dispatch::main(), [shown] {
            if (!shown)
                QuadVertexInspectorPane::tearDown();
            else if (!QuadVertexInspectorPane::current())
                QuadVertexInspectorPane::show();
        });
    });
}
}  // namespace quadediting
