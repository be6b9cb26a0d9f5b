/*
 * Builds the editor view that fits an attribute descriptor and ties it to the inspector's preview.
 * A new editor is bare: the inspector has to be set before the descriptor, because
 * setAttributeDescriptor looks up the preview's model or value through it. Some editors join or
 * show an object the preview already owns, so a change needs no hand-over; the others read
 * currentValue() into their fields and return edits through valueEdited(). Overrides of
 * setAttributeDescriptor run the base first, since the attribute key comes from there. Teardown
 * goes the other way: an editor lets go of its own views and shared models, then calls the base.
 */
#include "app/filebrowser/FIEditors.h"

#include <algorithm>
#include <cmath>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/views/UIBuilderView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/filebrowser/FileInspector.h"
#include "app/foundation/additions/MathExpression.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/library/items/KXFile.h"
#include "app/outputs/editors/CompositeeQuadSpriteView.h"
#include "app/players/sources/text/MediaPlayerTextStyle.h"
#include "app/render/controllers/CompositeeController.h"
#include "app/render/services/RenderSettings.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/button/ButtonUIObjectControl.h"
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

using Desc = FileAttributeDescriptor;

namespace {
// An editable field whose action runs fn on the editor while it lives.
template <class E>
Ref<ui::TextField> field(const Ref<E>& editor, const gfx::Rect& frame, void (*fn)(E&)) {
    Ref<ui::TextField> f = ui::TextField::initWithFrame(frame);
    f->setEditable(true);
    // The editor owns the field and the field owns its action, so a strong reference here would
    // form a cycle and neither would be freed. As fn is a plain function pointer, callers can pass
    // a lambda only if it captures nothing.
    WeakRef<E> weak = editor;
    f->setAction(ui::Action([weak, fn](Object*) {
        if (Ref<E> e = weak.lock()) fn(*e);
    }));
    return f;
}

// Six significant digits without trailing zeros: 1920 gives "1920", 0.5 gives "0.5", and 1234567
// gives "1.23457e+06". The text is for display; the preview keeps the full value.
std::string numberText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
}  // namespace

// The editor comes back without inspector or descriptor; the caller sets both. A null result means
// there is nothing to show for this descriptor, so callers must test for it.
Ref<FIChainObject> fieditors::editorForDescriptor(const Ref<FileAttributeDescriptor>& d) {
    if (!d) return nullptr;
    switch (d->viewType()) {
        case Desc::ByKey: {
            // This view type says nothing about the control, so the attribute key alone decides.
            const std::string key = d->attributeKey();
            if (key == "durInBars") return FITextFieldObject::make(FITextFieldObject::Kind::Number);
            if (key == "movControls") {
                Ref<FIChainObject> e = FISimpleMovieControlsObject::make();
                // This editor writes without looking at the enable state and its refresh does
                // nothing, so an enable box would have no say in what is stored.
                e->hideEnableButton();
                return e;
            }
            if (key == "chapters") return FIMovieChapters::make();
            if (key == "sizeAndPosStyle") return FISizePosStyle::make();
            if (key == "imgSrcElementGroup" || key == "txtSrcElementGroup") return FISrcElementChainObject::make();
            if (key == "txtFileElementGroup") return FIFileElementChainObject::make();
            return nullptr;
        }
        // One class serves all three; the view type is passed on because make() chooses the
        // control by it.
        case Desc::Slider:
        case Desc::Button:
        case Desc::PopUpButton: return FIControlEditor::make(d->viewType());
        case Desc::SizeEditor: return FISizeObject::make();
        case Desc::TextField:
        case Desc::TextView: return FITextFieldObject::make(FITextFieldObject::Kind::Text);
        case Desc::NumberField: return FITextFieldObject::make(FITextFieldObject::Kind::Number);
        case Desc::ParameterPanel: return FIUIBuilderObject::make();
        case Desc::LocalPresetList: return FILocalPresetItem::make();
        case Desc::RectEditor: return FITextFieldObject::make(FITextFieldObject::Kind::Rectangle);
        case Desc::QuadEditor: return FIQuadSpriteView::make();
        default: return nullptr;
    }
}

// ---- control groups

Ref<FIControlEditor> FIControlEditor::make(int64_t viewType) {
    Ref<FIControlEditor> e = makeObject<FIControlEditor>(viewType);
    e->setName(viewType == Desc::Slider ? "Slider" : viewType == Desc::Button ? "Button" : "Pop Up Button");
    // The control sits at 24 to 46 in the 48 high body, which leaves the first 24 free of it for
    // the store-preset box asked for here.
    e->buildView(48, true);
    const gfx::Rect frame(4, 24, kWidth - 8, 22);
    if (viewType == Desc::Slider)
        e->control_ = SliderUIObjectControl::make(frame);
    else if (viewType == Desc::Button)
        e->control_ = ButtonUIObjectControl::initWithFrame(gfx::Rect(4, 24, 120, 22));
    else
        e->control_ = PopUpButtonUIObjectControl::initWithFrame(frame);
    e->body()->addSubview(e->control_);
    return e;
}

// Joins the control to the model the preview uses for this attribute group, so both show and
// change the same state and no value is copied here. Without a model of the right type the control
// stays on screen but unattached.
void FIControlEditor::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    Ref<FileInspector> inspector = fileInspector();
    if (!control_ || !inspector) return;
    // The control leaves its former model before joining the next one; otherwise a second
    // descriptor would leave it registered with both.
    if (Ref<KXUIObject> old = control_->myObject()) old->removeView(control_->viewLink());
    Ref<KXUIObject> model = std::dynamic_pointer_cast<KXUIObject>(inspector->controlForAttributeGroup(descriptor));
    // Held weakly: the preview may drop its control while the editor is open, and
    // prepareToBeDeleted then finds nothing to leave.
    model_ = model;
    if (model) model->addView(control_->viewLink());
}

// The control has to leave the model while its view link is still usable, so that comes before its
// own teardown, and the base follows last because it marks the editor as deleted. The guard makes
// a second call harmless.
void FIControlEditor::prepareToBeDeleted() {
    if (deleted()) return;
    if (control_) {
        if (Ref<KXUIObject> model = model_.lock()) model->removeView(control_->viewLink());
        control_->prepareToBeDeleted();
    }
    FIChainObject::prepareToBeDeleted();
}

// ---- size

Ref<FISizeObject> FISizeObject::make() {
    Ref<FISizeObject> e = makeObject<FISizeObject>();
    e->buildView(28);
    e->hRes_ = field<FISizeObject>(e, gfx::Rect(4, 4, 100, 20), [](FISizeObject& s) { s.textFieldUsed(); });
    e->vRes_ = field<FISizeObject>(e, gfx::Rect(112, 4, 100, 20), [](FISizeObject& s) { s.textFieldUsed(); });
    e->body()->addSubview(e->hRes_);
    e->body()->addSubview(e->vRes_);
    return e;
}

void FISizeObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    show();
}

void FISizeObject::refresh() {
    FIChainObject::refresh();
    show();
}

// Fills both fields from the preview. 4 x 3 stands in when there is no string value or when
// neither side is above zero; one positive side is enough to show the stored size, so 0 x 9
// appears as 0 and 9.
void FISizeObject::show() {
    const Value v = currentValue();
    gfx::Size size{4, 3};
    if (v.isString()) {
        const gfx::Size s = windowgeom::sizeFromString(v.asString());
        if (s.width > 0 || s.height > 0) size = s;
    }
    hRes_->setStringValue(numberText(size.width));
    vRes_->setStringValue(numberText(size.height));
}

// Both fields are read on every edit, whichever of them was used, because the attribute stores
// width and height as one string.
void FISizeObject::textFieldUsed() {
    if (!attributeDescriptor()) return;
    // The text is tried as an expression first, then as a leading number. If the evaluator refuses
    // "1920px", strtod still reads 1920 and ignores the rest; "abc" gives neither, so the fallback
    // is used.
    auto read = [](const std::string& text, double fallback) {
        std::optional<double> v = mathexpr::evaluate(text);
        if (!v || !std::isfinite(*v)) {
            char* end = nullptr;
            const double parsed = std::strtod(text.c_str(), &end);
            if (end != text.c_str() && std::isfinite(parsed)) v = parsed;
        }
        return v ? *v : fallback;
    };
    const gfx::Size size{read(hRes_->stringValue(), 16), read(vRes_->stringValue(), 9)};
    valueEdited(Value(windowgeom::stringFromSize(size)));
    // Reads the value back from the preview, so a typed expression is replaced by its result:
    // "2*640" becomes 1280.
    show();
}

// ---- text and numbers

Ref<FITextFieldObject> FITextFieldObject::make(Kind kind) {
    Ref<FITextFieldObject> e = makeObject<FITextFieldObject>(kind);
    e->setName("Text");
    e->buildView(28);
    e->textField_ =
        field<FITextFieldObject>(e, gfx::Rect(4, 4, kWidth - 8, 20), [](FITextFieldObject& t) { t.textFieldUsed(); });
    e->body()->addSubview(e->textField_);
    return e;
}

void FITextFieldObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    show();
}

void FITextFieldObject::refresh() {
    FIChainObject::refresh();
    show();
}

// No value shows as an empty field, a string shows unchanged, and anything else is shown as a
// number.
void FITextFieldObject::show() {
    const Value v = currentValue();
    textField_->setStringValue(v.isNull() ? std::string() : v.isString() ? v.asString() : numberText(v.toDouble()));
}

// Checks the text by the editor's kind before anything reaches the preview. Rejected text is
// overwritten by show() with the value still held, so the field never keeps text that was not
// taken.
bool FITextFieldObject::textFieldUsed() {
    if (!attributeDescriptor()) return false;
    const std::string text = textField_->stringValue();
    // Any text is valid here, the empty string included; it is handed on as an empty value and
    // does not remove the attribute. The field already shows it, so there is no redisplay.
    if (kind_ == Kind::Text) {
        valueEdited(Value(text));
        return true;
    }
    if (kind_ == Kind::Rectangle) {
        const gfx::Rect r = windowgeom::rectFromString(text);
        // The rectangle must lie within the unit square. The 1e-9 margin lets through sums that
        // rounding pushes just past 1, while x 0.5 with width 0.6 reaches 1.1 and is refused.
        const bool inside = r.x() >= 0 && r.y() >= 0 && r.maxX() <= 1 + 1e-9 && r.maxY() <= 1 + 1e-9;
        // The size test is written as a negated "greater than zero", so a NaN side fails it as
        // well as a zero or negative one.
        if (!(r.width() > 0 && r.height() > 0) || !inside) {
            KXLog("\t\terr: %s, couldn't parse string %s, bailing", __func__, text.c_str());
            show();
            return false;
        }
        // The text is stored as typed, not rebuilt from the parsed rectangle, which serves for the
        // check alone.
        valueEdited(Value(text));
        show();
        return true;
    }
    std::optional<double> v = mathexpr::evaluate(text);
    if (!v || !std::isfinite(*v)) {
        KXLog("\t\terr: %s, couldn't parse string %s, bailing", __func__, text.c_str());
        show();
        return false;
    }
    // Numbers are cut to float precision before they are stored, so 0.1 becomes about
    // 0.1000000015; the six digits of numberText still show 0.1.
    valueEdited(Value(double(float(*v))));
    // Goes through refresh() and not just show(), so the enabled and mixed state is worked out
    // again along with the text.
    refresh();
    return true;
}

// ---- size and position style

Ref<FISizePosStyle> FISizePosStyle::make() {
    Ref<FISizePosStyle> e = makeObject<FISizePosStyle>();
    e->setName("Size and Position Style");
    e->buildView(28);
    e->popUp_ = ui::PopUpButton::initWithFrame(gfx::Rect(4, 4, 160, 22));
    // The order of the titles is the stored format: the index chosen here is written as the
    // attribute's number, so items must not be reordered.
    e->popUp_->addItemsWithTitles({"Rectangle", "Corner Pin Quad"});
    e->popUp_->selectItemAtIndex(0);
    WeakRef<FISizePosStyle> weak = e;
    e->popUp_->setAction(ui::Action([weak](Object*) {
        if (Ref<FISizePosStyle> s = weak.lock()) s->popUpButtonUsed();
    }));
    e->body()->addSubview(e->popUp_);
    return e;
}

void FISizePosStyle::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    const Value v = currentValue();
    // A stored number outside the list is pulled to the nearest entry, so 3 selects the quad and
    // -1 the rectangle. A value that is no number leaves the selection as it was.
    if (v.isNumber()) popUp_->selectItemAtIndex(std::clamp<long>(long(v.toDouble()), 0, 1));
}

void FISizePosStyle::popUpButtonUsed() {
    if (!attributeDescriptor()) return;
    // A pop-up without a selection reports a negative index, which is stored as 0, the rectangle.
    valueEdited(Value(int64_t(std::max<long>(0, popUp_->indexOfSelectedItem()))));
    // Runs after the preview has the new style, so the rebuilt chains can follow it. It is also
    // the last step: a rebuild may drop this editor, which the action's strong reference keeps
    // alive until the call returns.
    if (Ref<FileInspector> inspector = fileInspector()) inspector->updateAttributeChains();
}

// ---- source style element

Ref<FISrcElementChainObject> FISrcElementChainObject::make() {
    Ref<FISrcElementChainObject> e = makeObject<FISrcElementChainObject>();
    e->setName("Src Mode Picker");
    e->buildView(30);
    e->popUp_ = ui::PopUpButton::initWithFrame(gfx::Rect(4, 4, 200, 22));
    WeakRef<FISrcElementChainObject> weak = e;
    e->popUp_->setAction(ui::Action([weak](Object*) {
        if (Ref<FISrcElementChainObject> s = weak.lock()) s->popUpButtonUsed();
    }));
    e->body()->addSubview(e->popUp_);
    return e;
}

void FISrcElementChainObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    Ref<FileInspector> inspector = fileInspector();
    // Emptied before the early return, so an editor without descriptor or inspector offers no
    // choices from an earlier one.
    popUp_->removeAllItems();
    if (!descriptor || !inspector) return;
    // The element is only tested for being there; the choices come from the text style list. Other
    // keys, such as the image source's, add no titles.
    if (!inspector->controlForAttributeGroup(descriptor)) {
        KXLog("err: srcElement was nil for %s", descriptor->attributeKey().c_str());
    } else if (descriptor->attributeKey() == "txtSrcElementGroup") {
        popUp_->addItemsWithTitles(MediaPlayerTextStyle::styleNames());
    }
    // An empty pop-up has nothing to choose, so it is hidden rather than shown blank.
    popUp_->setHidden(popUp_->numberOfItems() == 0);
    show();
}

void FISrcElementChainObject::refresh() {
    FIChainObject::refresh();
    show();
}

// Selects the title named in the element's snapshot. If the preview holds no name yet, the pop-up
// keeps its present selection.
void FISrcElementChainObject::show() {
    const Value chosen = currentValue()["PUB"]["selectedItemName"];
    if (chosen.isString()) popUp_->selectItemWithTitle(chosen.asString());
}

// An index below zero means nothing is selected, so there is no name to hand on. The snapshot is
// built in the same nested form that show() reads back.
void FISrcElementChainObject::popUpButtonUsed() {
    if (!attributeDescriptor() || popUp_->indexOfSelectedItem() < 0) return;
    const std::string name = popUp_->titleOfSelectedItem();
    valueEdited(Value::dictionary({{"PUB", Value::dictionary({{"selectedItemName", Value(name)}})}}));
    show();
}

// ---- text file element

Ref<FIFileElementChainObject> FIFileElementChainObject::make() {
    Ref<FIFileElementChainObject> e = makeObject<FIFileElementChainObject>();
    e->setName("Image Mode");
    e->buildView(150);
    return e;
}

void FIFileElementChainObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    install();
}

void FIFileElementChainObject::refresh() {
    FIChainObject::refresh();
    install();
}

// Brings the views in line with the element the preview holds now. It runs on every refresh, so it
// has to be cheap and repeatable when nothing has changed.
void FIFileElementChainObject::install() {
    if (!dispatch::isMainThread()) {
        // Views may be touched on the main thread alone, so a call from elsewhere queues itself
        // there. The queued block holds the editor weakly, and the deleted() test is made when it
        // runs, since the editor may have been closed by then.
        WeakRef<FIFileElementChainObject> weak = selfRef<FIFileElementChainObject>();
        dispatch::async(dispatch::main(), [weak] {
            if (Ref<FIFileElementChainObject> self = weak.lock()) self->install();
        });
        return;
    }
    Ref<FileInspector> inspector = fileInspector();
    if (deleted() || !inspector || !attributeDescriptor()) return;
    Ref<FileElement> element =
        std::dynamic_pointer_cast<FileElement>(inspector->controlForAttributeGroup(attributeDescriptor()));
    if (!element) {
        KXLog("err: fileElement was nil");
        // With the element gone, the old views would go on showing and steering something the
        // preview no longer uses.
        removeFileViews();
        return;
    }
    // The same element with its views in place needs no work, and the user's open menus and text
    // stay untouched. An expired element_ locks to null and so can't match.
    if (element == element_.lock() && views_.box) return;
    removeFileViews();
    views_ = fileelementviews::makeFileView(gfx::Rect(0, 0, kWidth, body()->frame().height()), element);
    // Returning before element_ is set means the next refresh tries again.
    if (!views_.box) return;
    views_.box->setAutoresizingMask(ui::kViewWidthSizable);
    body()->addSubview(views_.box);
    element_ = element;
}

// Takes the views down from the inside out: the controls and the text first, then the box that
// holds them. Clearing element_ as well is what makes the next install() build new views, even for
// the same element. Slots that were never filled are skipped, so it can run on an empty set.
void FIFileElementChainObject::removeFileViews() {
    for (const Ref<KXUIObjectControl>& c : {Ref<KXUIObjectControl>(views_.back), Ref<KXUIObjectControl>(views_.fwd),
                                            Ref<KXUIObjectControl>(views_.loop), Ref<KXUIObjectControl>(views_.unit)})
        if (c) c->prepareToBeDeleted();
    if (views_.text) views_.text->prepareToBeDeleted();
    if (views_.box) {
        views_.box->removeFromSuperview();
        views_.box->prepareToBeDeleted();
    }
    views_ = {};
    element_.reset();
}

void FIFileElementChainObject::prepareToBeDeleted() {
    if (deleted()) return;
    removeFileViews();
    FIChainObject::prepareToBeDeleted();
}

// ---- local preset list

Ref<FILocalPresetItem> FILocalPresetItem::make() {
    Ref<FILocalPresetItem> e = makeObject<FILocalPresetItem>();
    e->setName("Zone Preset UI");
    e->buildView(28);
    return e;
}

void FILocalPresetItem::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    Ref<FileInspector> inspector = fileInspector();
    // Comes before the checks, so a descriptor without a preset list leaves no strip of the
    // previous one behind.
    removeStrip();
    if (!inspector || deleted()) return;
    auto list = std::dynamic_pointer_cast<LocalPresetUIObject>(inspector->controlForAttributeGroup(descriptor));
    if (!list) return;
    strip_ = LocalPresetUIObjectControl::initWithFrame(gfx::Rect(4, 4, kWidth - 8, 20), list);
    strip_->setAutoresizingMask(ui::kViewWidthSizable);
    body()->addSubview(strip_);
}

// The strip leaves its model first, while its view link still exists, then its superview, and is
// torn down last. A second call returns at once because strip_ has been reset.
void FILocalPresetItem::removeStrip() {
    if (!strip_) return;
    if (Ref<KXUIObject> model = strip_->myObject()) model->removeView(strip_->viewLink());
    strip_->removeFromSuperview();
    strip_->prepareToBeDeleted();
    strip_.reset();
}

void FILocalPresetItem::prepareToBeDeleted() {
    if (deleted()) return;
    removeStrip();
    FIChainObject::prepareToBeDeleted();
}

// ---- movie transport

Ref<FISimpleMovieControlsObject> FISimpleMovieControlsObject::make() {
    Ref<FISimpleMovieControlsObject> e = makeObject<FISimpleMovieControlsObject>();
    e->setName("Movie Preview Controls");
    e->buildView(30);
    // The order slider, pause, mute must match the group names in setAttributeDescriptor, which
    // pairs them by index. At width 300 they cover 4 to 164, 168 to 230 and 234 to 296, with gaps
    // of 4 between them.
    e->controls_ = {SliderUIObjectControl::make(gfx::Rect(4, 4, kWidth - 140, 22)),
                    ButtonUIObjectControl::initWithFrame(gfx::Rect(kWidth - 132, 4, 62, 22)),
                    ButtonUIObjectControl::initWithFrame(gfx::Rect(kWidth - 66, 4, 62, 22))};
    for (const Ref<KXUIObjectControl>& c : e->controls_) e->body()->addSubview(c);
    return e;
}

void FISimpleMovieControlsObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    Ref<FileInspector> inspector = fileInspector();
    if (!inspector) return;
    models_.clear();
    const char* groups[] = {"TimeGroup", "PauseGroup", "MuteGroup"};
    for (size_t i = 0; i < controls_.size(); ++i) {
        if (Ref<KXUIObject> old = controls_[i]->myObject()) old->removeView(controls_[i]->viewLink());
        Ref<KXUIObject> model = std::dynamic_pointer_cast<KXUIObject>(inspector->controlForGroupKey(groups[i]));
        if (model) model->addView(controls_[i]->viewLink());
        // A missing model is stored as an empty entry too, so that models_[i] stays the partner of
        // controls_[i] when teardown walks both lists.
        models_.push_back(model);
    }
}

// Stores the preview's range under "movRange", not under the key of this editor's own descriptor,
// in every inspected item. Without a range in the preview the items keep what they have.
void FISimpleMovieControlsObject::writeAttributeToFile() {
    Ref<FileInspector> inspector = fileInspector();
    if (!inspector || deleted()) return;
    const Value range = inspector->valueForAttributeKey("movRange");
    if (range.isNull()) return;
    for (const Ref<KXFile>& item : inspector->files()) item->setAttribute(range, "movRange");
}

void FISimpleMovieControlsObject::prepareToBeDeleted() {
    if (deleted()) return;
    setName("");
    for (size_t i = 0; i < controls_.size(); ++i) {
        // models_ is shorter than controls_, in fact empty, if no descriptor was ever set with an
        // inspector present.
        if (i < models_.size())
            if (Ref<KXUIObject> model = models_[i].lock()) model->removeView(controls_[i]->viewLink());
        controls_[i]->prepareToBeDeleted();
    }
    FIChainObject::prepareToBeDeleted();
}

// ---- parameter panel

Ref<FIUIBuilderObject> FIUIBuilderObject::make() {
    Ref<FIUIBuilderObject> e = makeObject<FIUIBuilderObject>();
    e->setName("UI Builder");
    e->buildView(184, true);
    // The scroll view fills 24 to 182 of the 184 high body; the Inspect button lies at 2 to 20,
    // clear of it.
    e->scrollView_ = ui::ScrollView::initWithFrame(gfx::Rect(2, 24, kWidth - 4, 158));
    e->scrollView_->setHasVerticalScroller(true);
    e->body()->addSubview(e->scrollView_);
    WeakRef<FIUIBuilderObject> weak = e;
    e->inspectButton_ = ui::Button::buttonWithTitle("Inspect", ui::Action([weak](Object*) {
                                                        if (Ref<FIUIBuilderObject> self = weak.lock())
                                                            self->inspectUIButtonUsed();
                                                    }));
    e->inspectButton_->setFrame(gfx::Rect(4, 2, 70, 18));
    e->body()->addSubview(e->inspectButton_);
    return e;
}

void FIUIBuilderObject::inspectUIButtonUsed() {
    if (Ref<UIBuilder> panel = uiBuilder_.lock(); panel && !deleted()) UIBuilder::inspectThisObject(panel);
}

void FIUIBuilderObject::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    install();
}

// Looks for a panel only when none is held or the held one has died, so an ordinary refresh
// doesn't rebuild the panel's view.
void FIUIBuilderObject::refresh() {
    FIChainObject::refresh();
    if (!uiBuilder_.lock()) install();
}

void FIUIBuilderObject::install() {
    Ref<FileInspector> inspector = fileInspector();
    // A panel that is still alive keeps its view; when none is found below, uiBuilder_ stays empty
    // and a later refresh searches again.
    if (!inspector || uiBuilder_.lock()) return;
    Ref<UIBuilder> panel =
        std::dynamic_pointer_cast<UIBuilder>(inspector->controlForAttributeGroup(attributeDescriptor()));
    if (!panel) return;
    uiBuilder_ = panel;
    // The panel view is 280 wide in a scroll view of 296, which leaves 16 for the vertical
    // scroller.
    scrollView_->setDocumentView(UIBuilderView::initWithPanel(panel, kWidth - 20));
}

void FIUIBuilderObject::prepareToBeDeleted() {
    if (deleted()) return;
    // Drops the panel's view before the base teardown, so this editor no longer shows a panel that
    // belongs to the preview.
    if (scrollView_) scrollView_->setDocumentView(nullptr);
    uiBuilder_.reset();
    FIChainObject::prepareToBeDeleted();
}

// ---- chapters

Ref<FIMovieChapters> FIMovieChapters::make() {
    Ref<FIMovieChapters> e = makeObject<FIMovieChapters>();
    e->buildView(130);
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(4, 28, kWidth - 8, 100));
    scroll->setHasVerticalScroller(true);
    e->table_ = ui::TableView::initWithFrame(gfx::Rect(0, 0, kWidth - 8, 100));
    e->table_->setHeaderVisible(true);
    // The identifiers double as the keys of a chapter's dictionary: the data source methods use
    // them to read and write the cell, so renaming one changes what is stored.
    for (const auto& [id, title, width] :
         {std::tuple{"time", "Time", 110.0}, std::tuple{"title", "Title", kWidth - 124}}) {
        auto column = ui::TableColumn::initWithIdentifier(id);
        column->setTitle(title);
        column->setWidth(width);
        column->setEditable(true);
        e->table_->addTableColumn(column);
    }
    // Weak, because the editor owns the table and a strong data source would tie the two together
    // in a cycle.
    e->table_->setDataSource(WeakRef<ui::TableViewDataSource>(e));
    scroll->setDocumentView(e->table_);
    e->body()->addSubview(scroll);
    WeakRef<FIMovieChapters> weak = e;
    auto button = [&](const char* title, double x, void (FIMovieChapters::*used)()) {
        Ref<ui::Button> b = ui::Button::buttonWithTitle(title, ui::Action([weak, used](Object*) {
                                                            if (Ref<FIMovieChapters> c = weak.lock()) ((*c).*used)();
                                                        }));
        b->setFrame(gfx::Rect(x, 2, 24, 22));
        e->body()->addSubview(b);
    };
    button("+", 4, &FIMovieChapters::plusUsed);
    button("-", 30, &FIMovieChapters::minusUsed);
    return e;
}

void FIMovieChapters::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    reload();
}

// The frame rate is taken before the reload, so the times are redrawn at the new rate. A rate that
// is zero, negative or not finite is ignored and the last good one stays, 30 to begin with.
void FIMovieChapters::refresh() {
    if (Ref<FileInspector> inspector = fileInspector()) {
        const double fps = inspector->playerFPS();
        std::lock_guard lock(lock_);
        if (fps > 0 && std::isfinite(fps)) fps_ = fps;
    }
    FIChainObject::refresh();
    reload();
}

// Replaces the list with the preview's; a value that is no array empties the table. lock_ is
// released before reloadData because the table's callbacks take it again, and a std::mutex locked
// twice by one thread would hang.
void FIMovieChapters::reload() {
    const Value v = currentValue();
    {
        std::lock_guard lock(lock_);
        chapters_ = v.isArray() ? v.asArray() : Value::Array{};
    }
    if (table_) table_->reloadData();
}

Value::Array FIMovieChapters::chapters() const {
    std::lock_guard lock(lock_);
    return chapters_;
}

// The single way out for edits: sorts, keeps the list, passes it to the preview and redraws. The
// sort is stable, so chapters at the same time keep their order: times 10, 5a, 5b become 5a, 5b,
// 10. valueEdited and reloadData run without lock_, since refresh and the table callbacks need it.
void FIMovieChapters::handOn(Value::Array list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Value& a, const Value& b) { return a["time"].toDouble() < b["time"].toDouble(); });
    {
        std::lock_guard lock(lock_);
        chapters_ = list;
    }
    valueEdited(Value(list));
    if (table_) table_->reloadData();
}

long FIMovieChapters::numberOfRowsInTableView(ui::TableView*) {
    std::lock_guard lock(lock_);
    return long(chapters_.size());
}

Value FIMovieChapters::objectValueForTableColumn(ui::TableView*, ui::TableColumn* column, long row) {
    std::lock_guard lock(lock_);
    // A row past the end gives an empty cell, as the list can shrink between the table's count and
    // this request.
    if (!column || row < 0 || size_t(row) >= chapters_.size()) return {};
    const Value& chapter = chapters_[size_t(row)];
    if (column->identifier() == "time")
        return strings::smpteStringForMovieTimeInSeconds(chapter["time"].toDouble(), fps_);
    return chapter[column->identifier()];
}

// Works on a copy taken under the lock and hands the whole list on, so a refused time changes
// nothing. After a time edit the chapter may land in another row, because handOn sorts again.
void FIMovieChapters::setObjectValue(ui::TableView*, ui::TableColumn* column, long row, const Value& value) {
    Value::Array list;
    double fps;
    {
        std::lock_guard lock(lock_);
        if (!column || row < 0 || size_t(row) >= chapters_.size()) return;
        list = chapters_;
        fps = fps_;
    }
    Value chapter = list[size_t(row)];
    const std::string text = value.toString();
    // A colon marks a time code, read at the same frame rate the cells are shown with; without one
    // the text is an expression in seconds, so "60*1.5" means 90.
    if (column->identifier() == "time") {
        const std::optional<double> seconds = text.find(':') != std::string::npos
                                                  ? double(float(strings::timeInSecondsForSMPTEString(text, fps)))
                                                  : mathexpr::evaluate(text);
        // A time that is no number, or before the start, leaves the chapter where it was (the
        // player would drop it).
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return;
        chapter.set("time", Value(*seconds));
    } else {
        chapter.set(column->identifier(), Value(text));
    }
    list[size_t(row)] = chapter;
    handOn(std::move(list));
}

void FIMovieChapters::plusUsed() {
    Ref<FileInspector> inspector = fileInspector();
    if (!inspector) return;
    const Value start = inspector->valueForAttributeKey("start");
    // Without a start time in the preview there is no place to put the chapter, so none is added.
    if (!start.isNumber()) return;
    Value::Array list = chapters();
    // Appended last, so the stable sort in handOn puts it after any chapter already at that time.
    list.push_back(Value::dictionary({{"time", Value(start.toDouble())}, {"title", Value("New Chapter")}}));
    handOn(std::move(list));
}

void FIMovieChapters::minusUsed() {
    if (!table_) return;
    const std::set<long> rows = table_->selectedRowIndexes();
    if (rows.empty()) return;
    // Table rows are indexes into the list, so the remaining chapters are copied out instead of
    // erased one by one, which would shift the later indexes. With rows 0 and 2 selected out of
    // four, chapters 1 and 3 are kept.
    Value::Array list = chapters(), kept;
    for (size_t i = 0; i < list.size(); ++i)
        if (!rows.count(long(i))) kept.push_back(list[i]);
    handOn(std::move(kept));
}

// ---- corner-pin quad

Ref<FIQuadSpriteView> FIQuadSpriteView::make() {
    Ref<FIQuadSpriteView> e = makeObject<FIQuadSpriteView>();
    e->setName("Quad Sprite View");
    e->buildView(200);
    e->quadView_ = CompositeeQuadSpriteView::initWithFrame(gfx::Rect(4, 4, kWidth - 8, 192));
    e->body()->addSubview(e->quadView_);
    return e;
}

void FIQuadSpriteView::setAttributeDescriptor(const Ref<FileAttributeDescriptor>& descriptor) {
    FIChainObject::setAttributeDescriptor(descriptor);
    install();
}

void FIQuadSpriteView::refresh() {
    FIChainObject::refresh();
    install();
}

// Gives the view the preview's own quad again on each refresh, so it follows if the preview has
// swapped it. A deleted editor or a missing inspector counts as having no quad: that is logged and
// the view is left as it was.
void FIQuadSpriteView::install() {
    Ref<FileInspector> inspector = fileInspector();
    Ref<CompositeeQuad> quad = inspector && !deleted() ? inspector->compController()->compQuadQuad() : nullptr;
    if (!quad) {
        KXLog("\t\terr: could not get QSV");
        return;
    }
    quadView_->setCompQuad(quad);
    // The canvas size is set before the redraw is requested, so the quad is drawn against the
    // current default canvas.
    quadView_->setLastCanvasSize(RenderSettings::defaultCanvasSize());
    quadView_->setNeedsDisplay(true);
}

// The quad view is torn down while the editor still counts as alive; the base call then marks it
// deleted, after which install() no longer reaches for the quad.
void FIQuadSpriteView::prepareToBeDeleted() {
    if (deleted()) return;
    quadView_->prepareToBeDeleted();
    FIChainObject::prepareToBeDeleted();
}
