/*
 * Runs one shader file for an effect or a source: it loads the file into one of two scenes, builds
 * a control panel from the shader's inputs and renders frames with the panel's values. A load
 * tries the GL2 scene first and the GL4 scene if that fails; usesGL4_ then directs values, images
 * and renders to the chosen one. Each render binds images and audio, sends the changed controls
 * and draws into a new buffer. renderLock_ covers loads, renders and scene teardown, readonlyLock_
 * the input port name and watchLock_ the file watcher. A reload takes renderLock_ on the watcher's
 * thread, so watchLock_ must not be requested while renderLock_ is held.
 */
#include "app/effects/isf/ISFHolder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

#include "app/effects/core/VidFXObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/gl/Texture.h"

namespace {
constexpr const char* kApply = "-[ISFHolder applyFilterToFrame:]";

// The result carries the texture's name but no reference to the buffer, so the caller has to keep
// the buffer alive while a scene uses it.
isf::Image imageOf(const Ref<KXBuffer>& b) {
    return isf::Image{b->name(), b->target(), b->size(), b->srcRect(), b->flipped()};
}
}  // namespace

// Labels count when there is one for each value; otherwise the menu lists the whole numbers of the
// range, in rising order even if min and max are swapped (3 and 1 give 1, 2, 3). An empty result
// tells buildPanel() to use a slider.
std::vector<ISFHolder::PopUpItem> ISFHolder::popUpItemsForInput(const isf::Input& input) {
    std::vector<PopUpItem> items;
    if (!input.labels.empty() && input.labels.size() == input.values.size()) {
        for (size_t i = 0; i < input.labels.size() && i < kMaxPopUpItems; ++i)
            items.push_back({input.labels[i], input.values[i]});
        return items;
    }
    const int64_t lo = std::min(input.min.l, input.max.l), hi = std::max(input.min.l, input.max.l);
    // The count in unsigned maths: hi - lo of INT64_MIN..INT64_MAX does not fit a signed value.
    if (uint64_t(hi) - uint64_t(lo) >= kMaxPopUpItems) return items;
    for (int64_t v = lo;; ++v) {
        items.push_back({std::to_string(v), v});
        // The end is tested before the increment, so a range that ends at INT64_MAX does not
        // overflow v.
        if (v == hi) break;
    }
    return items;
}

bool ISFHolder::pointHasRange(const isf::Input& in) { return in.min.v[0] != in.max.v[0] || in.min.v[1] != in.max.v[1]; }

// Maps the default into 0 to 1 on each axis: 50 in a range of 0 to 200 gives 0.25. An axis without
// a range gives 0 while the other has one; with no range on either, the default is returned as it
// is, in pixels. pushUsedControls() does the reverse.
gfx::Point ISFHolder::normalisedPoint(const isf::Input& in) {
    if (!pointHasRange(in)) return {in.def.v[0], in.def.v[1]};
    double p[2];
    for (int a = 0; a < 2; ++a) {
        const double range = in.max.v[a] - in.min.v[a];
        p[a] = range == 0 ? 0 : (in.def.v[a] - in.min.v[a]) / range;
    }
    return {p[0], p[1]};
}

Ref<ISFHolder> ISFHolder::initWithFile(const std::optional<std::string>& path, const Ref<gl::Context>& context,
                                       gfx::Size size) {
    // Written as a negated test so that a NaN size is refused too.
    if (!context || !(size.width >= 1 && size.height >= 1)) {
        KXLog("\t\terr: %s - BAIL", "-[ISFHolder initWithFile:context:sized:]");
        return nullptr;
    }
    Ref<ISFHolder> holder = makeObject<ISFHolder>();
    holder->context_ = context;
    holder->size_ = size;
    holder->uiBuilder_ = UIBuilder::make();
    holder->gl2Scene_ = isf::Scene::create(context);
    holder->gl4Scene_ = ISFSceneRefWrapper::initSized(size);
    if (!holder->gl2Scene_ || !holder->gl4Scene_) {
        KXLog("\t\terr: %s - no scene", "-[ISFHolder initWithFile:context:sized:]");
        holder->prepareToBeDeleted();
        return nullptr;
    }
    // The result of the load is not checked: a holder whose file fails still exists, with the
    // reason in lastError().
    holder->useFile(path, true);
    return holder;
}

ISFHolder::~ISFHolder() {
    if (!deleted_) prepareToBeDeleted();
}

void ISFHolder::chooseSceneFor(const std::optional<std::string>& path, bool resetTimer) {
    if (!path) return;
    if (gl2Scene_->useFile(*path, resetTimer)) {
        usesGL4_ = false;
        lastError_.clear();
        return;
    }
    // The GL2 error is saved before the second attempt and is the one reported when both scenes
    // refuse the file.
    std::string error = gl2Scene_->lastError();
    if (gl4Scene_ && !gl4Scene_->inert() && gl4Scene_->useFile(*path, resetTimer)) {
        usesGL4_ = true;
        lastError_.clear();
        return;
    }
    usesGL4_ = false;
    lastError_ = error;
    KXLog("err: ISF: %s", error.c_str());
}

// Returns false only for a deleted holder. A file that neither scene accepts still gives true, and
// the panel is rebuilt from the GL2 scene's inputs.
bool ISFHolder::load(const std::optional<std::string>& path, bool resetTimer) {
    std::lock_guard lock(renderLock_);
    if (deleted_) return false;
    {
        std::lock_guard ro(readonlyLock_);
        // Cleared before the panel is built, because buildPanel() sets the port name only while it
        // is empty.
        fxInputImagePortName_.reset();
    }
    chooseSceneFor(path, resetTimer);
    buildPanel();
    return true;
}

void ISFHolder::useFile(const std::optional<std::string>& path, bool resetTimer) {
    // The file is watched even if it did not load, so a later change to it triggers another
    // attempt. load() has released renderLock_ by now.
    if (load(path, resetTimer)) watchFile(path);
}

void ISFHolder::watchFile(const std::optional<std::string>& path) {
    std::lock_guard watch(watchLock_);
    // A watcher already on this path is kept; another path, or none, drops the old one first.
    if (objectDeleted() || (watcher_ && path && watcher_->path() == *path)) return;
    watcher_.reset();
    if (!path) return;
    // The watcher goes before the holder does (prepareToBeDeleted), and its callback never
    // outlives it: the raw pointer stays valid for every call.
    watcher_ = VidFXFileWatcher::watchFile(
        *path, [this, file = *path](VidFXFileWatcher::Change change) { fileChanged(file, change); });
}

void ISFHolder::fileChanged(const std::string& path, VidFXFileWatcher::Change change) {
    if (change == VidFXFileWatcher::Change::Removed) {
        KXLog("\t\terr: the shader file %s was removed; the loaded shader stays", path.c_str());
        return;
    }
    // The panel keeps what the user set: its values go over the rebuilt items by key.
    const Value values = uiBuilder_->createSnapshot();
    // The snapshot above has to come before this call, which replaces the panel's items. The timer
    // is not reset on a reload.
    if (!load(path, false)) return;
    if (!values.isNull()) uiBuilder_->loadSnapshot(values);
    reloads_.fetch_add(1);
}

std::string ISFHolder::lastError() {
    std::lock_guard lock(renderLock_);
    return lastError_;
}

// Callers hold renderLock_, since usesGL4_ and the scenes' inputs change during a load.
std::vector<isf::Input> ISFHolder::activeInputs() {
    return usesGL4_ ? gl4Scene_->inputs() : gl2Scene_ ? gl2Scene_->inputs() : std::vector<isf::Input>{};
}

void ISFHolder::populateUIBuilder() {
    std::lock_guard lock(renderLock_);
    if (!deleted_) buildPanel();
}

// Rebuilds the panel and the lookup tables behind it from the active scene's inputs. renderLock_
// is held. popUps_ and inputsByKey_ must match the items, because pushUsedControls() translates
// panel values through them.
void ISFHolder::buildPanel() {
    using K = UIBuilder::Kind;
    std::vector<UIBuilder::ItemSpec> items;
    popUps_.clear();
    inputsByKey_.clear();
    std::map<std::string, AudioInput> audio;
    const std::vector<isf::Input> inputs = activeInputs();
    // The first image input named inputImage or startImage, in the shader's order, is the one that
    // gets the frame's image.
    const isf::Input* primary = nullptr;
    for (const isf::Input& in : inputs)
        if (in.type == isf::InputType::Image && (in.name == "inputImage" || in.name == "startImage")) {
            primary = &in;
            break;
        }
    for (const isf::Input& in : inputs) {
        // A prohibited input is missing from inputsByKey_ as well as from the panel, so
        // pushUsedControls() has nothing to send for it. It cannot become the input port either.
        if (std::find(prohibited_.begin(), prohibited_.end(), in.name) != prohibited_.end()) continue;
        inputsByKey_[in.name] = in;
        const std::string& key = in.name;
        switch (in.type) {
            case isf::InputType::Event: items.push_back({key, K::Momentary}); break;
            case isf::InputType::Bool: items.push_back({key, K::Toggle, 0, 1, CIValue(bool(in.def.b))}); break;
            case isf::InputType::Long: {
                std::vector<PopUpItem> menu = popUpItemsForInput(in);
                if (menu.empty()) {
                    // Too many numbers for a menu: a slider over the range.
                    const double lo = double(std::min(in.min.l, in.max.l)), hi = double(std::max(in.min.l, in.max.l));
                    items.push_back({key, K::Slider, lo, hi, CIValue(std::clamp(double(in.def.l), lo, hi))});
                    break;
                }
                // The panel stores the position in the menu, not the value: with values 10, 20, 30
                // and a default of 20, the selection is 1 in a range of 0 to 2. A default that is
                // not in the menu selects the first entry.
                size_t selected = 0;
                std::vector<std::string> titles;
                for (size_t i = 0; i < menu.size(); ++i) {
                    if (menu[i].tag == in.def.l) selected = i;
                    titles.push_back(menu[i].title);
                }
                items.push_back(
                    {key, K::PopUp, 0, double(menu.size() - 1), CIValue(double(selected)), false, std::move(titles)});
                popUps_[key] = std::move(menu);
                break;
            }
            case isf::InputType::Float:
                // std::clamp needs its bounds in order, and a shader may declare min above max.
                // The slider itself gets them as declared: min 1, max 0 and default 2 start it at
                // 1.
                items.push_back({key, K::Slider, in.min.v[0], in.max.v[0],
                                 CIValue(std::clamp(in.def.v[0], std::min(in.min.v[0], in.max.v[0]),
                                                    std::max(in.min.v[0], in.max.v[0])))});
                break;
            case isf::InputType::Point2D: {
                const gfx::Point p = normalisedPoint(in);
                UIBuilder::ItemSpec spec{key, K::Position, 0, 1, CIValue(CIVector::vectorWithXY(p.x, p.y))};
                // Without a range the point is in pixels of the render.
                if (!pointHasRange(in)) spec.pixelSize = size_;
                items.push_back(std::move(spec));
                break;
            }
            case isf::InputType::Color:
                items.push_back({key, K::Color, 0, 1,
                                 CIValue(CIColor::colorWithRed(in.def.v[0], in.def.v[1], in.def.v[2], in.def.v[3]))});
                break;
            case isf::InputType::Image: {
                // The primary input becomes the port and gets no control; other image inputs
                // become tap inputs. The lock is needed because fxInputImagePortName() reads the
                // name without renderLock_.
                std::lock_guard ro(readonlyLock_);
                if (!fxInputImagePortName_ && primary && primary->name == in.name)
                    fxInputImagePortName_ = in.name;
                else if (fxInputImagePortName_ != in.name)
                    items.push_back({key, K::TapInput});
                break;
            }
            case isf::InputType::Audio:
            case isf::InputType::AudioFFT: {
                AudioInput& a = audio[key];
                a.fft = in.type == isf::InputType::AudioFFT;
                // The element picks an audio-analysis tap; without one the device feeds the input.
                items.push_back({key, a.fft ? K::AudioFFTInput : K::AudioInput});
                a.max = in.max.l;
                // The texture of an input that keeps its key is carried over, so the next upload
                // can refill it if the size still fits.
                if (const auto old = audioInputs_.find(key); old != audioInputs_.end()) a.texture = old->second.texture;
                break;
            }
            default: break;  // cubes get no control
        }
        // A control shows the input's label when it has one.
        if (!items.empty() && items.back().key == key && !in.label.empty()) items.back().title = in.label;
    }
    // Must precede updateAudioAttachment(), which decides by whether this map is empty.
    audioInputs_ = std::move(audio);
    updateAudioAttachment();
    uiBuilder_->rebuildInterface(std::move(items));
}

void ISFHolder::updateAudioAttachment() {
    // Returns when the state already fits: inputs and attached, or neither. After a failed attach
    // audioAttached_ stays false, so the next call tries again.
    if (audioInputs_.empty() == !audioAttached_) return;
    if (audioInputs_.empty()) {
        audioFeed_->detach();
        audioAttached_ = false;
    } else {
        audioAttached_ = audioFeed_->attach(audioDevice_);
    }
}

void ISFHolder::setAudioInputDevice(const std::string& name) {
    std::lock_guard lock(renderLock_);
    if (deleted_ || name == audioDevice_) return;
    audioDevice_ = name;
    if (audioAttached_) audioFeed_->detach();
    // Clearing the flag makes the call below attach to the new device. Without audio inputs just
    // the name is kept for later.
    audioAttached_ = false;
    updateAudioAttachment();
}

std::string ISFHolder::audioInputDevice() {
    std::lock_guard lock(renderLock_);
    return audioDevice_;
}

// Gives each audio input a tap's buffer if it has one, otherwise a texture made from the device's
// sound. renderLock_ is held. The context has to be bound here because the textures are created
// and filled directly.
void ISFHolder::bindAudioInputs(const std::map<std::string, Ref<KXBuffer>>& tapBuffers) {
    if (audioInputs_.empty()) return;
    gl::ContextLock bound(context_);
    if (!bound) return;
    bool uploaded = false;
    for (auto& [key, in] : audioInputs_) {
        if (const auto tap = tapBuffers.find(key); tap != tapBuffers.end()) {
            setImage(key, tap->second);
            continue;
        }
        const ISFAudioFeed::Rows rows = in.fft ? audioFeed_->spectrum(in.max) : audioFeed_->waveform(in.max);
        const int w = int(rows.width), h = int(rows.height);
        if (!w || !h) {
            setImage(key, nullptr);  // no sound yet: the input reads black
            continue;
        }
        // Texture storage has a fixed size, so the texture is refilled only while the size is the
        // same. A change from one channel to two turns 2048 x 1 into 2048 x 2 and needs a new one.
        if (in.texture && in.texture->width() == w && in.texture->height() == h)
            in.texture->update(0, 0, w, h, GL_RED, GL_FLOAT, rows.values.data());
        else
            in.texture = gl::Texture::upload(GL_TEXTURE_2D, w, h, GL_R32F, GL_RED, GL_FLOAT, rows.values.data());
        if (!in.texture) continue;
        uploaded = true;
        const isf::Image image{in.texture->name(), GL_TEXTURE_2D, {double(w), double(h)}, gfx::Rect(0, 0, w, h), false};
        if (usesGL4_)
            gl4Scene_->setImage(key, image);
        else
            gl2Scene_->setImage(key, image);
    }
    // The scene draws in another context of the share group.
    if (uploaded) glFlush();
}

std::vector<ISFHolder::PopUpItem> ISFHolder::popUpItems(const std::string& key) {
    std::lock_guard lock(renderLock_);
    const auto it = popUps_.find(key);
    return it == popUps_.end() ? std::vector<PopUpItem>{} : it->second;
}

void ISFHolder::setProhibitedItemNames(std::vector<std::string> names) {
    std::lock_guard lock(renderLock_);
    // Takes effect the next time the panel is built; the present controls stay until then.
    prohibited_ = std::move(names);
}

void ISFHolder::popUIItemsToFilter() {
    std::lock_guard lock(renderLock_);
    if (!deleted_) pushUsedControls();
}

// Translates each changed control into the shader's own units and sends it to the active scene.
// renderLock_ is held. The panel hands over its triggered items, and those whose key has no input
// in inputsByKey_ are dropped.
void ISFHolder::pushUsedControls() {
    for (const auto& [key, value] : uiBuilder_->takeTriggeredItems()) {
        const auto in = inputsByKey_.find(key);
        if (in == inputsByKey_.end()) continue;
        isf::Val v;
        switch (in->second.type) {
            // The trigger itself is the event, so the item's value is not looked at.
            case isf::InputType::Event: v.b = true; break;
            case isf::InputType::Bool: v.b = value.number() != 0; break;
            case isf::InputType::Long: {
                Ref<SliderUIObject> slider = uiBuilder_->sliderForKey(key);
                const double ranged = slider ? slider->rangedValue() : value.number();
                // With a menu the number is a position: 1 in a menu of 10, 20, 30 sends 20. A
                // negative number, one past the end or NaN sends nothing.
                const auto items = popUps_.find(key);
                if (items != popUps_.end()) {
                    // The chosen entry's tag; nothing while none is chosen.
                    if (!(ranged >= 0) || ranged >= double(items->second.size())) continue;
                    v.l = items->second[size_t(ranged)].tag;
                } else {
                    // llround has no defined result outside the 64-bit range, so values from
                    // 9.2e18 up or -9.2e18 down become the limits.
                    v.l = ranged >= 9.2e18 ? INT64_MAX : ranged <= -9.2e18 ? INT64_MIN : std::llround(ranged);
                }
                break;
            }
            case isf::InputType::Float: v.v[0] = value.number(); break;
            case isf::InputType::Point2D: {
                const isf::Input& a = in->second;
                const CIVector p = value.vector();
                if (!pointHasRange(a)) {
                    v.v = {p.X(), p.Y(), 0, 0};
                } else {
                    // Maps 0 to 1 back into the declared range: with -1 to 1 on both axes, (0.75,
                    // 0.5) becomes (0.5, 0).
                    for (int axis = 0; axis < 2; ++axis)
                        v.v[size_t(axis)] = a.min.v[size_t(axis)] + (a.max.v[size_t(axis)] - a.min.v[size_t(axis)]) *
                                                                        p.valueAtIndex(size_t(axis));
                }
                break;
            }
            case isf::InputType::Color: {
                const CIColor& c = value.color();
                v.v = {c.red(), c.green(), c.blue(), c.alpha()};
                break;
            }
            // Image and audio inputs have no value to send; the render methods bind their
            // textures.
            default: continue;
        }
        if (usesGL4_)
            gl4Scene_->setValue(key, v);
        else
            gl2Scene_->setValue(key, v);
    }
}

// A null buffer sends an empty image, which is how the render methods release an input afterwards.
bool ISFHolder::setImage(const std::string& key, const Ref<KXBuffer>& buffer) {
    const isf::Image image = buffer ? imageOf(buffer) : isf::Image{};
    return usesGL4_ ? gl4Scene_->setImage(key, image) : gl2Scene_->setImage(key, image);
}

Ref<KXBuffer> ISFHolder::allocOutput(gfx::Size size) {
    return VidFXOutputChoice{texTarget(), renderToIOSurface_}.allocOutput(size);
}

// Draws with the active scene and reports failure for a null buffer or a failed draw. The callers
// give the buffer to the frame only on true, so a failed render leaves the frame's image as it
// was.
bool ISFHolder::renderInto(const Ref<KXBuffer>& out, gfx::Size size) {
    if (!out) return false;
    const bool ok = usesGL4_ ? gl4Scene_->renderToTexture(out->name(), out->target(), size)
                             : gl2Scene_->renderToTexture(out->name(), out->target(), size);
    if (!ok) return false;
    out->setSrcRect(gfx::Rect(0, 0, size.width, size.height));
    KXBufferPool::timestampThisBuffer(out);
    return true;
}

void ISFHolder::applyFilterToFrame(KXFrame* frame) {
    std::lock_guard lock(renderLock_);
    if (deleted_ || !frame || !gl2Scene_) {
        KXLog("\t\terr: bailing, %s", kApply);
        return;
    }
    const Ref<KXBuffer> img = frame->img();
    // The output takes the size of the frame's image, else of its depth buffer, else of its
    // framebuffer object, and 4 x 3 when it has none of them.
    gfx::Size size{4, 3};
    if (img)
        size = img->srcRect().size;
    else if (frame->depth())
        size = frame->depth()->size();
    else if (frame->fbo() && frame->fbo()->size().width >= 1 && frame->fbo()->size().height >= 1)
        size = frame->fbo()->size();
    if (!(size.width >= 1 && size.height >= 1)) return;
    std::optional<std::string> primary;
    {
        std::lock_guard ro(readonlyLock_);
        primary = fxInputImagePortName_;
    }
    if (primary) setImage(*primary, img);
    // Video inputs read their tap's latest frame, the frame's own image when the tap has none.
    const std::map<std::string, Ref<KXBuffer>> tapBuffers = uiBuilder_->allocTapBuffers(false);
    for (const std::string& key : uiBuilder_->tapInputKeys()) {
        const auto tap = tapBuffers.find(key);
        setImage(key, tap == tapBuffers.end() ? img : tap->second);
    }
    bindAudioInputs(tapBuffers);
    // Images, audio and values all have to reach the scene before renderInto() draws.
    pushUsedControls();
    Ref<KXBuffer> out = allocOutput(size);
    if (renderInto(out, size)) frame->setImg(out);
    // The frame's buffers are not held past the render.
    if (primary) setImage(*primary, nullptr);
    for (const std::string& key : uiBuilder_->tapInputKeys()) setImage(key, nullptr);
    // Audio inputs fed by a tap are not among the keys cleared above unless the panel lists them
    // as tap inputs, so they are cleared here.
    for (const auto& [key, buffer] : tapBuffers)
        if (audioInputs_.count(key)) setImage(key, nullptr);
}

// Renders without an input image, for use as a source. Null means a deleted holder or a size below
// 1 x 1; if the draw fails, the frame is still returned but has no image. The second argument is
// ignored.
Ref<KXFrame> ISFHolder::allocAndRenderFrameSized(gfx::Size size, bool) {
    // The source path takes the effect path's lock: it races teardown and file changes too.
    std::lock_guard lock(renderLock_);
    if (deleted_ || !(size.width >= 1 && size.height >= 1)) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    // Without a pool the frame simply has no depth buffer or framebuffer object.
    if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) {
        frame->setDepth(pool->allocDepthSized(size));
        frame->setFbo(pool->allocFBO());
    }
    // Video inputs whose tap has a frame read it (there is no frame image to fall back to).
    const std::map<std::string, Ref<KXBuffer>> tapBuffers = uiBuilder_->allocTapBuffers(false);
    for (const auto& [key, buffer] : tapBuffers) setImage(key, buffer);
    bindAudioInputs(tapBuffers);
    pushUsedControls();
    Ref<KXBuffer> out = allocOutput(size);
    if (renderInto(out, size)) frame->setImg(out);
    for (const auto& [key, buffer] : tapBuffers) setImage(key, nullptr);
    return frame;
}

bool ISFHolder::usesGL4() {
    std::lock_guard lock(renderLock_);
    return usesGL4_;
}

bool ISFHolder::programReady() {
    std::lock_guard lock(renderLock_);
    return usesGL4_ ? gl4Scene_->programReady() : gl2Scene_ && gl2Scene_->programReady();
}

std::optional<std::string> ISFHolder::fxInputImagePortName() {
    // Takes the small lock so that a caller does not wait for a render in progress.
    std::lock_guard ro(readonlyLock_);
    return fxInputImagePortName_;
}

std::optional<isf::Val> ISFHolder::currentValue(const std::string& key) {
    std::lock_guard lock(renderLock_);
    if (usesGL4_) return gl4Scene_->scene() ? gl4Scene_->scene()->currentValue(key) : std::nullopt;
    return gl2Scene_ ? gl2Scene_->currentValue(key) : std::nullopt;
}

// Sets the scene's value directly and leaves the panel alone, so the next change of that control
// replaces it. False for a deleted holder or when the scene refuses the value.
bool ISFHolder::setInputValue(const std::string& key, const isf::Val& value) {
    std::lock_guard lock(renderLock_);
    if (deleted_) return false;
    return usesGL4_ ? gl4Scene_->setValue(key, value) : gl2Scene_ && gl2Scene_->setValue(key, value);
}

// Sends a position, given as fractions of the render size, to the point inputs with "mouse" in
// their name, in any case. Returns how many the scene accepted.
int ISFHolder::setMouseInputs(gfx::Point n) {
    std::lock_guard lock(renderLock_);
    if (deleted_) return 0;
    int set = 0;
    for (const isf::Input& in : activeInputs()) {
        std::string lower = in.name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (in.type != isf::InputType::Point2D || lower.find("mouse") == std::string::npos) continue;
        isf::Val v;
        // Each axis is treated on its own. At 1920 x 1080, (0.5, 0.25) becomes (960, 270) for an
        // input without a range and stays (0.5, 0.25) for a range of 0 to 1.
        const double at[2] = {n.x, n.y}, side[2] = {size_.width, size_.height};
        for (size_t a = 0; a < 2; ++a)
            v.v[a] = in.min.v[a] != in.max.v[a] ? in.min.v[a] + (in.max.v[a] - in.min.v[a]) * at[a] : side[a] * at[a];
        if (usesGL4_ ? gl4Scene_->setValue(in.name, v) : gl2Scene_ && gl2Scene_->setValue(in.name, v)) ++set;
    }
    return set;
}

void ISFHolder::setSamplerTexture(const std::string& uniform, GLenum target, GLuint texture) {
    std::lock_guard lock(renderLock_);
    if (deleted_) return;
    // Both scenes get the texture, not just the active one.
    if (gl2Scene_) gl2Scene_->setSamplerTexture(uniform, target, texture);
    if (gl4Scene_) gl4Scene_->setSamplerTexture(uniform, target, texture);
}

void ISFHolder::setSize(gfx::Size size) {
    std::lock_guard lock(renderLock_);
    if (deleted_ || size == size_) return;
    size_ = size;
    // The GL2 scene is told the size with each render instead. The panel needs it below for points
    // measured in pixels.
    if (gl4Scene_) gl4Scene_->setSize(size);
    uiBuilder_->setPositionPixelSize(size);
}

gfx::Size ISFHolder::size() {
    std::lock_guard lock(renderLock_);
    return size_;
}

void ISFHolder::setRenderToIOSurface(bool flag) {
    std::lock_guard lock(renderLock_);
    renderToIOSurface_ = flag;
}

bool ISFHolder::renderToIOSurface() {
    std::lock_guard lock(renderLock_);
    return renderToIOSurface_;
}

void ISFHolder::setUIItemDescription(const std::string& description) {
    if (!objectDeleted() && uiBuilder_) uiBuilder_->setUIItemDescription(description);
}

void ISFHolder::prepareToBeDeleted() {
    {
        // Before renderLock_: a reload in progress on the watcher's thread finishes first.
        std::lock_guard watch(watchLock_);
        watcher_.reset();
    }
    // The feed and the panel are shut down before renderLock_ is taken, so a render may still be
    // running at this point.
    audioFeed_->detach();
    if (uiBuilder_) uiBuilder_->prepareToBeDeleted();
    {
        std::lock_guard lock(renderLock_);
        // The destructor and the owner may both get here, so the scenes are torn down once.
        if (!deleted_) {
            if (gl2Scene_) gl2Scene_->prepareToBeDeleted();
            if (gl4Scene_) gl4Scene_->prepareToBeDeleted();
            // Dropping the audio textures deletes GL objects, which needs the context bound.
            gl::ContextLock bound(context_);
            audioInputs_.clear();
        }
        audioAttached_ = false;
        // Set under renderLock_, so a render or load that was waiting for the lock sees it and
        // returns without touching the scenes.
        deleted_ = true;
    }
    Object::prepareToBeDeleted();
}
