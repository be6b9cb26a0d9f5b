#pragma once
// The LUT effects: "LUT" applies one cube LUT (A) to the frame, "LUTMixer" applies two (A and
// B) and mixes the results. Each LUT is chosen from a pop-up of the loaded LUTs (the identity
// LUT first); every list reload refills the pop-ups and picks the same files again.
//
// The render holds its own references to the chosen LUTs from the moment it reads them until
// it ends, so a reload that drops the old list cannot free a texture in use. A LUT that failed
// to load is no LUT: its pop-up item is marked and choosing it passes the frame through.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/effects/core/VidFXObject.h"
#include "app/effects/luts/KXCubeLUT.h"
#include "app/effects/luts/LUTISFGLScene.h"
#include "platform/foundation/NotificationCenter.h"

struct LUTPopUpItem {
    std::string title;  // file name without extension (the identity LUT: its title)
    std::optional<std::string> path;
    bool failed = false;  // shown with kLUTFailedMark after the title
    bool operator==(const LUTPopUpItem&) const = default;
};
inline constexpr const char* kLUTFailedMark = " (failed to load)";

class KXLUTEffect : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    int lutCount() const { return int(slots_.size()); }
    std::vector<LUTPopUpItem> popUpItems() const;
    // The title an item shows (with the failure mark).
    static std::string shownTitle(const LUTPopUpItem& item);
    // The selected item of pop-up slot (0: A, 1: B), -1 when none.
    int selectedItem(int slot) const;
    // The pop-up's action: the item's LUT becomes the slot's choice. False (choice unchanged)
    // for an index outside the items or an item whose file is no longer listed.
    bool selectItem(int slot, int index);
    Ref<KXCubeLUT> lut(int slot) const;
    // Refills the pop-ups from the LUT list (selection: the item of the chosen LUT's path).
    void populateLUTPUB();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;
    const Ref<LUTISFGLScene>& lutScene() const { return lutScene_; }
    // Moves with every change of a chosen LUT or the mix, so a repeated frame shows it.
    uint64_t parameterGeneration() const override { return lutGeneration_.load(); }

protected:
    KXLUTEffect(const Ref<gl::Context>& context, int slots, const char* name, const char* shader)
        : context_(context), slots_(size_t(slots)), name_(name), shader_(shader) {}
    bool init() override;
    void processFrame(KXFrame& frame, double a) override;
    // Sets the scene's inputs other than the LUTs before a render.
    virtual void prepareScene(LUTISFGLScene&) {}
    // Makes what renders (the LUT scene with the shader resource); false when it cannot.
    virtual bool makeRenderer();
    // The chosen LUTs, A first, held by the caller for a whole render (a reload may drop the list).
    std::vector<Ref<KXCubeLUT>> heldLUTs() const;
    const char* shaderName() const { return shader_; }
    void noteLUTSettingChanged() { lutGeneration_.fetch_add(1); }

    Ref<gl::Context> context_;

private:
    struct Slot {
        Ref<KXCubeLUT> lut;
        int selected = -1;
    };
    static const char* snapKey(int slot) { return slot == 0 ? "lutAPUB" : "lutBPUB"; }

    mutable std::mutex lutLock_;  // slots_, items_
    std::vector<Slot> slots_;
    std::vector<LUTPopUpItem> items_;
    std::mutex renderLock_;  // the scene's render
    Ref<LUTISFGLScene> lutScene_;
    NotificationToken reloadToken_;
    std::atomic<uint64_t> lutGeneration_{0};
    const char* name_;
    const char* shader_;
};

class KXLUT : public KXLUTEffect {
    friend struct ::ObjectFactory;

public:
    // nullptr (logged) without a context or below 1 x 1.
    static Ref<KXLUT> initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size);
    Ref<VidFXObject> copyEffect() override;

protected:
    explicit KXLUT(const Ref<gl::Context>& context) : KXLUTEffect(context, 1, "LUT", "3DLUT") {}
};

class KXLUTMixer : public KXLUTEffect {
    friend struct ::ObjectFactory;

public:
    static Ref<KXLUTMixer> initWithSharedContext(const Ref<gl::Context>& context, gfx::Size size);
    Ref<VidFXObject> copyEffect() override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The mix between LUT A (0) and LUT B (1), clamped to 0...1.
    double mix() const { return mix_.load(); }
    void setMix(double v);

protected:
    explicit KXLUTMixer(const Ref<gl::Context>& context) : KXLUTEffect(context, 2, "LUTMixer", "3DLUTMixer") {}
    void prepareScene(LUTISFGLScene& scene) override;

private:
    std::atomic<double> mix_{0.5};
};
