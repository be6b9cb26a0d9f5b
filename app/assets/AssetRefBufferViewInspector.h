#pragma once
// The shared preview panel of the workspace chain: one buffer at a time, drawn over an alpha
// checkerboard so that transparency shows. It keeps a count of the clients that want it: it
// joins the workspace chain while the count is above zero and leaves it at zero. The client
// that inspected it last feeds it: each inspector render pass (at most 20 a second) draws that
// client's previewBuffer(); nothing to show draws black. Clients: the live-input lists and
// tabs, the asset inspectors.
//
// A drawing pass (the buffer through the view's checkerboard filter on the GPU, then shown) runs
// under one lock, which also guards replacing the view, so two threads never draw at once.

#include <mutex>

#include "app/assets/ISFKXBufferGLView.h"
#include "app/foundation/inspectors/InspectorObject.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBuffer.h"

// What a client of the preview answers: the buffer to show now (nullptr: black).
class BufferPreviewSource {
public:
    virtual ~BufferPreviewSource() = default;
    virtual Ref<KXBuffer> previewBuffer() = 0;
};

class AssetRefBufferViewInspector : public InspectorObject, public InspectorRenderCallbackProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kName = "Preview";
    // The single instance, made and registered with the inspector chain manager at first use.
    static Ref<AssetRefBufferViewInspector> mainInstance();
    // A client inspector's asset came (the client is refreshed and feeds the preview) or went.
    static void clientInspected(const Ref<InspectorObject>& client, bool inspected);

    // The count: inspectThisObject sets it to 1, inspectThisObjectToo adds 1, uninspectThisObject
    // takes 1 (not below 0), uninspectAll sets 0. Each clears the view first. A client that
    // answers BufferPreviewSource becomes the one that feeds the preview.
    void inspectThisObject(const Ref<Object>& object) override;
    void inspectThisObjectToo(const Ref<Object>& object) override;
    void uninspectThisObject(const Ref<Object>& object) override;
    void uninspectAll() override;
    int inspectedItemCount() const;
    bool quietlyAddOrRemoveFromChainIfNecessary() override;
    bool refresh() override;

    // Draws the buffer over the checkerboard into the view, or black for nullptr. Any thread.
    void drawBuffer(const Ref<KXBuffer>& buffer);
    // The render pass: draws the feeding client's buffer.
    void inspectorRenderCallback() override;

    const Ref<ISFKXBufferGLView>& bufferView() const { return bufferView_; }
    void setBufferView(const Ref<ISFKXBufferGLView>& view);
    // Passes drawn so far (black ones included).
    uint64_t drawnPasses() const { return drawn_.load(); }
    // What the last pass filtered, at the buffer's source size (RGBA rows, top first; 16 x 9
    // black after a black pass). Read back from the GPU on demand, for tests and snapshots.
    readback::RGBAFrame lastDrawnFrame();

protected:
    AssetRefBufferViewInspector() = default;

private:
    void clearView() { drawBuffer(nullptr); }

    mutable std::recursive_mutex chainLock_;
    int count_ = 0;
    WeakRef<Object> source_;  // under chainLock_
    std::recursive_mutex passLock_;
    Ref<ISFKXBufferGLView> bufferView_;  // replaced under passLock_
    Ref<KXBuffer> last_;                 // the last pass's filtered picture, under passLock_
    std::atomic<uint64_t> drawn_{0};
};
