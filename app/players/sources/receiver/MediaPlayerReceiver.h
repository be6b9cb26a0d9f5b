#pragma once
// The tap source: binds a tap consumer to the tap that carries the item's video (its
// receiverName), copies the tap's latest buffer into each frame and sizes the file player to
// the tap. The control strip's label shows the tap's name ("<No Src>" without one) and a button,
// shown for every kind of tap but shared-frame receivers, brings the tap's origin into view.
// The origins (layers, live inputs, plug-ins) live in the workspace inspector, above the players:
// the button reaches it through inspectTapOrigin, and the names of plug-ins and live inputs
// come through tapOwnerName.

#include <functional>
#include <mutex>
#include <optional>

#include "app/library/items/KXFileDelegateProtocol.h"
#include "app/players/fileplayer/MediaPlayer.h"
#include "app/render/taps/KXTapReceive.h"
#include "app/render/taps/TapCarrierProtocol.h"
#include "platform/foundation/Hook.h"

class MediaPlayerReceiver : public MediaPlayer, public TapReceiveDelegateProtocol, public KXFileDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    // Where a tap comes from, as the workspace inspector shows it.
    enum class TapOrigin { None, Layer, CaptureInput, Plugin, BMVideoInput, Display, Window, NDI };
    struct TapOriginTarget {
        TapOrigin origin = TapOrigin::None;
        std::string name;  // "" when the origin has no name
        bool operator==(const TapOriginTarget&) const = default;
    };
    // The origin of a publisher by its 16-bit type mask; None for a shared-frame receiver, an
    // effect output, an audio tap and no publisher.
    static TapOriginTarget tapOriginFor(const Ref<KXTapSend>& publisher);
    // Brings an origin into the workspace inspector (installed by the shell).
    static Hook<void(TapOrigin origin, const std::string& name)> inspectTapOrigin;
    // The name of a plug-in or live input that owns a tap (pluginName, JEXOName); nullopt for
    // an owner it does not know.
    static Hook<std::optional<std::string>(const Ref<Object>& owner)> tapOwnerName;

    static Ref<MediaPlayerReceiver> make();
    // The tap's strip (ReceiverPlayerStripView).
    Ref<ui::View> makeStripView() override;

    void prepareToBeDeleted() override;
    void loadFile(const Ref<KXFile>& item, const Value& attributes) override;
    void eject() override;
    void setPlayerSize(gfx::Size) override {}
    Ref<KXFrame> allocAndRenderFrame() override;
    // Also names the strip's button (through the label observer).
    void setUIItemDescription(const std::string& description) override;

    Ref<KXTapReceive> receiver() const { return receiver_; }
    Ref<KXFile> currentFile() const;
    // Refreshes the label and the button from the tap (on the main thread; queued from others).
    void updateCurrentLabel();
    void setReceiverLabel(const std::optional<std::string>& name, bool showShowInputButton);
    std::string currentLabel() const;
    bool showsInputButton() const;
    // Told on the main thread after the label, the button or the description changed (the
    // control strip).
    void setLabelObserver(std::function<void()> observer);
    // The show-input button's action (on the main thread; queued from others).
    void showInputButtonUsed(Object* sender);

    void tapReceiveChanged(KXTapReceive& receiver) override;

    void fileDidLoad(const Ref<KXFile>& item) override { fileDidChange(item); }
    void fileDidChange(const Ref<KXFile>& item) override;
    void fileWillBeDeleted(const Ref<KXFile>& item) override;
    int64_t statusForFile(const Ref<KXFile>& item) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    MediaPlayerReceiver();
    void finishInit();

private:
    void setCurrentFile(const Ref<KXFile>& item);
    static std::optional<std::string> receiverNameOf(const Ref<KXFile>& item);
    void notifyLabelObserver(const std::function<void()>& observer);

    Ref<KXTapReceive> receiver_;
    mutable std::mutex lock_;
    Ref<KXFile> currentFile_;
    std::string label_ = "<No Src>";
    bool showInputButton_ = false;
    std::function<void()> labelObserver_;
};
