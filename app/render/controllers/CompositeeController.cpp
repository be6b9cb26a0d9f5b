/*
 * Holds a layer's composition settings (opacity, visibility, blend or filter mode, crop, size,
 * position, free quad) and applies them to a Compositee, keeping the control models, the quads,
 * the snapshots and the delegate in step. A setter shows its value in the control model without
 * output, while a model's own action comes in through a "Used" method; where both exist they end
 * in a shared apply step. Geometry changes end in calculateLayerRect, which places the layer on
 * the canvas and then moves the position sliders' ranges. lock_ guards plain fields and calcLock_
 * serialises recalculations. Objects are made through initWithLayer and ended with
 * prepareToBeDeleted.
 */
#include "app/render/controllers/CompositeeController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "app/assets/AssetMgrCompModes.h"
#include "app/assets/AssetRefCompMode.h"
#include "app/assets/CompModeButtonController.h"
#include "app/effects/core/CIQCWarningView.h"
#include "app/effects/coreimage/UIBuilder.h"
#include "app/effects/qc/QCCompHolder.h"
#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/rectangle/RectangleElement.h"
#include "app/render/controllers/CompositeeControllerView.h"
#include "app/render/controllers/PanelRestore.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// A mode's value doubles as its item index in the position pop-up, and the check relies on the
// modes lying in one unbroken run. An unknown mode can still be stored; it then has no pop-up item
// and no slider ranges.
bool knownPosMode(CompPosMode mode) { return mode >= kCompPosModeOffscreen && mode <= kCompPosModeOnscreen; }
// One NaN or infinity among the four numbers rejects the rectangle, so a huge multiplier that
// overflows never reaches the Compositee or the quad.
bool finite(const gfx::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}
}  // namespace

// The work is split from the constructor because the controls, the delegates and the first
// notification need references to an object that is already owned. The quads exist before
// makeControls, and the controls before the first placement, since calculateLayerRect moves the
// sliders' ranges.
Ref<CompositeeController> CompositeeController::initWithLayer(const Ref<Layer>& layer) {
    Ref<CompositeeController> controller = makeObject<CompositeeController>(layer);
    controller->setUpElements();
    controller->compQuadQuad_ = CompositeeQuad::create();
    controller->compQuadRect_ = CompositeeQuad::create();
    controller->compQuadRect_->setRectMode(true);
    controller->makeControls();
    // The Compositee takes the free quad's default corners.
    controller->compositeeQuadUpdated(controller->compQuadQuad_.get());
    // The delegates are attached only now, so that setRectMode above could not call back into a
    // controller without controls.
    controller->compQuadQuad_->setDelegate(controller);
    controller->compQuadRect_->setDelegate(controller);
    // The canvas still equals the Compositee's own layer size here. If that size is positive, this
    // pass gives the position sliders their first ranges and the rectangle quad its first corners.
    controller->calculateLayerRect();
    return controller;
}

namespace {
// A mode index from a number; -1 (no mode) for one too large to be one.
int64_t modeOf(double v) { return std::abs(v) < 1e6 ? int64_t(std::llround(v)) : int64_t(-1); }
}  // namespace

// Each control of the tab once, in the order its models are made and its nodes listed.
std::vector<CompositeeController::TabControl> CompositeeController::describeControls() {
    using C = CompositeeController;
    using V = std::vector<double>;
    using Kind = ControlDescription::Kind;
    // The setters made below are kept in controls_ and copied into controlPanel_, both owned by
    // the controller. A strong reference in them would form a cycle and the controller would never
    // be freed.
    WeakRef<C> weak = selfRef<C>();
    // The setter of a numeric control: fn with the controller while it lives.
    auto numbers = [weak](void (*fn)(C&, const V&)) {
        // The functions read v[0], and the crop one v[0] to v[3], without looking at the size of
        // the list. Whoever calls setNumbers must pass as many values as the description
        // announces.
        return [weak, fn](const V& v) {
            if (Ref<C> self = weak.lock()) fn(*self, v);
        };
    };
    // A slot pairs the member that will hold the model with the method its action calls.
    // makeControls writes the new model through the member pointer and modelOf reads it back the
    // same way.
    auto slider = [](Ref<SliderUIObject> C::*member, void (C::*used)(SliderUIObject*)) {
        return ModelSlot<SliderUIObject>{member, used};
    };
    auto popUp = [](Ref<PopUpButtonUIObject> C::*member, void (C::*used)(PopUpButtonUIObject*)) {
        return ModelSlot<PopUpButtonUIObject>{member, used};
    };
    // The position sliders start without a range, so the first calculation finds their centre
    // marks at ranged 0 and moves them to the middle of the range it sets.
    auto position = [&](const char* name, const char* key, const char* attribute, Ref<SliderUIObject> C::*member,
                        void (*fn)(C&, const V&)) {
        // The number given to the setter is the position from 0 to 1, not the pixel value the
        // slider's range shows.
        return TabControl{{.name = name,
                           .minimum = 0,
                           .maximum = 0,
                           .marks = {0.0},
                           .snapshotKey = key,
                           .attributeKey = attribute,
                           .setNumbers = numbers(fn)},
                          slider(member, &C::sizeSliderUsed)};
    };
    auto side = [&](const char* name, const char* key, const char* attribute, Ref<SliderUIObject> C::*member,
                    void (*fn)(C&, const V&)) {
        // The range is in multipliers of the fitted size, so the slider's ranged value is the
        // multiplier itself: 1.0 is the fitted size and 0.5 half of it.
        return TabControl{{.name = name,
                           .minimum = 0,
                           .maximum = kMaxSizeMultiplier,
                           .defaultValue = 1.0,
                           .marks = {0.5, 1.0},
                           .snapshotKey = key,
                           .attributeKey = attribute,
                           .setNumbers = numbers(fn)},
                          slider(member, &C::sizeSliderUsed)};
    };
    // The order here is the order of the panel's nodes, because makeControls copies the
    // descriptions over one by one.
    std::vector<TabControl> controls;
    controls.push_back({{.name = "Opacity",
                         .defaultValue = 1.0,
                         .snapshotKey = "opacity",
                         .attributeKey = "compOpacityControl",
                         .setNumbers = numbers([](C& c, const V& v) { c.setOpacity(v[0]); })},
                        slider(&C::alphaSlider_, &C::alphaSliderUsed)});
    // Stored only when hidden.
    controls.push_back({{.name = "Visible",
                         .kind = Kind::Toggle,
                         .defaultValue = 1.0,
                         .snapshotKey = "hideButt",
                         .setNumbers = numbers([](C& c, const V& v) { c.setVisible(v[0] != 0); })},
                        ModelSlot<ButtonUIObject>{&C::hideButton_, &C::hideButtonUsed}});
    // setPosition takes both axes, so each axis setter passes the other one's present value along.
    // The size setters below do the same.
    controls.push_back(position("X Position", "xPos", "compXPosControl", &C::xPosSlider_, [](C& c, const V& v) {
        c.setPosition({v[0], c.position().y});
    }));
    controls.push_back(position("Y Position", "yPos", "compYPosControl", &C::yPosSlider_, [](C& c, const V& v) {
        c.setPosition({c.position().x, v[0]});
    }));
    controls.push_back(side("Width", "width", "compWidthControl", &C::widthSlider_, [](C& c, const V& v) {
        c.setSizeMultiplier({v[0], c.sizeMultiplier().height});
    }));
    // "compControl" is the height slider's per-file key.
    controls.push_back(side("Height", "height", "compControl", &C::heightSlider_, [](C& c, const V& v) {
        c.setSizeMultiplier({c.sizeMultiplier().width, v[0]});
    }));
    // The titles must stay in the order of the position modes, because the index of the selected
    // item is used as the mode.
    controls.push_back({{.name = "Position Mode",
                         .kind = Kind::Menu,
                         .titles = {"Offscreen", "Center", "Onscreen"},
                         .snapshotKey = "posMode",
                         .attributeKey = "compPosModeControl",
                         .descriptionSuffix = ", Pos Mode",
                         .setNumbers = numbers([](C& c, const V& v) { c.setPosMode(modeOf(v[0])); })},
                        popUp(&C::posModePopUpButton_, &C::sizePopUpButtonUsed)});
    // As with the position modes, the item index is the sizing mode, so a title can't be moved
    // without changing what saved numbers mean.
    controls.push_back({{.name = "Size Mode",
                         .kind = Kind::Menu,
                         .titles = {"Fit", "Fill", "Stretch", "Copy"},
                         .snapshotKey = "sizeMode",
                         .attributeKey = "compSizeModeControl",
                         .descriptionSuffix = ", Size Mode",
                         .setNumbers = numbers([](C& c, const V& v) { c.setSizeMode(modeOf(v[0])); })},
                        popUp(&C::sizeModePopUpButton_, &C::sizePopUpButtonUsed)});
    // The crop element keeps its own snapshot ("crop").
    auto setCrop = [](C& c, const V& v) { c.setCropRect({v[0], v[1], v[2], v[3]}); };
    // An entry with std::monostate has no model here. It appears in the control panel, while
    // makeControls, the snapshot loop and the description updates pass it by.
    controls.push_back(
        {{.name = "Crop", .kind = Kind::Numbers, .valueCount = 4, .setNumbers = numbers(setCrop)}, std::monostate{}});
    auto setUseQuad = [](C& c, const V& v) { c.setUseQuad(v[0] != 0); };
    // This state has no snapshot key of its own; it is saved as the selected tab under
    // "sizeQuadTab".
    controls.push_back(
        {{.name = "Use Quad", .kind = Kind::Toggle, .setNumbers = numbers(setUseQuad)}, std::monostate{}});
    // The composition-mode library fills the menu; a message names a mode by its title.
    controls.push_back({{.name = "Composition Mode",
                         .kind = Kind::Text,
                         .snapshotKey = "compMode",
                         .attributeKey = "compCompositionModeControl",
                         .descriptionSuffix = ", Comp Mode",
                         .setText =
                             [weak](const std::string& title) {
                                 // The result is dropped on purpose of the lookup's own rule: a
                                 // title without a menu item changes nothing.
                                 if (Ref<C> self = weak.lock()) self->selectCompModeNamed(title);
                             }},
                        popUp(&C::compModePopUpButton_, &C::compModeButtonUsed)});
    return controls;
}

// No canvas is known yet, so the layer's own size stands in for it until setLastCanvasSize is
// called.
CompositeeController::CompositeeController(const Ref<Layer>& layer) : layer_(layer), compositee_(Compositee::make()) {
    layerSize_ = compositee_->layerSize();
    lastCanvasSize_ = layerSize_;
}

// Only a weak reference is kept, so the caller must hold the delegate for as long as it should
// hear about changes.
void CompositeeController::setDelegate(const Ref<CompositeeControllerDelegate>& delegate) {
    std::lock_guard lock(lock_);
    delegate_ = delegate;
}

// NaN has to be refused before the clamp, as std::clamp hands NaN back unchanged. Other values are
// brought into 0 to 1, so 1.4 becomes 1.0. The slider is set before the value is applied, so
// whoever reacts to the notification finds both in agreement.
void CompositeeController::setOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (alphaSlider_) mirror(*alphaSlider_, opacity);
    applyOpacity(opacity);
}

// Shared by setOpacity and the slider's action. The value is stored even while the layer is
// hidden, so showing it again brings back the opacity chosen last.
void CompositeeController::applyOpacity(double opacity) {
    if (objectDeleted()) return;
    compositee_->setOpacity(opacity);
    tellOpacity();
    postChanged();
}

// The delegate hears the opacity the layer shows: 0 while hidden.
void CompositeeController::tellOpacity() {
    Ref<CompositeeControllerDelegate> delegate;
    {
        // The delegate is copied under the lock and called after it is released, so it may call
        // back into methods that take lock_. The other delegate calls follow the same pattern.
        std::lock_guard lock(lock_);
        delegate = delegate_.lock();
    }
    // Without a button the layer counts as visible. With opacity 0.7 and the button off, the
    // delegate hears 0.0 while the Compositee keeps 0.7.
    const bool visible = !hideButton_ || hideButton_->boolValue();
    if (delegate) delegate->opacityChanged(visible ? compositee_->opacity() : 0.0);
}

// The button's on state means visible, despite its name. It is set without output, so applyVisible
// runs once, from here.
void CompositeeController::setVisible(bool visible) {
    if (hideButton_) hideButton_->setBoolValueAndOutput(visible, false);
    applyVisible(visible);
}

void CompositeeController::hideButtonUsed(ButtonUIObject* sender) {
    if (!objectDeleted() && sender) applyVisible(sender->boolValue());
}

// tellOpacity reads the button and not the Compositee, so the button must already hold the new
// state when this runs. Both callers see to that.
void CompositeeController::applyVisible(bool visible) {
    if (objectDeleted()) return;
    compositee_->setVisible(visible);
    tellOpacity();
    postChanged();
}

// The controller is the notification's object, so an observer can listen to a single controller.
void CompositeeController::postChanged() {
    if (objectDeleted()) return;
    NotificationCenter::defaultCenter().post(kCompositeeControllerChangedNotification, selfRef<CompositeeController>());
}

// Both titles use source alpha as the source factor and differ in the destination factor alone.
// For another title nothing is changed and false is returned, which applyCompModeItem relies on to
// handle the item itself.
bool CompositeeController::selectGLBlendModeNamed(const std::string& name) {
    int32_t dst = 0;
    if (name == "OpenGL- Add")
        dst = kGLBlendOne;
    else if (name == "OpenGL- Over")
        dst = kGLBlendOneMinusSrcAlpha;
    else
        return false;
    compositee_->setGlBlendModeSrc(kGLBlendSrcAlpha);
    compositee_->setGlBlendModeDst(dst);
    compositee_->setGlCompFlag(true);
    // The mirrored title is derived from the blend pair and the flag, so this has to follow the
    // three setters.
    mirrorCompMode();
    postChanged();
    return true;
}

// The composition mode and its filter are left alone. Clearing the flag therefore brings back
// whichever mode was set underneath it.
void CompositeeController::setGlCompFlag(bool flag) {
    compositee_->setGlCompFlag(flag);
    mirrorCompMode();
    postChanged();
}

namespace {
// The image filter's display name, else its name.
std::string filterDisplayName(const std::string& name) {
    // The attribute may be missing or of another type, and then the plain filter name serves as
    // the title.
    const Value display = CIFilter::classAttributesForName(name)[kCIAttributeFilterDisplayName];
    return display.isString() ? display.asString() : name;
}

constexpr const char* kCompModeButtonUsed = "-[CompositeeController compModeButtonUsed:]";
}  // namespace

// The pop-up follows only after the mode was applied, so a title that fails leaves both the mode
// and the selection as they were.
bool CompositeeController::selectCompModeNamed(const std::string& title) {
    if (!applyCompModeNamed(title)) return false;
    mirrorCompMode();
    return true;
}

// A title can be found only once the library has put it in the menu. Before that the answer is
// false, and loadSnapshot uses that to keep the title for later.
bool CompositeeController::applyCompModeNamed(const std::string& title) {
    if (objectDeleted() || !compModePopUpButton_) return false;
    return applyCompModeItem(compModePopUpButton_->itemWithTitle(title));
}

// The one way in for modes chosen by title, by index or in the pop-up. Separators and items that
// open a submenu name no mode. An item with an asset is handled by the asset's type, a plain item
// as one of the OpenGL modes.
bool CompositeeController::applyCompModeItem(const Ref<KXMenuItemRep>& item) {
    if (objectDeleted() || !item || item->isSeparatorItem() || item->submenu()) return false;
    if (auto asset = std::dynamic_pointer_cast<AssetRefCompMode>(item->representedObject())) {
        // Leaving here skips compModeApplied, so a failed asset neither informs the delegate nor
        // cancels a title that is still waiting for the library.
        if (!applyCompModeAsset(*asset)) return false;
    } else {
        // Takes away a caution arrow that an earlier asset may have put on the button.
        compModePopUpButton_->setCustomArrowImage("");
        // "OpenGL- Add" and "OpenGL- Over" set their blend pair; another title only the GL path.
        if (!selectGLBlendModeNamed(item->title().value_or(""))) compositee_->setGlCompFlag(true);
    }
    compModeApplied();
    return true;
}

// Returns false only for an image filter that can't be made. A scene without a holder, or an asset
// type without a case, still counts as applied.
bool CompositeeController::applyCompModeAsset(const AssetRefCompMode& asset) {
    const std::string resource = asset.resourceName().value_or("");
    const bool caution = CIQCWarningView::warningType() == kCIQCWarningCaution;
    switch (asset.type()) {
        case AssetRefCompMode::kGLSLType: {
            compModePopUpButton_->setCustomArrowImage("");
            const AssetRef::Name name = asset.name();
            // The flag, the mode and the name form one change, so they are set inside a single
            // edit.
            compositee_->edit([&] {
                compositee_->setGlCompFlag(false);
                compositee_->setCompMode(kCompModeGLSL);
                // An asset without a name leaves the shader name that was set before.
                if (name) compositee_->setGLSLCompName(*name);
            });
            break;
        }
        case AssetRefCompMode::kCoreImageType: {
            Ref<CompositeeFilter> filter = CompositeeFilter::filterWithName(resource);
            // Checked before the arrow or the Compositee is touched, so a failed filter leaves the
            // present mode whole.
            if (!filter) return false;
            compModePopUpButton_->setCustomArrowImage(caution ? kCautionArrowImage : "");
            compositee_->edit([&] {
                compositee_->setGlCompFlag(false);
                compositee_->safelySetCICompositionFilter(filter);
                compositee_->setCompMode(kCompModeCoreImage);
            });
            // The filter is already in place when its panel is handled; the panel gets the values
            // stored with the asset.
            useCompositionFilterPanel(resource, asset.assetSnapDict());
            break;
        }
        case AssetRefCompMode::kCompositionSceneType: {
            compModePopUpButton_->setCustomArrowImage(caution ? kCautionArrowImage : "");
            compositee_->edit([&] {
                compositee_->setGlCompFlag(false);
                compositee_->setCompMode(kCompModeQuartzComposer);
            });
            // The composition-mode host loads the scene and builds its panel (the picture takes
            // the default blend: nothing renders a scene here).
            Ref<QCCompHolder> holder = compositee_->qcCompHolder();
            if (!holder) {
                KXLog("\t\tERR: couldn't find UIBuilder %s", kCompModeButtonUsed);
                // The mode has been switched by now, so only the panel is given up.
                break;
            }
            // An empty resource name is passed on as no file rather than as a file with an empty
            // name.
            holder->useFile(resource.empty() ? std::nullopt : std::optional<std::string>(resource));
            // The stored values go in after the file is set, because the builder's items come from
            // the scene.
            loadPanelSnapshot(holder->uiBuilder(), asset.assetSnapDict());
            break;
        }
        // The GL path is left, while the composition mode set earlier stays.
        default: compositee_->setGlCompFlag(false); break;
    }
    return true;
}

// Holds a mode that a snapshot asked for before the library could offer it, with its panel values.
// A second call replaces both but adds no second observer. The observer stays registered until
// prepareToBeDeleted, and resolvePendingCompMode returns at once when nothing is waiting.
void CompositeeController::keepPendingCompMode(const std::string& title, const Value& panel) {
    pendingCompModeTitle_ = title;
    pendingCompModePanel_ = panel;
    if (compModeListToken_) return;
    // The notification centre keeps the block, so it must not keep the controller alive.
    WeakRef<CompositeeController> weak = weakSelf<CompositeeController>();
    compModeListToken_ = NotificationCenter::defaultCenter().addObserver(
        kCompModeListChangedNotification, nullptr, [weak](const Notification&) {
            if (Ref<CompositeeController> self = weak.lock()) self->resolvePendingCompMode();
        });
}

// Runs on each change of the list and ends in one of three ways. A title that is found is applied
// and forgotten, one missing from a fully scanned list is logged and dropped, and with the scan
// still going on it stays for the next change.
void CompositeeController::resolvePendingCompMode() {
    if (objectDeleted() || !pendingCompModeTitle_) return;
    // The button controller observed the list first: the pop-up holds the list found.
    const std::string title = *pendingCompModeTitle_;
    // The title and the panel have to be copies: selecting the mode runs compModeApplied, which
    // clears both members before the panel is loaded.
    const Value panel = pendingCompModePanel_;
    if (selectCompModeNamed(title)) {
        loadPanelSnapshot(parameterPanel(), panel);
    } else if (AssetMgrCompModes::mainInstance()->scanned()) {
        // The title comes from a snapshot and may have any length, so it is cut for the log.
        KXLog("\t\terr: the composition mode \"%s\" is not found", logging::capped(title).c_str());
    } else {
        return;
    }
    pendingCompModeTitle_.reset();
    pendingCompModePanel_ = Value();
}

// Any mode that takes effect cancels a waiting one. Otherwise a list that arrives late would
// replace what was chosen in the meantime.
void CompositeeController::compModeApplied() {
    pendingCompModeTitle_.reset();
    pendingCompModePanel_ = Value();
    Ref<CompositeeControllerDelegate> delegate;
    {
        std::lock_guard lock(lock_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->compModeChanged();
    postChanged();
}

// The inverse of selecting a title, worked out from the Compositee's state. The GL flag is asked
// first because it overrides the composition mode. Within it the destination factor alone decides,
// so a factor other than one reads as "OpenGL- Over". An empty string means that no title fits.
std::string CompositeeController::compModeTitle() {
    const CompositeeSnapshot s = compositee_->compositeeSnapshot();
    if (s.glCompFlag) return s.blendDst == kGLBlendOne ? "OpenGL- Add" : "OpenGL- Over";
    if (s.compMode == kCompModeGLSL) return s.glslCompName.value_or("");
    if (s.compMode == kCompModeCoreImage && s.compositionFilter) return filterDisplayName(s.compositionFilter->name());
    // The pop-up's choice names a composition-scene mode.
    if (s.compMode == kCompModeQuartzComposer && compModePopUpButton_)
        return compModePopUpButton_->titleOfSelectedItem();
    return "";
}

// The crop is a fraction of the picture: sourceSizeLocked multiplies the size by it. A new crop
// changes the fitted size and with it the slider ranges, hence the raised flag before the
// recalculation.
void CompositeeController::setCropRect(const gfx::Rect& crop) {
    // A crop without area, or off the picture, would leave nothing to fit: the previous crop
    // stays. The crop element takes the same crops.
    if (!RectangleElement::acceptable(crop)) return;
    compositee_->setCropRect(crop);
    rectElement_->setRect(crop);
    setPosMarksNeedUpdating();
    calculateLayerRect();
}

// Out-of-range modes are refused here, whereas setPosMode stores what it is given.
void CompositeeController::setSizeMode(int64_t mode) {
    if (mode < KXSizingMode_Fit || mode > KXSizingMode_Copy) return;
    if (sizeModePopUpButton_) sizeModePopUpButton_->selectItemAtIndex(int32_t(mode), false);
    applySizeMode(mode);
}

// The range is checked again because the pop-up's action comes here directly, with index -1 when
// nothing is selected.
void CompositeeController::applySizeMode(int64_t mode) {
    if (objectDeleted() || mode < KXSizingMode_Fit || mode > KXSizingMode_Copy) return;
    compositee_->setSizeMode(mode);
    setPosMarksNeedUpdating();
    calculateLayerRect();
}

// The array holds x and y pairs in the order bottom left, bottom right, top right, top left.
void CompositeeController::setQuadVertices(const std::array<float, 8>& vertices) {
    compositee_->setQuadVerticesFromArray(vertices.data());
    // The free quad shows the corners it can hold (finite, in range); the Compositee has them
    // as given, so a quad that cannot be drawn is left out of the frame.
    if (!compQuadQuad_) return;
    // This order must match the array's: corner k takes elements 2k and 2k + 1, so the top right
    // corner, k = 2, takes elements 4 and 5.
    const Ref<CompositeeQuadVertex> corners[4] = {compQuadQuad_->botLeft(), compQuadQuad_->botRight(),
                                                  compQuadQuad_->topRight(), compQuadQuad_->topLeft()};
    for (size_t k = 0; k < 4; ++k)
        if (corners[k]) corners[k]->setPoint({vertices[2 * k], vertices[2 * k + 1]}, false);
}

// Tab 0 is the rectangle and tab 1 the free quad. Going through the tab method keeps the flag, the
// selection and the notifications together.
void CompositeeController::setUseQuad(bool useQuad) { tabViewElementChanged(useQuad ? 1 : 0); }

// The switch between rectangle and free quad, whoever asks for it. Selecting the present tab again
// repeats the whole step, the notification included.
void CompositeeController::tabViewElementChanged(int64_t selectedIndex) {
    if (objectDeleted() || selectedIndex < 0 || selectedIndex > 1) return;
    sizeQuadTab_ = selectedIndex;
    const bool quad = selectedIndex != 0;
    compositee_->setGlQuadFlag(quad);
    if (quad) {
        // The size and position controls belong to the rectangle page, so they give up their
        // selection when the quad page is chosen.
        for (const Ref<PopUpButtonUIObject>& popUp : {posModePopUpButton_, sizeModePopUpButton_})
            PopUpButtonUIObject::uninspectThisObject(popUp.get());
        for (const Ref<SliderUIObject>& slider : {xPosSlider_, yPosSlider_, widthSlider_, heightSlider_})
            SliderUIObject::uninspectThisObject(slider.get());
        if (compQuadRect_) compQuadRect_->inspectVertexAtIndex(0);
    } else {
        // Back on the rectangle: the free quad's editor lets go of its selection.
        withQuadEditorView([](CompositeeQuadEditor& view) { view.uninspectVertices(); });
        if (compQuadQuad_) compQuadQuad_->inspectVertexAtIndex(0);
    }
    Ref<CompositeeControllerDelegate> delegate;
    {
        std::lock_guard lock(lock_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->compositeeSizePosChanged();
    postChanged();
}

// Takes a number that is exactly 0 or 1. A string, or a number such as 0.5, is ignored rather than
// rounded.
void CompositeeController::setSizeAndPosStyle(const Value& style) {
    if (objectDeleted() || !(style.isInteger() || style.isReal())) return;
    const double v = style.toDouble();
    if (v != 0 && v != 1) return;
    // The block may run later on the main thread, when the controller could be gone.
    WeakRef<CompositeeController> weak = selfRef<CompositeeController>();
    dispatch::asyncMainOrNow([weak, index = int64_t(v)] {
        if (Ref<CompositeeController> self = weak.lock()) self->tabViewElementChanged(index);
    });
}

void CompositeeController::setCompCropSizePosTab(int64_t index) {
    if (objectDeleted() || index < 0 || index >= kCropSizePosTabCount) return;
    // exchange stores the page and returns the previous one in a single step. Two threads choosing
    // the same page therefore cause one notification, and choosing the present page causes none.
    if (compCropSizePosTab_.exchange(index) != index) postChanged();
}

// The size isn't checked here. With an empty canvas placeLocked refuses to place, and the layer
// keeps its last rectangle until a usable size arrives.
void CompositeeController::setLastCanvasSize(gfx::Size size) {
    {
        std::lock_guard lock(lock_);
        lastCanvasSize_ = size;
        posMarksNeedUpdating_ = true;
    }
    calculateLayerRect();
    // The size is captured by value because the editor may be reached only after this method has
    // returned.
    withQuadEditorView([size](CompositeeQuadEditor& view) { view.setLastCanvasSize(size); });
}

// The function that makes the editor is installed from outside. An empty result is taken as having
// no editor, and then loadQuadEditorView returns false.
Hook<std::shared_ptr<CompositeeQuadEditor>()> CompositeeController::quadEditorViewLoader{
    "CompositeeController::quadEditorViewLoader", nullptr};

// Makes the editor on first use; true means that there is one. It is created without holding
// lock_, so two threads can both get this far. The second look under the lock keeps the first
// editor and lets the other go.
bool CompositeeController::loadQuadEditorView() {
    if (objectDeleted()) return false;
    if (quadEditorView()) return true;
    std::shared_ptr<CompositeeQuadEditor> view = quadEditorViewLoader();
    if (!view) return false;
    gfx::Size canvasSize;
    std::string name;
    {
        std::lock_guard lock(lock_);
        if (quadSpriteView_) return true;
        quadSpriteView_ = view;
        canvasSize = lastCanvasSize_;
        name = layerName_;
    }
    // The canvas size and name were copied under the lock, so the view is set up with lock_ free.
    view->setButtonsDescription("Layer '" + name + "' Comp. Controls");
    view->setCompQuad(compQuadQuad_);
    // An empty canvas size is held back; a later setLastCanvasSize brings the editor a new one.
    if (canvasSize.width > 0 && canvasSize.height > 0) view->setLastCanvasSize(canvasSize);
    view->quadChanged();
    return true;
}

// The editor is loaded before the mode is switched, so that without an editor the layer stays as
// it was.
bool CompositeeController::showQuadEditor() {
    if (!loadQuadEditorView()) return false;
    setUseQuad(true);
    std::string name;
    {
        std::lock_guard lock(lock_);
        name = layerName_;
    }
    // The editor is fetched again because a deletion on another thread may have taken it since it
    // was loaded.
    if (std::shared_ptr<CompositeeQuadEditor> view = quadEditorView())
        view->show(name.empty() ? std::string("Quad") : "Layer '" + name + "' Quad");
    return true;
}

// Makes the tab's view on first use and hands out the same one afterwards, or null once the
// controller is deleted.
Ref<CompositeeControllerView> CompositeeController::tabView() {
    if (objectDeleted()) return nullptr;
    {
        std::lock_guard lock(lock_);
        if (tabView_) return tabView_;
    }
    // Made outside the lock: the view reads the settings through the controller.
    Ref<CompositeeControllerView> view = CompositeeControllerView::initWithController(selfRef<CompositeeController>());
    {
        std::lock_guard lock(lock_);
        // If two threads made a view, the one stored first wins. The deletion check keeps a new
        // view out of a controller that has already let go of its own.
        if (!tabView_ && !objectDeleted()) tabView_ = view;
    }
    // Button states from a snapshot loaded before the view existed have waited in pageButtons_ and
    // styleButtons_ and go into the view now.
    loadTabButtonsIntoView();
    // The stored view is returned, not the local one, so a thread that lost the race gets the
    // shared view as well.
    return loadedTabView();
}

// With a view the buttons' live states are saved; without one, the states still waiting from the
// last snapshot, so that loading and saving without a view loses nothing.
Value CompositeeController::tabButtonsSnapshot(bool pages) {
    Value snap;
    if (const Ref<CompositeeControllerView> view = loadedTabView()) {
        if (const Ref<KXNSTabView>& tabs = pages ? view->compCropSizePosTabView() : view->sizeQuadTabView())
            snap = tabs->createSnapshot();
    } else {
        std::lock_guard lock(lock_);
        snap = pages ? pageButtons_ : styleButtons_;
    }
    if (!snap.isDictionary()) snap = Value::dictionary();
    // The selected tab is written last and from the controller, so it replaces whatever the view
    // or the waiting states held.
    snap.set("selectedTab", pages ? compCropSizePosTab() : sizeQuadTab());
    return snap;
}

// Older snapshots hold the selection only; the selection itself was taken by the caller.
void CompositeeController::loadTabButtons(bool pages, const Value& snap) {
    if (!snap.isDictionary()) return;
    // Works on a copy without the selection; if nothing else is left, there are no buttons to
    // restore.
    Value buttons = snap;
    buttons.remove("selectedTab");
    if (buttons.empty()) return;
    // A button with receivers needs its view to act on them: the tab's controls are made then.
    bool receives = false;
    const Value& saved = buttons;
    for (const std::string& key : saved.keys()) receives = receives || !saved[key]["rcvrs"].empty();
    {
        std::lock_guard lock(lock_);
        (pages ? pageButtons_ : styleButtons_) = std::move(buttons);
    }
    // The rest may run after this method returns, so the block holds the controller weakly and
    // gets receives by value.
    WeakRef<CompositeeController> weak = selfRef<CompositeeController>();
    dispatch::asyncMainOrNow([weak, receives] {
        const Ref<CompositeeController> self = weak.lock();
        if (!self) return;
        // A view made here takes the buttons as it is made; one made before takes them now.
        if (receives) self->tabView();
        if (self->loadedTabView()) self->loadTabButtonsIntoView();
    });
}

// Does nothing until there is a view, and the states go on waiting. The page buttons and the style
// buttons are handled in the same way, one after the other.
void CompositeeController::loadTabButtonsIntoView() {
    const Ref<CompositeeControllerView> view = loadedTabView();
    if (!view || objectDeleted()) return;
    for (bool pages : {true, false}) {
        Value buttons;
        {
            std::lock_guard lock(lock_);
            // Taking the states out leaves an empty value behind. They are loaded once, and a
            // later call can't put old states over newer ones.
            buttons = std::exchange(pages ? pageButtons_ : styleButtons_, Value());
        }
        const Ref<KXNSTabView>& tabs = pages ? view->compCropSizePosTabView() : view->sizeQuadTabView();
        if (!tabs || !buttons.isDictionary()) continue;
        tabs->loadSnapshotAndOutput(buttons, false);
        // The buttons show the selected page, whatever states they were saved in.
        tabs->pushSelectedTabStateToButtons();
    }
}

// Returns a reference taken under the lock, so the view stays alive for the caller even if the
// member is cleared right after.
Ref<CompositeeControllerView> CompositeeController::loadedTabView() const {
    std::lock_guard lock(lock_);
    return tabView_;
}

std::shared_ptr<CompositeeQuadEditor> CompositeeController::quadEditorView() const {
    std::lock_guard lock(lock_);
    return quadSpriteView_;
}

// Runs fn on the main thread if the editor still exists by then. fn may run after the caller has
// returned, so it must capture by value. The weak reference keeps a waiting block from prolonging
// the editor's life.
void CompositeeController::withQuadEditorView(std::function<void(CompositeeQuadEditor&)> fn) {
    std::weak_ptr<CompositeeQuadEditor> weak = quadEditorView();
    if (weak.expired()) return;
    dispatch::asyncMainOrNow([weak, fn = std::move(fn)] {
        if (auto view = weak.lock()) fn(*view);
    });
}

// The size is shared with the crop element and the Compositee before the recalculation, so
// observers of its notification find all of them at the new size.
void CompositeeController::setLayerSize(gfx::Size size) {
    {
        std::lock_guard lock(lock_);
        layerSize_ = size;
        posMarksNeedUpdating_ = true;
    }
    // These calls are made after lock_ is released, as they go into other objects.
    rectElement_->setSize(size);
    compositee_->setLayerSize(size);
    calculateLayerRect();
}

void CompositeeController::setCleanApertureSettings(const gfx::Rect& rect) {
    // Compared before the new value is stored. An equal aperture causes no recalculation and no
    // notification.
    const bool changed = !(compositee_->cleanApertureSettings() == rect);
    compositee_->setCleanApertureSettings(rect);
    if (!changed) return;
    setPosMarksNeedUpdating();
    calculateLayerRect();
}

// The position runs from 0 to 1 along the travel that the position mode allows; it is not in
// pixels. It doesn't affect the ranges, so the range flag stays as it is.
void CompositeeController::setPosition(gfx::Point position) {
    if (objectDeleted() || !std::isfinite(position.x) || !std::isfinite(position.y)) return;
    {
        std::lock_guard lock(lock_);
        position_ = {std::clamp(position.x, 0.0, 1.0), std::clamp(position.y, 0.0, 1.0)};
        // The sliders are to show what was stored, so the clamped value replaces the argument.
        position = position_;
    }
    if (xPosSlider_) mirror(*xPosSlider_, position.x);
    if (yPosSlider_) mirror(*yPosSlider_, position.y);
    calculateLayerRect();
}

gfx::Point CompositeeController::position() const {
    std::lock_guard lock(lock_);
    return position_;
}

// An unknown mode is stored all the same. The layer then sits at the fitted origin, and the ranges
// stay as they were.
void CompositeeController::setPosMode(int64_t mode) {
    if (objectDeleted()) return;
    // A mode without an item clears the pop-up's selection.
    if (posModePopUpButton_)
        posModePopUpButton_->selectItemAtIndex(knownPosMode(CompPosMode(mode)) ? int32_t(mode) : -1, false);
    applyPosMode(mode);
}

// The mode decides the range as well as the place, so the flag is raised along with it.
void CompositeeController::applyPosMode(int64_t mode) {
    if (objectDeleted()) return;
    {
        std::lock_guard lock(lock_);
        posMode_ = CompPosMode(mode);
        posMarksNeedUpdating_ = true;
    }
    calculateLayerRect();
}

CompPosMode CompositeeController::posMode() const {
    std::lock_guard lock(lock_);
    return posMode_;
}

// Negative and non-finite multipliers are refused as a pair, even if one side would be usable.
// Zero is accepted, and no upper limit is applied to the stored value.
void CompositeeController::setSizeMultiplier(gfx::Size multiplier) {
    if (objectDeleted() || !std::isfinite(multiplier.width) || !std::isfinite(multiplier.height) ||
        multiplier.width < 0 || multiplier.height < 0)
        return;
    {
        std::lock_guard lock(lock_);
        sizeMultiplier_ = multiplier;
        posMarksNeedUpdating_ = true;
    }
    // The mirror takes a normalised value, so the multiplier is converted through the slider's own
    // range first.
    if (widthSlider_) mirror(*widthSlider_, widthSlider_->convertRangedToVal(multiplier.width));
    if (heightSlider_) mirror(*heightSlider_, heightSlider_->convertRangedToVal(multiplier.height));
    calculateLayerRect();
}

gfx::Size CompositeeController::sizeMultiplier() const {
    std::lock_guard lock(lock_);
    return sizeMultiplier_;
}

// The range is that of the last placement. For a current one calculateLayerRect has to run first,
// as the attribute keys do.
std::pair<double, double> CompositeeController::xPosRange() const {
    std::lock_guard lock(lock_);
    return xRange_;
}

std::pair<double, double> CompositeeController::yPosRange() const {
    std::lock_guard lock(lock_);
    return yRange_;
}

// The parent may have changed anything the placement depends on, so the ranges are renewed too.
void CompositeeController::parentLayerChanged() {
    setPosMarksNeedUpdating();
    calculateLayerRect();
}

namespace {
// NaN, infinity, zero and negative numbers all fail, which makes this the guard in front of the
// divisions below.
bool positive(double v) { return std::isfinite(v) && v > 0; }
// The position of v in (min, max) as 0...1; fallback for an empty or reversed range.
double normalised(double v, std::pair<double, double> range, double fallback) {
    // For 640 in the range -640 to 1920 the span is 2560 and the result 1280 / 2560 = 0.5. Values
    // outside the range end at 0 or 1.
    const double span = range.second - range.first;
    if (!positive(span)) return fallback;
    return std::clamp((v - range.first) / span, 0.0, 1.0);
}
}  // namespace

// The size that is fitted to the canvas, after the clean aperture and the crop. The caller must
// hold lock_, as layerSize_ is read without taking it.
gfx::Size CompositeeController::sourceSizeLocked() const {
    const gfx::Size own = layerSize_;
    const gfx::Rect aperture = compositee_->cleanApertureSettings();
    const gfx::Rect crop = compositee_->cropRect();
    // A missing aperture (a player without pictures) divides by one and insets nothing.
    const double ax = std::isfinite(aperture.x()) ? aperture.x() : 0,
                 ay = std::isfinite(aperture.y()) ? aperture.y() : 0;
    const double aw = positive(aperture.width()) ? aperture.width() : 1;
    const double ah = positive(aperture.height()) ? aperture.height() : 1;
    // The offset is taken off both sides. A width of 1920 with offset 240, aperture width 1 and
    // crop width 0.5 gives (1920 - 480) / 1 * 0.5 = 720.
    return {(own.width - 2 * ax) / aw * crop.width(), (own.height - 2 * ay) / ah * crop.height()};
}

// Places the layer, lets the sliders' ranges follow, updates the rectangle quad and posts the
// change. Callers must have released lock_, because it is taken here, after calcLock_. That order
// has to be kept wherever both are needed.
void CompositeeController::calculateLayerRect() {
    if (objectDeleted()) return;
    // Whole recalculations from the interface and from receiver threads, the slider ranges
    // included, run one at a time; lock_ guards the fields only and is never held across a call
    // into a slider.
    std::lock_guard serial(calcLock_);
    std::optional<gfx::Rect> placed;
    std::optional<std::pair<std::pair<double, double>, std::pair<double, double>>> ranges;
    {
        std::lock_guard lock(lock_);
        placed = placeLocked();
        // The ranges follow the size in the three position modes; a slider whose range no
        // longer matches (a change that did not ask) is brought back too.
        const bool stale = xPosSlider_ && yPosSlider_ &&
                           (xPosSlider_->minRange() != xRange_.first || xPosSlider_->maxRange() != xRange_.second ||
                            yPosSlider_->minRange() != yRange_.first || yPosSlider_->maxRange() != yRange_.second);
        // If nothing could be placed the flag stays raised, so the first pass that succeeds brings
        // the ranges up to date.
        if (placed && knownPosMode(posMode_) && (posMarksNeedUpdating_ || stale)) {
            // The ranges are copied out so that the sliders can be changed after lock_ is
            // released. The flag is cleared under the same lock, so a change arriving later raises
            // it again for its own pass.
            ranges = {xRange_, yRange_};
            posMarksNeedUpdating_ = false;
        }
    }
    if (ranges) {
        followRange(*xPosSlider_, ranges->first);
        followRange(*yPosSlider_, ranges->second);
    }
    // The rectangle-mode quad follows silently, so the group and output editors can drag it.
    if (placed && compQuadRect_) compQuadRect_->setRect(*placed);
    // Posted even when nothing could be placed, since the setting that led here has changed all
    // the same.
    postChanged();
}

// Works out the rectangle from the canvas, the source size, the multiplier and the position, and
// hands it to the Compositee. The caller must hold lock_. The result is empty, and the Compositee
// keeps its old rectangle, when a size isn't positive or the outcome isn't finite.
std::optional<gfx::Rect> CompositeeController::placeLocked() {
    const gfx::Size parent = lastCanvasSize_, source = sourceSizeLocked();
    const double sw = source.width, sh = source.height;
    const double W = parent.width, H = parent.height;
    if (!positive(sw) || !positive(sh) || !positive(W) || !positive(H)) return std::nullopt;
    const int64_t sizeMode = compositee_->sizeMode();
    const gfx::Rect fit = KXSizingTool::rectThatFitsRect({0, 0, sw, sh}, {0, 0, W, H}, sizeMode);
    double w = fit.width(), h = fit.height();
    // Copy shows the source at its own size, so the multiplier isn't applied there.
    if (sizeMode != KXSizingMode_Copy) {
        w *= sizeMultiplier_.width;
        h *= sizeMultiplier_.height;
    }
    const double px = position_.x, py = position_.y;
    // The origin of the fitted rectangle serves a position mode that none of the cases handles.
    double x = fit.x(), y = fit.y();
    // The slider ranges follow the size; another position mode leaves them as they were.
    switch (posMode_) {
        // The layer travels from just outside one edge to just outside the other. With canvas
        // width 1920 and layer width 640, position 0 gives x = -640, 0.5 gives 640 and 1 gives
        // 1920.
        case kCompPosModeOffscreen:
            x = px * (W + w) - w, y = py * (H + h) - h;
            xRange_ = {-w, W}, yRange_ = {-h, H};
            break;
        // The layer's centre travels from edge to edge. With the same widths x runs from -320 to
        // 1600, and 0.5 gives 640.
        case kCompPosModeCenter:
            x = px * W - 0.5 * w, y = py * H - 0.5 * h;
            xRange_ = {-0.5 * w, W - 0.5 * w}, yRange_ = {-0.5 * h, H - 0.5 * h};
            break;
        // The layer stays inside the canvas: x runs from 0 to 1280 with the same widths. A layer
        // wider than the canvas reverses the range; at width 2560 it is 0 to -640.
        case kCompPosModeOnscreen:
            x = px * (W - w), y = py * (H - h);
            xRange_ = {0, W - w}, yRange_ = {0, H - h};
            break;
        default: break;
    }
    const gfx::Rect rect(x, y, w, h);
    if (!finite(rect)) return std::nullopt;
    compositee_->setLayerRect(rect);
    return rect;
}

// The way back from a dragged rectangle to multiplier and position. For canvas width 1920, fitted
// width 1280 and the offscreen mode, a rectangle at x = 0 with width 640 gives multiplier 0.5,
// range -640 to 1920 and position 640 / 2560 = 0.25. Placing with these gives 0.25 * 2560 - 640 =
// 0 again.
void CompositeeController::setLayerRectFromQuad(const gfx::Rect& rect) {
    if (objectDeleted() || !finite(rect)) return;
    {
        std::lock_guard lock(lock_);
        // The size the layer is fitted at: after the clean aperture and the crop, as in
        // calculateLayerRect, so the dragged rectangle is the one that results.
        const gfx::Size parent = lastCanvasSize_, source = sourceSizeLocked();
        if (!positive(source.width) || !positive(source.height) || !positive(parent.width) || !positive(parent.height))
            return;
        const gfx::Rect fit = KXSizingTool::rectThatFitsRect(
            {0, 0, source.width, source.height}, {0, 0, parent.width, parent.height}, compositee_->sizeMode());
        // The fitted size is the divisor below, so an empty fit ends the attempt with the settings
        // unchanged.
        if (!positive(fit.width()) || !positive(fit.height())) return;
        sizeMultiplier_ = {std::max(rect.width(), 0.0) / fit.width(), std::max(rect.height(), 0.0) / fit.height()};
        posMarksNeedUpdating_ = true;
    }
    // The range depends on the layer's size, so it must be worked out for the new multiplier
    // before the position can be read from it.
    calculateLayerRect();
    gfx::Size multiplier;
    gfx::Point position;
    {
        std::lock_guard lock(lock_);
        // An empty or reversed range, as for a layer larger than the canvas in the onscreen mode,
        // can't be turned into a position. The present one is kept then.
        position_ = {normalised(rect.x(), xRange_, position_.x), normalised(rect.y(), yRange_, position_.y)};
        multiplier = sizeMultiplier_;
        position = position_;
    }
    // The sliders show the result without sending it.
    if (widthSlider_ && heightSlider_ && xPosSlider_ && yPosSlider_) {
        mirror(*widthSlider_, widthSlider_->convertRangedToVal(multiplier.width));
        mirror(*heightSlider_, heightSlider_->convertRangedToVal(multiplier.height));
        mirror(*xPosSlider_, position.x);
        mirror(*yPosSlider_, position.y);
    }
    // The first pass still used the old position; this one places the layer with the new one.
    calculateLayerRect();
}

// After deletion no quad is handed out, so new callers can't edit one that has been torn down.
Ref<CompositeeQuad> CompositeeController::compQuadQuad() const { return objectDeleted() ? nullptr : compQuadQuad_; }
Ref<CompositeeQuad> CompositeeController::compQuadRect() const { return objectDeleted() ? nullptr : compQuadRect_; }

// Both quads report here, and the pointer tells them apart. The free quad's corners go to the
// Compositee as they are, while the rectangle quad's become a new size and position.
void CompositeeController::compositeeQuadUpdated(CompositeeQuad* quad) {
    if (objectDeleted() || !quad) return;
    // Corners are x and y pairs: even elements are x, odd ones y.
    float corners[8];
    quad->copyVerticesToArray(corners);
    if (quad == compQuadQuad_.get()) {
        compositee_->setQuadVerticesFromArray(corners);
        withQuadEditorView([](CompositeeQuadEditor& view) { view.quadChanged(); });
    } else if (quad == compQuadRect_.get()) {
        // The corners' bounding box.
        const float left = std::min({corners[0], corners[2], corners[4], corners[6]});
        const float right = std::max({corners[0], corners[2], corners[4], corners[6]});
        const float bottom = std::min({corners[1], corners[3], corners[5], corners[7]});
        const float top = std::max({corners[1], corners[3], corners[5], corners[7]});
        // Corners spanning 10 to 110 across and 20 to 70 up become origin (10, 20) and size 100 by
        // 50. Taking the box makes the result independent of which corner was dragged past
        // another.
        setLayerRectFromQuad({left, bottom, right - left, top - bottom});
    }
    Ref<CompositeeControllerDelegate> delegate;
    {
        std::lock_guard lock(lock_);
        delegate = delegate_.lock();
    }
    if (delegate) delegate->compositeeSizePosChanged();
}

// The name is kept because the editor's titles and the receiver path check build their strings
// from it.
void CompositeeController::updateUIItemDescriptionsWithLayerName(const std::string& name) {
    if (objectDeleted() || !controlPanel_) return;
    {
        std::lock_guard lock(lock_);
        layerName_ = name;
    }
    updateElementDescriptions(name);
    // For the name "Main" the base address is "/Layers/Main/Composition"; without a name it is
    // empty.
    controlPanel_->setBaseAddress(name.empty() ? "" : "/Layers/" + name + "/Composition");
    const std::string description = "Layer '" + name + "' Comp. Controls";
    // The suffix tells the pop-ups apart, as in "Layer 'Main' Comp. Controls, Pos Mode". Controls
    // without a model are skipped.
    for (const TabControl& control : controls_)
        if (Ref<KXUIObject> model = modelOf(control))
            model->setUIItemDescription(description + control.description.descriptionSuffix);
    for (const Ref<CompositeeQuad>& quad : {compQuadQuad_, compQuadRect_})
        if (quad) quad->setUIItemDescription(description);
    if (std::shared_ptr<CompositeeQuadEditor> editor = quadEditorView()) editor->setButtonsDescription(description);
}

void CompositeeController::setControllerTabTitle(const std::string& title) {
    std::lock_guard lock(lock_);
    tabTitle_ = title;
}

std::string CompositeeController::controllerTabTitle() const {
    std::lock_guard lock(lock_);
    return tabTitle_;
}

// The preset item is added only here, so a preset made from this controller doesn't contain the
// preset item itself.
Value CompositeeController::createSnapshot() {
    Value snap = createLocalPresetSnapshot();
    snap.set("localPresetItem", localPresetItem_->createSnapshot());
    return snap;
}

// Saves the settings in the form loadSnapshot reads. While a mode is still waiting for the
// library, what is saved is the mode asked for and not the one in use meanwhile.
Value CompositeeController::createLocalPresetSnapshot() {
    float quad[8];
    compositee_->copyQuadVerticesToArray(quad);
    Value quadValue = Value::array();
    // Eight numbers in corner order; loadSnapshot ignores a list of another length.
    for (float v : quad) quadValue.push_back(double(v));
    Value snap = Value::dictionary({{"blendSrc", compositee_->glBlendModeSrc()},
                                    {"blendDst", compositee_->glBlendModeDst()},
                                    {"glComp", compositee_->glCompFlag()}});
    // Set one by one: an initializer list would copy each nested value.
    snap.set("crop", cropSnapshot());
    snap.set("quad", std::move(quadValue));
    snap.set("compCropSizePosTab", tabButtonsSnapshot(true));
    snap.set("sizeQuadTab", tabButtonsSnapshot(false));
    // Saving before the library has been scanned would otherwise replace the wanted mode with the
    // one standing in for it.
    snap.set("compModeTitle", pendingCompModeTitle_.value_or(compModeTitle()));
    // The composition mode's panel: a scene's, or a filter's that has items.
    if (pendingCompModeTitle_) {
        // The waiting panel values are passed through as they came, since the panel they belong to
        // doesn't exist yet.
        if (!pendingCompModePanel_.isNull()) snap.set("compUI", pendingCompModePanel_);
    } else if (const Ref<UIBuilder> panel = parameterPanel();
               panel && (compositee_->compMode() == kCompModeQuartzComposer || !panel->keys().empty())) {
        if (Value ui = panel->createSnapshot(); !ui.isNull()) snap.set("compUI", std::move(ui));
    }
    // The models' own snapshots (value, marks, receivers, senders); a toggle's only when it is
    // not in its default state.
    for (const TabControl& control : controls_) {
        Ref<KXUIObject> model = modelOf(control);
        // Entries without a model, or without a key, are saved elsewhere in this snapshot.
        if (!model || control.description.snapshotKey.empty()) continue;
        if (auto* button = dynamic_cast<ButtonUIObject*>(model.get()); button && button->defaultState()) continue;
        if (Value entry = model->createSnapshot(); !entry.isNull())
            snap.set(control.description.snapshotKey, std::move(entry));
    }
    return snap;
}

// Restores the settings in a set order. A dictionary entry is loaded into its model with output,
// so the model's action applies it; a plain value goes through the setter. The mode comes before
// its panel values, and the size before the position.
void CompositeeController::loadSnapshot(const Value& snap) {
    // A window-only restore (a master preset's choice) keeps the composition as it is.
    if (!snap.isDictionary() || !panelrestore::restoresContent(snap)) return;
    if (const Value& item = snap["localPresetItem"]; item.isDictionary()) loadLocalPresetItem(item);
    // A slider entry is the slider's snapshot; a plain number is what older files stored.
    if (const Value& opacity = snap["opacity"]; opacity.isDictionary())
        alphaSlider_->loadSnapshotAndOutput(opacity, true);
    else if (snap.has("opacity"))
        setOpacity(opacity.toDouble(1.0));
    // The toggle's snapshot; "visible" is what older files stored.
    if (const Value& hide = snap["hideButt"]; hide.isDictionary())
        hideButton_->loadSnapshotAndOutput(hide, true);
    else if (snap.has("visible"))
        setVisible(snap["visible"].toBool(true));
    // Pop-up entries are the pop-ups' snapshots; plain numbers are what older files stored.
    if (const Value& mode = snap["sizeMode"]; mode.isDictionary())
        sizeModePopUpButton_->loadSnapshotAndOutput(mode, true);
    else if (snap.has("sizeMode"))
        setSizeMode(mode.toInt(0));
    // Missing entries count as the pair of "OpenGL- Add". A pair that neither OpenGL title stands
    // for is ignored and leaves the present one.
    const int64_t src = snap["blendSrc"].toInt(kGLBlendSrcAlpha), dst = snap["blendDst"].toInt(kGLBlendOne);
    if (src == kGLBlendSrcAlpha && (dst == kGLBlendOne || dst == kGLBlendOneMinusSrcAlpha)) {
        compositee_->setGlBlendModeSrc(int32_t(src));
        compositee_->setGlBlendModeDst(int32_t(dst));
    }
    // Follows the blend pair, because setting the flag also shows the title that is derived from
    // the pair.
    if (snap.has("glComp")) setGlCompFlag(snap["glComp"].toBool(true));
    // Brings back what the pop-up itself saved. The title below has the last word on the mode.
    if (const Value& mode = snap["compMode"]; mode.isDictionary())
        compModePopUpButton_->loadSnapshotAndOutput(mode, true);
    // The title names the mode whatever the menu's order is now.
    pendingCompModeTitle_.reset();
    pendingCompModePanel_ = Value();
    if (const Value& title = snap["compModeTitle"];
        title.isString() && !selectCompModeNamed(title.asString()) && !AssetMgrCompModes::mainInstance()->scanned())
        keepPendingCompMode(title.asString(), snap["compUI"]);
    // The chosen mode's panel values (a missing entry leaves them).
    if (!pendingCompModeTitle_) loadPanelSnapshot(parameterPanel(), snap["compUI"]);
    if (snap.has("crop")) loadCropSnapshot(snap["crop"]);
    // A quad is taken whole or not at all, so a damaged list can't move only some of the corners.
    if (snap["quad"].size() == 8) {
        std::array<float, 8> quad{};
        for (size_t i = 0; i < 8; ++i) quad[i] = float(snap["quad"].at(i).toDouble());
        setQuadVertices(quad);
    }
    // The style tabs; older snapshots hold a use-quad flag.
    if (const Value& tab = snap["sizeQuadTab"]["selectedTab"]; tab.isInteger())
        tabViewElementChanged(tab.toInt());
    else if (snap.has("useQuad"))
        setUseQuad(snap["useQuad"].toBool());
    if (const Value& tab = snap["compCropSizePosTab"]["selectedTab"]; tab.isInteger())
        setCompCropSizePosTab(tab.toInt());
    // The selections were handled just above; these two calls restore the tab buttons.
    loadTabButtons(true, snap["compCropSizePosTab"]);
    loadTabButtons(false, snap["sizeQuadTab"]);
    if (const Value& mode = snap["posMode"]; mode.isDictionary())
        posModePopUpButton_->loadSnapshotAndOutput(mode, true);
    else if (snap.has("posMode"))
        setPosMode(mode.toInt(0));
    // This serves the plain numbers of older files, with the present value standing in for a
    // missing one. Entries that are slider snapshots are loaded by the loop below.
    const gfx::Point pos = position();
    setPosition({snap["xPos"].toDouble(pos.x), snap["yPos"].toDouble(pos.y)});
    const gfx::Size mult = sizeMultiplier();
    setSizeMultiplier({snap["width"].toDouble(mult.width), snap["height"].toDouble(mult.height)});
    // Size before position: a size change moves the position sliders' ranges and centre marks,
    // so the marks a snapshot holds are the ones that stay.
    const std::pair<const char*, const Ref<SliderUIObject>*> sliders[] = {
        {"width", &widthSlider_}, {"height", &heightSlider_}, {"xPos", &xPosSlider_}, {"yPos", &yPosSlider_}};
    // The list is in loading order. The width and height entries send their output, and so renew
    // the ranges, before the positions are loaded.
    for (const auto& [key, slider] : sliders)
        if (const Value& entry = snap[key]; entry.isDictionary() && *slider)
            (*slider)->loadSnapshotAndOutput(entry, true);
}

// The per-file keys that hold a control's snapshot.
Ref<KXUIObject> CompositeeController::controlForAttributeKey(const std::string& key) const {
    // Several controls have an empty attribute key, so an empty search would otherwise match the
    // first of them.
    if (key.empty()) return nullptr;
    for (const TabControl& control : controls_)
        if (control.description.attributeKey == key) return modelOf(control);
    return nullptr;
}

// A control's key gives the model's whole snapshot, with marks and receivers; the other keys give
// the bare setting. An unknown key gives an empty value.
Value CompositeeController::valueForAttributeKey(const std::string& key) {
    if (objectDeleted()) return {};
    if (Ref<KXUIObject> control = controlForAttributeKey(key)) return control->createSnapshot();
    if (key == "compOpacity") return compositee_->opacity();
    if (key == "compCompositionMode") {
        // The index is looked up in the menu as it stands now. A mode whose title the menu lacks
        // gives an empty value, not -1.
        const int32_t index = compModePopUpButton_->indexOfItemWithTitle(compModeTitle());
        return index >= 0 ? Value(int64_t(index)) : Value();
    }
    if (key == "compCrop") return rectElement_->rectAsString();
    if (key == "compCropControl") return rectElement_->createSnapshot();
    if (key == "sizeAndPosStyle") return sizeAndPosStyle();
    if (key == "compSizeMode") return compositee_->sizeMode();
    if (key == "compPosMode") return int64_t(posMode());
    if (key == "compXPos" || key == "compYPos") {
        // The answer is in canvas pixels, taken from the placed rectangle, so the placement is
        // renewed first.
        calculateLayerRect();
        const gfx::Rect r = compositee_->layerRect();
        return key == "compXPos" ? r.x() : r.y();
    }
    if (key == "compWidth") return sizeMultiplier().width;
    if (key == "compHeight") return sizeMultiplier().height;
    if (key == "compQuad" && compQuadQuad_) return compQuadQuad_->vertices();
    if (key == "compQuadControl" && compQuadQuad_) return compQuadQuad_->createSnapshot();
    if (key == "ciCompUI")
        if (Ref<UIBuilder> panel = parameterPanel()) return panel->createSnapshot();
    return {};
}

// The counterpart of valueForAttributeKey. A value of the wrong type is ignored and leaves the
// setting as it is.
void CompositeeController::setValueForAttributeKey(const Value& value, const std::string& key) {
    if (objectDeleted()) return;
    const bool number = value.isInteger() || value.isReal();
    // NaN marks a value that is no number; the branches that use v test number first.
    const double v = number ? value.toDouble() : NAN;
    if (Ref<KXUIObject> control = controlForAttributeKey(key)) {
        if (value.isDictionary()) control->loadSnapshotAndOutput(value, true);
    } else if (key == "compOpacity" && number) {
        setOpacity(v);
    } else if (key == "compCompositionMode" && number) {
        // The comparison is made before the conversion to an integer, so negative, too large and
        // NaN values are refused while they are still harmless.
        if (v >= 0 && v < double(compModePopUpButton_->menuItemCount())) {
            Ref<KXMenuItemRep> item;
            {
                // The menu is locked only to fetch the item. Applying the item may change the
                // pop-up, so that happens after the lock is released.
                std::shared_lock menuLock(compModePopUpButton_->menuLock());
                if (Ref<KXMenuRep> menu = compModePopUpButton_->buttonMenuRep())
                    item = menu->hierItemAtIndex(int64_t(v));
            }
            if (applyCompModeItem(item)) mirrorCompMode();
        }
    } else if (key == "compCrop" && value.isString()) {
        rectElement_->setRectAsString(value.asString());
    } else if (key == "compCropControl" && value.isDictionary()) {
        rectElement_->loadSnapshot(value);
    } else if (key == "sizeAndPosStyle") {
        setSizeAndPosStyle(value);
    } else if (key == "compSizeMode" && number) {
        // The limit keeps llround within numbers it can return, and NaN fails the comparison too.
        if (std::abs(v) < 1e6) setSizeMode(std::llround(v));
    } else if (key == "compPosMode" && number) {
        if (std::abs(v) < 1e6) setPosMode(std::llround(v));
    } else if ((key == "compXPos" || key == "compYPos") && number && std::isfinite(v)) {
        // The pixel value is converted through the present range, which has to be up to date. In a
        // range of 0 to 1280 the value 320 becomes position 0.25; an empty or reversed range keeps
        // the present position.
        calculateLayerRect();
        const gfx::Point now = position();
        if (key == "compXPos")
            setPosition({normalised(v, xPosRange(), now.x), now.y});
        else
            setPosition({now.x, normalised(v, yPosRange(), now.y)});
    } else if (key == "compWidth" && number) {
        setSizeMultiplier({v, sizeMultiplier().height});
    } else if (key == "compHeight" && number) {
        setSizeMultiplier({sizeMultiplier().width, v});
    } else if (key == "compQuad" && compQuadQuad_) {
        compQuadQuad_->setVertices(value);
    } else if (key == "compQuadControl" && compQuadQuad_ && value.isDictionary()) {
        compQuadQuad_->loadSnapshot(value);
    } else if (key == "ciCompUI") {
        loadPanelSnapshot(parameterPanel(), value);
    }
}

namespace {
// The control model's action calls the controller's method with the model.
template <class Model>
void bindAction(const Ref<Model>& model, const Ref<CompositeeController>& controller,
                void (CompositeeController::*used)(Model*)) {
    // The lambda captures only the method pointer. The controller is passed separately and comes
    // back as owner when the action runs.
    bindModelAction(model, controller, [used](CompositeeController& owner, Model& sender) { (owner.*used)(&sender); });
}
// The opacity slider's delegate: passes the path check to the controller.
class AlphaSliderDelegate : public Object, public KXSliderDelegateProtocol {
public:
    // The controller holds this delegate, so a strong reference back would keep both alive for
    // good.
    explicit AlphaSliderDelegate(const Ref<CompositeeController>& controller) : controller_(controller) {}
    bool isReceiverPathSafeForSlider(FloatNodeReceiver* receiver, const std::string& path,
                                     SliderUIObject* slider) override {
        Ref<CompositeeController> controller = controller_.lock();
        // With the controller gone the path is refused.
        return controller && controller->isReceiverPathSafeForSlider(receiver, path, slider);
    }

private:
    WeakRef<CompositeeController> controller_;
};
}  // namespace

// Makes a model for each described control, in the order of the list, and then the parts that need
// finished models: the opacity delegate, the mode menu and the control panel. It runs once, from
// initWithLayer, after the object is owned.
void CompositeeController::makeControls() {
    using C = CompositeeController;
    const Ref<C> self = selfRef<C>();
    controls_ = describeControls();
    for (const TabControl& control : controls_) {
        const ControlDescription& d = control.description;
        // The type of the slot decides which kind of model is made. An entry with std::monostate
        // matches none of the branches and gets no model.
        if (const auto* slot = std::get_if<ModelSlot<SliderUIObject>>(&control.model)) {
            Ref<SliderUIObject> slider = SliderUIObject::make();
            slider->setSliderName(d.name);
            bindAction(slider, self, slot->used);
            // The range must be set before the default value and the marks, as both are given in
            // ranged units and converted through it.
            slider->setMinRange(d.minimum);
            slider->setMaxRange(d.maximum);
            if (d.defaultValue) {
                slider->setDefaultValue(slider->convertRangedToVal(*d.defaultValue));
                // The slider starts at its default without sending it, so its action doesn't run
                // while other controls are still missing.
                mirror(*slider, slider->defaultValue());
            }
            for (double mark : d.marks) slider->createMarkWithRangedValue(mark);
            this->*slot->member = slider;
        } else if (const auto* slot = std::get_if<ModelSlot<ButtonUIObject>>(&control.model)) {
            Ref<ButtonUIObject> button = ButtonUIObject::make();
            button->setButtonType(ButtonUIObject::kToggle);
            const bool on = d.defaultValue.value_or(0) != 0;
            button->setDefaultValue(on);
            // Set before the action is bound, and without output, for the same reason as the
            // sliders.
            button->setBoolValueAndOutput(on, false);
            bindAction(button, self, slot->used);
            this->*slot->member = button;
        } else if (const auto* slot = std::get_if<ModelSlot<PopUpButtonUIObject>>(&control.model)) {
            Ref<PopUpButtonUIObject> popUp = PopUpButtonUIObject::make();
            popUp->addItemsWithTitles(d.titles);
            popUp->selectItemAtIndex(0, false);
            bindAction(popUp, self, slot->used);
            this->*slot->member = popUp;
        }
    }
    alphaSliderDelegate_ = makeObject<AlphaSliderDelegate>(self);
    alphaSlider_->setDelegate(alphaSliderDelegate_);
    compModeButtonController_ = CompModeButtonController::make();
    compModeButtonController_->setDisplayQuadDeform(true);
    compModeButtonController_->setPopUpButton(compModePopUpButton_);
    // The pop-up was described without titles, so the button controller has to be given it before
    // a title can be selected.
    compModePopUpButton_->selectItemWithTitle(std::string("OpenGL- Add"), false);
    // The panel gets copies of the descriptions, setters included. The setters reach the
    // controller through their weak reference.
    std::vector<ControlDescription> descriptions;
    for (const TabControl& control : controls_) descriptions.push_back(control.description);
    controlPanel_ = ControlPanel::make(std::move(descriptions));
}

// Returns null for a control without a model, so callers test the result. The compile-time branch
// is needed because std::monostate has no member to read.
Ref<KXUIObject> CompositeeController::modelOf(const TabControl& control) const {
    return std::visit(
        [this](const auto& slot) -> Ref<KXUIObject> {
            if constexpr (std::is_same_v<std::decay_t<decltype(slot)>, std::monostate>)
                return nullptr;
            else
                return this->*slot.member;
        },
        control.model);
}

// One action serves both pop-ups. A position pop-up without a selection only recalculates, so -1
// is never stored as a mode from here; a size index of -1 is refused by applySizeMode.
void CompositeeController::sizePopUpButtonUsed(PopUpButtonUIObject* sender) {
    if (objectDeleted() || !sender) return;
    const int32_t index = sender->indexOfSelectedItem();
    if (sender == sizeModePopUpButton_.get())
        applySizeMode(index);
    else if (sender == posModePopUpButton_.get() && index >= 0)
        applyPosMode(index);
    else
        calculateLayerRect();
}

// On success the pop-up already shows the item, so nothing needs mirroring.
void CompositeeController::compModeButtonUsed(PopUpButtonUIObject* sender) {
    if (objectDeleted() || !sender) return;
    Ref<KXMenuItemRep> item = sender->selectedItem();
    if (!item || item->isSeparatorItem()) return;
    // An item that names no mode (any more) shows the mode in use again.
    if (!applyCompModeItem(item)) mirrorCompMode();
}

void CompositeeController::mirrorCompMode() {
    if (objectDeleted() || !compModePopUpButton_) return;
    const std::string title = compModeTitle();
    // A selection that already fits is left alone, which matters if two items share a title. The
    // selected item is tested as well, because an empty title could equal that of a pop-up without
    // a selection.
    if (compModePopUpButton_->titleOfSelectedItem() == title && compModePopUpButton_->selectedItem()) return;
    compModePopUpButton_->selectItemWithTitle(title, false);
}

// Shows a value in a slider without running its action, so a setter doesn't trigger itself. The
// value is normalised; callers with a ranged value convert it first.
void CompositeeController::mirror(SliderUIObject& slider, double normalised) {
    slider.setDoubleValueAndOutput(normalised, false, true);
}

// Gives a position slider its new range and keeps its centre mark in the middle. Marks hold ranged
// values, so the range -640 to 1920 has its centre at 640, and after a change to -960 to 1920 the
// mark must move to 480. The mark has to be found before the range changes; other marks keep their
// values.
void CompositeeController::followRange(SliderUIObject& slider, std::pair<double, double> range) {
    Ref<SliderUIObjectMark> centre = slider.findMarkObjectClosestToVal(0.5, 0.01);
    // A slider whose range is still empty has no middle to search by, so the mark is looked up at
    // ranged 0, where it was made.
    if (!centre && slider.minRange() == slider.maxRange()) centre = slider.findMarkClosestToRangedVal(0, 0.01);
    slider.setMinRange(range.first);
    slider.setMaxRange(range.second);
    if (centre) centre->setMarkValue(slider.convertValToRanged(0.5));
}

// The position fields take the slider's normalised value and the size fields its ranged one. Only
// a size change raises the flag, as the position has no influence on the ranges.
void CompositeeController::sizeSliderUsed(SliderUIObject* sender) {
    if (objectDeleted() || !sender) return;
    {
        std::lock_guard lock(lock_);
        if (sender == xPosSlider_.get()) {
            position_.x = sender->doubleValue();
        } else if (sender == yPosSlider_.get()) {
            position_.y = sender->doubleValue();
        } else if (sender == widthSlider_.get()) {
            sizeMultiplier_.width = sender->rangedValue();
            posMarksNeedUpdating_ = true;
        } else if (sender == heightSlider_.get()) {
            sizeMultiplier_.height = sender->rangedValue();
            posMarksNeedUpdating_ = true;
        }
    }
    calculateLayerRect();
}

// The slider already shows the value, so the apply step is called directly and nothing is mirrored
// back.
void CompositeeController::alphaSliderUsed(SliderUIObject* sender) {
    if (!objectDeleted() && sender) applyOpacity(sender->doubleValue());
}

void CompositeeController::setPosMarksNeedUpdating() {
    std::lock_guard lock(lock_);
    posMarksNeedUpdating_ = true;
}

// Keeps the opacity slider from listening to the opacity its own layer publishes, which would feed
// its output back into it. For a layer named "Main" the path "/Layers/Main/Opacity" is refused.
// Other paths, other sliders and a controller that doesn't behave as a layer pass.
bool CompositeeController::isReceiverPathSafeForSlider(FloatNodeReceiver*, const std::string& path,
                                                       SliderUIObject* slider) {
    if (objectDeleted()) return false;
    if (!slider || slider != alphaSlider_.get()) return true;
    std::lock_guard lock(lock_);
    // The layer publishes its opacity at "/Layers/<name>/Opacity".
    return !(behaveAsLayer_ && !layerName_.empty() && path == "/Layers/" + layerName_ + "/Opacity");
}

// Ends the controller's parts before the controller itself. A second call returns at once.
void CompositeeController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    compositee_->prepareToBeDeleted();
    tearDownElements();
    if (controlPanel_) controlPanel_->prepareToBeDeleted();
    if (compModeButtonController_) compModeButtonController_->prepareToBeDeleted();
    // The block holds the controller only weakly, but it would stay registered with the
    // notification centre if it were not removed.
    if (compModeListToken_) NotificationCenter::defaultCenter().removeObserver(compModeListToken_);
    for (const TabControl& control : controls_)
        if (Ref<KXUIObject> model = modelOf(control)) model->prepareToBeDeleted();
    if (compQuadQuad_) compQuadQuad_->prepareToBeDeleted();
    if (compQuadRect_) compQuadRect_->prepareToBeDeleted();
    std::shared_ptr<CompositeeQuadEditor> view;
    {
        std::lock_guard lock(lock_);
        // Moved out under the lock, so other threads find no editor from here on, and released
        // outside it.
        view = std::move(quadSpriteView_);
    }
    // The view ends with its last reference, on the main thread.
    if (view) dispatch::asyncMainOrNow([view = std::move(view)]() mutable { view.reset(); });
    // The tab's view goes the same way as the editor: taken out under the lock and released on the
    // main thread.
    Ref<CompositeeControllerView> tab;
    {
        std::lock_guard lock(lock_);
        tab = std::move(tabView_);
    }
    if (tab) dispatch::asyncMainOrNow([tab = std::move(tab)]() mutable { tab.reset(); });
    // The base class step comes last, after the members have been told.
    Object::prepareToBeDeleted();
}
