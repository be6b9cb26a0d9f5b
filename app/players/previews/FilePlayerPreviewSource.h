#pragma once
// An asset preview's source played by a file player of its own (not in layer mode), with the
// player's source pop-up as its strip (a click on it inspects nothing).

#include <mutex>

#include "app/assets/AssetPreviewSource.h"

class FilePlayer;
class PopUpButtonUIObjectControl;

class FilePlayerPreviewSource : public AssetPreviewSource {
public:
    FilePlayerPreviewSource(gfx::Size size, const std::string& title);
    // Makes these the sources of every asset preview.
    static void installAsMaker();
    // Every live preview source stops playing and shows nothing (a shell's tear-down: the
    // sources it offered are gone; the process-wide asset inspectors keep their previews).
    static void ejectAll();

    Ref<KXFrame> allocAndRenderFrame() override;
    void renderUpkeep() override;
    bool playing() const override;
    bool useSourceNamed(const std::string& title) override;
    Ref<ui::View> strip(const gfx::Rect& frame) override;
    void setUIItemDescription(const std::string& description) override;
    void prepareToBeDeleted() override;

    const Ref<FilePlayer>& player() const { return player_; }
    Ref<PopUpButtonUIObjectControl> stripControl() const;

private:
    Ref<FilePlayer> player_;
    mutable std::mutex stripLock_;
    Ref<PopUpButtonUIObjectControl> strip_;  // under stripLock_
};
