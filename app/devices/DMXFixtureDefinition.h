#pragma once
// What the DMX fixtures plug-in writes: the fixture's channel count N, its modes, the universe
// layouts, the chosen mode and the control values that changed since the last send pass. It
// holds no view, so the manager's send thread may hold it (and drop it) while it writes.
//
// Values arrive from the panel (a UI builder, drained by each pass) or from trigger on any
// thread; pushValuesToPorts runs on the send thread; the definition is edited on the main thread.

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/DMXFixtureModel.h"
#include "app/devices/J5DMXManager.h"

class UIBuilder;

// One control's value as the writer takes it.
struct DMXFixtureValue {
    enum Kind { Number, Index, Color } kind = Number;
    double number = 0;   // buttons, sliders: 0-1, clamped when written, NaN as 0
    int64_t index = -1;  // pop-ups: the selected item, -1 for none (writes nothing)
    double rgb[3] = {0, 0, 0};
    static DMXFixtureValue ofNumber(double v) { return {Number, v, -1, {0, 0, 0}}; }
    static DMXFixtureValue ofIndex(int64_t i) { return {Index, 0, i, {0, 0, 0}}; }
    static DMXFixtureValue ofColor(double r, double g, double b) { return {Color, 0, -1, {r, g, b}}; }
};

class DMXFixtureDefinition : public Object, public DMXSendPassWriter {
    friend struct ::ObjectFactory;

public:
    // Registers itself with the DMX managers' send passes (held weakly).
    static Ref<DMXFixtureDefinition> make();
    // Stops writing; returns once a pass under way has finished.
    void prepareToBeDeleted() override;

    // 4 channels, "Default Mode" of "Element 1-4", one layout of 2 fixtures on output 0 at 0.
    void resetToDefault();
    int numberOfChannels() const { return numberOfChannels_.load(); }
    // N outside 1-512 is refused with a log line. Resets every mode to N "Element %d".
    bool setNumberOfChannels(int64_t n);

    std::vector<Ref<DMXFixtureMode>> fixtureModes() const;
    void addFixtureMode(const Ref<DMXFixtureMode>& mode);
    // Never the last mode; false when refused or not found.
    bool removeFixtureMode(const Ref<DMXFixtureMode>& mode);
    std::vector<Ref<DMXUniverseLayout>> universeLayouts() const;
    void addUniverseLayout(const Ref<DMXUniverseLayout>& layout);
    void removeUniverseLayout(const Ref<DMXUniverseLayout>& layout);
    // The mode the writer and the panel use (the modes pop-up's index; out of range: the first).
    void setSelectedModeIndex(int index) { selectedMode_.store(index); }
    int selectedModeIndex() const { return selectedMode_.load(); }
    Ref<DMXFixtureMode> selectedMode() const;

    // A control's new value under its key, for the next pass.
    void trigger(const std::string& key, const DMXFixtureValue& value);
    // The panel whose items used since the last pass each pass takes (held weakly): toggles and
    // sliders as numbers, pop-ups as the chosen index, colours as RGB; other kinds are ignored.
    void setUIBuilder(const Ref<UIBuilder>& builder);

    void portsWillSend(J5DMXManager& manager) override;
    // One pass over the given outputs (the manager's dedicated outputs, in order).
    void pushValuesToPorts(const std::vector<Ref<J5DMXPort>>& outputs);

    // One layout's fixtures into a universe's bytes, from the values of one pass.
    struct Step {
        int64_t dataType;
        int64_t colorMode;
        int64_t repeatCount;
        const DMXFixtureValue* value;  // nil: no new value this pass
    };
    static void writeFixtures(std::array<uint8_t, 512>& bytes, int startChannel, int fixtureCount, int n,
                              const std::vector<Step>& steps);

    // {"N", "modes": [{"label", "descriptions": [...]}], "layouts": [...]}.
    Value createSnapshot() const;
    // Refuses (with a log line, keeping the definition) anything without a valid N and at least
    // one valid mode; layouts out of range are clamped or dropped.
    bool loadSnapshot(const Value& snap);

protected:
    DMXFixtureDefinition() = default;

private:
    std::atomic<int> numberOfChannels_{4};
    std::atomic<int> selectedMode_{0};
    mutable std::mutex lock_;  // modes_, layouts_
    std::vector<Ref<DMXFixtureMode>> modes_;
    std::vector<Ref<DMXUniverseLayout>> layouts_;
    std::mutex triggeredLock_;
    std::map<std::string, DMXFixtureValue> triggered_;
    WeakRef<UIBuilder> uiBuilder_;  // triggeredLock_
    std::mutex passLock_;           // one pass at a time; teardown waits on it
    bool stopped_ = false;          // passLock_
};
