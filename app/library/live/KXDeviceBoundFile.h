#pragma once
// The base of items that stand for a live input of the project (a capture device, a display, a
// capture card): the item holds nothing of the input, which it looks up anew each time. Its
// status follows the input: missing while there is none, loaded and cached while it runs, else
// the load state's own. The status is a stored field, so every event that can change that
// answer stores it: the input's running changes and its list's reloads (which refresh the
// item), refresh, load, unload and the status re-evaluation. A missing item shows the stop
// glyph and recovers once an input of its identity is there again. The input names the tap a
// player binds to and is started when a player wants the item ready; the item never stops it.

#include <optional>
#include <vector>

#include "app/library/items/KXFile.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "app/video_io/LiveInput.h"
#include "platform/foundation/NotificationCenter.h"

class KXDeviceBoundFile : public KXFile, public TapCarrierProtocol {
public:
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool canBePreloaded() const override { return !isDeleted() && !deletedByForce(); }
    void threadedLoadMethod() override;
    void updateStatus() override;
    // Missing: tells the delegates, nothing else; present: changed and looked at again.
    void refresh() override;
    // The input keeps running, so the item may still read loaded and cached.
    void unload() override;
    // Whether the item's input is there.
    virtual bool devicePresent() const = 0;
    // The project's input for the item's path; nullptr without one.
    virtual Ref<LiveInput> videoInput() const = 0;
    // The status the input gives (missing without it, loaded and cached while it runs);
    // nullopt where the load state's own stands.
    std::optional<int64_t> inputStatus() const;
    // The input's in-app name: the tap a layer's player binds to.
    std::optional<std::string> receiverName() const override;
    // A player wants the item ready: the input starts.
    bool threadedCacheMethod() override;
    void prepareToBeDeleted() override;

protected:
    KXDeviceBoundFile() = default;
    // From generalInit: the input's running changes (`running`, object: the input) refresh the
    // item, and so does its list's reload (`reloaded`) when the input came or went.
    void observeInput(const char* running, const char* reloaded);
    // From generalInit: the kind's icon (an image of sourceicons), shown while not missing.
    void useDefaultIcon(const char* name);

private:
    // Stores the status, with the stop glyph while it is missing and the default icon otherwise.
    void store(int64_t status);
    Value::Data defaultIcon_;
    std::vector<NotificationToken> tokens_;
};
