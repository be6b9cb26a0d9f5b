#pragma once
// The slider model: a normalised value (0..1) kept inside an envelope (minEnv..maxEnv), shown,
// sent and set in a display range (minRange..maxRange) through a linear (0) or logarithmic (1)
// curve. Every change passes one value setter with a fixed order of effects: clamp, texts and
// views, the item action (output flag), then - for every change of the value, with or
// without output - the data senders, the echo to the receivers and the mark echo.
//
// Input arrives from the mouse, from receivers (with per-source last values, soft takeover and
// smoothing) and from the owner's code, on any thread. The value, envelope and range are plain
// atomics (the last store wins); smoothing is guarded by smoothLock_, the display modes by
// valDisplayModeLock_, never held across a call out. Non-finite input is ignored and every
// conversion answers a finite number, so no NaN reaches hosts, MIDI or DMX.
//
// The class holds the registry of live sliders (SliderModelProtocol::sliderArray), the
// soft-takeover and smoothing settings (user defaults) and the shared colour theme.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/control/ground/SliderModelProtocol.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/base/UIObjectText.h"
#include "app/uiobjects/slider/SliderColorTheme.h"
#include "app/uiobjects/slider/SliderFloatNodeReceiver.h"
#include "app/uiobjects/slider/SliderInspectorHook.h"
#include "app/uiobjects/slider/SliderUIObjectMark.h"
#include "app/uiobjects/slider/SliderUIObjectPreset.h"

class KXWorkerGroup;
class SliderUIObject;
struct SliderBadgeDict;
namespace ui {
class Image;
}

// What a slider's delegate may hear (all optional).
class KXSliderDelegateProtocol {
public:
    virtual ~KXSliderDelegateProtocol() = default;
    // 1 envelope minimum, 2 envelope maximum, 3 marks.
    virtual void sliderPropertyDidChange(SliderUIObject* slider, int property) {}
    virtual void sliderReceiverEnableDidChange(SliderUIObject* slider) {}
    virtual bool isReceiverPathSafeForSlider(FloatNodeReceiver* receiver, const std::string& path,
                                             SliderUIObject* slider) {
        return true;
    }
    virtual void inspectDidChange(SliderUIObject* slider) {}
};

// A slider control waiting for an offscreen render (the controls' class-wide render queue).
class SliderRenderTarget : public Object {
public:
    virtual bool drawsInGL() const = 0;
    virtual bool needsRender() const = 0;
    virtual void renderToBitmap() = 0;
    virtual bool renderedNeedsDisplay() const = 0;
    // Main thread only.
    virtual void setNeedsDisplay(bool flag) = 0;
    static const Ref<MutNRLockArray<SliderRenderTarget>>& renderQueue();
};

// Class-wide settings (the user defaults "sliderSmoothing", "sliderSoftTakeover...").
extern std::atomic<double> gSliderSmoothing;
extern std::atomic<double> gSliderSoftTakeoverTolerance;
extern std::atomic<double> gSliderSoftTakeoverDSTolerance;
extern std::atomic<bool> gSliderMarksLocked;

class SliderUIObject : public KXUIObject, public SliderModelProtocol, public SliderFloatReceiverTargetDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<SliderUIObject> make();

    void prepareToBeDeleted() override;
    std::string description() const override;

    // ---- value
    double value() const override { return value_.load(); }
    double doubleValue() const override { return value(); }
    bool hasDoubleValue() const override { return true; }
    double floatValue() const { return value(); }
    int64_t intValue() const { return static_cast<int64_t>(value()); }
    bool boolValue() const { return value() >= 0.5; }
    double rangedValue() const { return convertValToRanged(value()); }
    // Inside an action that a set of this slider runs on this thread: the value that set gave,
    // which another thread's later set (a player's time following the movie) does not change.
    // Elsewhere the value.
    double outputValue() const;
    double rangedOutputValue() const { return convertValToRanged(outputValue()); }
    double defaultValue() const { return defaultValue_.load(); }
    void setDefaultValue(double v) { defaultValue_.store(v); }
    double lastInputValue() const { return lastInputValue_.load(); }

    void setDoubleValue(double v) { setDoubleValueAndOutput(v, true, false); }
    void setDoubleValue(double v, bool output) { setDoubleValueAndOutput(v, output, false); }
    void setFloatValue(double v) { setDoubleValue(v); }
    void setFloatValue(double v, bool output) { setDoubleValue(v, output); }
    void setIntValue(int64_t v, bool output = true) { setDoubleValue(static_cast<double>(v), output); }
    void setBoolValue(bool v) { setDoubleValue(v ? 1.0 : 0.0); }
    void setValueWithRangedValue(double r, bool output = true) { setValueWithRangedValue(r, output, false); }
    void setValueWithRangedValue(double r, bool output, bool skipSmoothing);
    // The one value setter.
    void setDoubleValueAndOutput(double v, bool output, bool skipSmoothing);
    void setFloatValueAndOutput(double v, bool output) override { setDoubleValue(v, output); }

    // ---- envelope
    double minEnv() const override { return minEnv_.load(); }
    double maxEnv() const override { return maxEnv_.load(); }
    double rangedMinEnv() const { return convertValToRanged(minEnv()); }
    double rangedMaxEnv() const { return convertValToRanged(maxEnv()); }
    void setMinEnv(double v, bool output = true) { setMinEnvAndOutput(v, output, false); }
    void setMaxEnv(double v, bool output = true) { setMaxEnvAndOutput(v, output, false); }
    void setMinEnvAndOutput(double v, bool output, bool skipSmoothing);
    void setMaxEnvAndOutput(double v, bool output, bool skipSmoothing);
    void setMinEnvMaxEnv(double lo, double hi, bool output, bool skipSmoothing);
    void setRangedMinEnv(double r, bool output = true) { setMinEnv(convertRangedToVal(r), output); }
    void setRangedMaxEnv(double r, bool output = true) { setMaxEnv(convertRangedToVal(r), output); }
    void setRangedMinEnvRangedMaxEnv(double lo, double hi, bool output = true, bool skipSmoothing = false) {
        setMinEnvMaxEnv(convertRangedToVal(lo), convertRangedToVal(hi), output, skipSmoothing);
    }
    void resetMinEnv(bool skipSmoothing = false) { setMinEnvAndOutput(0, true, skipSmoothing); }
    void resetMaxEnv(bool skipSmoothing = false) { setMaxEnvAndOutput(1, true, skipSmoothing); }
    void setMinEnvFromCurrent(bool skipSmoothing = false) { setMinEnvAndOutput(value(), true, skipSmoothing); }
    void setMaxEnvFromCurrent(bool skipSmoothing = false) { setMaxEnvAndOutput(value(), true, skipSmoothing); }
    bool envCausesValOutput() const { return envCausesValOutput_.load(); }
    void setEnvCausesValOutput(bool flag) { envCausesValOutput_.store(flag); }

    // ---- display range and curve
    double minRange() const { return minRange_.load(); }
    double maxRange() const { return maxRange_.load(); }
    // Non-finite bounds are ignored.
    void setMinRange(double v);
    void setMaxRange(double v);
    int64_t sliderMode() const { return sliderMode_.load(); }
    void setSliderMode(int64_t mode);
    double convertValToRanged(double n) const override;
    double convertRangedToVal(double r) const override;
    bool hasConvertRangedToVal() const override { return true; }
    bool hasConvertValToRanged() const override { return true; }
    // The pure curve functions; always finite for finite input.
    static double valToRanged(int64_t mode, double n, double lo, double hi);
    static double rangedToVal(int64_t mode, double r, double lo, double hi);
    double fillValue() const { return fillValue_.load(); }
    void setFillValue(double v);
    bool lockUIFlag() const { return lockUIFlag_.load(); }
    void setLockUIFlag(bool flag);

    // ---- default state
    bool defaultState() const override;
    void resetToDefaultAndOutput(bool output) override;

    // ---- receivers and input
    Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled) override;
    Ref<KXNodeReceiver> createNewReceiver() override;
    void deleteReceiverAtIndex(int32_t index) override;
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override;
    void sliderFloatReceiverTargetChanged(SliderFloatNodeReceiver*) override;
    void dataSourceDropHappened(const Value& dict) override;
    bool skipReceivedValBecauseMouseDown() const override;
    bool skipReceivedValBecauseMouseDownOrNotVisible() const override;
    double lastReceivedValue() const { return lastReceivedValue_.load(); }
    double lastReceivedMIDIOSCValue() const override { return lastReceivedMIDIOSCValue_.load(); }
    double lastReceivedDSValue() const override { return lastReceivedDSValue_.load(); }
    double lastReceivedMouseValue() const { return lastReceivedMouseValue_.load(); }
    void setLastReceivedMouseValue(double v, bool skipSmoothing = false);
    bool softTakeoverFlag() const override { return softTakeoverFlag_.load(); }
    void setSoftTakeoverFlag(bool flag) override;
    bool hasTickWork() const override;
    int64_t enabledReceiverSrcMask() const override { return KXUIObject::enabledReceiverSrcMask(); }

    // ---- smoothing
    void evalSmoothing() override;
    double smoothDuration() const;
    void setSmoothDuration(double seconds);
    bool smoothUseGlobalDuration() const;
    void setSmoothUseGlobalDuration(bool flag);
    bool sliderMayBeSmoothing() const;
    bool hasAtLeastOneEnabledNumFX() const;
    static void setSliderGlobalSmooth(double seconds);
    void _sliderGlobalSmoothChangedFrom(double from, double to);
    // The clock smoothing reads (seconds, monotonic); tests install their own.
    using Clock = std::function<double()>;
    static void setSmoothingClock(Clock clock);

    // ---- senders and echo
    Ref<DataSender> createNewSender() override;
    void deleteSenderAtIndex(int32_t index) override;
    void senderDetailsChanged(const Ref<DataSender>&) override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override {
        return OSCSenderType::Bool | OSCSenderType::Int | OSCSenderType::Float;
    }
    void pushValueToSenders(double v);
    void echoValueToReceivers(double v, int32_t target);

    // ---- marks
    // The marks a slider holds; those past it are left out (one log line a load).
    static constexpr size_t kMaxMarks = 10000;
    const Ref<MutLockArray<SliderUIObjectMark>>& markArray() const { return markArray_; }
    std::vector<double> markValues() const override;
    std::optional<double> findMarkClosestToVal(double normalized, double proximity) const override;
    Ref<SliderUIObjectMark> createNewMark();
    // nullptr when the slider holds kMaxMarks already.
    Ref<SliderUIObjectMark> createMarkWithRangedValue(double ranged);
    // Marks at these values, added at once and sorted once.
    void createMarksWithRangedValues(const std::vector<double>& ranged);
    void deleteAllMarks();
    void deleteMarkAtIndex(int32_t index);
    void deleteMark(const Ref<SliderUIObjectMark>& mark);
    void inspectMarkAtIndex(int64_t index);
    void sortMarkArray();
    void autoSpaceMarks();
    Ref<SliderUIObjectMark> findMarkToSnapToFromVal(double normalized, const UIObjectViewProtocol* view) const;
    Ref<SliderUIObjectMark> findMarkClosestToRangedVal(double ranged, double proximity) const;
    Ref<SliderUIObjectMark> findMarkObjectClosestToVal(double normalized, double proximity) const;
    Ref<SliderUIObjectMark> findNextMarkForVal(double normalized) const;
    Ref<SliderUIObjectMark> findPrevMarkForVal(double normalized) const;
    void lockMarks();
    void unlockMarks();
    static void classLockMarks();
    static void classUnlockMarks();
    void markUpdated();
    int32_t echoMarkNoteOnVel() const { return echoMarkNoteOnVel_.load(); }
    int32_t echoMarkNoteOffVel() const { return echoMarkNoteOffVel_.load(); }
    void setEchoMarkNoteOnVel(int32_t v);
    void setEchoMarkNoteOffVel(int32_t v);
    void echoSliderMarks();
    void resendLastEchoMsg();
    void tellDelegateProperty(int property);

    // ---- presets
    Ref<KXUIObjectPreset> createNewPreset() override;
    void deletePresetAtIndex(int32_t index) override;
    void presetUpdated(const Ref<KXUIObjectPreset>& preset) override;
    void presetTriggered(const Ref<KXUIObjectPreset>& preset) override;
    int32_t localPresetUpdateFlag() const { return localPresetUpdateFlag_.load(); }
    void setLocalPresetUpdateFlag(int32_t mask) { localPresetUpdateFlag_.store(mask); }

    // ---- snapshots
    Value createLocalSnapshot() override;
    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;
    void loadSenderSnapArray(const Value& array) override;
    void loadReceiverSnapArray(const Value& array) override;
    static bool _isB7SnapDict(const Value& dict);
    // null when the dictionary is not of the older format.
    static Value _convertB7SnapDict(const Value& dict);

    // ---- texts and display modes
    std::optional<std::string> displayStringForNormalizedValue(double n) const;
    std::optional<std::string> displayValueString() const;
    std::optional<std::string> inspectorStringForNormalizedValue(double n) const;
    std::optional<std::string> inspectorValueString() const;
    std::optional<std::string> inspectorMinString() const;
    std::optional<std::string> inspectorMaxString() const;
    bool SMPTEMode() const;
    void setSMPTEMode(bool flag);
    double SMPTEFPS() const override;
    bool hasSMPTEFPS() const override { return SMPTEMode(); }
    void setSMPTEFPS(double fps);
    bool clockMode() const;
    void setClockMode(bool flag);
    int32_t clockDivisions() const;
    void setClockDivisions(int32_t v);
    int32_t clockSubDivisions() const;
    void setClockSubDivisions(int32_t v);
    std::string sliderName() const;
    void setSliderName(const std::optional<std::string>& name);
    const Ref<UIObjectText>& sliderNameText() const { return sliderNameText_; }
    const Ref<UIObjectText>& sliderNameGLText() const { return sliderNameGLText_; }
    const Ref<UIObjectText>& envText() const { return envText_; }
    const Ref<UIObjectText>& valueText() const { return valueText_; }
    const Ref<UIObjectText>& valueGLText() const { return valueGLText_; }
    void setUIItemDescription(const std::string& description) override;
    void _pushUIItemDescriptionToReceivers(const std::string& description) override;
    // The decimal separator of inspector texts ("." unless set).
    static void setInspectorDecimalSeparator(char separator);

    // ---- colours and inspection
    Value getPartialRelevantColorDict() const override;
    Value getRelevantColorDict() const override;
    // The image of this slider's colour set (nullptr for an empty set).
    Ref<ui::Image> getRelevantBadgeImageFromDict(const SliderBadgeDict& badges) const;
    void redrawNotification() override;
    void setInspected(bool flag) override;
    void addView(const Ref<UIObjectViewProtocol>& view) override;
    void removeView(const Ref<UIObjectViewProtocol>& view) override;
    bool isOpaque() const { return true; }
    void applyTextColors();
    void colorPresetSprites();
    static SliderInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<SliderUIObject>& slider);
    static void inspectThisObjectToo(const Ref<SliderUIObject>& slider);
    static void uninspectThisObject(const SliderUIObject* slider);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();
    // One render pass: the slider controls that need it render on a few worker threads (made
    // by the first pass) while the calling thread waits, then the other render targets.
    static void _renderAllSliders();
    // The render passes' workers (nullptr before the first pass).
    static Ref<KXWorkerGroup> renderWorkers();
    // Joins the render passes' workers (after the last pass, at tear-down); later passes render
    // on their calling thread.
    static void stopRenderWorkers();
    // Reads the settings and the colour theme from the user defaults (done once at first use).
    static void loadClassSettings(const UserDefaults& defaults);

protected:
    SliderUIObject() = default;
    void generalInit() override;

private:
    static std::string formatTwoDecimals(double v);
    void setRangeBound(std::atomic<double>& bound, double v);
    void storeEnvelopeBound(std::atomic<double>& bound, double next, int32_t which, bool output, bool skipSmoothing);
    void setEchoVelocity(std::atomic<int32_t>& field, int32_t v);
    // Turns one display mode on or off; turning it on turns the other off.
    void setDisplayMode(bool& mode, bool& other, bool flag);
    void refreshInspector() const;
    void refreshInspectorTables() const;
    void updateValueTexts();
    void updateEnvText();
    void afterEnvelopeChange(bool output, bool skipSmoothing);
    Ref<KXSliderDelegateProtocol> sliderDelegate() const;
    void loadEnvelopeFromSnapshot(const Value& snap);
    void loadMarksFromSnapshot(const Value& snap);
    // Adds marks made for this slider and sorts the marks once; logs how many were left out.
    void addMarks(std::vector<Ref<SliderUIObjectMark>> marks, size_t leftOut);
    static void classInit();

    std::atomic<double> value_{0.5}, defaultValue_{0.5}, lastInputValue_{0.5}, lastOutputValue_{0.5};
    std::atomic<double> lastReceivedValue_{-1}, lastReceivedMIDIOSCValue_{-1}, lastReceivedDSValue_{-1};
    std::atomic<double> lastReceivedMouseValue_{-1};

    mutable std::mutex smoothLock_;  // the smoothing fields
    bool smoothFlag_ = false;
    double smoothDestVal_ = 0.5;
    bool smoothUseGlobalDuration_ = false;
    double smoothDuration_ = 0;
    std::optional<double> smoothStart_;  // the stopwatch: its start time, once created
    double smoothLastTimeChecked_ = 0;

    std::atomic<double> minEnv_{0}, maxEnv_{1}, minRange_{0}, maxRange_{1}, fillValue_{0};
    std::atomic<int64_t> sliderMode_{0};

    mutable std::mutex valDisplayModeLock_;  // the display-mode fields
    bool SMPTEMode_ = false;
    double SMPTEFPS_ = 0;
    bool clockMode_ = false;
    int32_t clockDivisions_ = 4;
    int32_t clockSubDivisions_ = 4;

    Ref<MutLockArray<SliderUIObjectMark>> markArray_ = MutLockArray<SliderUIObjectMark>::make();
    mutable std::mutex nameLock_;
    std::string sliderName_ = "Slider Name";
    Ref<UIObjectText> sliderNameText_, sliderNameGLText_, envText_, valueText_, valueGLText_;

    std::atomic<bool> lockUIFlag_{false};
    std::atomic<bool> envCausesValOutput_{true};
    std::atomic<bool> softTakeoverFlag_{false};
    std::atomic<int32_t> localPresetUpdateFlag_{31};
    std::atomic<int32_t> echoMarkNoteOnVel_{127}, echoMarkNoteOffVel_{0};
    std::mutex lastMarkLock_;
    WeakRef<SliderUIObjectMark> lastMark_;
    NotificationToken redrawToken_;
};
