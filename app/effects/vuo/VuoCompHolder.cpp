#include "app/effects/vuo/VuoCompHolder.h"

#include <algorithm>

#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/bufferpool/KXBufferCopier.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

namespace {
const char* const kInit = "-[VuoCompHolder initWithFile:type:sized:]";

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
            return "The Vuo composition you are trying to load (" + path + ") doesn't support the Image Filter protocol!";
        default:
            return "The Vuo composition you are trying to load (" + path +
                   ") doesn't support the appropriate protocol!";
    }
}
}  // namespace

bool VuoCompHolder::inNewProcess() {
    static const bool flag = [] {
        const Value v = UserDefaults::standard().objectForKey("VuoInNewProcess");
        return v.isNull() ? true : v.toBool();
    }();
    return flag;
}

Ref<VuoCompHolder> VuoCompHolder::initWithFile(const std::optional<std::string>& path, int64_t type, gfx::Size size) {
    Ref<VuoGLScene> scene = VuoGLScene::initWithSize(size);
    if (!scene) {
        KXLog("\t\terr: %s - BAIL", kInit);
        return nullptr;
    }
    Ref<VuoCompHolder> holder = makeObject<VuoCompHolder>();
    holder->type_ = type;
    holder->uiBuilder_ = FXParameterPanel::make();
    holder->scene_ = scene;
    scene->setRunnerNewProcess(inNewProcess());
    if (path) {
        // Creation does not check the protocol.
        scene->useFile(*path);
        holder->populateUIBuilder();
    }
    return holder;
}

VuoCompHolder::~VuoCompHolder() {
    if (!deleted_) prepareToBeDeleted();
}

bool VuoCompHolder::useFile(const std::optional<std::string>& path) {
    if (deleted_ || !scene_) return false;
    {
        std::lock_guard lock(renderLock_);
        uiBuilderReady_ = false;
    }
    uiBuilder_->clearInterface();
    scene_->useFile(path);
    const Ref<KXVuoComposition> comp = scene_->comp();
    const int64_t wanted = type() == kFilter      ? int64_t(KXVuoProtocolImageFilter)
                           : type() == kGenerator ? int64_t(KXVuoProtocolImageGenerator)
                                                  : 0;
    if (path && (!comp || !comp->conformsToVuoProtocol(wanted))) {
        KXLog("\t\terr: passed path doesn't meet criteria, %s", "-[VuoCompHolder useFile:]");
        const std::string message = refusal(type(), *path);
        dispatch::async(dispatch::main(), [message] { KXRunAlertPanel("Problem loading composition", message, "Whoops!"); });
        return false;
    }
    populateUIBuilder();
    return true;
}

void VuoCompHolder::reload() {
    if (deleted_ || !scene_) return;
    const std::optional<std::string> path = scene_->filePath();
    if (!path) return;
    const Value values = uiBuilder_->createSnapshot();
    useFile(path);
    uiBuilder_->loadSnapshot(values);
}

void VuoCompHolder::populateUIBuilder() {
    if (!uiBuilder_ || !scene_) return;
    uiBuilder_->clearInterface();
    std::map<std::string, Ref<KXVuoCompositionPort>> ports;
    const Ref<KXVuoComposition> comp = scene_->comp();
    if (comp) {
        for (const Ref<KXVuoCompositionPort>& port : comp->publishedInputPorts()) {
            if (!port->wantsUI()) continue;
            const std::string& key = port->portName();
            if (uiBuilder_->kindForKey(key)) continue;  // the first port of a name
            switch (port->portType()) {
                case KXVuoPortTypeImage: uiBuilder_->createTapElementForKey(key); break;
                case KXVuoPortTypeReal:
                case KXVuoPortTypeInteger: {
                    const double lo = numberOr(port->minVal(), 0), hi = numberOr(port->maxVal(), 1);
                    const double def = std::clamp(numberOr(port->defaultVal(), lo), std::min(lo, hi), std::max(lo, hi));
                    Ref<SliderUIObject> slider = uiBuilder_->createSliderForKey(key, lo, hi, def);
                    // The default is sent with the next render.
                    if (slider) slider->setValueWithRangedValue(def, true, true);
                    break;
                }
                case KXVuoPortTypeColor: {
                    const std::optional<KXVuoValue> def = port->defaultVal();
                    const gfx::ColorValue* c = def ? std::get_if<gfx::ColorValue>(&*def) : nullptr;
                    uiBuilder_->createColorElementRGBForKey(
                        key, c ? CIColor::colorWithRed(c->red, c->green, c->blue, c->alpha) : CIColor::colorWithRed(0, 0, 0, 1));
                    break;
                }
                case KXVuoPortTypeBoolean: {
                    const std::optional<KXVuoValue> def = port->defaultVal();
                    const bool* b = def ? std::get_if<bool>(&*def) : nullptr;
                    uiBuilder_->createButtonForKey(key, b && *b);
                    break;
                }
                case KXVuoPortTypePoint2D: {
                    const gfx::Point def = pointOf(port->defaultVal()).value_or(gfx::Point{});
                    const std::optional<gfx::Point> lo = pointOf(port->minVal()), hi = pointOf(port->maxVal());
                    gfx::Point shown = def;
                    if (lo && hi) {
                        // Normalised per axis; an axis without a range shows 0.
                        const double rx = hi->x - lo->x, ry = hi->y - lo->y;
                        shown = {rx == 0 ? 0 : (def.x - lo->x) / rx, ry == 0 ? 0 : (def.y - lo->y) / ry};
                    }
                    uiBuilder_->createPositionElementForKey(key, CIVector::vectorWithXY(shown.x, shown.y));
                    break;
                }
                default: continue;  // text inputs have no control here yet
            }
            ports[key] = port;
        }
    }
    {
        std::lock_guard lock(portsLock_);
        portsByKey_ = std::move(ports);
    }
    std::lock_guard lock(renderLock_);
    uiBuilderReady_ = true;
}

void VuoCompHolder::setSize(gfx::Size size) {
    if (deleted_ || !scene_ || scene_->size() == size) return;
    scene_->setSize(size);
    // Sliders send their value again; toggles are sent only when used.
    for (const std::string& key : uiBuilder_->keys())
        if (uiBuilder_->kindForKey(key) == FXParameterPanel::Kind::Slider)
            uiBuilder_->setValueForKey(uiBuilder_->valueForKey(key), key);
}

void VuoCompHolder::popUIItemsToFilter() {
    std::lock_guard lock(renderLock_);
    if (!deleted_) _popUIItemsToFilter();
}

void VuoCompHolder::_popUIItemsToFilter() {
    std::map<std::string, Ref<KXVuoCompositionPort>> ports;
    {
        std::lock_guard lock(portsLock_);
        ports = portsByKey_;
    }
    for (const auto& [key, value] : uiBuilder_->takeTriggeredItems()) {
        const auto it = ports.find(key);
        if (it == ports.end()) continue;
        const Ref<KXVuoCompositionPort>& port = it->second;
        switch (port->portType()) {
            case KXVuoPortTypeReal:
            case KXVuoPortTypeInteger: {
                Ref<SliderUIObject> slider = uiBuilder_->sliderForKey(key);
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
                const gfx::Point p = lo && hi ? gfx::Point{lo->x + (hi->x - lo->x) * v.X(), lo->y + (hi->y - lo->y) * v.Y()}
                                              : gfx::Point{v.X(), v.Y()};
                scene_->setValueForInputKey(p, key);
                break;
            }
            default: break;
        }
    }
}

Ref<KXFrame> VuoCompHolder::allocAndRenderFrameSized(gfx::Size size) {
    if (deleted_ || !scene_) {
        KXLog("\t\terr: bailing, %s", "-[VuoCompHolder allocAndRenderFrameSized:]");
        return nullptr;
    }
    if (!scene_->readyToRender()) return nullptr;
    std::lock_guard lock(renderLock_);
    _popUIItemsToFilter();
    Ref<KXBuffer> out = scene_->allocAndRenderABuffer();
    scene_->copyAndClearOutValPortNames();
    scene_->copyAndClearOutEventPortNames();
    if (!out || out->srcRect().size != size) return nullptr;
    Ref<KXFrame> frame = KXFrame::make();
    frame->setImg(out);
    if (Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool()) {
        frame->setDepth(pool->allocDepthSized(size));
        frame->setFbo(pool->allocFBO());
    }
    return frame;
}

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
    // The composition reads 2-D textures.
    Ref<KXBuffer> input = img;
    if (img->target() != 3553) {
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        Ref<KXBufferCopier> copier = KXBufferCopier::globalKXBufferCopier();
        input = pool ? pool->allocBGR2DTexSized(img->srcRect().size) : nullptr;
        if (!input || !copier || !copier->ignoreSizeCopyThisBuffer(img, input)) {
            KXLog("\t\terr: couldn't make a 2D input, %s", kApply);
            return;
        }
        input->setContentTimestamp(img->contentTimestamp());
    }
    std::lock_guard lock(renderLock_);
    for (const std::string& key : uiBuilder_->tapInputKeys()) scene_->setBufferForInputImageKey(input, key);
    _popUIItemsToFilter();
    if (Ref<KXBuffer> out = scene_->runFilterOnFrame(input)) frame->setImg(out);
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
    if (!deleted_ && uiBuilder_) uiBuilder_->setUIItemDescription(description);
}

void VuoCompHolder::prepareToBeDeleted() {
    if (deleted_.exchange(true)) return;
    if (uiBuilder_) uiBuilder_->prepareToBeDeleted();
    {
        std::lock_guard lock(renderLock_);
        if (scene_) scene_->prepareToBeDeleted();
    }
    Object::prepareToBeDeleted();
}
