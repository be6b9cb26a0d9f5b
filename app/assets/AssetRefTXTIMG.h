#pragma once
// An entry of the text and image source library: a composition that renders the text of a
// text file into a frame (a text source) or restyles a still image (an image source). Type 2 is
// a composition scene, type 13 a Vuo composition (text sources only); the resource name is
// the composition's path and the stored content the values of its parameter panel. The
// snapshot adds "isTXT" to the asset record. One shared inspector ("TXT/Img Src Asset
// Inspector") shows at most one of them at a time.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "app/assets/AssetRef.h"

class AssetRefTXTIMG : public AssetRef {
    friend struct ::ObjectFactory;

public:
    static constexpr int64_t kCompositionSceneType = 2;
    static constexpr int64_t kVuoType = 13;

    // A text source of that type.
    static Ref<AssetRefTXTIMG> createWithType(int64_t type);

    bool isTXT() const { return isTXT_.load(); }
    bool isIMG() const { return !isTXT(); }
    void setIsTXT(bool flag) { isTXT_.store(flag); }
    void setIsIMG(bool flag) { isTXT_.store(!flag); }

    // The record and "isTXT"; loading keeps the flag when the key is absent or no number.
    Value createSnapshot() const override;
    void loadSnapshot(const Value& snap) override;
    // Same type, unique ID, name, flags, description, categories, resource name, content and
    // text flag; a copy is never missing. Callers that keep it give it a new unique ID.
    Ref<AssetRefTXTIMG> copy() const;
    // "<AssetRefTXTIMG:type:name>"
    std::string description() const override;

    // The shared inspector (none without a window system); inspecting an asset first empties
    // the other asset kinds' inspectors.
    static void inspectThisObject(const Ref<AssetRefTXTIMG>& asset);
    static void uninspectThisObject(const Ref<AssetRefTXTIMG>& asset);
    static void uninspectAll();
    static Ref<AssetRefTXTIMG> firstInspectedObject();

    bool inspected() const { return inspected_.load(); }
    // Joins or leaves the shared preview; nothing when the value does not change.
    void setInspected(bool flag);
    // Uninspects the asset when it is shown.
    void prepareToBeDeleted() override;

protected:
    explicit AssetRefTXTIMG(int64_t type) : AssetRef(type) {}

private:
    std::recursive_mutex inspectLock_;
    std::atomic<bool> isTXT_{true}, inspected_{false};
};
