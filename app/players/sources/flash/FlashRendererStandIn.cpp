/*
 * Answers the renderer's protocol on one connection without playing anything: it keeps the last
 * size and path, reports each load as finished, lists no parameters and hands out a shared-memory
 * surface it does not draw into. Messages are checked first and then answered on the connection
 * they came from. A lock guards the size, path and surface, and is released before a reply is
 * sent.
 */
#include "app/players/sources/flash/FlashRendererStandIn.h"

#include "app/players/sources/flash/OffscreenViewWindowXPCProtocol.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"

using namespace ovwxpc;

Ref<FlashRendererStandIn> FlashRendererStandIn::serve(const Ref<ipc::Connection>& connection) {
    if (!connection) return nullptr;
    Ref<FlashRendererStandIn> service = makeObject<FlashRendererStandIn>();
    service->connection_ = connection;
    // The service holds the connection, so a strong reference in the handler would form a cycle.
    // The caller must therefore keep the returned reference, or messages go unanswered.
    WeakRef<FlashRendererStandIn> weak = service;
    connection->setMessageHandler([weak](const Value& message, std::vector<ipc::UniqueFd>&) {
        if (Ref<FlashRendererStandIn> self = weak.lock()) self->handle(message);
    });
    // Resumed only once the handler is in place.
    connection->resume();
    return service;
}

std::string FlashRendererStandIn::loadedPath() const {
    std::lock_guard lock(lock_);
    return path_;
}

gfx::Size FlashRendererStandIn::size() const {
    std::lock_guard lock(lock_);
    return size_;
}

void FlashRendererStandIn::handle(const Value& message) {
    Message m;
    // Fills m for the branches below; a message that fails the check gets no reply.
    if (!checkMessage(message, &m)) {
        KXLog("\t\terr: dropped a malformed message in %s", "FlashRendererStandIn");
        return;
    }
    if (m.name == kEstablish || m.name == kSetSize) {
        {
            std::lock_guard lock(lock_);
            size_ = m.size;
        }
        // Only the request to establish the link is answered; a size change is just stored. The
        // reply uses the message's own size, so no lock is needed.
        if (m.name == kEstablish) connection_->send(sizeMessage(kEstablished, m.size));
    } else if (m.name == kUseFlashFile) {
        {
            std::lock_guard lock(lock_);
            path_ = m.path;
        }
        if (!m.path.empty())
            KXLog("\t\terr: no Flash runtime on this system, %s renders as a transparent frame", m.path.c_str());
        // An empty path, which unloads, is confirmed in the same way as a file.
        connection_->send(Value::dictionary({{kMsgKey, Value(kFinishedLoading)}, {kPathKey, Value(m.path)}}));
    } else if (m.name == kGetParameterArray) {
        // Without a runtime a file shows no parameters.
        connection_->send(Value::dictionary({{kMsgKey, Value(kParameterArray)}, {kParamsKey, Value::array()}}));
    } else if (m.name == kRenderSurface) {
        // This reference keeps the surface alive for the reply after the lock is released, even if
        // frame_ is replaced.
        Ref<gl::Surface> frame;
        {
            std::lock_guard lock(lock_);
            // The surface is reused until the size changes. Rows take four bytes a pixel, so 320
            // pixels ask for 1280 bytes.
            if (!frame_ || frame_->width() != int(size_.width) || frame_->height() != int(size_.height))
                frame_ = gl::Surface::createSharedMemory(int(size_.width), int(size_.height), int(size_.width) * 4);
            frame = frame_;
        }
        if (!frame) {
            // A failed allocation is still answered, with surface ID 0, so the request does not go
            // without a reply.
            connection_->send(Value::dictionary({{kMsgKey, Value(kRenderedSurface)}, {kSurfaceIDKey, Value(0)}}));
            return;
        }
        Value answer = sizeMessage(kRenderedSurface, {double(frame->width()), double(frame->height())});
        answer.set(kSurfaceIDKey, Value(int64_t(frame->surfaceID())));
        answer.set(kRowBytesKey, Value(frame->bytesPerRow()));
        // The descriptor travels with the message, as the other process needs it to reach the same
        // memory.
        connection_->send(answer, {frame->fd()});
    } else if (m.name == kRenderBitmap) {
        // The reply carries no picture data.
        connection_->send(Value::dictionary({{kMsgKey, Value(kRenderedBitmap)}}));
    }
    // Parameter values have no parameter to reach.
}
