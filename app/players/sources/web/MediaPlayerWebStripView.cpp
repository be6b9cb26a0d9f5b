/*
 * Lays out the strip and ties its controls to the player's models. The button and slider models,
 * the preview and the icon belong to the player, so a new strip picks up the state they hold.
 * Creation builds the fixed controls once; refresh then copies the URL and places the player's
 * views as they come into being.
 */
#include "app/players/sources/web/MediaPlayerWebStripView.h"

#include "app/players/sources/web/KXFavIconDisplay.h"
#include "app/players/sources/web/MediaPlayerWebGLPreview.h"

// player_ must be set before refresh, which returns at once without it.
Ref<MediaPlayerWebStripView> MediaPlayerWebStripView::initWithPlayer(const Ref<MediaPlayerWeb>& player) {
    if (!player) return nullptr;
    Ref<MediaPlayerWebStripView> view = makeObject<MediaPlayerWebStripView>();
    view->player_ = player;
    view->build(player);
    view->refresh();
    return view;
}

// With the present constants bottom is 24 and top is 164, which gives a frame at (4, 24) of 260 x
// 140. The vertical slider then spans x 268 to 284, leaving 4 points at the right edge.
gfx::Rect MediaPlayerWebStripView::previewFrame() {
    // Between the slider rows, left of the vertical slider, 4 points inside.
    const double bottom = 4 + kSliderSide + 4, top = kHeight - kRowHeight - 8;
    return gfx::Rect(4, bottom, kWidth - 12 - kSliderSide, top - bottom);
}

Ref<ButtonUIObjectControl> MediaPlayerWebStripView::addNavButton(const char* title, gfx::Rect frame,
                                                                 const Ref<ButtonUIObject>& model) {
    Ref<ButtonUIObjectControl> b = ButtonUIObjectControl::initWithFrame(frame, model);
    b->setTitle(title);
    b->setTitle2(title);
    addSubview(b);
    return b;
}

void MediaPlayerWebStripView::build(const Ref<MediaPlayerWeb>& player) {
    const double row = kHeight - kRowHeight - 4;
    backButton_ = addNavButton("<", gfx::Rect(4, row, 28, kRowHeight), player->backButton());
    forwardButton_ = addNavButton(">", gfx::Rect(36, row, 28, kRowHeight), player->fwdButton());
    urlTextField_ = ui::TextField::initWithFrame(gfx::Rect(88, row, kWidth - 92, kRowHeight));
    // The view holds the field and the field holds this action, so a strong capture would form a
    // cycle.
    WeakRef<MediaPlayerWebStripView> weak = selfRef<MediaPlayerWebStripView>();
    urlTextField_->setAction(ui::Action([weak](Object*) {
        if (Ref<MediaPlayerWebStripView> v = weak.lock()) v->urlTextFieldUsed();
    }));
    addSubview(urlTextField_);

    const gfx::Rect preview = previewFrame();
    hScrollSlider_ = SliderUIObjectControl::make(gfx::Rect(4, 4, preview.width(), kSliderSide));
    vScrollSlider_ =
        SliderUIObjectControl::make(gfx::Rect(preview.maxX() + 4, preview.minY(), kSliderSide, preview.height()));
    player->hScrollSlider()->addView(hScrollSlider_->viewLink());
    player->vScrollSlider()->addView(vScrollSlider_->viewLink());
    addSubview(hScrollSlider_);
    addSubview(vScrollSlider_);
}

// The text is stored first because the player's own step takes no argument and loads the text it
// holds.
void MediaPlayerWebStripView::urlTextFieldUsed() {
    Ref<MediaPlayerWeb> player = player_.lock();
    if (!player) return;
    player->setURLText(urlTextField_->stringValue());
    player->urlTextFieldUsed();
}

// Can be called again and again: the field is written only when its text differs, and the
// superview tests keep views already placed here from being added twice.
void MediaPlayerWebStripView::refresh() {
    Ref<MediaPlayerWeb> player = player_.lock();
    if (!player) return;
    if (!urlTextField_->isEditing()) {
        const std::string url = player->urlText();
        if (urlTextField_->stringValue() != url) urlTextField_->setStringValue(url);
    }
    // The player makes its preview and icon at its first load.
    if (Ref<MediaPlayerWebGLPreview> preview = player->previewView(); preview && preview->superview() != this) {
        preview->setFrame(previewFrame());
        addSubview(preview);
    }
    if (Ref<KXFavIconDisplay> icon = player->favIconView(); icon && icon->superview() != this) {
        // The 16 point icon covers y 172 to 188, centred in the row from 168 to 192.
        icon->setFrame(gfx::Rect(68, kHeight - kRowHeight, 16, 16));
        addSubview(icon);
    }
}

// A second call returns at once. The buttons are told before the base takes the view down, and are
// tested because they are null until build has run.
void MediaPlayerWebStripView::prepareToBeDeleted() {
    if (objectDeleted()) return;
    for (const Ref<ButtonUIObjectControl>& b : {backButton_, forwardButton_})
        if (b) b->prepareToBeDeleted();
    ui::View::prepareToBeDeleted();
}
