/*
 * Builds the controls of the source tab once, then keeps them matched to whatever the file player
 * is playing. initWithPlayer lays out the fixed controls, subscribes to the source-changed
 * notification and ends with a first refresh(). From then on refresh() is the single place that
 * decides what the scroll view shows: a panel wins over a strip, and a strip over nothing. The
 * scroll view's document is itself the state, since panelView() and stripView() read it back by
 * type. A repeating timer exists only while a strip is the document.
 */
#include "app/players/fileplayer/FilePlayerSourceView.h"

#include "app/players/fileplayer/FilePlayer.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "platform/ui/Window.h"

Ref<FilePlayerSourceView> FilePlayerSourceView::initWithPlayer(const Ref<FilePlayer>& player, double width) {
    if (!player) return nullptr;
    // Two strip rows, the panel and 8 units of margin: 24 + 24 + 240 + 8 = 296. Then top is 270,
    // the Inspect row starts at 246 and the scroll view spans 4 to 244, so the rows don't overlap.
    const double height = kStripHeight + kStripHeight + kPanelHeight + 8;
    Ref<FilePlayerSourceView> v = makeObject<FilePlayerSourceView>(gfx::Rect(0, 0, width, height));
    v->player_ = player;
    // The button action and the observer below are stored in members of this view, so they capture
    // it weakly; a strong capture would make the view keep itself alive.
    WeakRef<FilePlayerSourceView> weak = v;
    const double top = height - kStripHeight - 2;
    v->sourcesPopUp_ = PopUpButtonUIObjectControl::initWithFrame(gfx::Rect(4, top, width - 8 - 30, kStripHeight - 2));
    v->sourcesPopUp_->setPreventClickInspect(true);
    v->sourcesPopUp_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    if (Ref<PopUpButtonUIObject> popUp = player->sourcesPopUpButton()) popUp->addView(v->sourcesPopUp_->viewLink());
    v->addSubview(v->sourcesPopUp_);
    v->eject_ =
        ButtonUIObjectControl::initWithFrame(gfx::Rect(width - 30, top, 26, kStripHeight - 2), player->ejectButton());
    v->eject_->setAutoresizingMask(ui::kViewMinXMargin | ui::kViewMinYMargin);
    v->addSubview(v->eject_);
    v->inspect_ = ui::Button::buttonWithTitle("Inspect", ui::Action([weak](Object*) {
                                                  if (Ref<FilePlayerSourceView> self = weak.lock())
                                                      self->inspectUIButtonUsed();
                                              }));
    v->inspect_->setFrame(gfx::Rect(4, top - kStripHeight, 70, kStripHeight - 4));
    v->inspect_->setAutoresizingMask(ui::kViewMinYMargin);
    v->addSubview(v->inspect_);
    v->scroll_ = ui::ScrollView::initWithFrame(gfx::Rect(4, 4, width - 8, kPanelHeight));
    v->scroll_->setHasVerticalScroller(true);
    v->scroll_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    v->addSubview(v->scroll_);
    // Passing the player limits the observer to notifications about this player. The token is kept
    // in changed_, and prepareToBeDeleted() replaces it to end the subscription.
    v->changed_ = NotificationCenter::defaultCenter().addObserver(kFilePlayerSourceChangedNotification, player,
                                                                  [weak](const Notification&) {
                                                                      if (Ref<FilePlayerSourceView> self = weak.lock())
                                                                          self->refresh();
                                                                  });
    // Must come last: refresh() uses inspect_ and scroll_ without checking them.
    v->refresh();
    return v;
}

Ref<UIBuilderView> FilePlayerSourceView::panelView() const {
    // The cast gives nullptr when the document is a source strip, so at most one of panelView()
    // and stripView() is non-null.
    return scroll_ ? std::dynamic_pointer_cast<UIBuilderView>(scroll_->documentView()) : nullptr;
}

Ref<ui::View> FilePlayerSourceView::stripView() const {
    Ref<ui::View> shown = scroll_ ? scroll_->documentView() : nullptr;
    return dynamic_cast<SourceStripView*>(shown.get()) ? shown : nullptr;
}

void FilePlayerSourceView::refreshPresetStrip(const Ref<LocalPresetUIObject>& list) {
    // The same list keeps its control, so repeated refreshes don't rebuild it.
    if (presetStrip_ && presetStrip_->list() == list) return;
    if (presetStrip_) {
        presetStrip_->removeFromSuperview();
        presetStrip_->prepareToBeDeleted();
        presetStrip_ = nullptr;
    }
    if (!list) return;
    // The strip takes the rest of the Inspect row. At width 300 the button ends at 74, x is 78 and
    // the strip is 300 - 78 - 4 = 218 wide; a very narrow view still gets a width of 1, never a
    // negative one.
    const gfx::Rect row = inspect_->frame();
    const double x = row.maxX() + 4;
    presetStrip_ = LocalPresetUIObjectControl::initWithFrame(
        gfx::Rect(x, row.minY(), std::max(bounds().width() - x - 4, 1.0), row.height()), list);
    presetStrip_->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewMinYMargin);
    addSubview(presetStrip_);
}

Ref<ui::View> FilePlayerSourceView::stripForSource(const Ref<MediaPlayer>& source) {
    // The file player keeps one source of each kind, so a strip shown stays its source's.
    if (stripSource_.lock() == source)
        if (Ref<ui::View> shown = stripView()) return shown;
    Ref<ui::View> strip = source->makeStripView();
    // Remembered only when a strip was made, so a source without one is asked again on the next
    // refresh.
    stripSource_ = strip ? source : nullptr;
    return strip;
}

void FilePlayerSourceView::refreshStrip() {
    if (auto* strip = dynamic_cast<SourceStripView*>(stripView().get())) strip->refresh();
}

void FilePlayerSourceView::refresh() {
    Ref<FilePlayer> player = player_.lock();
    // Without a current file the source counts as absent, which clears the panel, the presets and
    // the strip together.
    Ref<MediaPlayer> source = player && player->currentFile() ? player->currentSource() : nullptr;
    Ref<UIBuilder> panel = source ? source->sourcePanel() : nullptr;
    inspect_->setHidden(!panel);
    refreshPresetStrip(source ? source->localPresetItem() : nullptr);
    if (Ref<ui::View> strip = source && !panel ? stripForSource(source) : nullptr) {
        // Setting the document only when it differs leaves a strip that is already showing in
        // place.
        if (scroll_->documentView() != strip) scroll_->setDocumentView(strip);
        refreshStrip();
        // Refreshes can arrive many times while a strip shows; this check keeps it to one timer,
        // firing every 0.1 seconds. The timer is given the view weakly.
        if (!stripTimer_)
            stripTimer_ =
                Timer::scheduledTimer(0.1, true, WeakRef<FilePlayerSourceView>(selfRef<FilePlayerSourceView>()),
                                      [](FilePlayerSourceView& self) {
                                          // Nothing to follow while the tab is not on screen.
                                          if (ui::Window* w = self.window(); w && w->isVisible()) self.refreshStrip();
                                      });
        return;
    }
    // No strip is wanted from here on. The exchange empties the member as well as stopping the
    // timer, so a later strip can start a new one.
    if (stripTimer_) std::exchange(stripTimer_, nullptr)->invalidate();
    Ref<UIBuilderView> shown = panelView();
    // The same panel keeps its existing view; a rebuilt panel is a different object and falls
    // through to get a new view.
    if (shown && shown->panel() == panel) return;
    if (!panel) {
        if (scroll_->documentView()) scroll_->setDocumentView(nullptr);
        return;
    }
    const double width = scroll_->contentSize().width;
    // Before layout the content width can be 0; the fallback equals the width initWithPlayer gave
    // the scroll view.
    Ref<UIBuilderView> view = UIBuilderView::initWithPanel(panel, width > 0 ? width : bounds().width() - 8);
    view->setAutoresizingMask(ui::kViewWidthSizable);
    scroll_->setDocumentView(view);
}

void FilePlayerSourceView::inspectUIButtonUsed() {
    if (Ref<UIBuilderView> view = panelView())
        if (Ref<UIBuilder> panel = view->panel()) UIBuilder::inspectThisObject(panel);
}

void FilePlayerSourceView::prepareToBeDeleted() {
    // The observer and the timer go first, so neither can call refresh() or refreshStrip() while
    // the subviews are being taken down.
    changed_ = {};
    if (stripTimer_) std::exchange(stripTimer_, nullptr)->invalidate();
    refreshPresetStrip(nullptr);
    if (scroll_) scroll_->setDocumentView(nullptr);
    ui::View::prepareToBeDeleted();
}
