/*
 * Shows the receiver player's label and a button that leads to the tap's origin. The strip keeps
 * no state of its own beyond the last description: the player calls its label observer, and
 * refresh pulls the current values from the player. Strip and player reach each other through weak
 * references, so neither keeps the other alive.
 */
#include "app/players/sources/receiver/ReceiverPlayerStripView.h"

Ref<ReceiverPlayerStripView> ReceiverPlayerStripView::initWithPlayer(const Ref<MediaPlayerReceiver>& player) {
    if (!player) return nullptr;
    Ref<ReceiverPlayerStripView> view = makeObject<ReceiverPlayerStripView>();
    view->player_ = player;
    view->currentLabel_ = ui::TextField::labelWithString(player->currentLabel());
    // The label ends at kWidth - 108 and the button starts at kWidth - 104, which leaves a gap of
    // 4 between them.
    view->currentLabel_->setFrame(gfx::Rect(4, 6, kWidth - 112, 20));
    view->addSubview(view->currentLabel_);
    view->showInputButton_ = ButtonUIObjectControl::initWithFrame(gfx::Rect(kWidth - 104, 4, 100, 24));
    view->showInputButton_->setTitle("Show Input");
    view->showInputButton_->setTitle2("Show Input");
    // A click brings the tap's origin into the inspector, not the button itself.
    view->showInputButton_->setPreventClickInspect(true);
    bindModelAction(view->showInputButton_->button(), view, [](ReceiverPlayerStripView& v, ButtonUIObject&) {
        if (Ref<MediaPlayerReceiver> p = v.player_.lock()) p->showInputButtonUsed(nullptr);
    });
    view->addSubview(view->showInputButton_);
    WeakRef<ReceiverPlayerStripView> weak = view;
    player->setLabelObserver([weak] {
        if (Ref<ReceiverPlayerStripView> v = weak.lock()) v->refresh();
    });
    // The first refresh fills in the description and hidden state, which the setup above has not
    // applied.
    view->refresh();
    return view;
}

void ReceiverPlayerStripView::refresh() {
    Ref<MediaPlayerReceiver> player = player_.lock();
    if (!player) return;
    currentLabel_->setStringValue(player->currentLabel());
    // The player announces a description even when it is unchanged, so the comparison here keeps
    // the button from being given the same one again.
    if (std::string description = player->uiItemDescription(); description != description_) {
        description_ = std::move(description);
        showInputButton_->setUIItemDescription(description_);
    }
    // The button is touched only when its hidden state must change.
    const bool hide = !player->showsInputButton();
    if (showInputButton_->isHidden() != hide) showInputButton_->setHidden(hide);
}

void ReceiverPlayerStripView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    if (showInputButton_) showInputButton_->prepareToBeDeleted();
    ui::View::prepareToBeDeleted();
}
