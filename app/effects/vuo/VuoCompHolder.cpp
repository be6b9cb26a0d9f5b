/*
 * Runs one Vuo composition as a generator, a filter or a text source: it loads the file into a
 * scene, builds a control panel from the published inputs and sends changed values before each
 * render. Values and images reach the scene under renderLock_, while portsLock_ guards the map
 * from key to port and textLock_ the texts. A load drops the old items, switches the scene's file,
 * checks the protocol, rebuilds the panel and publishes the outputs. Output changes of a render
 * are gathered under renderLock_ and sent out after it is released.
 */
#include "app/effects/vuo/VuoCompHolder.h"

#include <atomic>

#include <algorithm>
#include <functional>

#include "app/effects/vuo/KXVuoCompilingProgress.h"
#include "app/elements/base/ElementBox.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "kits/vuokit/VuoCache.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCPath.h"

namespace {
const char* const kInit = "-[VuoCompHolder initWithFile:type:sized:]";

// Gives the fallback for a missing value and also for one that holds another kind than a double.
double numberOr(const std::optional<KXVuoValue>& v, double fallback) {
    if (v)
        if (const double* d = std::get_if<double>(&*v)) return *d;
    return fallback;
}

std::optional<gfx::Point> pointOf(const std::optional<KXVuoValue>& v) {
    if (v)
        if (const gfx::Point* p = std::get_if<gfx::Point>(&*v)) return *p;
    return std::nullopt;
}

std::string refusal(int64_t type, const std::string& path) {
    switch (type) {
        case VuoCompHolder::kGenerator:
            return "The Vuo composition you are trying to load (" + path +
                   ") doesn't support the Image Generator protocol!";
        case VuoCompHolder::kFilter:
            return "The Vuo composition you are trying to load (" + path +
                   ") doesn't support the Image Filter protocol!";
        case VuoCompHolder::kTextSource:
            return "The Vuo composition you are trying to load (" + path +
                   ") either doesn't support the Image Generator protocol or is missing a FileInput!";
        default:
            return "The Vuo composition you are trying to load (" + path +
                   ") doesn't support the appropriate protocol!";
    }
}
int64_t protocolFor(int64_t type) {
    switch (type) {
        case VuoCompHolder::kFilter: return KXVuoProtocolImageFilter;
        case VuoCompHolder::kGenerator: return KXVuoProtocolImageGenerator;
        case VuoCompHolder::kTextSource: return KXVuoProtocolTextSource;
        default: return 0;
    }
}

// The composition reads 2-D textures: another kind of buffer is copied into one of its size.
Ref<KXBuffer> as2D(const Ref<KXBuffer>& b) {
    // The answer may be the caller's own buffer and not a copy. nullptr means that the pool, the
    // copier or the copying itself failed, and both render paths check for it.
    if (b->target() == 3553) return b;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier();
    Ref<KXBuffer> copy = pool ? pool->allocBGR2DTexSized(b->srcRect().size) : nullptr;
    if (!copy || !copier || !copier->ignoreSizeCopyThisBuffer(b, copy)) return nullptr;
    // The copy takes over the time of the image it stands for, which copying the pixels alone is
    // not relied on to do.
    copy->setContentTimestamp(b->contentTimestamp());
    return copy;
}

// An output published as a node needs a name that is one node name and no pattern.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

namespace {
std::atomic<bool>& newProcessSwitch() {
    // The user default is read once, at the first call, and a missing key counts as true.
    // setInNewProcess changes only this flag in memory, and a scene gets the value that holds when
    // its holder is created.
    static std::atomic<bool> flag = [] {
        const Value v = UserDefaults::standard().objectForKey("VuoInNewProcess");
        return v.isNull() ? true : v.toBool();
    }();
    return flag;
}
}  // namespace

namespace {
// A build the compile cache lacks is made on this thread; the progress panel shows meanwhile.
void useFileShowingProgress(VuoGLScene& scene, const std::optional<std::string>& path) {
    // The cache is asked for the kind of build this scene runs: an executable for a runner in its
    // own process, a dylib otherwise. Without a path nothing is compiled and no panel is shown.
    const bool compiles = path && !(scene.runnerNewProcess() ? VuoCache::isCachedExeAvailableForVuoFile(path)
                                                             : VuoCache::isCachedDylibAvailableForVuoFile(path));
    if (compiles) KXVuoCompilingProgress::showProgress();
    scene.useFile(path);
    // Uses the answer from before the load. Asking the cache again here could find the build just
    // made, and the show above would then never get its hide.
    if (compiles) KXVuoCompilingProgress::hideProgress();
}
}  // namespace

Hook<VuoCompHolder::TXTSrcElementParts(std::function<void()>)> VuoCompHolder::txtSrcElementMaker(
    "VuoCompHolder::txtSrcElementMaker", VuoCompHolder::TXTSrcElementParts{});

bool VuoCompHolder::inNewProcess() { return newProcessSwitch().load(); }
void VuoCompHolder::setInNewProcess(bool flag) { newProcessSwitch().store(flag); }

Ref<VuoCompHolder> VuoCompHolder::initWithFile(const std::optional<std::string>& path, int64_t type, gfx::Size size) {
    Ref<VuoGLScene> scene = VuoGLScene::initWithSize(size);
    if (!scene) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<VuoCompHolder> holder = makeObject<VuoCompHolder>();
    holder->type_ = type;
    holder->uiBuilder_ = UIBuilder::make();
    holder->scene_ = scene;
    // Set before the file is loaded, because useFileShowingProgress reads it to choose which
    // cached build to look for.
    scene->setRunnerNewProcess(inNewProcess());
    if (path) {
        // Creation does not check the protocol.
        useFileShowingProgress(*scene, *path);
        holder->populateUIBuilder();
    }
    return holder;
}

VuoCompHolder::~VuoCompHolder() {
    if (!deleted_) prepareToBeDeleted();
}

// Replaces the composition and what was built from it. uiBuilderReady_ is false from here until
// populateUIBuilder ends, and it stays false when the protocol check refuses the file, which also
// leaves the panel empty. A call without a path skips that check.
bool VuoCompHolder::useFile(const std::optional<std::string>& path) {
    if (deleted_ || !scene_) return false;
    {
        std::lock_guard lock(renderLock_);
        uiBuilderReady_ = false;
    }
    clearTextItems();
    const Ref<FileElement> dropped = elements_.takeFileElement();
    {
        std::lock_guard lock(textLock_);
        // The mark belongs to the element being dropped. Left set, it would make the next render
        // send the new element's text as if it had just been used.
        txtFileTriggered_ = false;
    }
    // Torn down with textLock_ released, so that anything its teardown calls in this holder can
    // take the lock.
    if (dropped) dropped->prepareToBeDeleted();
    useFileShowingProgress(*scene_, path);
    const Ref<KXVuoComposition> comp = scene_->comp();
    {
        std::lock_guard lock(renderLock_);
        // Values of the old composition must not count as earlier states: with a 1 kept from its
        // "prev" output, a first 0 from the new one would look like a fall and step the text file
        // back.
        lastPrevState_ = lastNextState_ = 0;
    }
    if (path && (!comp || !comp->conformsToVuoProtocol(protocolFor(type())))) {
        KXLog("\t\terr: passed path doesn't meet criteria, %s", "-[VuoCompHolder useFile:]");
        uiBuilder_->rebuildInterface({});
        const std::string message = refusal(type(), *path);
        // Queued, so the caller gets its false without waiting for the user to close the alert.
        // The block captures the message and not the holder, which may be gone by the time it
        // runs.
        dispatch::async(dispatch::main(), [message] {
            if (!KXVuoCompilingProgress::fullscreenHidesModal())
                KXRunAlertPanel("Problem loading composition", message, "Whoops!");
        });
        return false;
    }
    populateUIBuilder();
    populatePublishedNodes();
    return true;
}

void VuoCompHolder::reload() {
    if (deleted_ || !scene_) return;
    const std::optional<std::string> path = scene_->filePath();
    if (!path) return;
    // The panel's values and the texts are both taken before useFile, which clears the texts and
    // rebuilds the panel with the composition's defaults.
    const Value values = uiBuilder_->createSnapshot();
    std::map<std::string, std::string> texts;
    {
        std::lock_guard lock(textLock_);
        texts = textValues_;
    }
    useFile(path);
    uiBuilder_->loadSnapshot(values);
    // setStringForKey refuses a key the reloaded composition no longer has, so texts of removed
    // inputs fall away. The others are marked and go out with the next render.
    for (const auto& [key, text] : texts) setStringForKey(text, key);
}

void VuoCompHolder::populateUIBuilder() {
    if (!uiBuilder_ || !scene_) return;
    using K = UIBuilder::Kind;
    std::vector<UIBuilder::ItemSpec> items;
    clearTextItems();
    hasFXFilePathInput_ = false;
    // Filled locally and moved into portsByKey_ at the end, so a render meanwhile finds the old
    // map or the new one but not a half-filled one.
    std::map<std::string, Ref<KXVuoCompositionPort>> ports;
    const Ref<KXVuoComposition> comp = scene_->comp();
    std::string fileKey;
    if (comp && type() == kTextSource && comp->runnerTxtSrcFileInputPort()) {
        // The text the composition draws, named after its input: the panel's first item, on a
        // layer below the element that picks the composition.
        fileKey = comp->runnerTxtSrcFileInputPort()->portName();
        // Outside layer mode the panel gets no source element; the file element below is added in
        // both cases.
        if (Ref<ElementBox> source = layerMode() ? createTXTSrcElement() : nullptr)
            items.push_back({.key = source->key(), .kind = K::SourceElement, .sourceElement = source});
        if (Ref<FileElement> file = createTXTFileElement()) {
            file->setKey(fileKey);
            file->setTitle(fileKey);
            items.push_back({.key = fileKey, .kind = K::File, .fileElement = file});
        }
    }
    if (comp) {
        for (const Ref<KXVuoCompositionPort>& port : comp->publishedInputPorts()) {
            if (!port->wantsUI()) continue;
            const std::string& key = port->portName();
            if (ports.count(key)) continue;  // the first port of a name
            switch (port->portType()) {
                case KXVuoPortTypeImage: items.push_back({key, K::TapInput}); break;
                // Read at every render: the values below a node, the band levels of a sound.
                case KXVuoPortTypeTree: items.push_back({key, K::OSCNode}); break;
                case KXVuoPortTypeRealList: items.push_back({key, K::AudioSpectrum}); break;
                case KXVuoPortTypeReal:
                case KXVuoPortTypeInteger: {
                    // Tested ahead of the slider, since a clock's input is a number port as well.
                    // Its value comes from the clock, so it gets no range and no default.
                    if (strings::denotesBPMInput(key) || strings::denotesMeasPosInput(key)) {
                        // A clock's value: sent with the first render and at each value of the clock.
                        items.push_back({key, strings::denotesBPMInput(key) ? K::BPM : K::MeasurePos});
                        break;
                    }
                    const double lo = numberOr(port->minVal(), 0), hi = numberOr(port->maxVal(), 1);
                    // std::clamp needs its bounds in order. A port declaring minimum 10, maximum 0
                    // and default 12 is clamped to 0..10 and starts at 10, while the slider still
                    // gets 10 and 0 as its ends. A missing default becomes the minimum.
                    const double def = std::clamp(numberOr(port->defaultVal(), lo), std::min(lo, hi), std::max(lo, hi));
                    // The default is sent with the next render.
                    items.push_back({key, K::Slider, lo, hi, CIValue(def), true});
                    break;
                }
                case KXVuoPortTypeColor: {
                    const std::optional<KXVuoValue> def = port->defaultVal();
                    // A default that is missing or of another kind shows as opaque black.
                    const gfx::ColorValue* c = def ? std::get_if<gfx::ColorValue>(&*def) : nullptr;
                    items.push_back({key, K::Color, 0, 1,
                                     CIValue(c ? CIColor::colorWithRed(c->red, c->green, c->blue, c->alpha)
                                               : CIColor::colorWithRed(0, 0, 0, 1))});
                    break;
                }
                case KXVuoPortTypeBoolean: {
                    const std::optional<KXVuoValue> def = port->defaultVal();
                    const bool* b = def ? std::get_if<bool>(&*def) : nullptr;
                    items.push_back({key, K::Toggle, 0, 1, CIValue(b && *b)});
                    break;
                }
                case KXVuoPortTypePoint2D: {
                    const gfx::Point def = pointOf(port->defaultVal()).value_or(gfx::Point{});
                    const std::optional<gfx::Point> lo = pointOf(port->minVal()), hi = pointOf(port->maxVal());
                    gfx::Point shown = def;
                    if (lo && hi) {
                        // Normalised per axis; an axis without a range shows 0.
                        const double rx = hi->x - lo->x, ry = hi->y - lo->y;
                        // A port ranging from (0, 0) to (200, 100) with default (50, 50) shows
                        // (0.25, 0.5), and _popUIItemsToFilter turns that back into (50, 50) when
                        // it sends the value.
                        shown = {rx == 0 ? 0 : (def.x - lo->x) / rx, ry == 0 ? 0 : (def.y - lo->y) / ry};
                    }
                    UIBuilder::ItemSpec spec{key, K::Position, 0, 1, CIValue(CIVector::vectorWithXY(shown.x, shown.y))};
                    if (lo && hi)
                        spec.range = std::pair{*lo, *hi};  // the sliders show the port's own range
                    else
                        spec.pixelSize = scene_->size();  // without one the point is in pixels of the render
                    items.push_back(std::move(spec));
                    break;
                }
                case KXVuoPortTypeText: {
                    if (type() == kFilter && strings::denotesFXFilePathInput(key)) {
                        hasFXFilePathInput_ = true;
                        // Goes on to the next port instead of leaving the switch, so this input
                        // gets no panel item and no entry in the port map. Only the flag records
                        // that the composition has it.
                        continue;
                    }
                    const std::optional<KXVuoValue> def = port->defaultVal();
                    const std::string* text = def ? std::get_if<std::string>(&*def) : nullptr;
                    if (strings::denotesFontMenu(key)) {
                        // The fonts' pop-up, showing the default font when it lists it.
                        items.push_back({.key = key, .kind = K::PopUp, .text = text ? *text : "", .fontMenu = true});
                        break;
                    }
                    std::lock_guard lock(textLock_);
                    // textValues_ is sorted by key, so the order of the ports is kept apart here
                    // for textInputKeys.
                    textOrder_.push_back(key);
                    textValues_[key] = text ? *text : std::string();
                    items.push_back({.key = key, .kind = K::String, .text = textValues_[key]});
                    break;
                }
                default: continue;
            }
            ports[key] = port;
        }
    }
    {
        std::lock_guard lock(portsLock_);
        portsByKey_ = std::move(ports);
    }
    // Comes after the port map is in place: an item may be triggered as soon as it is built, and
    // _popUIItemsToFilter takes triggered items out of the panel and drops those whose key has no
    // port.
    uiBuilder_->rebuildInterface(std::move(items));
    std::lock_guard lock(renderLock_);
    uiBuilderReady_ = true;
}

void VuoCompHolder::setSize(gfx::Size size) {
    // An unchanged size ends here, so a caller may pass the size before every frame without having
    // the sliders and clocks send their values again.
    if (deleted_ || !scene_ || scene_->size() == size) return;
    scene_->setSize(size);
    uiBuilder_->setPositionPixelSize(size);
    // Sliders send their value again; toggles are sent only when used.
    for (const std::string& key : uiBuilder_->keys())
        if (uiBuilder_->kindForKey(key) == UIBuilder::Kind::Slider)
            uiBuilder_->setValueForKey(uiBuilder_->valueForKey(key), key);
    for (const Ref<ClockElement>& e : clockElements()) e->bang();
}

// Takes renderLock_ for callers outside a render. The render methods hold that lock already and
// call _popUIItemsToFilter directly.
void VuoCompHolder::popUIItemsToFilter() {
    std::lock_guard lock(renderLock_);
    if (!deleted_) _popUIItemsToFilter();
}

void VuoCompHolder::_popUIItemsToFilter() {
    // Runs every render: the ports are looked up only for the items that changed.
    const auto triggered = uiBuilder_->takeTriggeredItems();
    for (const auto& [key, value] : triggered) {
        Ref<KXVuoCompositionPort> port;
        {
            // Held only while the reference is copied. The port then stays valid through the send,
            // even if populateUIBuilder puts a new map in place.
            std::lock_guard lock(portsLock_);
            const auto it = portsByKey_.find(key);
            if (it == portsByKey_.end()) continue;
            port = it->second;
        }
        switch (port->portType()) {
            case KXVuoPortTypeReal:
            case KXVuoPortTypeInteger: {
                Ref<SliderUIObject> slider = uiBuilder_->sliderForKey(key);
                // The slider's own ranged value goes out where the key has a slider; for a number
                // item without one the triggered value is sent as it came.
                scene_->setValueForInputKey(slider ? slider->rangedValue() : value.number(), key);
                break;
            }
            case KXVuoPortTypeBoolean: scene_->setValueForInputKey(value.number() != 0, key); break;
            case KXVuoPortTypeColor: {
                const CIColor& c = value.color();
                scene_->setValueForInputKey(gfx::ColorValue::deviceRGB(c.red(), c.green(), c.blue(), c.alpha()), key);
                break;
            }
            case KXVuoPortTypePoint2D: {
                const CIVector v = value.vector();
                const std::optional<gfx::Point> lo = pointOf(port->minVal()), hi = pointOf(port->maxVal());
                // Undoes the normalising done in populateUIBuilder: with a range of 100 to 300, a
                // value of 0.25 becomes 100 + 200 * 0.25 = 150. Without both ends the value is in
                // pixels already and is sent unchanged.
                const gfx::Point p = lo && hi
                                         ? gfx::Point{lo->x + (hi->x - lo->x) * v.X(), lo->y + (hi->y - lo->y) * v.Y()}
                                         : gfx::Point{v.X(), v.Y()};
                scene_->setValueForInputKey(p, key);
                break;
            }
            case KXVuoPortTypeText:
                // A font menu sends the chosen font's name; string items come with the texts below.
                if (Ref<PopUpElement> font = uiBuilder_->popUpElementForKey(key); font && font->outputAsString())
                    if (const std::optional<std::string> name = font->indexString())
                        scene_->setValueForInputKey(*name, key);
                break;
            default: break;
        }
    }
    // Nodes and spectra are read at every render, whether or not an item was triggered. One that
    // yields nothing is skipped, and no empty value is sent for it.
    for (const std::string& key : uiBuilder_->keysOfKind(UIBuilder::Kind::OSCNode))
        if (Ref<OSCNodeElement> node = uiBuilder_->oscNodeElementForKey(key))
            if (Value values = node->createOSCValDict(); !values.isNull()) scene_->setValueForInputKey(values, key);
    for (const std::string& key : uiBuilder_->keysOfKind(UIBuilder::Kind::AudioSpectrum))
        if (Ref<KXAudioSpectrumReceiver> spectrum = uiBuilder_->audioSpectrumReceiverForKey(key))
            if (const auto levels = spectrum->audioSpectrum())
                scene_->setValueForInputKey(std::vector<double>(levels->begin(), levels->end()), key);
    std::map<std::string, std::string> texts;
    std::optional<std::pair<std::string, std::string>> fileLine;
    // Taken from the panel before textLock_ is locked, because the panel has a lock of its own and
    // the two should not be nested.
    const std::map<std::string, std::string> edited = uiBuilder_->takeTriggeredStrings();
    const Ref<FileElement> file = elements_.fileElement();
    {
        std::lock_guard lock(textLock_);
        // An edit made in the panel updates the kept text and joins the ones set through
        // setStringForKey. A key that is not in textValues_ is passed over.
        for (const auto& [key, text] : edited)
            if (const auto it = textValues_.find(key); it != textValues_.end()) it->second = textTriggered_[key] = text;
        texts = std::exchange(textTriggered_, {});
        // The && stops before std::exchange when there is no file element, so the mark is then
        // left set and not used up.
        if (file && std::exchange(txtFileTriggered_, false))
            fileLine.emplace(file->key(), file->currentString().value_or(std::string()));
    }
    // Sent from local copies, so textLock_ is not held during the calls into the scene.
    for (const auto& [key, text] : texts) scene_->setValueForInputKey(text, key);
    if (fileLine) scene_->setValueForInputKey(fileLine->second, fileLine->first);
}

Ref<KXFrame> VuoCompHolder::allocAndRenderFrameSized(gfx::Size size) {
    if (deleted_ || !scene_) {
        KXLog("\t\terr: bailing, %s", "-[VuoCompHolder allocAndRenderFrameSized:]");
        return nullptr;
    }
    if (!scene_->readyToRender()) return nullptr;
    Ref<KXBuffer> out;
    std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> messages;
    {
        // renderLock_ comes first, and portsLock_ or textLock_ are taken inside it, as
        // _popUIItemsToFilter and stepTextFile do. Code that held one of those while waiting for
        // renderLock_ could deadlock with a render.
        std::lock_guard lock(renderLock_);
        // Image inputs read their tap's latest frame; one whose tap has none is left as it was.
        for (const auto& [key, buffer] : uiBuilder_->allocTapBuffers(false))
            if (Ref<KXBuffer> b = as2D(buffer)) scene_->setBufferForInputImageKey(b, key);
        _popUIItemsToFilter();
        out = scene_->allocAndRenderABuffer();
        const std::vector<std::string> changed = scene_->copyAndClearOutValPortNames();
        const std::vector<std::string> events = scene_->copyAndClearOutEventPortNames();
        // Runs after this render's inputs were sent, so a step changes the text that the next
        // render gets.
        stepTextFile(changed, events);
        // Values are read while the lock still keeps another render from replacing them; the
        // sending waits until it is released.
        messages = collectOutputMessages(changed);
    }
    // Receivers may load or reload this holder: nothing of ours is held while they run.
    for (const auto& [node, msg] : messages) node->dispatchMessage(msg);
    // Done before the size check, so the output's tap gets the image even when its size makes this
    // call answer nullptr.
    if (const Ref<KXVuoComposition> comp = scene_->comp(); out && comp && comp->runnerImageOutputPort())
        if (Ref<VidFXTapOutput> tap = outputs_.tap(comp->runnerImageOutputPort()->portName())) tap->setBuffer(out);
    // The size asked for is only compared, not passed to the scene: a 1280 by 720 image for a
    // request of 640 by 360 gives nullptr. setSize has to be called beforehand.
    if (!out || out->srcRect().size != size) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(out);
    if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) {
        frame->setDepth(pool->allocDepthSized(size));
        frame->setFbo(pool->allocFBO());
    }
    return frame;
}

// The frame's image is replaced only when the filter yields a buffer. Each early return and a run
// without a result leave it as it was, so the caller can go on with the unfiltered frame.
void VuoCompHolder::applyFilterToFrame(KXFrame* frame) {
    const char* const kApply = "-[VuoCompHolder applyFilterToFrame:]";
    if (deleted_ || !scene_ || !frame) {
        KXLog("\t\terr: bailing, %s", kApply);
        return;
    }
    const Ref<KXVuoComposition> comp = scene_->comp();
    if (!comp || !comp->conformsToVuoProtocol(KXVuoProtocolImageFilter)) {
        KXLog("\t\terr: comp isn't an image filter, bailing, %s, %s", kApply, comp ? comp->path().c_str() : "(null)");
        return;
    }
    if (!scene_->readyToRender()) return;
    const Ref<KXBuffer> img = frame->img();
    if (!img) {
        KXLog("\t\terr: passedImg nil, %s", kApply);
        return;
    }
    const Ref<KXBuffer> input = as2D(img);
    if (!input) {
        KXLog("\t\terr: couldn't make a 2D input, %s", kApply);
        return;
    }
    std::lock_guard lock(renderLock_);
    // Image inputs read their tap's latest frame, the frame's own image when the tap has none.
    const std::map<std::string, Ref<KXBuffer>> tapBuffers = uiBuilder_->allocTapBuffers(false);
    // Goes over the keys of the inputs and not over the buffers, since an input whose tap has no
    // frame is missing from the buffers and still needs the fallback.
    for (const std::string& key : uiBuilder_->tapInputKeys()) {
        const auto tap = tapBuffers.find(key);
        Ref<KXBuffer> b = tap == tapBuffers.end() ? nullptr : as2D(tap->second);
        scene_->setBufferForInputImageKey(b ? b : input, key);
    }
    _popUIItemsToFilter();
    if (Ref<KXBuffer> out = scene_->runFilterOnFrame(input)) frame->setImg(out);
    // A filter run sends no output messages. The names are taken and dropped so that a later
    // allocAndRenderFrameSized does not find them as its own changes.
    scene_->copyAndClearOutValPortNames();
    scene_->copyAndClearOutEventPortNames();
}

bool VuoCompHolder::readyToRender() const { return !deleted_ && scene_ && scene_->readyToRender(); }

bool VuoCompHolder::uiBuilderReady() {
    std::lock_guard lock(renderLock_);
    return uiBuilderReady_;
}

Ref<VuoGLScene> VuoCompHolder::scene() {
    std::lock_guard lock(renderLock_);
    return scene_;
}

void VuoCompHolder::setUIItemDescription(const std::string& description) {
    if (deleted_ || !uiBuilder_) return;
    uiBuilder_->setUIItemDescription(description);
    // Outside a layer the owner shows the source elements apart from the panel.
    elements_.setUIItemDescription(description);
}

void VuoCompHolder::prepareToBeDeleted() {
    // The first call sets the flag before anything is torn down, so methods that test deleted_
    // turn back from then on. A second call, also the one from another thread, ends here.
    if (deleted_.exchange(true)) return;
    if (uiBuilder_) uiBuilder_->prepareToBeDeleted();
    {
        // Waits for a render in progress, which would otherwise lose its scene halfway through.
        std::lock_guard lock(renderLock_);
        if (scene_) scene_->prepareToBeDeleted();
    }
    outputs_.remove(true);
    clearTextItems();
    elements_.close();
    Object::prepareToBeDeleted();
}

Ref<ElementBox> VuoCompHolder::createTXTSrcElement() {
    if (deleted_) return nullptr;
    // Held weakly, because the holder keeps the element and the element keeps this callback; a
    // strong reference would keep the holder alive through its own element.
    WeakRef<VuoCompHolder> weak = selfRef<VuoCompHolder>();
    return elements_.createElement(
        [weak] {
            return txtSrcElementMaker([weak] {
                if (Ref<VuoCompHolder> holder = weak.lock()) holder->txtSrcElementUsed();
            });
        },
        "TXTStyleControl", "Text Source Composition");
}

Ref<ElementBox> VuoCompHolder::txtSrcElement() const { return elements_.element(); }

void VuoCompHolder::loadDefaultTXTSrc() {
    if (!createTXTSrcElement()) return;
    if (const TXTSrcElementParts source = elements_.parts(); source.selectDefault) source.selectDefault();
}

void VuoCompHolder::selectTXTSrcQuietly(const std::string& title) {
    if (!createTXTSrcElement()) return;
    if (const TXTSrcElementParts source = elements_.parts(); source.selectQuietly) source.selectQuietly(title);
}

Value VuoCompHolder::createSnapshot() {
    // Other types have nothing to save here. They answer a null Value, which loadSnapshot ignores
    // because it is not a dictionary.
    if (deleted_ || type() != kTextSource) return Value();
    return elements_.createSnapshot("txtSrc", true);
}

void VuoCompHolder::loadSnapshot(const Value& snap) {
    if (deleted_ || type() != kTextSource || !snap.isDictionary() || snap.empty()) return;
    // Told with output: the holder loads the chosen source's composition, which drops the file
    // element and makes a new one.
    if (const Ref<ElementBox> source = txtSrcElement(); source && snap["txtSrc"].isDictionary())
        source->loadSnapshot(snap["txtSrc"]);
    if (!snap["txtFile"].isDictionary()) return;
    // Queued as the choice's load is, so it reaches the element that load made.
    WeakRef<VuoCompHolder> weak = selfRef<VuoCompHolder>();
    dispatch::asyncMainOrNow([weak, file = snap["txtFile"]] {
        const Ref<VuoCompHolder> self = weak.lock();
        if (!self || self->deleted_) return;
        if (const Ref<FileElement> element = self->fileElement()) element->loadSnapshot(file);
    });
}

void VuoCompHolder::setFilePlayer(const Ref<Object>& player) {
    std::lock_guard lock(textLock_);
    filePlayer_ = player;
}

Ref<Object> VuoCompHolder::filePlayer() const {
    std::lock_guard lock(textLock_);
    // nullptr once the player is gone, as the holder does not keep it alive; txtSrcElementUsed
    // then does nothing.
    return filePlayer_.lock();
}

void VuoCompHolder::txtSrcElementUsed() {
    const char* const kUsed = "-[VuoCompHolder txtSrcElementUsed:]";
    const TXTSrcElementParts source = elements_.parts();
    if (deleted_ || type() != kTextSource || !filePlayer() || !source.chosen) return;
    std::optional<TextStyleChoice> choice = source.chosen();
    if (!choice) return;
    // A choice of this type loads no file here. The element's snapshot goes to the registered
    // handler, and without a handler or an element only a log line is written.
    if (choice->type == 2) {
        const CompositionSceneTextSourceHandler handler = compositionSceneTextSource_.get();
        const Ref<ElementBox> element = txtSrcElement();
        if (handler && element)
            handler(element->createSnapshot());
        else
            KXLog("\t\terr: %s - no composition-scene runtime for %s", kUsed, choice->title.c_str());
        return;
    }
    // The panel's values and the text are read now, because useFile in the block below rebuilds
    // the panel and drops the file element. They are carried over into the new composition.
    const Value panel = uiBuilder_->createSnapshot();
    const Ref<FileElement> file = fileElement();
    const std::optional<std::string> text = file ? file->fileString() : std::nullopt;
    WeakRef<VuoCompHolder> weak = selfRef<VuoCompHolder>();
    dispatch::asyncMainOrNow([weak, source, chosen = *choice, panel, text] {
        Ref<VuoCompHolder> self = weak.lock();
        if (!self || self->deleted_) return;
        TextStyleChoice c = chosen;
        if (c.missing) {
            // The default source once; a default that is missing too loads nothing.
            if (source.selectDefault) source.selectDefault();
            const std::optional<TextStyleChoice> fallback = source.chosen();
            if (!fallback || fallback->missing) return;
            c = *fallback;
        }
        if (!c.resource || !self->useFile(*c.resource)) return;
        // The style's own values go first and the earlier panel's after them, so where both name
        // an input the value the user had before the switch stands.
        if (c.snapshot.isDictionary()) self->uiBuilder_->loadSnapshot(c.snapshot);
        if (!panel.isNull()) self->uiBuilder_->loadSnapshot(panel);
        if (const Ref<FileElement> now = self->fileElement(); now && text) {
            now->setContentsFromString(*text);
            // Marks the carried text as used, so the next render sends it to the new composition.
            self->fileElementUsed(now.get());
        }
        if (source.selectQuietly) source.selectQuietly(c.title);
    });
}

void VuoCompHolder::clearTextItems() {
    std::lock_guard lock(textLock_);
    textOrder_.clear();
    textValues_.clear();
    textTriggered_.clear();
}

std::vector<std::string> VuoCompHolder::textInputKeys() const {
    std::lock_guard lock(textLock_);
    return textOrder_;
}

std::optional<std::string> VuoCompHolder::stringForKey(const std::string& key) const {
    std::lock_guard lock(textLock_);
    const auto it = textValues_.find(key);
    return it == textValues_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

bool VuoCompHolder::setStringForKey(const std::string& s, const std::string& key) {
    if (deleted_) return false;
    {
        std::lock_guard lock(textLock_);
        const auto it = textValues_.find(key);
        // Only populateUIBuilder adds keys to textValues_, so a key that is not one of the text
        // inputs, such as a font menu's, is refused here.
        if (it == textValues_.end()) return false;
        it->second = s;
        textTriggered_[key] = s;
    }
    // The panel's element shows it (outside the text lock: the panel takes its own).
    uiBuilder_->setStringForKey(s, key);
    return true;
}

std::vector<Ref<ClockElement>> VuoCompHolder::clockElements() const {
    std::vector<Ref<ClockElement>> elements;
    for (const UIBuilder::Kind kind : {UIBuilder::Kind::BPM, UIBuilder::Kind::MeasurePos})
        for (const std::string& key : uiBuilder_->keysOfKind(kind))
            if (Ref<ClockElement> e = uiBuilder_->clockElementForKey(key)) elements.push_back(e);
    return elements;
}

Ref<ClockElement> VuoCompHolder::clockElementForKey(const std::string& key) const {
    return uiBuilder_->clockElementForKey(key);
}

Ref<FileElement> VuoCompHolder::fileElement() const { return elements_.fileElement(); }

Ref<FileElement> VuoCompHolder::createTXTFileElement() {
    return deleted_ ? nullptr : elements_.createFileElement(selfRef<Object>());
}

void VuoCompHolder::fileElementUsed(FileElement* element) {
    if (deleted_ || !element) return;
    const std::string key = element->key();
    // Only the current element counts. A late call from one that useFile has replaced, or from one
    // without a key yet, is ignored.
    if (element != elements_.fileElement().get() || key.empty()) return;
    {
        std::lock_guard lock(textLock_);
        txtFileTriggered_ = true;
    }
    // Marked in the panel too; the holder's own mark carries a text given before a queued panel
    // build lists the element.
    uiBuilder_->markStringUsed(key, element->currentString().value_or(std::string()));
}

// After a text source's render: its "prev" and "next" outputs step the text file back and forward.
void VuoCompHolder::stepTextFile(const std::vector<std::string>& changed, const std::vector<std::string>& events) {
    const Ref<FileElement> file = fileElement();
    const Ref<KXVuoComposition> comp = scene_->comp();
    if (type() != kTextSource || !file || !comp || !comp->runnerTxtSrcFileInputPort()) return;
    const auto step = [&](const std::string& name, double& state) {
        const Ref<KXVuoCompositionPort> port = comp->outputPortNamed(name);
        if (!port) return false;
        // An event on the output is enough for a step, whatever value the output holds.
        bool go = contains(events, name);
        if (contains(changed, name)) {
            const std::optional<KXVuoValue> v = scene_->valueForOutputKey(name);
            const double* d = v ? std::get_if<double>(&*v) : nullptr;
            const bool* b = v ? std::get_if<bool>(&*v) : nullptr;
            double next = 0;
            if ((port->portType() == KXVuoPortTypeReal || port->portType() == KXVuoPortTypeInteger) && d) {
                // A number steps when it falls: for 0, 1, 0 over three renders only the third
                // steps, since 0 is below the kept 1. A rise is merely remembered.
                go = go || *d < state;
                next = *d;
            } else if (port->portType() == KXVuoPortTypeBoolean && b) {
                // A flag steps when it turns true. The kept 1 stops a repeated true from stepping
                // again until a false has come in between.
                go = go || (*b && state != 1);
                next = *b ? 1 : 0;
            }
            // A missing value, or one that does not match the port's kind, resets the state to 0.
            // An output that did not change keeps its state.
            state = next;
        }
        return go;
    };
    // Both outputs are worked out before either step is made, so both states stay current; when
    // both fire, the file goes back and then forward.
    const bool back = step("prev", lastPrevState_);
    const bool fwd = step("next", lastNextState_);
    // Each step tells the holder through the element's delegate call.
    if (back) file->parseBackButtonUsed();
    if (fwd) file->parseFwdButtonUsed();
}

std::optional<std::string> VuoCompHolder::publishedNodeAddress() const { return outputs_.address(); }

void VuoCompHolder::setPublishedNodeAddress(const std::optional<std::string>& address) {
    if (deleted_) return;
    // The nodes are filled in only when the answer asks for it; any other answer needs nothing
    // more from the composition.
    if (outputs_.setAddress(address, "-[VuoCompHolder setPublishedNodeAddress:]") ==
        CompositionOutputs::AddressChange::Publish)
        populatePublishedNodes();
}

void VuoCompHolder::populatePublishedNodes() {
    if (deleted_) return;
    const Ref<KXVuoComposition> comp = scene_ ? scene_->comp() : nullptr;
    if (!comp) {
        outputs_.remove(false);
        return;
    }
    std::vector<CompositionOutputs::Output> list;
    for (const Ref<KXVuoCompositionPort>& port : comp->publishedOutputPorts()) {
        int32_t nodeType = kOSCNodeTypeUnknown;
        switch (port->portType()) {
            case KXVuoPortTypeReal:
            case KXVuoPortTypeInteger:
            case KXVuoPortTypeBoolean: nodeType = kOSCNodeTypeNumber; break;
            case KXVuoPortTypeColor: nodeType = kOSCNodeTypeColor; break;
            case KXVuoPortTypePoint2D: nodeType = kOSCNodeType2DPoint; break;
            case KXVuoPortTypeText: nodeType = kOSCNodeTypeString; break;
            // An image keeps the unknown node type and is told apart by its image flag.
            // allocAndRenderFrameSized hands the rendered image to the tap of such an output.
            case KXVuoPortTypeImage: break;
            default: continue;
        }
        list.push_back(
            {.key = port->portName(), .nodeType = nodeType, .image = port->portType() == KXVuoPortTypeImage});
    }
    outputs_.publish(list, selfRef<Object>(), "-[VuoCompHolder populatePublishedNodes]");
}

std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> VuoCompHolder::collectOutputMessages(
    const std::vector<std::string>& changed) {
    const char* const kSend = "-[VuoCompHolder allocAndRenderFrameSized:]";
    const std::map<std::string, Ref<OSCNode>> published = outputs_.nodes();
    std::vector<std::pair<std::string, Ref<OSCNode>>> nodes;
    // Keeps the order in which the scene reported the changes and passes over outputs that have no
    // published node.
    for (const std::string& key : changed)
        if (const auto it = published.find(key); it != published.end()) nodes.emplace_back(key, it->second);
    std::vector<std::pair<Ref<OSCNode>, Ref<OSCMessage>>> out;
    for (const auto& [key, node] : nodes) {
        const std::optional<KXVuoValue> v = scene_->valueForOutputKey(key);
        // Logs a value that does not fit its node. The output is then left out, and the rest are
        // still sent.
        const auto wrong = [&](const char* expected) {
            KXLog("		ERR, %s: sceneVal %s received, expected %s on input %s", kSend,
                  v ? "of another kind" : "(null)", expected, key.c_str());
        };
        switch (node->nodeType()) {
            case kOSCNodeTypeNumber: {
                const double* d = v ? std::get_if<double>(&*v) : nullptr;
                const bool* b = v ? std::get_if<bool>(&*v) : nullptr;
                if (!d && !b) {
                    wrong("number");
                    break;
                }
                // Boolean outputs share the number node and go out as 1 or 0.
                const float f = d ? float(*d) : (*b ? 1.f : 0.f);
                CompositionOutputs::addMessage(out, node, [f](OSCMessage& m) { m.addFloat(f); });
                break;
            }
            case kOSCNodeType2DPoint: {
                const gfx::Point* p = v ? std::get_if<gfx::Point>(&*v) : nullptr;
                if (!p) {
                    wrong("2d input");
                    break;
                }
                // A point goes out as two messages to the nodes below its own: (0.25, 0.5) sends
                // 0.25 to "X" and 0.5 to "Y". p points into v, which lasts for this turn of the
                // loop only, so the functions given here must not be kept for later.
                CompositionOutputs::addMessage(out, node->findLocalNodeNamed(std::string_view("X")),
                                               [p](OSCMessage& m) { m.addFloat(float(p->x)); });
                CompositionOutputs::addMessage(out, node->findLocalNodeNamed(std::string_view("Y")),
                                               [p](OSCMessage& m) { m.addFloat(float(p->y)); });
                break;
            }
            case kOSCNodeTypeColor: {
                const gfx::ColorValue* c = v ? std::get_if<gfx::ColorValue>(&*v) : nullptr;
                if (!c) {
                    wrong("color");
                    break;
                }
                CompositionOutputs::addColorMessages(out, node, c->red, c->green, c->blue, c->alpha);
                break;
            }
            case kOSCNodeTypeString: {
                const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
                if (!s) {
                    wrong("string");
                    break;
                }
                CompositionOutputs::addMessage(out, node, [s](OSCMessage& m) { m.addString(*s); });
                break;
            }
            default: break;
        }
    }
    return out;
}
