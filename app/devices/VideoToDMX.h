#pragma once
// The "Video To DMX" plug-in: 44 times a second on a thread of its own it takes the latest frame
// of the chosen tap, crops it (the "Crop Video Src" rectangle), shrinks it on the GPU to a small
// grid (8 x 6 by default), reads the grid back through a pixel-buffer stream and writes it into
// consecutive dedicated DMX outputs (videotodmx::writeFrame); the grid is also published as a
// tap named after the plug-in. The mapping settings are edited in "Video to DMX Inspector".
//
// Teardown marks the plug-in deleted, stops the thread and waits for a running tick before the
// taps and GPU nodes go. The settings are read by the tick under their lock.

#include <atomic>
#include <mutex>

#include "app/devices/DMXOutputChoice.h"
#include "app/devices/VideoToDMXMapping.h"
#include "app/elements/rectangle/RectangleElementDelegate.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/utility/SingleObjectInspector.h"

class ButtonUIObject;
class KXBuffer;
class KXTapReceive;
class KXTapSend;
class KXThreadLoop;
class PBOGLCPUStreamer;
class RectangleElement;
class SwizzleNode;
class KXPopUpButton;
class PopUpButtonUIObject;
class PopUpModelTapPopUp;
class VideoToDMX;
class VideoToDMXOptionsInspector;
namespace ui {
class PopUpButton;
class TextField;
}  // namespace ui

using VideoToDMXOptions = InspectedPart<VideoToDMX, VideoToDMXOptionsInspector>;

class VideoToDMX : public KXPlugin, public RectangleElementDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<VideoToDMX> make();
    void prepareToBeDeleted() override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;
    void setInspected(bool inspected) override;
    void setPluginName(const std::string& name) override;

    videotodmx::Settings settings() const;
    // Each setting through its bound (videotodmx); false when refused or clamped.
    bool setSetting(const std::string& key, int64_t value);
    int64_t portIndex() const { return output_.index(); }
    bool setPortIndex(int64_t index);
    gfx::Size copySize() const;
    // Each side 1-512.
    void setCopySize(double width, double height);
    void resFieldUsed();
    void rectangleElementUsed(RectangleElement* element) override;

    // One tick of the thread (tests call it too); false when it wrote nothing.
    bool threadProc();
    // The CPU half of a tick: a read-back grid into the outputs of the main DMX manager.
    bool writeGrid(const uint8_t* pixels, int width, int height);

    const Ref<KXTapReceive>& rTap() const { return rTap_; }
    Ref<KXTapSend> sTap() const;
    // The source tap's choice ("... -> Video Source"), kept filled by rTap.
    const Ref<PopUpButtonUIObject>& tapPopUp() const { return tapPopUp_; }
    const Ref<RectangleElement>& cropElement() const { return crop_; }
    const Ref<ButtonUIObject>& blackOutButton() const { return blackOut_; }
    const Ref<ui::TextField>& widthField() const { return widthField_; }
    const Ref<ui::TextField>& heightField() const { return heightField_; }
    const Ref<VideoToDMXOptions>& options() const { return options_; }
    void setViews(const Ref<ui::TextField>& width, const Ref<ui::TextField>& height);

protected:
    VideoToDMX();

private:
    void pushSizeToFields();
    std::atomic<bool> gone_{false};
    Ref<KXTapReceive> rTap_;
    Ref<PopUpButtonUIObject> tapPopUp_;
    Ref<PopUpModelTapPopUp> tapAdapter_;
    mutable std::mutex tapLock_;
    Ref<KXTapSend> sTap_;
    Ref<RectangleElement> crop_;
    Ref<ButtonUIObject> blackOut_;
    Ref<ui::TextField> widthField_, heightField_;
    Ref<SwizzleNode> swizzle_, colorSwizzle_;
    Ref<PBOGLCPUStreamer> stream_;
    Ref<KXThreadLoop> thread_;
    Ref<VideoToDMXOptions> options_;
    mutable std::mutex localLock_;  // settings_, copySize_
    videotodmx::Settings settings_;
    gfx::Size copySize_{8, 6};
    DMXOutputChoice output_;
};

// "Video to DMX Inspector": the read order, colour mode, start port, start channel, pixels per
// universe and padding of one plug-in at a time.
class VideoToDMXOptionsInspector : public SingleObjectInspector<VideoToDMXOptions> {
    friend struct ::ObjectFactory;

public:
    static Ref<VideoToDMXOptionsInspector> shared();
    bool refresh() override;
    // After the base: each pop-up takes "-> <its label>" of the description ("-> Read Start" ...).
    void setUIItemDescription(const std::string& description) override;
    void updatePortsMenu();
    // A pop-up's choice, by item index, for the setting of that key ("portIndex" for the port).
    void settingChosen(const char* key, long index);
    void textFieldUsed(ui::TextField* sender);
    std::string titleText() const { return title_; }

    // Item controls, not inspected on a click.
    Ref<KXPopUpButton> readStartButton, readDirectionButton, readWrapModeButton, startPortButton, colorSpaceButton;
    Ref<ui::TextField> startChannelField, pixelsPerUniverseField, pixelPaddingField;

protected:
    VideoToDMXOptionsInspector() = default;

private:
    void buildViews();
    Ref<VideoToDMX> plugin() const;
    std::string title_;
    NotificationToken setupToken_;
};
