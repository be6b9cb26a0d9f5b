/*
 * Gives a panel slider a model of its own and passes the slider operations on to whichever model
 * the control shows. generalInit makes the local model and attaches it, loadCoderDict writes
 * decoded settings into the shown one, and teardown ends the local one. Two references matter:
 * local_ is the model this control owns, while shown() is looked up anew at each forwarded call,
 * so a change of model takes effect with the next call. localLock_ guards local_ and the two cell
 * geometry fields, and is released before a model is called.
 */
#include "app/uiviews/nibslider/KXSliderControl.h"

#include <cmath>

#include "app/uiobjects/slider/SliderUIObjectMark.h"

namespace {
// These keys are copied as doubles, in a loop. loadCoderDict reads each by its literal name, so a
// new numeric setting has to be added in both places; the order here does not decide the order of
// application.
constexpr const char* kNumberKeys[] = {"value", "minEnv", "maxEnv", "minRange", "maxRange", "fillValue"};
}  // namespace

// Filters by type as well as by key: an entry of the wrong type is left out, and loadCoderDict
// then leaves that setting of the model alone. For example {"value": 3, "minEnv": "x"} is kept as
// {"value": 3.0}. Input that is no dictionary gives a cell with an empty dictionary, not nullptr.
Ref<KXSliderCell> KXSliderCell::initWithCoderDict(const Value& decoded) {
    Ref<KXSliderCell> cell = make();
    if (!decoded.isDictionary()) return cell;
    Value dict = Value::dictionary();
    if (decoded["sliderName"].isString()) dict.set("sliderName", decoded["sliderName"]);
    for (const char* key : kNumberKeys)
        if (decoded[key].isNumber()) dict.set(key, decoded[key].toDouble());
    if (decoded["triggerOnMain"].isNumber()) dict.set("triggerOnMain", decoded["triggerOnMain"]);
    if (decoded["key"].isString()) dict.set("key", decoded["key"]);
    cell->setCoderDict(dict);
    return cell;
}

// The lock covers just the pointer store. addView and setObjToPassWithTarget run after it is
// released, because std::mutex is not recursive and a call back into sliderUIObject() from there
// would otherwise deadlock.
void KXSliderControl::generalInit() {
    SliderUIObjectControl::generalInit();
    Ref<SliderUIObject> m = SliderUIObject::make();
    {
        std::lock_guard g(localLock_);
        local_ = m;
    }
    m->addView(viewLink());
    m->setObjToPassWithTarget(selfRef<Object>());
}

// Ends the local model only; a shared model that is shown here belongs to its owner and is not
// torn down by this method. local_ keeps its reference, so sliderUIObject() still answers the
// torn-down model afterwards.
void KXSliderControl::prepareToBeDeleted() {
    if (deleted()) return;
    SliderUIObjectControl::prepareToBeDeleted();
    Ref<SliderUIObject> m = sliderUIObject();
    if (m) m->prepareToBeDeleted();
}

KXSliderControl::~KXSliderControl() {
    // The local model goes with the control; torn down first when nobody did.
    if (local_ && !local_->deleted()) local_->prepareToBeDeleted();
}

// Writes to the shown model, which may be a shared one. A key that is absent leaves the model's
// present setting untouched.
void KXSliderControl::loadCoderDict(const Value& dict) {
    Ref<SliderUIObject> m = shown();
    if (!m || !dict.isDictionary()) return;
    if (dict.has("sliderName")) m->setSliderName(dict["sliderName"].toString());
    // The default is read back from the model, so it is the value as the model took it. With
    // "value" 0.8 and "maxEnv" 0.5, the default is recorded before the 0.5 limit is set.
    if (dict.has("value")) {
        m->setDoubleValue(dict["value"].toDouble(), false);
        m->setDefaultValue(m->doubleValue());
    }
    if (dict.has("minEnv")) m->setMinEnv(dict["minEnv"].toDouble(), false);
    if (dict.has("maxEnv")) m->setMaxEnv(dict["maxEnv"].toDouble(), false);
    if (dict.has("minRange")) m->setMinRange(dict["minRange"].toDouble());
    if (dict.has("maxRange")) m->setMaxRange(dict["maxRange"].toDouble());
    if (dict.has("fillValue")) m->setFillValue(dict["fillValue"].toDouble());
    if (dict.has("triggerOnMain")) m->setTriggerOnMain(dict["triggerOnMain"].toBool());
    if (dict.has("key")) m->setKey(dict["key"].toString());
}

// The local model is detached before the shared one is attached, so its removeView cannot come
// after the new binding. With a null model the slider shows nothing, and its getters answer their
// empty values.
Ref<KXSliderControl> KXSliderControl::makeShowing(const gfx::Rect& frame, const Ref<SliderUIObject>& model) {
    Ref<KXSliderControl> s = make(frame);
    s->deleteLocalSliderUIObject();
    if (model) model->addView(s->viewLink());
    return s;
}

// The reference is moved out under the lock, so when two callers race just one gets the model and
// tears it down; the other finds nullptr and returns. Once the control itself is torn down this
// does nothing.
void KXSliderControl::deleteLocalSliderUIObject() {
    if (deleted()) return;
    Ref<SliderUIObject> m;
    {
        std::lock_guard g(localLock_);
        m = std::move(local_);
        local_.reset();
    }
    if (!m) return;
    m->removeView(viewLink());
    m->prepareToBeDeleted();
}

// Answers the control's own model even while a shared one is shown, so it is not the way to reach
// what the slider displays. The caller gets a counted reference taken under the lock.
Ref<SliderUIObject> KXSliderControl::sliderUIObject() const {
    std::lock_guard g(localLock_);
    return local_;
}

// The cell geometry is held by the control and not forwarded, so it survives a change of model.
gfx::Rect KXSliderControl::cellFrame() const {
    std::lock_guard g(localLock_);
    return cellFrame_;
}
void KXSliderControl::setCellFrame(const gfx::Rect& r) {
    std::lock_guard g(localLock_);
    cellFrame_ = r;
}
gfx::Size KXSliderControl::minCellSize() const {
    std::lock_guard g(localLock_);
    return minCellSize_;
}
void KXSliderControl::setMinCellSize(const gfx::Size& s) {
    std::lock_guard g(localLock_);
    minCellSize_ = s;
}

// ---- forwarded

#define KX_SET(call) \
    if (Ref<SliderUIObject> m = shown()) m->call
// In both macros m holds a counted reference for the length of the call, so the model cannot go
// away during it. Commas inside the call's parentheses do not split the macro argument. This one
// expands to two statements and therefore has to be the whole function body: after an unbraced if,
// the final return would run unconditionally.
#define KX_GET(call, none)                               \
    if (Ref<SliderUIObject> m = shown()) return m->call; \
    return none

// Nothing is remembered without a model: a target or action set at that time is lost, and a model
// shown later does not receive it.
void KXSliderControl::setTarget(const Ref<Object>& target) { KX_SET(setTarget(target)); }
void KXSliderControl::setAction(KXUIObject::ActionFn action) { KX_SET(setAction(std::move(action))); }
void KXSliderControl::setDoubleValue(double v, bool output) { KX_SET(setDoubleValue(v, output)); }
double KXSliderControl::doubleValue() const { KX_GET(doubleValue(), 0.0); }
// Unlike setDoubleValue, this takes skipSmoothing through to the model; setFloatValue comes
// through here as well.
void KXSliderControl::setValue(double v, bool output, bool skipSmoothing) {
    KX_SET(setDoubleValueAndOutput(v, output, skipSmoothing));
}
void KXSliderControl::setIntValue(int64_t v, bool output) { KX_SET(setIntValue(v, output)); }
int64_t KXSliderControl::intValue() const { KX_GET(intValue(), int64_t(0)); }
void KXSliderControl::setBoolValue(bool v) { KX_SET(setBoolValue(v)); }
bool KXSliderControl::boolValue() const { KX_GET(boolValue(), false); }
void KXSliderControl::setDefaultValue(double v) { KX_SET(setDefaultValue(v)); }
double KXSliderControl::defaultValue() const { KX_GET(defaultValue(), 0.0); }
void KXSliderControl::setFillValue(double v) { KX_SET(setFillValue(v)); }
double KXSliderControl::fillValue() const { KX_GET(fillValue(), 0.0); }
void KXSliderControl::setValueWithRangedValue(double r, bool output, bool skipSmoothing) {
    KX_SET(setValueWithRangedValue(r, output, skipSmoothing));
}
double KXSliderControl::rangedValue() const { KX_GET(rangedValue(), 0.0); }
// Without a model the conversions answer 0.0, not their argument: convertValToRanged(0.5) gives
// 0.0. A caller cannot tell that from a real result of zero.
double KXSliderControl::convertValToRanged(double n) const { KX_GET(convertValToRanged(n), 0.0); }
double KXSliderControl::convertRangedToVal(double r) const { KX_GET(convertRangedToVal(r), 0.0); }

void KXSliderControl::setMinEnv(double v, bool output, bool skipSmoothing) {
    KX_SET(setMinEnvAndOutput(v, output, skipSmoothing));
}
double KXSliderControl::minEnv() const { KX_GET(minEnv(), 0.0); }
void KXSliderControl::setMaxEnv(double v, bool output, bool skipSmoothing) {
    KX_SET(setMaxEnvAndOutput(v, output, skipSmoothing));
}
double KXSliderControl::maxEnv() const { KX_GET(maxEnv(), 0.0); }
// Both ends travel in one model call. Moving an envelope from 0.1–0.2 to 0.6–0.8 with separate
// calls, low end first, would ask the model for 0.6–0.2 in between.
void KXSliderControl::setMinEnvMaxEnv(double lo, double hi, bool output, bool skipSmoothing) {
    KX_SET(setMinEnvMaxEnv(lo, hi, output, skipSmoothing));
}
void KXSliderControl::setRangedMinEnv(double r, bool output) { KX_SET(setRangedMinEnv(r, output)); }
void KXSliderControl::setRangedMaxEnv(double r, bool output) { KX_SET(setRangedMaxEnv(r, output)); }
void KXSliderControl::setRangedMinEnvRangedMaxEnv(double lo, double hi, bool output, bool skipSmoothing) {
    KX_SET(setRangedMinEnvRangedMaxEnv(lo, hi, output, skipSmoothing));
}
double KXSliderControl::rangedMinEnv() const { KX_GET(rangedMinEnv(), 0.0); }
double KXSliderControl::rangedMaxEnv() const { KX_GET(rangedMaxEnv(), 0.0); }
void KXSliderControl::resetMinEnv(bool skipSmoothing) { KX_SET(resetMinEnv(skipSmoothing)); }
void KXSliderControl::resetMaxEnv(bool skipSmoothing) { KX_SET(resetMaxEnv(skipSmoothing)); }
void KXSliderControl::setMinEnvFromCurrent(bool skipSmoothing) { KX_SET(setMinEnvFromCurrent(skipSmoothing)); }
void KXSliderControl::setMaxEnvFromCurrent(bool skipSmoothing) { KX_SET(setMaxEnvFromCurrent(skipSmoothing)); }

void KXSliderControl::setMinRange(double v) { KX_SET(setMinRange(v)); }
double KXSliderControl::minRange() const { KX_GET(minRange(), 0.0); }
void KXSliderControl::setMaxRange(double v) { KX_SET(setMaxRange(v)); }
double KXSliderControl::maxRange() const { KX_GET(maxRange(), 0.0); }
void KXSliderControl::setSliderName(const std::string& name) { KX_SET(setSliderName(name)); }
std::string KXSliderControl::sliderName() const { KX_GET(sliderName(), std::string()); }
void KXSliderControl::setSliderMode(int64_t mode) { KX_SET(setSliderMode(mode)); }
int64_t KXSliderControl::sliderMode() const { KX_GET(sliderMode(), int64_t(0)); }
void KXSliderControl::setSMPTEMode(bool flag) { KX_SET(setSMPTEMode(flag)); }
void KXSliderControl::setSMPTEFPS(double fps) { KX_SET(setSMPTEFPS(fps)); }

Ref<SliderUIObjectMark> KXSliderControl::createMarkWithRangedValue(double ranged) {
    KX_GET(createMarkWithRangedValue(ranged), nullptr);
}
void KXSliderControl::deleteAllMarks() { KX_SET(deleteAllMarks()); }
// Takes a ranged value, whereas the next and previous searches below take a normalized one;
// convertRangedToVal and convertValToRanged go between the two scales.
Ref<SliderUIObjectMark> KXSliderControl::findMarkClosestToRangedVal(double ranged, double proximity) const {
    KX_GET(findMarkClosestToRangedVal(ranged, proximity), nullptr);
}
Ref<SliderUIObjectMark> KXSliderControl::findNextMarkForVal(double normalized) const {
    KX_GET(findNextMarkForVal(normalized), nullptr);
}
Ref<SliderUIObjectMark> KXSliderControl::findPrevMarkForVal(double normalized) const {
    KX_GET(findPrevMarkForVal(normalized), nullptr);
}

#undef KX_SET
#undef KX_GET
