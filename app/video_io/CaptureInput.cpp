#include "app/video_io/CaptureInput.h"

#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"

Ref<CaptureInput> CaptureInput::initWithDevice(const capturedevices::Device& device) {
    if (device.uniqueID.empty()) return nullptr;
    Ref<CaptureInput> input = makeObject<CaptureInput>(device);
    input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(device.name));
    return input;
}

CaptureInput::CaptureInput(const capturedevices::Device& device) : LiveInput(device.name), device_(device) {}

bool CaptureInput::openSession() {
    if (session_) return true;
    std::string error;
    bool busy = false;
    session_ = capture::CaptureSession::open(device_, error, busy);
    if (!session_) {
        KXLog("\t\terr: %s, %s", description().c_str(), error.c_str());
        setStatus(busy ? LiveInputStatus::UsedByOtherApp : LiveInputStatus::Ready);
        return false;
    }
    if (chosenFormat_ && !session_->setActiveFormat(*chosenFormat_, error))
        KXLog("\t\terr (%s) in %s", error.c_str(), "-[CaptureInput start]");
    return true;
}

std::vector<capture::Format> CaptureInput::formats() {
    std::lock_guard guard(controlLock());
    return openSession() ? session_->formats() : std::vector<capture::Format>{};
}

capture::Format CaptureInput::activeFormat() {
    std::lock_guard guard(controlLock());
    if (chosenFormat_) return *chosenFormat_;
    return openSession() ? session_->activeFormat() : capture::Format{};
}

bool CaptureInput::setVideoDeviceFormat(const capture::Format& format) {
    std::lock_guard guard(controlLock());
    if (deleted() || !openSession()) return false;
    std::string error;
    if (!session_->setActiveFormat(format, error)) {
        KXLog("\t\terr (%s) in %s", error.c_str(), "-[CaptureInput setVideoDeviceFormat:]");
        return false;
    }
    chosenFormat_ = format;
    return true;
}

bool CaptureInput::smoothFPS() const {
    std::lock_guard guard(smoothLock_);
    return smooth_;
}

void CaptureInput::setSmoothFPS(bool on) {
    if (deleted()) return;
    std::lock_guard guard(smoothLock_);
    if (on && !smooth_ && smoother_) smoother_->resetStream();
    smooth_ = on;
}

Ref<KXTapSend> CaptureInput::makeTap(const std::string& name) {
    return KXTapSend::initWithNameVidInPtr(name, selfRef<Object>());
}

bool CaptureInput::startSource(const Ref<KXTapSend>& tap) {
    if (!openSession()) return false;
    {
        std::lock_guard guard(smoothLock_);
        smoother_ = KXFramerateSmoother::make();
        smoother_->autoDetectInputFPS();
    }
    liveTap_.set(tap);
    std::string error;
    bool busy = false;
    // The session's thread is joined by stopSource(), which teardown runs before the input goes,
    // so the handler may hold the input plainly (a strong hold could make it the last owner on
    // the thread that teardown joins).
    if (!session_->start([this](const capture::Frame& frame) { frameArrived(frame); }, error, busy)) {
        KXLog("\t\terr: %s, %s", description().c_str(), error.c_str());
        setStatus(busy ? LiveInputStatus::UsedByOtherApp : LiveInputStatus::Ready);
        liveTap_.set(nullptr);
        return false;
    }
    return true;
}

void CaptureInput::stopSource() {
    if (session_) session_->stop();  // joins: no frame arrives after this
    liveTap_.set(nullptr);
    std::lock_guard guard(smoothLock_);
    smoother_ = nullptr;
}

void CaptureInput::frameArrived(const capture::Frame& frame) {
    if (deleted()) return;
    Ref<KXTapSend> tap = liveTap_.get();
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!tap || !pool) return;
    KXBitmapData bitmap;
    bitmap.width = frame.width;
    bitmap.height = frame.height;
    bitmap.bytesPerRow = frame.bytesPerRow;
    bitmap.pixelFormat = GL_BGRA;
    bitmap.topRowFirst = true;
    bitmap.pixels = frame.bgra;
    Ref<KXBuffer> buffer = pool->allocBufferForBitmapRep(bitmap);
    if (!buffer) return;
    KXBufferPool::timestampThisBuffer(buffer);
    Ref<KXFramerateSmoother> smoother;
    bool smooth;
    {
        std::lock_guard guard(smoothLock_);
        smoother = smoother_;
        smooth = smooth_;
    }
    if (!smooth) {
        tap->setBuffer(buffer);
        published_.fetch_add(1);
    }
    if (smoother) smoother->handleInputBuffer(buffer);
}

void CaptureInput::pushBufferToTap() {
    Ref<KXFramerateSmoother> smoother;
    {
        std::lock_guard guard(smoothLock_);
        if (!smooth_) return;
        smoother = smoother_;
    }
    Ref<KXTapSend> tap = liveTap_.get();
    if (!smoother || !tap) return;
    if (Ref<KXBuffer> buffer = smoother->allocSafelyGetBuffer()) {
        tap->setBuffer(buffer);
        published_.fetch_add(1);
    }
}

Value CaptureInput::createSnapshot() const {
    Value snap = LiveInput::createSnapshot();
    snap.set("smooth", smoothFPS());
    std::lock_guard guard(controlLock());
    if (chosenFormat_)
        snap.set("format", Value::dictionary({{"w", int64_t(chosenFormat_->width)},
                                              {"h", int64_t(chosenFormat_->height)},
                                              {"fps", chosenFormat_->fps},
                                              {"pix", int64_t(chosenFormat_->pixelFormat)}}));
    return snap;
}

void CaptureInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    const Value& name = snapshot["JEXOName"];
    if (name.isString() && !name.asString().empty() && name.asString() != JEXOName()) {
        const std::string wanted = ProjVideoInputs::cleanedDeviceName(name.asString());
        if (Ref<ProjVideoInputs> list = ProjVideoInputs::mainInstance()) {
            Ref<LiveInput> other = list->captureInputWithJEXOName(wanted);
            if (other && other.get() != this)
                other->setJEXOName(ProjVideoInputs::createUniqueNameForDeviceName(other->deviceName()));
            if (!other || other.get() != this) setJEXOName(wanted);
        }
    }
    setSmoothFPS(snapshot["smooth"].toBool(false));
    const Value& f = snapshot["format"];
    if (f.isDictionary()) {
        capture::Format format{int(f["w"].toInt(0)), int(f["h"].toInt(0)), f["fps"].toDouble(0),
                               uint32_t(f["pix"].toInt(0))};
        if (format.width > 0 && format.height > 0) setVideoDeviceFormat(format);
    }
    LiveInput::loadSnapshot(snapshot);
}

void CaptureInput::prepareToBeDeleted() {
    if (deleted()) return;
    LiveInput::prepareToBeDeleted();
    std::lock_guard guard(controlLock());
    session_.reset();
}
