#pragma once
// The Flash source's host: owns the renderer client (made with the first file) and the panel
// of controls built from the file's parameter list. A load runs as steps on a global queue and
// never waits on the caller's thread; a renderer that does not confirm the link or finish the
// load within loadTimeLimit() has the file unloaded (logged), and nothing is shown. Every
// render pass sends the controls used since the last one and takes the renderer's latest frame.

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/players/sources/flash/OffscreenViewWindowXPCRemote.h"
#include "platform/gl/Context.h"

class FlashHolder : public Object, public KXSnapshotProtocol {
    friend struct ::ObjectFactory;

public:
    // A control of the panel: a toggle (type 0), a momentary button (1), a slider (10, 0...1)
    // or a text (100), keyed by the parameter's name.
    struct Control {
        int64_t type = 0;
        std::string name;
        int32_t index = 0;
        Value value;
    };

    // nullptr (logged) without a context or with a side under 1.
    static Ref<FlashHolder> initWithFile(const std::string& path, const Ref<gl::Context>& context, gfx::Size size);
    static double loadTimeLimit();
    static void setLoadTimeLimit(double seconds);

    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }
    std::string filePath() const;
    Ref<OffscreenViewWindowXPCRemote> flashWindow() const;
    // An empty path unloads.
    void useFile(const std::string& path);
    void setSize(gfx::Size size);
    gfx::Size size() const;
    bool layerMode() const { return layerMode_.load(); }
    void setLayerMode(bool flag) { layerMode_ = flag; }
    // Builds the controls from the renderer's parameter list (any thread but the render
    // thread: it waits for the list).
    void populateUIBuilder();
    Ref<KXBuffer> allocAndRenderBuffer();

    // The panel.
    std::vector<Control> controls() const;
    // A control's action: the value is kept (events keep none) and sent with the next pass.
    // False for a name no control has or a value of the wrong type.
    bool controlUsed(const std::string& name, const Value& value = Value());
    // name → value of the controls that hold one; loading fires each control it sets. Values
    // loaded while a file's panel is still being built are kept and loaded once it is.
    Value panelValues() const;
    void loadPanelValues(const Value& values);

    Value createSnapshot() override { return Value(); }
    void loadSnapshot(const Value&) override {}

protected:
    FlashHolder(gfx::Size size) : size_(size) {}

private:
    void stepWaitForWindowToExist(uint64_t load, double deadline);
    void stepWaitForFileToFinishLoading(uint64_t load, double deadline);
    void giveUp(uint64_t load, const char* stage);
    void clearInterface();
    void buildControls(const Value& params);                             // under panelLock_
    bool useControlLocked(const std::string& name, const Value& value);  // under panelLock_
    void loadValuesLocked(const Value& values);                          // under panelLock_
    void dumpUIItemsToFlash();

    std::atomic<bool> deleted_{false};
    std::atomic<bool> layerMode_{false};
    mutable std::mutex renderLock_;  // the client, the size, the file and the render pass
    gfx::Size size_;
    std::string filePath_;
    uint64_t load_ = 0;  // counts loads; a step of an older one stops
    Ref<OffscreenViewWindowXPCRemote> flashWindow_;
    mutable std::mutex panelLock_;  // the controls and the ones used since the last pass
    std::vector<Control> controls_;
    std::set<std::string> triggered_;
    bool panelBuilding_ = false;  // a file is loading and its panel is not built yet
    Value pendingValues_;         // loaded meanwhile
};
