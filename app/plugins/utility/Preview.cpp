/*
 * Shows the picture of a chosen tap in a panel and passes mouse and key input back to whatever
 * produces that picture. A loop calls drawNow, which copies the tap's buffer, crops it and draws
 * it, while tap changes and status updates are posted to the main thread. The sender behind rTap_
 * is the common starting point: previewedLayer derives the layer from it, and the opacity slider,
 * mode menu, layer tabs and media bin follow that layer. make builds the models and starts the
 * loop before buildPanel hands over the views, so the code must cope with views that are not there
 * yet. Teardown raises gone_ first, and most entry points return once it is set.
 */
#include "app/plugins/utility/Preview.h"

#include <cmath>
#include <cstdio>

#include "app/effects/core/VidFXChain.h"
#include "app/effects/isf/ISFFXObject.h"
#include "app/effects/qc/QCFXObject.h"
#include "app/foundation/inspectors/InspectorChainManager.h"
#include "app/foundation/inspectors/InspectorObjectView.h"
#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/sources/isf/MediaPlayerISF.h"
#include "app/players/sources/qc/MediaPlayerQC.h"
#include "app/players/sources/web/MediaPlayerWeb.h"
#include "app/players/sources/web/WebPageInput.h"
#include "app/plugins/base/PluginKind.h"
#include "app/plugins/composition/KXQCPlugin.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/utility/PreviewView.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/compositing/Compositee.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/controllers/LayerFXController.h"
#include "app/render/controllers/LayerSrcController.h"
#include "app/render/layers/Layer.h"
#include "app/render/panels/LayerPanels.h"
#include "app/render/services/BufferReadback.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/PopUpModelTapPopUp.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "app/uiviews/nib/KXButton.h"
#include "app/uiviews/nib/KXPopUpButton.h"
#include "platform/basics/KXThreadLoop.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/webview/WebPage.h"

JEXO_REGISTER_KIND(
    Preview, "KXPlugin", [] { return Preview::make(); },
    (ClassRegistry::Kind{std::nullopt, 30, PluginKind{{{30, "Preview"}}}}))

namespace {
// The titles and kRateValues run in parallel. maxDrawFPS uses the selected index on the values, so
// both tables and its upper bound of 4 must change together.
const char* const kRates[] = {"5", "10", "20", "30"};
constexpr double kRateValues[] = {5, 10, 20, 30};
// Indexed by flag number, as is kFlagTitles, so the order must match the flags. The strings are
// also the keys under which snapshots store the flags; renaming one makes loadSnapshot miss the
// value saved under the old name.
const char* const kFlagKeys[] = {
    "showFPS",           "showAlpha",           "sendJogMsgs",        "sendWebMsgs",   "sendQCSrcMouseMsgs",
    "sendQCFXMouseMsgs", "sendISFSrcMouseMsgs", "sendISFFXMouseMsgs", "selectLayerTab"};
const char* const kFlagTitles[] = {"Show size and rate", "Show transparency", "Jog",
                                   "Web pages",          "QC sources",        "QC effects",
                                   "ISF sources",        "ISF effects",       "Select layer tabs"};
// Canvas, layer, layer pre-effects, group and group pre-effects taps.
constexpr int64_t kCanvasTap = 1;
// The canvas bit is part of the mask, which comes to 31. Code that wants layers or groups alone
// must test kCanvasTap as well.
constexpr int64_t kLayerTapKinds = kCanvasTap | 2 | 4 | 8 | 16;
constexpr int64_t kPluginTap = 2048;
constexpr int64_t kSharedFrameTap = 32768;

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto preview = std::dynamic_pointer_cast<Preview>(owner);
    // An owner of another kind gets no views.
    if (!preview) return {};
    const gfx::Rect frame(0, 0, 400, 300);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // The lowest 30 units stay free for the row of controls. When the panel grows, the picture
    // takes the extra size both ways, the opacity slider widens and the mode menu keeps to the
    // right edge.
    auto view = PreviewView::initWithFrame(gfx::Rect(0, 30, frame.width(), frame.height() - 30));
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    view->setPreview(preview);
    Ref<KXPopUpButton> tap = KXPopUpButton::initShowing(gfx::Rect(4, 4, 150, 22), preview->tapPopUp());
    Ref<KXPopUpButton> fps = KXPopUpButton::initShowing(gfx::Rect(158, 4, 50, 22), preview->fpsPopUp());
    Ref<SliderUIObjectControl> opacity = SliderUIObjectControl::make(gfx::Rect(212, 4, 100, 22));
    opacity->setAutoresizingMask(ui::kViewWidthSizable);
    Ref<PopUpButtonUIObjectControl> comp = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(316, 4, 80, 22));
    comp->setAutoresizingMask(ui::kViewMinXMargin);
    // The status line over the picture's lower-left corner, white on black.
    Ref<ui::TextField> status = ui::TextField::labelWithString("--");
    status->setFrame(gfx::Rect(0, 30, 160, 16));
    status->setFont(ui::Font::systemFont(10));
    status->setTextColor(ui::Color::whiteColor());
    status->setBackgroundColor(ui::Color::blackColor());
    status->setDrawsBackground(true);
    status->setHidden(!preview->flag(Preview::ShowFPS));
    // The status label overlaps the picture view and therefore comes last, which puts it on top.
    for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{view, tap, fps, opacity, comp, status})
        content->addSubview(v);
    preview->setViews(view, opacity, comp);
    preview->setStatusLabel(status);
    preview->setContentView(content);
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(Preview, buildPanel)

const char* Preview::flagKey(int flag) { return flag >= 0 && flag < kFlagCount ? kFlagKeys[flag] : ""; }

Preview::Preview()
    : rTap_(KXTapReceive::initWithTapNamed(std::nullopt)),
      tapPopUp_(PopUpButtonUIObject::make()),
      fpsModel_(PopUpButtonUIObject::make()),
      mblc_(MediaBrowserListController::make()) {
    // Each flag starts on except ShowFPS, so a new preview forwards input and shows transparency
    // but hides the status line.
    for (int i = 0; i < kFlagCount; ++i) flags_[i].store(i != ShowFPS);
}

Ref<Preview> Preview::make() {
    auto preview = makePanel<Preview>();
    preview->inspectButtonVisibility_ = true;
    preview->nameFromBase("Preview");
    preview->options_ = PreviewOptions::make(preview);
    preview->rTap_->setPopUpButtonMode(0);
    // The receiver keeps the tap menu filled and takes the choice; its snapshot holds the pop-up's.
    preview->tapAdapter_ = PopUpModelTapPopUp::initWithModel(preview->tapPopUp_);
    preview->rTap_->setPopUpButton(preview->tapAdapter_);
    preview->rTap_->setDelegate(preview);
    preview->mblc_->setDelegate(preview);
    // Fills the menu once by hand, after the adapter and the delegate are in place.
    preview->rTap_->_updatePopUpButtonNow();
    for (const char* rate : kRates) preview->fpsModel_->addItemWithTitle(std::string(rate));
    bindModelAction(preview->fpsModel_, preview, [](Preview& p, PopUpButtonUIObject&) { p.fpsButtonUsed(); });
    // The loop gets a weak reference, so it does not keep the preview alive by itself. It must
    // exist before fpsButtonUsed can have an effect, since that method returns when drawLoop_ is
    // null.
    preview->drawLoop_ =
        KXThreadLoop::initWithTimeInterval(1.0 / 30, preview->weakSelf<Preview>(), [](Preview& p) { p.drawNow(); });
    // Index 3 is the "30" entry, which agrees with the interval of 1/30 the loop was built with.
    preview->fpsModel_->selectItemAtIndex(3, true);
    preview->drawLoop_->start();
    preview->setMinViewSize({preview->minViewSize().width, 80});
    return preview;
}

void Preview::prepareToBeDeleted() {
    // The exchange lets only the first call through, and from here on the other methods that test
    // gone_ do nothing.
    if (gone_.exchange(true)) return;
    // Waiting for the loop comes before the receiver and models are torn down; otherwise a pass of
    // drawNow could still be using them.
    if (drawLoop_) drawLoop_->stopAndWaitUntilDone();
    if (options_ && options_->inspected()) PreviewViewInspector::shared()->uninspectThisObject(options_);
    rTap_->setPopUpButton(nullptr);
    rTap_->prepareToBeDeleted();
    tapPopUp_->prepareToBeDeleted();
    fpsModel_->prepareToBeDeleted();
    mblc_->prepareToBeDeleted();
    if (opacitySlider_) opacitySlider_->showModel(nullptr);
    if (compPopUpButton_) compPopUpButton_->showModel(nullptr);
    // The name is copied before the base class tears itself down, because the node's address is
    // built from it afterwards. An empty name would make that address a bare "/", hence the test.
    const std::string name = pluginName();
    KXPlugin::prepareToBeDeleted();
    if (!name.empty()) space()->setNode(nullptr, "/" + name);
}

void Preview::setViews(const Ref<PreviewView>& view, const Ref<SliderUIObjectControl>& opacity,
                       const Ref<PopUpButtonUIObjectControl>& compModes) {
    view_ = view;
    // Forgets the last picture, so the next pass draws into the new view even when the tap's
    // picture has not changed.
    shownBuffer_.set(nullptr);
    opacitySlider_ = opacity;
    compPopUpButton_ = compModes;
}

Ref<PreviewView> Preview::previewView() const { return view_.lock(); }

// ---- nodes

void Preview::setPluginName(const std::string& name) {
    setPluginNameMovingNodes(name);
    createNodes();
}

// Makes sure the mouse nodes exist for the current name. For a plug-in named "Preview" they are
// "/Preview/Mouse Down", "/Preview/Mouse Location/X" and "/Preview/Mouse Location/Y". It can be
// called repeatedly: a node that is still alive is kept, and without a name nothing happens.
void Preview::createNodes() {
    const std::string name = pluginName();
    if (name.empty() || gone_.load()) return;
    const std::string root = "/" + name;
    std::lock_guard guard(nodesLock_);
    for (auto [holder, leaf] :
         {std::pair{&mouseDownNode_, "/Mouse Down"}, {&xNode_, "/Mouse Location/X"}, {&yNode_, "/Mouse Location/Y"}}) {
        if (holder->lock()) continue;
        Ref<OSCNode> node = space()->findNodeForAddress(root + leaf, true);
        if (node) node->setNodeType(kOSCNodeTypeNumber);
        *holder = node;
    }
    // The parents are looked up after the leaves and are given a type only if they are found.
    if (Ref<OSCNode> top = space()->findNodeForAddress(root)) top->setNodeType(kOSCNodeTypeUntyped);
    if (Ref<OSCNode> location = space()->findNodeForAddress(root + "/Mouse Location"))
        location->setNodeType(kOSCNodeType2DPoint);
}

void Preview::updateMouseDown(double down, gfx::Point n) {
    Ref<OSCNode> d, x, y;
    {
        // The nodes are copied out under the lock and the messages sent without it, so a receiver
        // that leads back to createNodes does not block on nodesLock_.
        std::lock_guard guard(nodesLock_);
        d = mouseDownNode_.lock();
        x = xNode_.lock();
        y = yNode_.lock();
    }
    if (!d || !x || !y) return;
    for (auto [node, value] : {std::pair{d, down}, {x, n.x}, {y, n.y}}) {
        // The address is read from the node at the time of sending, so it follows a node that has
        // been renamed.
        Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName());
        if (!msg) continue;
        msg->addFloat(float(value));
        node->dispatchMessage(msg);
    }
}

// Type 1 is a press, 2 a move with the button held and 3 a release, as the values sent to the
// mouse nodes show. Other types change no node and are dropped by forwardMouse.
void Preview::mouseAction(int type, gfx::Point inView, const ui::Event* event) {
    if (gone_.load()) return;
    Ref<PreviewView> view = previewView();
    if (!view) return;
    const gfx::Rect r = view->imageRect();
    if (r.isEmpty()) return;
    // Positions become fractions of the picture, counted from its lower left. With the picture
    // starting at x 50 and 200 wide, a click at 100 gives 0.25. A point beside the picture gives a
    // value below 0 or above 1, which is not clamped here. The empty rectangle was turned away
    // above, so neither division is by zero.
    const gfx::Point n((inView.x - r.minX()) / r.width(), (inView.y - r.minY()) / r.height());
    if (type == 1) {
        updateMouseDown(1.0, n);
        // Only a press brings the layer's tab forward and retargets the bin; repeating this for
        // each move of a drag would be needless work.
        pushPreviewedLayerToLayerTabs();
        pushPreviewedLayerToMediaBin();
    } else if (type == 2) {
        updateMouseDown(1.0, n);
    } else if (type == 3) {
        updateMouseDown(0.0, n);
    }
    forwardMouse(type, n, event);
}

namespace {
// The source the previewed layer plays now, when it is of that kind.
template <class Source>
Ref<Source> currentSourceOf(const Ref<Layer>& layer, SourceType type) {
    // Each missing link gives null, so callers need to test only the result. The source type is
    // compared before the cast, and both must agree.
    Ref<LayerSrcController> src = layer ? layer->srcController() : nullptr;
    auto player = src ? std::dynamic_pointer_cast<FilePlayer>(src->filePlayer()) : nullptr;
    if (!player || player->sourceType() != type) return nullptr;
    return std::dynamic_pointer_cast<Source>(player->currentSource());
}

}  // namespace

void Preview::forwardMouse(int type, gfx::Point n, const ui::Event* event) {
    if (type < 1 || type > 3) return;
    // Leaves early when no kind of target wants the mouse, before the sender is looked up.
    if (!flag(SendJog) && !flag(SendWeb) && !flag(SendQCSrc) && !flag(SendQCFX) && !flag(SendISFSrc) &&
        !flag(SendISFFX))
        return;
    Ref<KXTapSend> tap = rTap_->sender();
    if (!tap) return;
    const QCGLScene::MouseEvent mouse{type, n.x, n.y};
    // A composition-scene plug-in's own picture.
    if ((tap->type() & kPluginTap) && flag(SendQCSrc))
        if (auto plugin = std::dynamic_pointer_cast<KXQCPlugin>(tap->pluginPtr()); plugin && plugin->compHolder())
            plugin->compHolder()->scene()->addMouseEvent(mouse);
    // A plug-in tap without any of the layer or canvas bits has been served by now. What follows
    // needs a layer or the canvas.
    if (!(tap->type() & kLayerTapKinds)) return;
    Ref<Layer> layer = previewedLayer();
    if (flag(SendWeb)) {
        Ref<MediaPlayerWeb> web = currentSourceOf<MediaPlayerWeb>(layer, SourceType::Web);
        Ref<webview::WebPage> page = web ? web->webWindow() : nullptr;
        // The page receives only points inside the picture. The scenes and shaders further down
        // get the point as it is, even outside 0 to 1.
        if (page && n.x >= 0 && n.x <= 1 && n.y >= 0 && n.y <= 1) {
            // The page counts from its top left.
            const gfx::Size visible = page->size();
            using K = webview::WebPage::MouseKind;
            // The vertical axis is turned over: for a page of 800 by 600, the point (0.25, 0.75)
            // becomes (200, 150). Without an event the button is 0 and no modifiers are sent.
            page->sendMouse(type == 1   ? K::Down
                            : type == 3 ? K::Up
                                        : K::Moved,
                            {n.x * visible.width, (1 - n.y) * visible.height}, event ? event->buttonNumber : 0,
                            event ? webinput::pageModifiers(*event) : 0u);
        }
    }
    if (flag(SendQCSrc))
        if (Ref<MediaPlayerQC> qc = currentSourceOf<MediaPlayerQC>(layer, SourceType::Text);
            qc && qc->playsComposition() && qc->filterHolder())
            qc->filterHolder()->scene()->addMouseEvent(mouse);
    // Shader generators take the position alone; press and release are not passed to them.
    if (flag(SendISFSrc))
        if (Ref<MediaPlayerISF> isf = currentSourceOf<MediaPlayerISF>(layer, SourceType::ISFGenerator))
            if (const Ref<ISFHolder>& holder = isf->filterHolder()) holder->setMouseInputs(n);
    if (!flag(SendISFFX) && !flag(SendQCFX)) return;
    // The layer's effects, or the canvas's master effects.
    Ref<LayerFXController> fx = layer ? layer->fxController() : nullptr;
    // The master effects step in only when no layer supplied a controller and the tap is the
    // canvas.
    if (!fx && (tap->type() & kCanvasTap)) fx = canvascontrol::masterEffects();
    if (!fx || !fx->chain()) return;
    // Walks a copy of the array, so effects added to or removed from the chain meanwhile do not
    // upset the loop.
    for (const auto& item : fx->chain()->itemArray()->lockCreateArrayCopy()) {
        if (auto shader = std::dynamic_pointer_cast<ISFFXObject>(item); shader && shader->holder() && flag(SendISFFX))
            shader->holder()->setMouseInputs(n);
        if (auto comp = std::dynamic_pointer_cast<QCFXObject>(item); comp && comp->compHolder() && flag(SendQCFX))
            comp->compHolder()->scene()->addMouseEvent(mouse);
    }
}

// Returns false when the key was not passed on: after teardown, with web messages off, or when the
// layer plays no web page. Otherwise the answer is that of sendKey.
bool Preview::forwardKey(bool down, const ui::Event& e) {
    if (gone_.load() || !flag(SendWeb)) return false;
    Ref<MediaPlayerWeb> web = currentSourceOf<MediaPlayerWeb>(previewedLayer(), SourceType::Web);
    Ref<webview::WebPage> page = web ? web->webWindow() : nullptr;
    if (!page) return false;
    return webinput::sendKey(*page, down, e);
}

// ---- the previewed tap

Ref<Layer> Preview::previewedLayer() const {
    // Null when there is no sender, when the tap is of another kind, or when what it carries is
    // not a Layer. Callers treat all three alike.
    Ref<KXTapSend> tap = rTap_->sender();
    if (!tap || !(tap->type() & kLayerTapKinds)) return nullptr;
    return std::dynamic_pointer_cast<Layer>(tap->layerPtr());
}

// Moves the work to the main thread, where the controls and tabs live. The weak reference lets the
// preview go away while the call is still waiting.
void Preview::tapReceiveChanged(KXTapReceive&) {
    if (gone_.load()) return;
    WeakRef<Preview> weak = selfRef<Preview>();
    dispatch::asyncMainOrNow([weak] {
        auto p = weak.lock();
        if (!p) return;
        p->pushPreviewedLayerToOpacitySlider();
        p->pushPreviewedLayerToCompPopUpButton();
        // While a snapshot is being restored, the preview's own two controls still follow the tap,
        // but the tabs and the media bin are left alone.
        if (p->restoringSnapshot_.load()) return;
        p->pushPreviewedLayerToLayerTabs();
        p->pushPreviewedLayerToMediaBin();
    });
}

void Preview::pushPreviewedLayerToOpacitySlider() {
    if (!opacitySlider_) return;
    // The canvas's opacity is the layer list's master fader.
    Ref<KXTapSend> tap = rTap_->sender();
    if (tap && (tap->type() & kCanvasTap)) {
        opacitySlider_->showModel(canvascontrol::masterFader());
        return;
    }
    Ref<Layer> layer = previewedLayer();
    Ref<CompositeeController> comp = layer ? layer->compController() : nullptr;
    // Passing null takes the previous layer's model off the slider, so it cannot go on changing a
    // layer that is no longer previewed.
    opacitySlider_->showModel(comp ? comp->alphaSlider() : nullptr);
}

// A layer's or group's mode; the canvas and other taps have none.
void Preview::pushPreviewedLayerToCompPopUpButton() {
    if (!compPopUpButton_) return;
    Ref<KXTapSend> tap = rTap_->sender();
    // The canvas has to be excluded here because previewedLayer accepts its bit too.
    Ref<Layer> layer = tap && !(tap->type() & kCanvasTap) ? previewedLayer() : nullptr;
    Ref<CompositeeController> comp = layer ? layer->compController() : nullptr;
    compPopUpButton_->showModel(comp ? comp->compModePopUpButton() : nullptr);
}

void Preview::pushPreviewedLayerToLayerTabs() {
    if (!flag(SelectLayerTab) || restoringSnapshot_.load()) return;
    Ref<Layer> layer = previewedLayer();
    // Without existing panels, or when their tab is in no window, the selection stays as it is.
    Ref<LayerPanels> panels = layer ? LayerPanels::existingPanelsForLayer(layer.get()) : nullptr;
    Ref<DragTabWindow> window = panels ? panels->compositeeTab()->dragTabWindow() : nullptr;
    if (window) window->selectController(panels->compositeeTab());
}

// The chosen bin targets the previewed layer (not a group or the canvas).
void Preview::pushPreviewedLayerToMediaBin() {
    if (restoringSnapshot_.load()) return;
    Ref<MediaBrowser> bin = mblc_->selectedBrowser();
    Ref<MBPopUp> layers = bin ? bin->layersButton() : nullptr;
    Ref<Layer> layer = previewedLayer();
    if (!layers || !layer || layer->groupFlag()) return;
    // The layer is found in the bin's menu by its title; a layer without a name leaves the bin's
    // target unchanged.
    if (std::optional<std::string> name = layer->layerName()) layers->selectItemWithTitle(*name, true);
}

void Preview::mediaBrowserTargetChanged(MediaBrowserListController*) {
    // The inspector is shared between previews, so it is refreshed only when it is showing this
    // one.
    if (options_ && options_->inspected()) PreviewViewInspector::shared()->setNeedsRefresh(true);
}

// ---- drawing

void Preview::fpsButtonUsed() {
    if (gone_.load() || !drawLoop_) return;
    // The loop takes seconds per pass, so a choice of 10 becomes an interval of 0.1.
    drawLoop_->setInterval(1.0 / maxDrawFPS());
}

double Preview::maxDrawFPS() const {
    const int32_t index = fpsModel_->selectedItemIndex();
    // With nothing selected, or an index beyond the table, the rate is 30. The result is therefore
    // never zero, and fpsButtonUsed can divide by it.
    return index >= 0 && index < 4 ? kRateValues[index] : 30.0;
}

// One pass of the draw loop. It returns true only when a new picture was drawn, and false when
// there is no sender, buffer or view or when the picture is already on show.
bool Preview::drawNow() {
    if (gone_.load() || !rTap_->sender()) return false;
    Ref<KXBuffer> buffer = rTap_->allocAndSafelyGetBufferCopy();
    Ref<PreviewView> view = previewView();
    if (!buffer || !view) return false;
    // A layer's picture as the layer crops it (the canvas has no crop).
    const Ref<KXTapSend> tap = rTap_->sender();
    if (Ref<Layer> layer = tap && !(tap->type() & kCanvasTap) ? previewedLayer() : nullptr)
        if (const Ref<CompositeeController> comp = layer->compController(); comp && comp->compositee()) {
            const gfx::Rect crop = comp->compositee()->cropRect();
            // Both the full unit rectangle and a default one mean no crop, and the buffer's source
            // rectangle is then left untouched.
            if (crop != gfx::Rect(0, 0, 1, 1) && crop != gfx::Rect())
                buffer->setSrcRect(buffer->srcRectCroppedWith(crop, true));
        }
    const double fps = rTap_->tapFPS();
    // Rates are compared in hundredths, the precision statusText prints. 29.971 and 29.968 both
    // round to 2997, so the label is not rewritten for a difference nobody can see. The exchange
    // stores the new rate and yields the old one in a single step.
    const bool statusChanged = std::lround(lastFPS_.exchange(fps) * 100) != std::lround(fps * 100);
    const Ref<KXBuffer> shown = shownBuffer_.get();
    // The source rectangle is compared as well, because a changed crop must be redrawn even if the
    // picture behind it is the same.
    if (readback::samePicture(shown, buffer) && shown->srcRect() == buffer->srcRect()) {
        // The picture shown is current: no new pass, only a changed rate updates the status.
        if (statusChanged) showStatus();
        return false;
    }
    const gfx::Size size = buffer->srcRect().size;
    {
        // Written on the drawing thread and read when the status text is made on the main thread,
        // hence the lock. It is stored before showStatus is called, so the text finds the new
        // size.
        std::lock_guard guard(sizeLock_);
        lastBufferSize_ = size;
    }
    view->setPictureSize(size);
    // Filtered and drawn on the GPU from this thread.
    view->drawBuffer(buffer);
    // Recorded only after drawing; the next pass compares its buffer with this one.
    shownBuffer_.set(buffer);
    showStatus();
    return true;
}

Ref<KXBuffer> Preview::shownPicture() const { return shownBuffer_.get(); }

int64_t Preview::filterInputType() const {
    const Ref<KXTapSend> tap = rTap_->sender();
    // Compares the whole type, unlike the bit tests elsewhere, so a type with further bits set
    // gives 0.
    return tap && tap->type() == kSharedFrameTap ? 3 : 0;
}

void Preview::setStatusLabel(const Ref<ui::TextField>& label) { statusLabel_ = label; }

// Can be called from the drawing thread. The flag and the text are read when the posted block
// runs, so the label shows the state of that moment.
void Preview::showStatus() {
    WeakRef<Preview> weak = selfRef<Preview>();
    dispatch::asyncMainOrNow([weak] {
        const Ref<Preview> p = weak.lock();
        const Ref<ui::TextField> label = p ? p->statusLabel_.lock() : nullptr;
        if (!label) return;
        label->setHidden(!p->flag(ShowFPS));
        if (p->flag(ShowFPS)) label->setStringValue(p->statusText());
    });
}

gfx::Size Preview::lastBufferSize() const {
    std::lock_guard guard(sizeLock_);
    return lastBufferSize_;
}

std::string Preview::statusText() const {
    const gfx::Size size = lastBufferSize();
    char text[64];
    // A size of 1920 by 1080 at a rate of 29.968 reads "1920 x 1080, 29.97". Fractions of a pixel
    // are cut off.
    std::snprintf(text, sizeof text, "%d x %d, %0.2f", int(size.width), int(size.height), lastTapFPS());
    return text;
}

void Preview::setFlag(int which, bool on) {
    // Numbers outside the table are ignored, which keeps the array access in range.
    if (which < 0 || which >= kFlagCount) return;
    flags_[which].store(on);
    // The next pass draws the picture again with the filter's new setting.
    if (which == ShowAlpha) shownBuffer_.set(nullptr);
    if (which == ShowFPS) showStatus();
}

// ---- inspection and snapshots

void Preview::setInspected(bool inspected) {
    KXPlugin::setInspected(inspected);
    if (!options_) return;
    if (inspected) {
        PreviewViewInspector::shared()->inspectThisObject(options_);
    } else {
        PreviewViewInspector::shared()->uninspectThisObject(options_);
        // The bin menu belongs to the shared inspector, so this preview's list has to let go of it
        // when it is no longer inspected.
        mblc_->setPopUpButton(nullptr);
    }
}

void Preview::pushUIItemDescriptionToItems(const std::string& description) {
    KXPlugin::pushUIItemDescriptionToItems(description);
    if (gone_.load()) return;
    tapPopUp_->setUIItemDescription(description);
    fpsModel_->setUIItemDescription(description);
}

Value Preview::createSnapshot() {
    if (gone_.load()) return Value();
    Value snap = KXPlugin::createSnapshot();
    // The base class may return null; the entry added below needs a dictionary to go into.
    if (snap.isNull()) snap = Value::dictionary();
    Value view =
        Value::dictionary({{"preview", rTap_->createSnapshot()}, {"fpsButtonSnap", fpsModel_->createSnapshot()}});
    view.set("mblc", mblc_->createSnapshot());
    // Each flag is saved under its key from kFlagKeys, beside the tap, rate and bin list, all
    // inside "previewView".
    for (int i = 0; i < kFlagCount; ++i) view.set(kFlagKeys[i], Value(flag(i)));
    snap.set("previewView", view);
    return snap;
}

void Preview::loadSnapshot(const Value& snap) {
    if (gone_.load() || !snap.isDictionary()) return;
    // Stays raised until the end of the method, so restoring the tap does not switch layer tabs or
    // retarget a media bin. Any early return added in between would have to lower it again, or
    // those updates would stay off.
    restoringSnapshot_.store(true);
    KXPlugin::loadSnapshot(snap);
    const Value& view = snap["previewView"];
    // When content is not to be restored, only the base class's part of the snapshot is applied.
    if (restoreContent() && view.isDictionary()) {
        if (view.has("preview")) rTap_->loadSnapshot(view["preview"]);
        if (view["fpsButtonSnap"].isDictionary()) fpsModel_->loadSnapshotAndOutput(view["fpsButtonSnap"], true);
        if (view["mblc"].isDictionary()) mblc_->loadSnapshot(view["mblc"]);
        // The two display flags fall back to fixed values when their keys are absent: status off,
        // transparency on. The flags in the loop below keep their current value instead.
        setFlag(ShowFPS, view["showFPS"].toBool(false));
        setFlag(ShowAlpha, view["showAlpha"].toBool(true));
        for (int i = SendJog; i < kFlagCount; ++i)
            if (view.has(kFlagKeys[i])) setFlag(i, view[kFlagKeys[i]].toBool(flag(i)));
        PreviewViewInspector::shared()->setNeedsRefresh(true);
    }
    restoringSnapshot_.store(false);
}

// ---- inspector

Ref<PreviewViewInspector> PreviewViewInspector::shared() {
    // Lives for the process: its views must not outlive the window system at exit.
    static auto* instance = new Ref<PreviewViewInspector>([] {
        // The views are built before awakeFromNib and the registration, so the inspector is
        // complete by the time others can find it.
        Ref<PreviewViewInspector> i = makeObject<PreviewViewInspector>();
        i->setWorkspaceInspector(true);
        i->setName("Preview Options");
        i->buildViews();
        i->awakeFromNib();
        InspectorChainManager::registerInspectorObject(i);
        return i;
    }());
    return *instance;
}

void PreviewViewInspector::buildViews() {
    const double rowHeight = 22;
    // One row per flag plus two for the controls below: with nine flags, 8 + 22 * 11 = 250. The
    // first checkbox then stands at 228 and the ninth at 52, above the bin menu at 26 and the
    // button at 4.
    auto pane = InspectorObjectView::initWithFrame(gfx::Rect(0, 0, 220, 8 + rowHeight * (Preview::kFlagCount + 2)));
    WeakRef<PreviewViewInspector> weak = selfRef<PreviewViewInspector>();
    for (int f = 0; f < Preview::kFlagCount; ++f) {
        // The inspector owns the buttons and the buttons own their actions, so a strong reference
        // captured here would form a cycle.
        toggles_[f] = ui::Button::checkboxWithTitle(kFlagTitles[f], ui::Action([weak, f](Object*) {
                                                        if (auto i = weak.lock()) i->toggleUsed(f);
                                                    }));
        toggles_[f]->setFrame(gfx::Rect(8, pane->frame().height() - rowHeight * (f + 1), 200, 20));
        pane->addSubview(toggles_[f]);
    }
    resizeButton_ = KXButton::initWithFrame(gfx::Rect(8, 4, 200, 20));
    resizeButton_->setButtonType(KXButton::kMomentary);
    resizeButton_->setTitle("Fit Window to Picture");
    resizeButton_->setPreventClickInspect(true);
    resizeButton_->setTriggerOnMain(true);
    resizeButton_->setAction(ui::Action([weak](Object*) {
        if (auto i = weak.lock()) i->resizeWindowAspectRatioButtonUsed();
    }));
    pane->addSubview(resizeButton_);
    mediaBrowserPopUp_ = PopUpButtonUIObject::make();
    Ref<PopUpButtonUIObjectControl> bins =
        PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(8, 4 + rowHeight, 200, 20));
    bins->showModel(mediaBrowserPopUp_);
    bins->setPreventClickInspect(true);
    pane->addSubview(bins);
    pane->setObject(selfRef<PreviewViewInspector>());
    setObjectView(pane);
}

// Brings the controls in line with the inspected preview. Without one, only the base class's
// refresh takes place and the controls keep their last state.
bool PreviewViewInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    Ref<Preview> p = preview();
    if (!p) return result;
    title_ = "(" + p->pluginName() + ")";
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(title_);
    for (int f = 0; f < Preview::kFlagCount; ++f)
        toggles_[f]->setState(p->flag(f) ? ui::ControlState::On : ui::ControlState::Off);
    const Ref<MediaBrowserListController>& list = p->mediaBrowserList();
    // There is one bin menu for all previews. It is taken from the previous preview's list before
    // the current one gets it, so two lists never fill the same menu.
    if (Ref<MediaBrowserListController> old = attachedList_.lock(); old && old != list) old->setPopUpButton(nullptr);
    attachedList_ = list;
    // A list that already has the menu only fills it again; otherwise the menu is handed over.
    if (list->popUpButton() != mediaBrowserPopUp_)
        list->setPopUpButton(mediaBrowserPopUp_);
    else
        list->updatePopUpButton();
    return result;
}

void PreviewViewInspector::setUIItemDescription(const std::string& description) {
    SingleObjectInspector<PreviewOptions>::setUIItemDescription(description);
    const std::string text = uiItemDescription();
    // The null tests allow for a call before buildViews has made the controls.
    if (mediaBrowserPopUp_) mediaBrowserPopUp_->setUIItemDescription(text + " -> Media Bin");
    if (resizeButton_) resizeButton_->setUIItemDescription(text);
}

void PreviewViewInspector::toggleUsed(int flag) {
    // Copies the checkbox's state into the preview, provided both the preview and the inspector
    // are still in use.
    if (Ref<Preview> p = preview(); p && !deleted() && flag >= 0 && flag < Preview::kFlagCount)
        p->setFlag(flag, toggles_[flag]->state() == ui::ControlState::On);
}

void PreviewViewInspector::resizeWindowAspectRatioButtonUsed() {
    Ref<Preview> p = preview();
    Ref<DragTabWindow> window = p ? p->dragTabWindow() : nullptr;
    Ref<PreviewView> view = p ? p->previewView() : nullptr;
    // The picture the view shows.
    const gfx::Size picture = view ? view->pictureSize() : gfx::Size{};
    // Sizes below 1 are refused, which also keeps the picture's width from being a zero divisor.
    if (!window || !view || picture.width < 1 || picture.height < 1) return;
    // The height the view has beyond what the picture needs at the present width. A view of 400 by
    // 300 with a picture of 1600 by 900 needs 225, so d is 75. For a taller picture d is negative
    // and the window grows.
    const double d = view->frame().height() - view->frame().width() * picture.height / picture.width;
    gfx::Rect frame = window->frame();
    // Raising the origin by the amount taken from the height keeps the window's top edge in place;
    // the width does not change.
    frame.origin.y += d;
    frame.size.height -= d;
    window->setFrame(gfx::Rect(std::round(frame.origin.x), std::round(frame.origin.y), std::round(frame.size.width),
                               std::round(frame.size.height)),
                     true);
}
