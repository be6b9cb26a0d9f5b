/*
 * Shows one client's picture at a time and joins or leaves the workspace chain as clients come and
 * go. Inspect and uninspect calls change a count and a weak source under chainLock_, then ask for
 * a refresh; refresh() turns the count into chain membership. Each render pass fetches the
 * source's current buffer and hands it to drawBuffer(), which works under passLock_. The methods
 * here release one lock before they take the other.
 */
#include "app/assets/AssetRefBufferViewInspector.h"

#include "app/foundation/inspectors/InspectorChainManager.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::mutex instanceLock;
}  // namespace

JEXO_REGISTER_INTERFACE(AssetRefBufferViewInspector, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    auto inspector = std::dynamic_pointer_cast<AssetRefBufferViewInspector>(owner);
    if (!inspector) return {};
    Ref<ui::View> pane = ui::View::initWithFrame(gfx::Rect(0, 0, 300, 190));
    Ref<ISFKXBufferGLView> view = ISFKXBufferGLView::initWithFrame(gfx::Rect(4, 4, 292, 164));
    view->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    view->useFile(ISFKXBufferGLView::checkerboardFilterPath());
    pane->addSubview(view);
    inspector->setBufferView(view);
    inspector->setObjectView(pane);
    return {pane};
})

Ref<AssetRefBufferViewInspector> AssetRefBufferViewInspector::mainInstance() {
    std::lock_guard guard(instanceLock);
    // The lambda runs once, on the first call; the name and workspace flag are set before
    // registration, so the manager receives a finished inspector.
    static Ref<AssetRefBufferViewInspector> instance = [] {
        Ref<AssetRefBufferViewInspector> made = makeElement<AssetRefBufferViewInspector>();
        made->setName(kName);
        made->setWorkspaceInspector(true);
        InspectorChainManager::registerInspectorObject(made);
        return made;
    }();
    return instance;
}

void AssetRefBufferViewInspector::clientInspected(const Ref<InspectorObject>& client, bool inspected) {
    if (!client) return;
    Ref<AssetRefBufferViewInspector> preview = mainInstance();
    if (inspected) {
        client->setNeedsRefresh(true);
        preview->inspectThisObject(client);
    } else {
        preview->uninspectThisObject(client);
    }
}

void AssetRefBufferViewInspector::setBufferView(const Ref<ISFKXBufferGLView>& view) {
    std::lock_guard pass(passLock_);
    bufferView_ = view;
}

int AssetRefBufferViewInspector::inspectedItemCount() const {
    std::lock_guard guard(chainLock_);
    return count_;
}

void AssetRefBufferViewInspector::inspectThisObject(const Ref<Object>& object) {
    if (objectDeleted() || !object) return;
    // Blacks the view before chainLock_ is taken, because clearView() needs passLock_.
    clearView();
    std::lock_guard guard(chainLock_);
    count_ = 1;
    if (dynamic_cast<BufferPreviewSource*>(object.get())) source_ = object;
    setNeedsRefresh();
}

void AssetRefBufferViewInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (objectDeleted() || !object) return;
    clearView();
    std::lock_guard guard(chainLock_);
    ++count_;
    // A client that is no BufferPreviewSource still counts, but the source before it goes on
    // feeding the preview.
    if (dynamic_cast<BufferPreviewSource*>(object.get())) source_ = object;
    setNeedsRefresh();
}

void AssetRefBufferViewInspector::uninspectThisObject(const Ref<Object>& object) {
    if (objectDeleted() || !object) return;
    clearView();
    std::lock_guard guard(chainLock_);
    // A surplus call leaves the count at 0. If the feeding client of two goes, the count is 1 with
    // no source: the panel stays in the chain and draws black until another source is inspected.
    count_ = std::max(0, count_ - 1);
    if (source_.lock() == object) source_.reset();
    setNeedsRefresh();
}

void AssetRefBufferViewInspector::uninspectAll() {
    if (objectDeleted()) return;
    clearView();
    std::lock_guard guard(chainLock_);
    count_ = 0;
    source_.reset();
    setNeedsRefresh();
}

bool AssetRefBufferViewInspector::quietlyAddOrRemoveFromChainIfNecessary() {
    bool changed = false;
    {
        std::lock_guard guard(chainLock_);
        // Acts only when count and membership disagree, so repeated refreshes leave the chain as
        // it is and report no change.
        if (count_ <= 0 && chain())
            changed = quietlyRemoveFromChain();
        else if (count_ > 0 && !chain())
            changed =
                InspectorChainManager::quietlyAddInspectorToWorkspaceChain(selfRef<AssetRefBufferViewInspector>());
    }
    clearView();
    return changed;
}

bool AssetRefBufferViewInspector::refresh() {
    if (objectDeleted()) return false;
    // The flag is cleared before the work, so a request arriving meanwhile is kept for another
    // refresh.
    setNeedsRefresh(false);
    return quietlyAddOrRemoveFromChainIfNecessary();
}

void AssetRefBufferViewInspector::inspectorRenderCallback() {
    if (objectDeleted() || !chain()) return;
    Ref<Object> source;
    {
        // The strong reference keeps the client alive for this pass, and previewBuffer() then runs
        // without chainLock_ held.
        std::lock_guard guard(chainLock_);
        source = source_.lock();
    }
    auto* feeder = dynamic_cast<BufferPreviewSource*>(source.get());
    drawBuffer(feeder ? feeder->previewBuffer() : nullptr);
}

void AssetRefBufferViewInspector::drawBuffer(const Ref<KXBuffer>& buffer) {
    std::lock_guard pass(passLock_);
    // Without a view nothing is drawn, and the pass is not counted.
    if (!bufferView_) return;
    bufferView_->drawBuffer(buffer);
    last_ = bufferView_->shownBuffer();
    drawn_.fetch_add(1);
}

readback::RGBAFrame AssetRefBufferViewInspector::lastDrawnFrame() {
    Ref<KXBuffer> last;
    {
        // Only the reference is copied under the lock; the slower GPU readback does not hold up
        // drawing.
        std::lock_guard pass(passLock_);
        last = last_;
    }
    std::optional<readback::RGBAFrame> frame =
        last ? readback::sourceRectBGRA(KXBufferPool::globalKXBufferPool(), last) : std::nullopt;
    if (!frame) {
        // 16 * 9 * 4 gives 576 zero bytes; setting bytes 3, 7, 11 and so on to 255 makes the black
        // opaque. A failed readback ends here too.
        frame = readback::RGBAFrame{16, 9, std::vector<uint8_t>(16 * 9 * 4, 0)};
        for (size_t i = 3; i < frame->pixels.size(); i += 4) frame->pixels[i] = 255;
        return std::move(*frame);
    }
    // Swaps blue and red in place: bytes 10, 20, 30, 255 become 30, 20, 10, 255. Testing i + 3
    // keeps the loop inside the data even if the last pixel were incomplete.
    for (size_t i = 0; i + 3 < frame->pixels.size(); i += 4) std::swap(frame->pixels[i], frame->pixels[i + 2]);
    return std::move(*frame);
}
