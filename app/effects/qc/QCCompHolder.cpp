/*
 * Holds one composition, builds a panel of controls from its input ports and publishes its output
 * ports as OSC nodes and taps. useFile loads a file into the scene and then rebuilds both sides.
 * On a render, popUIItemsToFilter carries changed control values to the scene, and
 * collectOutputMessages turns the outputs into messages that go out afterwards. renderLock_ keeps
 * file changes and renders apart, while port names, picture buffers and the file player each have
 * a lock of their own. Styles chosen in the text or image source element are loaded through the
 * main queue, by blocks that hold the holder weakly.
 */
#include "app/effects/qc/QCCompHolder.h"

#include <algorithm>
#include <cmath>

#include "app/effects/vuo/VuoCompHolder.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"

namespace {
const char* const kInit = "-[QCCompHolder initWithFile:type:context:sized:]";

using Port = KXQCComposition::Port;

// The port's name as an item title: none when missing or a splitter's (the item shows its key), but
// a key with control characters shows escaped.
std::string titleOf(const Port& port, const std::string& key) {
    if (!port.name.empty() && port.name.find("Splitter") == std::string::npos)
        return KXQCComposition::printable(port.name);
    const std::string shown = KXQCComposition::printable(key);
    return shown == key ? std::string() : shown;
}

// A missing or non-numeric port value takes the fallback, so the ranges and defaults below need no
// test of their own.
double numberOr(const Value& v, double fallback) { return v.isNumber() ? v.toDouble() : fallback; }

// A grid key's title prefix, columns and rows ("Pads MultiButton 4x2": Pads, 4, 2).
std::optional<std::tuple<std::string, double, double>> gridParts(const std::string& key, const char* word) {
    // The prefix match is lazy, so the separators before the word stay out of it. The parts are
    // the whole match, the prefix and the two numbers, hence at least four; the key must end with
    // the second number.
    const auto parts = strings::captureComponentsMatchedByRegex(
        key, std::string("^(.*?)[ _-]*") + word + "[ _-]*([0-9]+)[ _x-]+([0-9]+)$", 1);
    if (!parts || parts->size() < 4) return std::nullopt;
    // Both counts are held to 1...64, so a key ending in "MultiButton 0x500" gives 1 column and 64
    // rows.
    const double columns = std::clamp(std::atof((*parts)[2].c_str()), 1.0, 64.0);
    const double rows = std::clamp(std::atof((*parts)[3].c_str()), 1.0, 64.0);
    return std::make_tuple((*parts)[1], columns, rows);
}

bool has(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
}  // namespace

Hook<void()> QCCompHolder::fileAttributesChanged("QCCompHolder::fileAttributesChanged");
// Until a maker is set, the hook gives empty parts, so the code below tests selectDefault and
// chosen before it calls them.
Hook<CompositionStyleElementParts(bool, std::function<void()>)> QCCompHolder::sourceElementMaker(
    "QCCompHolder::sourceElementMaker", CompositionStyleElementParts{});

namespace {
// What takes the place of a composition no runtime renders, by the holder's type.
const char* unrenderedOutcome(int64_t type) {
    // Text and image sources take the default case.
    switch (type) {
        case QCCompHolder::kEffect: return "is not rendered: the effect passes its frame through unchanged";
        case QCCompHolder::kCompositionMode: return "is not rendered: the layer blends by the default mode";
        case QCCompHolder::kPlugin: return "is not rendered: its outputs keep their defaults";
        default: return "gives a transparent frame";
    }
}
}  // namespace

bool QCCompHolder::passAllVals() {
    // Read once, at the first call; a later change of the setting has no effect until the next
    // launch.
    static const bool flag = UserDefaults::standard().objectForKey("qcPassAllVals").toBool();
    return flag;
}

Ref<QCCompHolder> QCCompHolder::initWithFile(const std::optional<std::string>& path, int64_t type,
                                             const Ref<gl::Context>& context, gfx::Size size) {
    // The context is only tested here, not handed to the scene. Without one, or below 1 x 1, no
    // holder is made.
    Ref<QCGLScene> scene =
        context && size.width >= 1 && size.height >= 1 ? QCGLScene::initCommonBackendSceneSized(size) : nullptr;
    if (!scene) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<QCCompHolder> holder = makeObject<QCCompHolder>();
    // Set before the two populate calls below, since both choose what they build by the type.
    holder->type_ = type;
    holder->uiBuilder_ = UIBuilder::make();
    if (passAllVals()) holder->uiBuilder_->setStoreAllVals(true);
    holder->scene_ = scene;
    scene->setUnrenderedOutcome(unrenderedOutcome(type));
    if (path) scene->useFile(*path);
    holder->populateUIBuilder();
    holder->populatePublishedNodes();
    return holder;
}

QCCompHolder::~QCCompHolder() {
    if (!deleted_) prepareToBeDeleted();
}

void QCCompHolder::prepareToBeDeleted() {
    // The exchange lets one caller through, even if two threads arrive together. The flag is up
    // before anything is taken down, so methods that test deleted_ turn back from here on.
    if (deleted_.exchange(true)) return;
    if (uiBuilder_) uiBuilder_->prepareToBeDeleted();
    textElements_.close();
    imageElements_.close();
    {
        // Waits for a render in progress, so the scene is not torn down in the middle of a draw.
        std::lock_guard lock(renderLock_);
        if (scene_) scene_->prepareToBeDeleted();
    }
    outputs_.remove(true);
    std::lock_guard lock(buffersLock_);
    passedBuffers_.clear();
    renderedBuffers_.clear();
}

void QCCompHolder::useFile(const std::optional<std::string>& path, bool resetTimer) {
    if (deleted_ || !scene_) return;
    // Held for the whole change, so a render meets either the old file with its panel or the new
    // file with its own, not a mixture.
    std::lock_guard lock(renderLock_);
    {
        // Cleared before the load, so that until the panel is rebuilt portNames() gives no name
        // rather than one from the former file.
        std::lock_guard names(portNamesLock_);
        portNames_ = {};
        pointPairs_.clear();
    }
    scene_->setUnrenderedOutcome(unrenderedOutcome(type_));
    scene_->useFile(path, resetTimer);
    populateUIBuilder();
    populatePublishedNodes();
}

void QCCompHolder::reload() {
    if (deleted_ || !scene_) return;
    const std::optional<std::string> path = scene_->filePath();
    if (!path) return;
    // Taken before useFile, which rebuilds the panel, and loaded again after it. A holder without
    // a file has already returned, so its panel stays as it is.
    const Value snap = uiBuilder_->createSnapshot();
    useFile(*path, true);
    if (!snap.isNull()) uiBuilder_->loadSnapshot(snap);
}

void QCCompHolder::setSize(gfx::Size size) {
    if (deleted_ || !scene_) return;
    scene_->setSize(size);
    uiBuilder_->setPositionPixelSize(size);
    // Every item's value reaches the composition again.
    for (const std::string& key : uiBuilder_->keys()) {
        // Writing back the value an item already holds marks it as changed, so the next
        // popUIItemsToFilter sends it. Strings, grids and receivers are not in the list and are
        // not sent again by this.
        const std::optional<UIBuilder::Kind> kind = uiBuilder_->kindForKey(key);
        if (kind &&
            (*kind == UIBuilder::Kind::Slider || *kind == UIBuilder::Kind::Toggle || *kind == UIBuilder::Kind::Color ||
             *kind == UIBuilder::Kind::PopUp || *kind == UIBuilder::Kind::Position))
            uiBuilder_->setValueForKey(uiBuilder_->valueForKey(key), key);
    }
}

void QCCompHolder::setUIItemDescription(const std::string& description) {
    if (deleted_) return;
    uiBuilder_->setUIItemDescription(description);
    // Outside a layer the owner shows the source elements apart from the panel.
    textElements_.setUIItemDescription(description);
    imageElements_.setUIItemDescription(description);
}

QCCompHolder::PortNames QCCompHolder::portNames() const {
    // The names are returned as a copy, so the caller can go on using them after the lock is
    // released, even while a file change rewrites the member.
    std::lock_guard lock(portNamesLock_);
    return portNames_;
}

// Builds the panel in one pass over the input keys, after the source elements, which come first.
// The port class and then the key's name decide the control; keys that the holder or its owner
// feeds are recorded in names and get none. Everything is gathered in locals and stored at the
// end, so other threads do not see a half-built set of names.
void QCCompHolder::populateUIBuilder() {
    if (deleted_ || !uiBuilder_ || !scene_) return;
    using K = UIBuilder::Kind;
    hasFXFilePathInput_ = false;
    const Ref<KXQCComposition> comp = scene_->comp();
    // Without inputs the panel is emptied, so no control of the former file stays behind. This
    // path leaves the port names alone; useFile has cleared them by then.
    if (!comp || comp->inputKeys().empty()) {
        uiBuilder_->rebuildInterface({});
        return;
    }
    const std::vector<std::string>& keys = comp->inputKeys();
    const auto inputs = [&comp](const std::string& key) -> const Port& { return comp->inputPort(key); };
    const int64_t t = type();
    PortNames names;
    std::map<std::string, std::pair<std::string, std::string>> pairs;
    std::vector<UIBuilder::ItemSpec> items;
    // A style's elements lead: on a layer the one picking the style, then a text's file element.
    if (t == kImageSource)
        for (const std::string& key : keys)
            if (inputs(key).portClass == "QCStringPort" && KXQCComposition::denotesIMGFileInput(key)) {
                // The name is recorded outside a layer too; only the panel item depends on layer
                // mode.
                names.imgSrcFile = key;
                if (Ref<ElementBox> source = layerMode() ? createIMGSrcElement() : nullptr)
                    items.push_back({.key = source->key(), .kind = K::SourceElement, .sourceElement = source});
                // The first match decides, so a second input of this sort does not add another
                // source element.
                break;
            }
    if (t == kTextSource)
        for (const std::string& key : keys)
            if (inputs(key).portClass == "QCStringPort" && KXQCComposition::denotesTXTFileInput(key)) {
                names.txtSrcFile = key;
                if (Ref<ElementBox> source = layerMode() ? createTXTSrcElement() : nullptr)
                    items.push_back({.key = source->key(), .kind = K::SourceElement, .sourceElement = source});
                if (Ref<FileElement> file = createTXTFileElement()) {
                    // The element carries the port's key because fileElementUsed stores the text
                    // under that key and ignores an element without one.
                    file->setKey(key);
                    if (const std::string title = titleOf(inputs(key), key); !title.empty()) file->setTitle(title);
                    items.push_back(
                        {.key = key, .kind = K::File, .fileElement = file, .title = titleOf(inputs(key), key)});
                }
                break;
            }
    // Gives the common base if key is one axis of a plain X and Y pair. "Pos_X" has the base "Pos"
    // and needs a "Pos_Y" or "Pos_y" beside it. A "Pos_Z" or "Pos_z" rules the pair out, and the
    // axes are then handled as separate number inputs.
    const auto pointPartner = [&](const std::string& key, bool x) -> std::optional<std::string> {
        const std::optional<std::string> base =
            x ? strings::stringByDeletingXPointProtocol(key) : strings::stringByDeletingYPointProtocol(key);
        if (!base || base->empty()) return std::nullopt;
        const char* other[2] = {x ? "_Y" : "_X", x ? "_y" : "_x"};
        if (has(keys, *base + "_Z") || has(keys, *base + "_z")) return std::nullopt;
        for (const char* o : other)
            if (has(keys, *base + o)) return *base;
        return std::nullopt;
    };
    size_t titles = 0, popUpsLeftOut = 0;
    for (const std::string& key : keys) {
        const Port& port = inputs(key);
        const std::string& cls = port.portClass;
        const std::string title = titleOf(port, key);
        UIBuilder::ItemSpec spec{.key = key, .title = title};
        if (cls == "QCNumberPort") {
            // The tests run from the special names to the general case: what is not a tempo, a
            // measure position, a blend opacity or half of a point becomes a slider.
            if (strings::denotesBPMInput(key)) {
                spec.kind = K::BPM;
            } else if (strings::denotesMeasPosInput(key)) {
                spec.kind = K::MeasurePos;
            } else if (t == kCompositionMode && KXQCComposition::denotesCompositionOpacity(key)) {
                // Recorded for portNames() instead of getting a slider.
                names.compModeOpacity = key;
                continue;
            } else if (const bool x = strings::denotesXPointInput(key), y = strings::denotesYPointInput(key);
                       (x || y) && pointPartner(key, x)) {
                // One position of the pair's base, normalised over each input's range.
                const std::string base = *pointPartner(key, x);
                // The first axis only fills its half of the entry; the item is made once both
                // halves are known, whichever axis comes first.
                auto& pair = pairs[base];
                (x ? pair.first : pair.second) = key;
                // Maps a default onto 0...1: in a range of -2...2 a default of 1 becomes (1 + 2) /
                // 4 = 0.75. An empty range gives 0 instead of a division by zero, a default
                // outside the range is clamped, and a missing one counts as the low end.
                const auto normalised = [&](const std::string& k) {
                    const Port& p = inputs(k);
                    const double lo = numberOr(p.inputMin, 0), hi = numberOr(p.inputMax, 1);
                    return hi == lo ? 0.0 : std::clamp((numberOr(p.defaultVal, lo) - lo) / (hi - lo), 0.0, 1.0);
                };
                if (pair.first.empty() || pair.second.empty()) continue;  // placed at the second of the pair
                // The limits stay in the ports' own units, unlike the initial position;
                // popUIItemsToFilter uses the same limits to turn a position back into port
                // values.
                const auto bound = [&](const std::string& k, bool high) {
                    return high ? numberOr(inputs(k).inputMax, 1) : numberOr(inputs(k).inputMin, 0);
                };
                items.push_back(
                    {.key = base,
                     .kind = K::Position,
                     .initial = CIValue(CIVector::vectorWithXY(normalised(pair.first), normalised(pair.second))),
                     .range = std::pair{gfx::Point{bound(pair.first, false), bound(pair.second, false)},
                                        gfx::Point{bound(pair.first, true), bound(pair.second, true)}},
                     .title = titleOf(inputs(pair.first), base)});
                continue;
            } else {
                // A slider, unlike a point, gets its default in the port's own range. Without a
                // default it starts at the minimum.
                spec.kind = K::Slider;
                spec.min = numberOr(port.inputMin, 0);
                spec.max = numberOr(port.inputMax, 1);
                spec.initial = CIValue(numberOr(port.defaultVal, spec.min));
            }
        } else if (cls == "QCBooleanPort") {
            spec.kind = K::Toggle;
            spec.initial = CIValue(port.defaultVal.toBool());
        } else if (cls == "QCIndexPort") {
            // Without labels the entries are the numbers from 0 to the maximum: 3 gives four
            // entries, a missing maximum counts as 99 and gives a hundred, and -1 or less gives
            // none. The value is clamped before the cast to size_t, so neither a negative nor a
            // huge maximum can spoil the count.
            spec.kind = K::PopUp;
            // The menus of one panel share a bound: a pop-up past it is left out.
            const size_t count =
                port.indexLabels
                    ? port.indexLabels->size()
                    : size_t(std::clamp(numberOr(port.inputMax, 99), -1.0, double(KXQCComposition::kMaxIndexLabels)) +
                             1);
            // Tested before the count is added, so a pop-up that is left out uses up nothing and a
            // shorter one after it can still fit.
            if (titles + count > kMaxPanelMenuTitles) {
                ++popUpsLeftOut;
                continue;
            }
            titles += count;
            if (port.indexLabels) {
                spec.titles.reserve(count);
                for (const std::string& label : *port.indexLabels)
                    spec.titles.push_back(KXQCComposition::printable(label));
            } else {
                for (size_t i = 0; i < count; ++i) spec.titles.push_back(std::to_string(i));
            }
            // The cast drops a fraction, so a default of 2.7 selects entry 2; a missing default
            // selects entry 0.
            spec.initial = CIValue(double(int64_t(numberOr(port.defaultVal, 0))));
        } else if (cls == "QCStringPort") {
            if (strings::denotesFontMenu(key)) {
                spec.kind = K::PopUp;
                spec.fontMenu = true;
                // A font's default is text, not an index, so it goes into text and initial stays
                // unset.
                spec.text = port.defaultVal.toString();
            } else if (KXQCComposition::denotesTXTFileInput(key)) {
                // In a text source this input already has its file item from above. In the other
                // types it gets no control, not even a plain text field.
                continue;
            } else if (strings::denotesFXFilePathInput(key)) {
                // Only the flag tells that the input exists; it gets no control here.
                hasFXFilePathInput_ = true;
                continue;
            } else {
                spec.kind = K::String;
                spec.text = port.defaultVal.toString();
            }
        } else if (cls == "QCColorPort") {
            // Missing colour parts count as 0 and a missing alpha as 1, so a port without a
            // default starts as opaque black.
            const Value& c = port.defaultVal;
            spec.kind = K::Color;
            spec.initial = CIValue(CIColor::colorWithRed(numberOr(c["red"], 0), numberOr(c["green"], 0),
                                                         numberOr(c["blue"], 0), numberOr(c["alpha"], 1)));
        } else if (cls == "QCStructurePort") {
            if (strings::denotesXYPointInput(key)) {
                // Here one input carries both axes, so no pair is recorded and the item needs the
                // scene's pixel size. Its value goes back as a single dictionary with X and Y.
                spec.kind = K::Position;
                spec.pixelSize = scene_->size();
            } else if (strings::denotesRectInput(key)) {
                KXLog("\t\tERR: forgot to create rect input!");
                continue;
            } else if (strings::denotesDMXUniverseInput(key)) {
                spec.kind = K::DMXReceiver;
            } else if (const auto grid = strings::denotesMultiButtonStruct(key)   ? gridParts(key, "MultiButton")
                                         : strings::denotesMultiSliderStruct(key) ? gridParts(key, "MultiSlider")
                                                                                  : std::nullopt) {
                spec.kind = strings::denotesMultiButtonStruct(key) ? K::ButtonGrid : K::SliderGrid;
                // Columns and rows travel as the X and Y of the initial value: "Pads MultiButton
                // 4x2" gives X 4 and Y 2, and "Pads" as the title if the port has no name. A grid
                // name without two numbers at its end does not get this far.
                spec.initial = CIValue(CIVector::vectorWithXY(std::get<1>(*grid), std::get<2>(*grid)));
                if (spec.title.empty()) spec.title = std::get<0>(*grid).empty() ? key : std::get<0>(*grid);
            } else if (strings::denotesKelmStruct(key)) {
                spec.kind = K::OSCNode;
            } else {
                // The class alone does not tell what a structure holds, so one whose name matches
                // no test gets no control.
                continue;
            }
        } else if (cls == "QCGLImagePort") {
            // Which images count as the holder's own depends on its type. The same key in a holder
            // of another type falls through to the tap input below.
            if (t == kEffect && KXQCComposition::denotesFXInput(key)) {
                names.fxInputImage = key;
                continue;
            }
            if (t == kCompositionMode && KXQCComposition::denotesCompositionTopImage(key)) {
                names.compModeForeground = key;
                continue;
            }
            if (t == kCompositionMode && KXQCComposition::denotesCompositionBottomImage(key)) {
                names.compModeBackground = key;
                continue;
            }
            if (t == kImageSource && KXQCComposition::denotesIMGFileInput(key)) {
                // An image port can be the file input too; its key then replaces one found among
                // the string ports above.
                names.imgSrcFile = key;
                continue;
            }
            spec.kind = K::TapInput;
        } else {
            continue;
        }
        // Reached only by keys that were given a kind; the others have left through a continue,
        // and a pair has placed its own item.
        items.push_back(std::move(spec));
    }
    // This item stands for the composition as a whole and not for one of its input ports.
    if (comp->isMusicVisualizer()) items.push_back({.key = "audioPeak", .kind = K::AudioSpectrum});
    if (popUpsLeftOut > 0)
        KXLog("\t\terr: %s - %zu pop-ups of %s left out: the panel's menus hold at most %zu entries",
              "-[QCCompHolder populateUIBuilder]", popUpsLeftOut, KXQCComposition::printable(comp->filePath()).c_str(),
              kMaxPanelMenuTitles);
    {
        // Stored together, and before the panel is rebuilt, so the pairs are in place when the
        // first changed position of the new panel is looked up.
        std::lock_guard lock(portNamesLock_);
        portNames_ = names;
        pointPairs_ = std::move(pairs);
    }
    uiBuilder_->rebuildInterface(std::move(items));
}

// Sends what changed in the panel to the scene's input ports, each value in the form its port
// expects. Both render paths call this while holding renderLock_, so useFile cannot swap the
// composition between taking the values and setting them.
void QCCompHolder::popUIItemsToFilter() {
    if (deleted_ || !scene_) return;
    // The render takes the mouse events waiting (nothing runs the composition to use them).
    (void)scene_->takeMouseEvents();
    const Ref<KXQCComposition> comp = scene_->comp();
    if (!comp) return;
    std::map<std::string, std::pair<std::string, std::string>> pairs;
    {
        // Copied, so this lock is not held during the calls into the panel and the scene.
        std::lock_guard lock(portNamesLock_);
        pairs = pointPairs_;
    }
    const auto inputs = [&comp](const std::string& key) -> const Port& { return comp->inputPort(key); };
    const std::map<std::string, CIValue> changed = uiBuilder_->takeTriggeredItems();
    for (const auto& [key, value] : changed) {
        // A point item is stored under the pair's base name, so it is split into its two inputs
        // before the lookup by kind, which would send it as one dictionary.
        if (const auto pair = pairs.find(key); pair != pairs.end()) {
            // Each axis in its input's range.
            const CIVector v = value.vector();
            const auto ranged = [&](const std::string& k, double n) {
                // The reverse of the mapping in populateUIBuilder: 0.75 in a range of -2...2 gives
                // -2 + 4 * 0.75 = 1.
                const double lo = numberOr(inputs(k).inputMin, 0), hi = numberOr(inputs(k).inputMax, 1);
                return lo + (hi - lo) * n;
            };
            scene_->setValueForInputKey(Value(ranged(pair->second.first, v.X())), pair->second.first);
            scene_->setValueForInputKey(Value(ranged(pair->second.second, v.Y())), pair->second.second);
            continue;
        }
        const std::optional<UIBuilder::ItemRead> item = uiBuilder_->readItemForKey(key);
        // An item that can no longer be read is passed over, although its change has been taken.
        if (!item) continue;
        switch (item->kind) {
            case UIBuilder::Kind::Slider:
                // The slider is asked for its value in the port's range; the number that was taken
                // serves only if the item has no slider.
                scene_->setValueForInputKey(Value(item->slider ? item->slider->rangedValue() : value.number()), key);
                break;
            case UIBuilder::Kind::Toggle: scene_->setValueForInputKey(Value(value.boolValue()), key); break;
            case UIBuilder::Kind::PopUp:
                if (Ref<PopUpElement> popUp = uiBuilder_->popUpElementForKey(key); popUp && popUp->outputAsString()) {
                    // Without a string nothing is set, so the input keeps the value it had.
                    if (const std::optional<std::string> s = popUp->indexString())
                        scene_->setValueForInputKey(Value(*s), key);
                } else {
                    scene_->setValueForInputKey(Value(int64_t(value.number())), key);
                }
                break;
            case UIBuilder::Kind::Color: {
                // Sent under the same four names that populateUIBuilder reads a colour port's
                // default from.
                const CIColor& c = value.color();
                scene_->setValueForInputKey(
                    Value::dictionary(
                        {{"red", c.red()}, {"green", c.green()}, {"blue", c.blue()}, {"alpha", c.alpha()}}),
                    key);
                break;
            }
            case UIBuilder::Kind::Position:
                scene_->setValueForInputKey(Value::dictionary({{"X", value.vector().X()}, {"Y", value.vector().Y()}}),
                                            key);
                break;
            case UIBuilder::Kind::ButtonGrid:
            case UIBuilder::Kind::SliderGrid: {
                // A change in one cell sends the whole grid, as one flat array of values.
                Value cells = Value::array();
                for (double d : uiBuilder_->normalizedValArrayForKey(key)) cells.push_back(d);
                scene_->setValueForInputKey(cells, key);
                break;
            }
            // Strings, OSC nodes and DMX receivers are handled in the loops below; the remaining
            // kinds set no input here.
            default: break;
        }
    }
    for (const auto& [key, text] : uiBuilder_->takeTriggeredStrings()) scene_->setValueForInputKey(Value(text), key);
    // The nodes are read at each call, changed or not; a null dictionary leaves the input as it
    // was.
    for (const std::string& key : uiBuilder_->keysOfKind(UIBuilder::Kind::OSCNode))
        if (Ref<OSCNodeElement> node = uiBuilder_->oscNodeElementForKey(key))
            if (Value values = node->createOSCValDict(); !values.isNull()) scene_->setValueForInputKey(values, key);
    // A universe's element marks its key when its choice or its channels change; off gives none.
    for (const std::string& key : uiBuilder_->keysOfKind(UIBuilder::Kind::DMXReceiver)) {
        if (!changed.count(key)) continue;
        Value channels = Value::array();
        for (float f : uiBuilder_->dmxChannelsForKey(key)) channels.push_back(double(f));
        // With the universe off the empty array is still set, so the input does not keep the last
        // channels.
        scene_->setValueForInputKey(channels, key);
    }
}

// ---- text and image sources ----

Ref<FileElement> QCCompHolder::createTXTFileElement() {
    return deleted_ ? nullptr : textElements_.createFileElement(selfRef<Object>());
}

void QCCompHolder::fileElementUsed(FileElement* element) {
    // Only the current text element counts: a call from one that has been replaced, or that has no
    // key yet, changes nothing.
    if (deleted_ || !element || element != textElements_.fileElement().get() || element->key().empty()) return;
    // The text goes into the panel's strings, from where popUIItemsToFilter takes it to the scene.
    // An element without text passes an empty string, so the input is cleared and does not keep
    // the former text.
    uiBuilder_->markStringUsed(element->key(), element->currentString().value_or(std::string()));
}

Ref<ElementBox> QCCompHolder::createTXTSrcElement() {
    if (deleted_) return nullptr;
    // The callback holds the holder weakly, because the holder keeps the element: a strong
    // reference back would keep both alive for good.
    WeakRef<QCCompHolder> weak = selfRef<QCCompHolder>();
    return textElements_.createElement(
        [weak] {
            return sourceElementMaker(true, [weak] {
                if (Ref<QCCompHolder> holder = weak.lock()) holder->txtSrcElementUsed();
            });
        },
        "TXTStyleControl", "Text Source Composition");
}

Ref<ElementBox> QCCompHolder::createIMGSrcElement() {
    if (deleted_) return nullptr;
    WeakRef<QCCompHolder> weak = selfRef<QCCompHolder>();
    return imageElements_.createElement(
        [weak] {
            return sourceElementMaker(false, [weak] {
                if (Ref<QCCompHolder> holder = weak.lock()) holder->imgSrcElementUsed();
            });
        },
        "IMGStyleControl", "Image Source Composition");
}

void QCCompHolder::loadDefaultTXTSrc() {
    // The element is made first, since there are no parts to select a default in without it. The
    // image version below works the same way.
    if (deleted_ || !createTXTSrcElement()) return;
    if (const CompositionStyleElementParts parts = textElements_.parts(); parts.selectDefault) parts.selectDefault();
}

void QCCompHolder::loadDefaultIMGSrc() {
    if (deleted_ || !createIMGSrcElement()) return;
    if (const CompositionStyleElementParts parts = imageElements_.parts(); parts.selectDefault) parts.selectDefault();
}

void QCCompHolder::txtSrcElementUsed() { styleElementUsed(true); }
void QCCompHolder::imgSrcElementUsed() { styleElementUsed(false); }

// Acts on the style just picked in the source element, in one of three ways: an image to be played
// directly goes to the owner's handler, a Vuo text style goes to vuoTextStyleChosen, and a
// composition is loaded into this holder.
void QCCompHolder::styleElementUsed(bool text) {
    const CompositionStyleElementParts parts = (text ? textElements_ : imageElements_).parts();
    // A pick counts only while the holder has the matching type and its file player still exists.
    if (deleted_ || type() != (text ? kTextSource : kImageSource) || !filePlayer() || !parts.chosen) return;
    const std::optional<CompositionStyleChoice> choice = parts.chosen();
    // Direct playback is for images only; a text choice marked direct goes on to the type test
    // below.
    if (choice && choice->direct && !text) {
        if (const std::function<void()> handler = directPlayback_.get()) handler();
        return;
    }
    const bool vuo = text && choice && choice->type == kVuoStyleType;
    // The blocks queued from here read chosen.resource without another test, so a choice without a
    // resource has to stop at this line.
    if (!choice || (choice->type != kCompositionSceneStyleType && !vuo) || !choice->resource) return;
    // Inputs of the same key keep their values across styles; a text keeps its text and place.
    const Value panel = uiBuilder_->createSnapshot();
    const Ref<FileElement> file = text ? fileElement() : nullptr;
    // Read now, as the element may be a different one by the time the load has rebuilt the panel.
    const std::optional<std::string> shown = file ? file->fileString() : std::nullopt;
    if (vuo) {
        vuoTextStyleChosen(*choice, panel, shown);
        return;
    }
    WeakRef<QCCompHolder> weak = selfRef<QCCompHolder>();
    // The choice, the panel's values and the text are copied into the block, because it may run
    // after this method has returned.
    dispatch::asyncMainOrNow([weak, chosen = *choice, panel, shown] {
        const Ref<QCCompHolder> self = weak.lock();
        // The owner may have let the holder go since the choice.
        if (!self || self->deleted_ || !self->filePlayer()) return;
        self->useFile(*chosen.resource);
        // The style's own values go in first and the former panel's over them: a key present in
        // both ends with the value it had before, and a key only in the style keeps the style's.
        if (chosen.snapshot.isDictionary()) self->uiBuilder_->loadSnapshot(chosen.snapshot);
        if (!panel.isNull()) self->uiBuilder_->loadSnapshot(panel);
        // The element is asked for again, since the load may have made a new one. Setting its text
        // is not enough: fileElementUsed marks the string, so that the next render sends it.
        if (const Ref<FileElement> now = self->fileElement(); now && shown) {
            now->setContentsFromString(*shown);
            self->fileElementUsed(now.get());
        }
        if (!self->layerMode()) fileAttributesChanged();
    });
}

// The owner's Vuo source takes the text over; this holder stays as it is but is no longer rendered.
void QCCompHolder::vuoTextStyleChosen(const CompositionStyleChoice& chosen, const Value& panel,
                                      const std::optional<std::string>& shown) {
    const VuoTextSourceHandler handler = vuoTextSource_.get();
    const Ref<VuoCompHolder> host = handler ? handler(scene_->size()) : nullptr;
    // Without a handler, or if it gives no host, the choice is dropped and the present composition
    // stays.
    if (!host) return;
    host->setType(VuoCompHolder::kTextSource);
    // Tested again because the handler may have taken this holder down while it made the host.
    if (deleted_) return;
    WeakRef<QCCompHolder> weak = selfRef<QCCompHolder>();
    WeakRef<VuoCompHolder> weakHost = host;
    dispatch::asyncMainOrNow([weak, weakHost, chosen, panel, shown] {
        const Ref<QCCompHolder> self = weak.lock();
        const Ref<VuoCompHolder> vuo = weakHost.lock();
        if (!self || self->deleted_ || !vuo) return;
        // styleElementUsed has checked that the resource is set. The order of the snapshots is the
        // same as there: the style's values, then the former panel's.
        vuo->useFile(*chosen.resource);
        if (chosen.snapshot.isDictionary()) vuo->uiBuilder()->loadSnapshot(chosen.snapshot);
        if (!panel.isNull()) {
            vuo->uiBuilder()->loadSnapshot(panel);
            // The text moves over only together with a panel snapshot; without one the host keeps
            // the text its own file gives it.
            if (const Ref<FileElement> now = vuo->fileElement(); now && shown) {
                now->setContentsFromString(*shown);
                vuo->fileElementUsed(now.get());
            }
        }
        vuo->selectTXTSrcQuietly(chosen.title);
        if (!self->layerMode()) fileAttributesChanged();
    });
}

void QCCompHolder::setFilePlayer(const Ref<Object>& player) {
    std::lock_guard lock(filePlayerLock_);
    filePlayer_ = player;
}

Ref<Object> QCCompHolder::filePlayer() const {
    std::lock_guard lock(filePlayerLock_);
    // Null once the player is gone, as only a weak reference is kept. styleElementUsed and its
    // queued load then do nothing.
    return filePlayer_.lock();
}

Value QCCompHolder::createSnapshot() {
    if (deleted_) return Value();
    if (type() == kTextSource) return textElements_.createSnapshot("txtSrc", true);
    if (type() == kImageSource) return imageElements_.createSnapshot("imgSrc", false);
    // The other types give null, and loadSnapshot accordingly ignores what it is given for them.
    return Value();
}

void QCCompHolder::loadSnapshot(const Value& snap) {
    if (deleted_ || !snap.isDictionary() || snap.empty()) return;
    const bool text = type() == kTextSource;
    if (!text && type() != kImageSource) return;
    if (const Ref<ElementBox> source = text ? txtSrcElement() : imgSrcElement())
        if (const Value& s = snap[text ? "txtSrc" : "imgSrc"]; s.isDictionary()) source->loadSnapshot(s);
    if (!text || !snap["txtFile"].isDictionary()) return;
    // Queued as the choice's load is, so the modes reach the element after it.
    WeakRef<QCCompHolder> weak = selfRef<QCCompHolder>();
    dispatch::asyncMainOrNow([weak, modes = snap["txtFile"]] {
        const Ref<QCCompHolder> self = weak.lock();
        if (!self || self->deleted_) return;
        if (const Ref<FileElement> element = self->fileElement()) element->loadSnapshot(modes);
    });
}

// Renders into a buffer from the pool and wraps it in a new frame with depth and framebuffer
// objects. The result is null for a deleted holder, a size below 1 x 1, or when the pool or its
// buffer cannot be had; panel changes are then left waiting for a later render.
Ref<KXFrame> QCCompHolder::allocAndRenderFrameSized(gfx::Size size) {
    if (deleted_ || !scene_ || size.width < 1 || size.height < 1) return nullptr;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    Ref<KXBuffer> out = pool->allocBGRTexSized(size);
    if (!out) {
        KXLog("\t\terr: rendered buffer nil %s", "-[QCCompHolder allocAndRenderFrameSized:]");
        return nullptr;
    }
    std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> messages;
    {
        std::lock_guard lock(renderLock_);
        popUIItemsToFilter();
        {
            // The pictures handed in become the inputs this render reads.
            std::lock_guard buffers(buffersLock_);
            // A new picture replaces the one rendered before under its key. A key without a new
            // picture keeps its last one, so a picture handed in once goes on serving later
            // renders.
            for (auto& [key, buffer] : passedBuffers_) renderedBuffers_[key] = std::move(buffer);
            passedBuffers_.clear();
        }
        // This resizes the scene alone; unlike the holder's setSize it does not set the panel's
        // items again.
        if (scene_->size() != size) scene_->setSize(size);
        scene_->renderInFBO(0, out->name(), 0, GL_TEXTURE_RECTANGLE);
        // Read while the lock is still held, so the values belong to this render and this file.
        messages = collectOutputMessages();
    }
    // Sent after the lock is released, so a receiver that calls back into the holder, for example
    // into useFile, does not block on a lock this thread holds.
    for (const auto& [node, msg] : messages) node->dispatchMessage(msg);
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(out);
    frame->setDepth(pool->allocDepthSized(size));
    frame->setFbo(pool->allocFBO());
    return frame;
}

void QCCompHolder::setBufferForInputKey(const Ref<KXBuffer>& buffer, const std::string& key) {
    // A null buffer is ignored and so does not clear the picture of its key.
    if (deleted_ || key.empty() || !buffer) return;
    std::lock_guard lock(buffersLock_);
    // Waits here for the next allocAndRenderFrameSized; a second picture for the same key before
    // then replaces the first.
    passedBuffers_[key] = buffer;
}

Ref<KXBuffer> QCCompHolder::renderedBufferForInputKey(const std::string& key) const {
    std::lock_guard lock(buffersLock_);
    // Finds the picture a render has taken over, not one still waiting, and gives null for a key
    // that has had none.
    const auto it = renderedBuffers_.find(key);
    return it == renderedBuffers_.end() ? nullptr : it->second;
}

void QCCompHolder::applyFilterToFrame(KXFrame* frame) {
    if (deleted_ || !frame || !scene_) return;
    std::lock_guard lock(renderLock_);
    // The changes are taken although the frame passes through, so they do not pile up and the
    // scene's inputs keep pace with the panel.
    popUIItemsToFilter();
    const std::optional<std::string> port = portNames().fxInputImage;
    // The exchange is tested last, so the flag is used up only when the image or port is missing,
    // and the message appears once rather than for each frame.
    if ((!frame->img() || !port) && !loggedNoInput_.exchange(true))
        KXLog("\t\terr: img or port nil %s", "-[QCCompHolder applyFilterToFrame:]");
    // Nothing computes the composition's output: the frame goes on as it came.
}

std::optional<std::string> QCCompHolder::publishedNodeAddress() const { return outputs_.address(); }

void QCCompHolder::setPublishedNodeAddress(const std::optional<std::string>& address) {
    if (deleted_) return;
    if (outputs_.setAddress(address, "-[QCCompHolder setPublishedNodeAddress:]") ==
        CompositionOutputs::AddressChange::Publish)
        populatePublishedNodes();
}

void QCCompHolder::populatePublishedNodes() {
    if (deleted_) return;
    const Ref<KXQCComposition> comp = scene_ ? scene_->comp() : nullptr;
    // A composition without outputs removes the nodes and taps, so none from the former file stays
    // published.
    if (!comp || comp->outputKeys().empty()) {
        outputs_.remove(false);
        return;
    }
    std::vector<CompositionOutputs::Output> list;
    for (const std::string& key : comp->outputKeys()) {
        // Left out for text sources only; other types publish outputs with these names like the
        // rest.
        if (type() == kTextSource && (key == "prev" || key == "next")) continue;
        const std::string& cls = comp->outputPort(key).portClass;
        // Images become taps; numbers, booleans and indexes share one node type. A class not
        // tested here, such as a structure, is not published.
        if (cls == "QCGLImagePort")
            list.push_back({.key = key, .image = true});
        else if (cls == "QCNumberPort" || cls == "QCBooleanPort" || cls == "QCIndexPort")
            list.push_back({.key = key, .nodeType = kOSCNodeTypeNumber});
        else if (cls == "QCStringPort")
            list.push_back({.key = key, .nodeType = kOSCNodeTypeString});
        else if (cls == "QCColorPort")
            list.push_back({.key = key, .nodeType = kOSCNodeTypeColor});
    }
    outputs_.publish(list, selfRef<Object>(), "-[QCCompHolder populatePublishedNodes]");
}

Ref<OSCNode> QCCompHolder::publishedNodeForKey(const std::string& key) const { return outputs_.node(key); }

Ref<VidFXTapOutput> QCCompHolder::publishedTapForKey(const std::string& key) const { return outputs_.tap(key); }

// Builds the messages for the published nodes but does not send them, so the caller can release
// renderLock_ first.
std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> QCCompHolder::collectOutputMessages() {
    CompositionOutputs::Messages out;
    for (const auto& [key, node] : outputs_.nodes()) {
        const Value v = scene_->valueForOutputKey(key);
        // An output without a value sends nothing, so its receivers are not given a false zero.
        if (v.isNull()) continue;
        switch (node->nodeType()) {
            case kOSCNodeTypeString:
                CompositionOutputs::addMessage(out, node, [&](OSCMessage& m) { m.addString(v.toString()); });
                break;
            case kOSCNodeTypeNumber:
                if (v.isNumber())
                    CompositionOutputs::addMessage(out, node, [&](OSCMessage& m) { m.addFloat(float(v.toDouble())); });
                break;
            case kOSCNodeTypeColor:
                // A missing alpha counts as 1, as it does for the panel's colours.
                CompositionOutputs::addColorMessages(out, node, v["red"].toDouble(), v["green"].toDouble(),
                                                     v["blue"].toDouble(), v["alpha"].toDouble(1));
                break;
            default: break;
        }
    }
    return out;
}
