#pragma once
// One row of a step sequencer: steps that all hold values of one type, the row values that give
// them meaning, and the node /<sequencer>/<track> the track publishes into. A track publishes a
// number, an index, a boolean, a colour (optionally also its components as sub-nodes) or a
// string, blending into the next step over the last `fadeTime` of each step. Each step can take
// its value from any node through its own receiver.
//
// Threads: publishing runs on "DSProc"; rows, steps, types and modes change on the main thread;
// step receivers call in on the thread that dispatched the value. Steps and rows are read one
// at a time or copied under their locks.

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/curves/KXWaveform.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Geometry.h"
#include "platform/osc/OSCNode.h"
#include "platform/ui/Color.h"

enum StepSequencerTrackType : int64_t {
    kSSTrackNumber = 1,
    kSSTrackIndex = 2,
    kSSTrackBoolean = 4,
    kSSTrackColor = 64,
    kSSTrackString = 128,
};
// Bits of a Color track's component sub-nodes: "R", "G", "B", "A" and "H", "S", "V", "A".
enum StepSequencerColorMode : int64_t { kSSColorRGBA = 1, kSSColorHSVA = 2 };

class StepSequencerTrack;
class StepSequencerStep;

class StepSequencerTrackDelegate {
public:
    virtual ~StepSequencerTrackDelegate() = default;
    virtual void trackDidChange(StepSequencerTrack& track) = 0;
    // The colour mode a track takes whenever it becomes a Color track.
    virtual int64_t defaultColorMode() const = 0;
};

class StepSequencerStep : public Object, public KXSnapshotProtocol, public FloatReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<StepSequencerStep> create();
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    double value() const { return value_.load(); }
    void setValue(double v) { value_.store(std::isfinite(v) ? v : 0); }
    bool active() const { return active_.load(); }
    void setActive(bool v) { active_.store(v); }
    bool locked() const { return locked_.load(); }
    void setLocked(bool v) { locked_.store(v); }
    void setDelegate(const Ref<StepSequencerTrack>& track);
    const Ref<FloatNodeReceiver>& valueReceiver() const { return receiver_; }
    void updateReceiverDescription();

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override;
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    StepSequencerStep() = default;

private:
    std::atomic<double> value_{0};
    std::atomic<bool> active_{true}, locked_{false};
    Ref<FloatNodeReceiver> receiver_;
    WeakRef<StepSequencerTrack> track_;
};

class StepSequencerTrack : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    // Bounds a snapshot or an edit may bring.
    static constexpr int kMaxSteps = 1024;
    static constexpr int kMaxRows = 1024;

    // nullptr without a node.
    static Ref<StepSequencerTrack> createWithNode(const Ref<OSCNode>& node);
    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    static const char* labelForType(int64_t type);
    static std::vector<ui::Color> factoryDefaultColorsArray();

    // A Color track takes its delegate's colour mode (none without a delegate).
    void switchToTrackType(int64_t type);
    int64_t trackType() const { return type_.load(); }
    void setNumberOfRows(int n);
    int numberOfRows() const;
    std::vector<Value> rowValues() const;
    // Replaces row `index` of a Color track with the colour (device RGB); false for another
    // type or a row that does not exist.
    bool setColorForRow(int index, const ui::Color& color);
    void setNumberOfSteps(int n);
    const Ref<MutLockArray<StepSequencerStep>>& steps() const { return steps_; }
    double valueForStepAtIndex(int index) const;

    // x runs from 0 to the number of steps; the step after the last is step 0.
    void publishValueForStepAtInterpolatedIndex(double x);
    void publishValueForStepAtIndex(int k) { publishValueForStepAtInterpolatedIndex(k); }
    void mutate();

    double fadeTime() const { return fadeTime_.load(); }
    void setFadeTime(double f);
    int64_t colorMode() const { return colorMode_.load(); }
    void setColorMode(int64_t mode);
    bool publishNormalizedValues() const { return normalized_.load(); }
    void setPublishNormalizedValues(bool v) { normalized_.store(v); }
    double mutateFactor() const { return mutateFactor_.load(); }
    void setMutateFactor(double v) { mutateFactor_.store(v); }
    double lastPublishedValue() const { return lastPublishedValue_.load(); }
    std::optional<ui::Color> lastPublishedColor() const;

    Ref<OSCNode> trackNode() const { return node_.lock(); }
    std::string trackName() const;
    void setUIItemDescription(const std::string& description);
    std::string uiItemDescription() const;
    void setDelegate(const WeakRef<StepSequencerTrackDelegate>& delegate) { delegate_ = delegate; }
    bool inspected() const { return inspected_.load(); }
    void setInspected(bool v) { inspected_.store(v); }
    bool vertexArrayNeedsUpdate() const { return needsUpdate_.load(); }
    void setVertexArrayNeedsUpdate(bool v) { needsUpdate_.store(v); }
    // The step grid's geometry for a rectangle in view pixels: 8 vertices (two quads, the held
    // part and the fade part) per step, positions and colours three floats each. Rebuilt on the
    // draw thread; the buffers are swapped whole.
    struct DrawColors {
        ui::Color filled, empty;
    };
    void updateVertexArrayTextureForRect(const gfx::Rect& r, const DrawColors& colors);
    Ref<KXGLVertexArray> trackVertexArray() const;
    Ref<KXGLVertexArray> colorVertexArray() const;

    // From the steps.
    void stepDidChange(StepSequencerStep&);
    void stepValueDidChange(StepSequencerStep&) { needsUpdate_.store(true); }
    std::string stepReceiverDescription() const;

protected:
    StepSequencerTrack() = default;

private:
    void tellDelegate();
    Value defaultRowForIndex(int k) const;
    bool rowFitsType(const Value& row) const;
    void syncSubNode(const char* key, bool wanted);

    WeakRef<StepSequencerTrackDelegate> delegate_;
    Ref<MutLockArray<StepSequencerStep>> steps_ = MutLockArray<StepSequencerStep>::make();
    mutable std::mutex rowsLock_;
    std::vector<Value> rows_;
    std::atomic<double> fadeTime_{0}, mutateFactor_{0.5};
    WeakRef<OSCNode> node_;
    std::atomic<int64_t> type_{kSSTrackIndex}, colorMode_{0};
    mutable std::mutex subNodesLock_;
    std::map<std::string, Ref<OSCNode>> subNodes_;
    std::atomic<bool> normalized_{true}, inspected_{false}, needsUpdate_{true}, deleted_{false};
    std::atomic<double> lastPublishedTime_{-1}, lastPublishedValue_{-1};
    mutable std::mutex colorLock_, descriptionLock_;
    std::optional<ui::Color> lastColor_;
    Ref<KXGLVertexArray> vertices_, colors_;  // under colorLock_
    std::string description_;
};
