#pragma once
// The video buffer: records the frames of one tap into memory (at most maxBuffers, 120 at
// first) and plays them back through its transport on its own output tap, named like the
// plug-in. Frames are held by reference, stamped with their arrival time; the play head shows
// the frame nearest in capture time. "Video Buffer Options" lists the frames and holds the
// buffer settings.
//
// Frames arrive on the thread that published them; the play head advances on the canvas
// upkeep thread (renderAllVBPlugins); the transport's duration and fields change on the main
// thread only; buttons and the inspector run on the main thread.

#include <atomic>
#include <functional>
#include <mutex>

#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/clocks/KXTransportControls.h"
#include "app/plugins/utility/SingleObjectInspector.h"
#include "app/render/taps/TapReceiveDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/LockedValue.h"
#include "platform/ui/TableView.h"

namespace ui {
class Button;
class PopUpButton;
class TextField;
}  // namespace ui
class ButtonUIObject;
class KXBuffer;
class KXTapReceive;
class KXTapSend;
class PopUpButtonUIObject;
class PopUpModelTapPopUp;

class VideoBufferArrayItem : public Object {
    friend struct ::ObjectFactory;

public:
    // nullptr for no buffer.
    static Ref<VideoBufferArrayItem> createWithBuffer(const Ref<KXBuffer>& buffer, double time);
    const Ref<KXBuffer>& buffer() const { return buffer_; }
    double time() const { return time_; }

protected:
    VideoBufferArrayItem(Ref<KXBuffer> buffer, double time) : buffer_(std::move(buffer)), time_(time) {}

private:
    Ref<KXBuffer> buffer_;
    double time_;
};

class VideoBufferArray : public Object, public InspectableObjectProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr int32_t kMostFrames = 100000;
    static Ref<VideoBufferArray> make();
    Ref<InspectorObject> inspectorInstance() const override;
    void setInspected(bool inspected) override { inspected_.store(inspected); }
    bool inspected() const override { return inspected_.load(); }

    // Appends a frame stamped `time` (the control clock's now by default) while fewer than
    // maxBuffers are held; answers whether it was kept.
    bool addBuffer(const Ref<KXBuffer>& buffer);
    bool addBuffer(const Ref<KXBuffer>& buffer, double time);
    void clearBuffers();
    const Ref<MutLockArray<VideoBufferArrayItem>>& bufferItems() const { return items_; }
    size_t bufferCount() const { return items_->count(); }
    double durationInSeconds() const;
    // How the play head picks a frame: the nearest (the earlier on a tie), or the last one
    // reached.
    enum Interpolation : int32_t { kNearest = 0, kHoldPrevious = 1 };
    // The frame for t seconds after the first. Frames play at their capture times, or one after
    // another at fps when that is above 0; the duration follows the same timing.
    Ref<KXBuffer> bufferForTimeFromBegining(double t) const;
    // The times of the frames from the first, for the frame table.
    std::vector<double> frameTimes() const;
    void removeFramesAtIndexes(const std::vector<size_t>& rows);

    int32_t maxBuffers() const { return maxBuffers_.load(); }
    // Kept within 1 ... kMostFrames.
    void setMaxBuffers(int32_t n);
    float fps() const { return fps_.load(); }
    void setFps(float fps);
    int32_t interpolationMode() const { return interpolationMode_.load(); }
    // Kept within the Interpolation values.
    void setInterpolationMode(int32_t mode);
    // Called (on the caller's thread) when the rate changes the playing time.
    void setTimingChangeHandler(std::function<void()> handler);
    bool clearBufferOnRecord() const { return clearBufferOnRecord_.load(); }
    void setClearBufferOnRecord(bool flag) { clearBufferOnRecord_.store(flag); }

protected:
    VideoBufferArray() : items_(MutLockArray<VideoBufferArrayItem>::make()) {}

private:
    std::vector<double> playOffsets(const std::vector<Ref<VideoBufferArrayItem>>& items) const;
    void notifyTimingChanged();

    Ref<MutLockArray<VideoBufferArrayItem>> items_;
    LockedValue<std::function<void()>> timingChanged_;
    std::atomic<bool> inspected_{false}, clearBufferOnRecord_{false};
    std::atomic<int32_t> maxBuffers_{120}, interpolationMode_{0};
    std::atomic<float> fps_{0};
};

class VideoBufferPlugin : public KXPlugin,
                          public TapReceiveDelegateProtocol,
                          public TapReceiveEveryFrameDelegateProtocol,
                          public TransportControlsDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<VideoBufferPlugin> make();
    void prepareToBeDeleted() override;
    void setPluginName(const std::string& name) override;
    void setInspected(bool inspected) override;
    void pushUIItemDescriptionToItems(const std::string& description) override;
    // The base keys, the transport's controls ("transport") and the panel's item controls
    // ("tapPopUpButton", "recButton", "oneFrameButton", "clearBufferButton",
    // "deleteLastFrameButton"; recording does not start from a file); the frames and the buffer
    // settings are not saved.
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // The canvas upkeep's pass over every live video buffer.
    static void renderAllVBPlugins();
    void renderCallback();
    void updateOutputBuffer();

    void tapReceiveChanged(KXTapReceive&) override {}
    void tapReceivedNewFrame(KXTapReceive& receiver) override;
    void addBuffer(const Ref<KXBuffer>& buffer);
    void recButtonUsed();
    void grabOneBufferButtonUsed();
    void clearBufferButtonUsed();
    void transCtrlTimeChanged() override {}

    bool recording() const;
    const Ref<VideoBufferArray>& bufferArray() const { return buffers_; }
    const Ref<KXTransportControls>& transportControls() const { return transport_; }
    const Ref<KXTapReceive>& rTap() const { return rTap_; }
    Ref<KXTapSend> sTap() const;
    const Ref<PopUpButtonUIObject>& tapPopUp() const { return tapPopUp_; }
    const Ref<ButtonUIObject>& recButton() const { return recButton_; }
    const Ref<ButtonUIObject>& oneFrameButton() const { return oneFrameButton_; }
    const Ref<ButtonUIObject>& clearBufferButton() const { return clearBufferButton_; }
    // Takes receivers like the others but does nothing.
    const Ref<ButtonUIObject>& deleteLastFrameButton() const { return deleteLastFrameButton_; }

protected:
    VideoBufferPlugin();

private:
    // The transport's duration from the buffer, on the main thread.
    void updateTransportDuration();
    void makeOutputTap();
    // The panel's buttons under their snapshot keys.
    std::vector<std::pair<const char*, Ref<ButtonUIObject>>> itemButtons() const;

    Ref<KXTransportControls> transport_;
    Ref<KXTapReceive> rTap_;
    Ref<PopUpButtonUIObject> tapPopUp_;
    Ref<PopUpModelTapPopUp> tapAdapter_;
    Ref<VideoBufferArray> buffers_;
    Ref<ButtonUIObject> recButton_, oneFrameButton_, clearBufferButton_, deleteLastFrameButton_;
    mutable std::mutex tapLock_;
    Ref<KXTapSend> sTap_;
    std::atomic<bool> durationUpdatePending_{false};
    std::atomic<bool> gone_{false};
};

// "Video Buffer Options": the frame table and the buffer settings of one video buffer.
class VideoBufferPluginInspector : public SingleObjectInspector<VideoBufferArray>,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
    friend struct ::ObjectFactory;

public:
    static Ref<VideoBufferPluginInspector> shared();
    bool refresh() override;
    void maxFramesFieldUsed();
    void fpsFieldUsed();
    void fpsPopUpButtonUsed();
    void interpolationPopUpButtonUsed();
    void clearBufferOnRecordButtonUsed();
    // The delete key of the table: the selected rows' frames leave the buffer.
    void deleteSelectedRows();
    long numberOfRowsInTableView(ui::TableView* table) override;
    Value objectValueForTableColumn(ui::TableView* table, ui::TableColumn* column, long row) override;
    void tableViewDeleteKeyPressed(ui::TableView*) override { deleteSelectedRows(); }

    const Ref<ui::TextField>& maxFramesField() const { return maxFramesField_; }
    const Ref<ui::TextField>& fpsField() const { return fpsField_; }
    const Ref<ui::PopUpButton>& fpsPopUpButton() const { return fpsPopUp_; }
    const Ref<ui::PopUpButton>& interpolationPopUpButton() const { return interpolationPopUp_; }
    const Ref<ui::Button>& clearBufferOnRecordButton() const { return clearOnRecord_; }
    const Ref<ui::TableView>& buffersTableView() const { return table_; }
    // The table's rows as shown: {index, seconds from the first frame}.
    std::vector<std::pair<std::string, std::string>> rows() const;

protected:
    VideoBufferPluginInspector() = default;

private:
    void buildViews();
    Ref<ui::TextField> maxFramesField_, fpsField_;
    Ref<ui::PopUpButton> fpsPopUp_, interpolationPopUp_;
    Ref<ui::Button> clearOnRecord_;
    Ref<ui::TableView> table_;
};
