// The looks of a button: the colour set it draws with, its preset labels' colours, its image
// tiles and the offscreen render pass of the button controls.

#include <cmath>

#include "app/foundation/controls/ButtonColorTheme.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/button/ButtonViewProtocol.h"
#include "platform/foundation/Log.h"

Ref<ColorDict> ButtonUIObject::_buttonColorDict() {
    classInit();
    return buttontheme::colorDict();
}

Value ButtonUIObject::_generateDefaultColorDict() { return buttontheme::defaultColors(); }

// The inspected flag picks the "selected" or "unselected" half. A missing or malformed half comes
// back as a null Value, so callers test for a dictionary before using what they find in it.
Value ButtonUIObject::getPartialRelevantColorDict() const {
    Value half = _buttonColorDict()->valueAt({inspected() ? "selected" : "unselected"});
    return half.isDictionary() ? half : Value();
}

// Narrows the half to one colour set: an inspected button with a receiver reads "selected" then
// "sync", an uninspected one without reads "unselected" then "unsync".
Value ButtonUIObject::getRelevantColorDict() const {
    Value set = getPartialRelevantColorDict()[usingAReceiver() ? "sync" : "unsync"];
    return set.isDictionary() ? set : Value();
}

// ---- preset labels -------------------------------------------------------------------------------

void ButtonUIObject::applyPresetLabelAttribs(const Ref<KXUIObjectPreset>& preset, const Value& partial) const {
    const Value& sync = partial["sync"]["presetTextAttribs"];
    const Value& unsync = partial["unsync"]["presetTextAttribs"];
    // Both sets must be present, even though one is used; otherwise the label keeps the attributes
    // it had.
    if (!preset || !sync.isDictionary() || !unsync.isDictionary()) return;
    Ref<BoolNodeReceiver> trigger = preset->nodeReceiver();
    // A preset without a trigger receiver is coloured like one whose trigger is disabled.
    preset->setSpriteFontAttributes(trigger && trigger->enabled() ? sync : unsync);
}

void ButtonUIObject::applyPresetLabelAttribs() const {
    // The half is looked up once, before the list is locked, so every preset in this pass is
    // coloured from the same half.
    const Value partial = getPartialRelevantColorDict();
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) { applyPresetLabelAttribs(p, partial); });
}

void ButtonUIObject::setInspected(bool flag) {
    const bool old = inspected();
    // The base call goes first, because the preset colours below are chosen through inspected().
    KXUIObject::setInspected(flag);
    if (presetArray()->count() > 0) applyPresetLabelAttribs();
    // Views are refreshed on a real change alone, whereas the preset colours and the delegate's
    // notice follow each call, even one that repeats the flag.
    if (old != flag) {
        updateGLViewLabels();
        allViewsSpritesNeedUpdate();
    }
    if (auto d = std::dynamic_pointer_cast<ButtonUIObjDelegateProtocol>(delegate())) d->inspectDidChange(this);
}

void ButtonUIObject::addView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    KXUIObject::addView(view);
    applyPresetLabelAttribs();
    if (view->drawsInGL())
        if (auto* b = dynamic_cast<ButtonViewProtocol*>(view.get())) b->_updateLabelFontAttribs();
}

void ButtonUIObject::redrawNotification() {
    if (deleted()) return;
    if (presetArray()->count() > 0) applyPresetLabelAttribs();
    KXUIObject::redrawNotification();
}

// ---- image tiles ---------------------------------------------------------------------------------

std::optional<std::array<ui::Color, 3>> ButtonUIObject::stateTextColors(const Value& colorDict) {
    // All three colours or none: a single unreadable one gives nullopt. The order off, transition,
    // on is the order in which _allocColorDictForImage hands them to the tint.
    std::array<ui::Color, 3> colors;
    const char* keys[3] = {"offFontAttribs", "transitionFontAttribs", "onFontAttribs"};
    for (size_t i = 0; i < 3; ++i) {
        std::optional<ui::Color> color = keyedarchive::colorFromValue(colorDict[keys[i]]["NSColor"]);
        if (!color) return std::nullopt;
        colors[i] = *color;
    }
    return colors;
}

Ref<ButtonImageTileDict> ButtonUIObject::_allocColorDictForImage(const Ref<ui::Image>& image) {
    if (!image) return nullptr;
    // Holding one published dictionary for the whole loop keeps the four lookups on the same theme
    // and keeps it alive while they read from it.
    const std::shared_ptr<const Value> theme = _buttonColorDict()->published();
    ButtonImageTileDict::Entries entries;
    // Yields up to four tinted strips, keyed by selection and sync; a colour set lacking a colour
    // gets no entry.
    for (const char* selection : {"selected", "unselected"})
        for (const char* sync : {"sync", "unsync"})
            if (auto c = stateTextColors((*theme)[selection][sync]))
                entries[{selection, sync}] = image->tintBWImageTileWithColors((*c)[0], (*c)[1], (*c)[2]);
    return ButtonImageTileDict::make(std::move(entries));
}

namespace {
// Whether a tile size can be used, with the log line when it cannot.
bool usableTileSize(bool haveImage, gfx::Size tileSize, const char* op) {
    if (haveImage && tileSize.width >= 1 && tileSize.height >= 1) return true;
    KXLog("\t\terr: bailing, passed invalid value %s", op);
    return false;
}
}  // namespace

void ButtonUIObject::useThisImageTile(const Ref<ui::Image>& image, gfx::Size tileSize) {
    if (deleted()) return;
    constexpr const char* op = "-[ButtonUIObject useThisImageTile:withTileSize:]";
    // A refused image is passed on as null with the size, and the views are still asked to render;
    // the call is not dropped.
    Ref<ui::Image> used = usableTileSize(image != nullptr, tileSize, op) ? image : nullptr;
    // A strip holds exactly three tiles side by side.
    if (used && std::abs(used->width() - 3 * tileSize.width) > 0.01) {
        // For a tile width of 20 the image must be 60 wide: 60.005 passes within the 0.01
        // tolerance, 61 is refused. The height is not compared.
        KXLog("\t\terr: bailing, image tile isn't sized correctly %s", op);
        used = nullptr;
    }
    imageTiles_.useThisImageTile(used, tileSize);
    allViewsNeedRender();
}

void ButtonUIObject::useThisImageTileDict(const Ref<ButtonImageTileDict>& dict, gfx::Size tileSize) {
    if (deleted()) return;
    usableTileSize(dict != nullptr, tileSize, "-[ButtonUIObject useThisImageTileDict:withTileSize:]");
    imageTiles_.useThisImageTileDict(dict, tileSize);
    allViewsNeedRender();
}

// ---- render pass ---------------------------------------------------------------------------------

void ButtonUIObject::_renderAllButtons() {
    classInit();
    ButtonUIObjectControl::controlRenderList()->renderAll();
}
