#pragma once
// The LUT effects: "LUT" applies one cube LUT (A) to the frame, "LUTMixer" applies two (A and
// B) and mixes the results. Each LUT is chosen from a pop-up model of the loaded LUTs (the
// identity LUT first; each item carries its LUT's path), the mixer's mix from a slider model, so
// receivers, presets and the inspector reach them; their snapshots are the effect's "lutAPUB",
// "lutBPUB" and "mixSlider". Every list reload refills the pop-ups and picks the same files again.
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

class PopUpButtonUIObject;
class SliderUIObject;

// The represented object of a LUT pop-up item.
class LUTItemObject : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<LUTItemObject> make(LUTPopUpItem item) { return makeObject<LUTItemObject>(std::move(item)); }
    const LUTPopUpItem& item() const { return item_; }
    std::string description() const override { return item_.path.value_or(item_.title); }

protected:
    explicit LUTItemObject(LUTPopUpItem item) : item_(std::move(item)) {}

private:
    LUTPopUpItem item_;
};

class KXLUTEffect : public VidFXObject {
    friend struct ::ObjectFactory;

public:
    int lutCount() const { return int(slots_.size()); }
    std::vector<LUTPopUpItem> popUpItems() const;
    // The title an item shows (with the failure mark).
    static std::string shownTitle(const LUTPopUpItem& item);
    // The pop-up model of slot (0: A, 1: B); nullptr for a slot the effect lacks.
    Ref<PopUpButtonUIObject> lutPopUp(int slot) const;
    // The selected item of pop-up slot (0: A, 1: B), -1 when none.
    int selectedItem(int slot) const;
    // Selects the pop-up's item with output. False (choice unchanged) for an index outside the
    // items or an item whose file is no longer listed.
    bool selectItem(int slot, int index);
    // The pop-up's action: the selected item's LUT becomes the slot's choice; a choice that
    // finds no listed LUT shows the LUT still in use again.
    void lutPopUpUsed(int slot);
    Ref<KXCubeLUT> lut(int slot) const;
    // Refills the pop-ups from the LUT list (selection: the item of the chosen LUT's path).
    void populateLUTPUB();

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void prepareToBeDeleted() override;
    void setUIItemDescription(const std::string& description) override;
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
        Ref<PopUpButtonUIObject> popUp;  // made by init, then never replaced
        // A choice loaded before the LUT folders were first read: loaded again once they are
        // (the chosen file may be listed then), and saved as it came meanwhile.
        Value pendingChoice;
    };
    static const char* snapKey(int slot) { return slot == 0 ? "lutAPUB" : "lutBPUB"; }
    // Selects, without output, the item of the slot's LUT in use (none when it is not listed).
    void showLUTInUse(int slot);
    // Loads a stored choice: the pop-up's snapshot, or the older {title, path} form.
    void loadLUTChoice(int slot, const Value& stored);
    void loadStoredChoice(int slot, const Value& stored);
    // The list came: refills the pop-ups, loads the pending choices and takes the chosen LUTs.
    void lutListReloaded();

    mutable std::mutex lutLock_;              // the slots' LUTs and pending choices, items_
    std::atomic<bool> loadingChoice_{false};  // a stored choice is being loaded
    std::vector<Slot> slots_;
    std::vector<LUTPopUpItem> items_;
    bool itemsLoaded_ = false;  // items_ came from a list read from the folders
    std::mutex renderLock_;     // the scene's render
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

    void prepareToBeDeleted() override;
    void setUIItemDescription(const std::string& description) override;

    // The mix between LUT A (0) and LUT B (1), clamped to 0...1: the mix slider's value.
    double mix() const { return mix_.load(); }
    // Moves the mix slider (with output).
    void setMix(double v);
    const Ref<SliderUIObject>& mixSlider() const { return mixSlider_; }

protected:
    explicit KXLUTMixer(const Ref<gl::Context>& context) : KXLUTEffect(context, 2, "LUTMixer", "3DLUTMixer") {}
    bool init() override;
    void prepareScene(LUTISFGLScene& scene) override;

private:
    void mixSliderUsed(const SliderUIObject& slider);

    Ref<SliderUIObject> mixSlider_;  // made by init, then never replaced
    std::atomic<double> mix_{0.5};
};
