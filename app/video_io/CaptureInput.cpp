/*
 * Runs a capture device: opens its session, publishes its frames, records movies, writes stills
 * and plays its sound through to an output. The session is opened when first needed and stays open
 * over a stop, so formats can be listed without capturing. frameArrived() gets each frame on the
 * session's thread and makes a buffer for the tap and the smoother, plus a separate copy while
 * recording. controlLock() guards the session, format and sound settings, smoothLock_ the smoother
 * and recordLock_ the exporter. A stop joins the session's thread before the recording is finished
 * and the tap taken away.
 */
#include "app/video_io/CaptureInput.h"

#include "app/audio/KXAudioManager.h"
#include "app/video_io/CaptureInputController.h"
#include "app/video_io/ProjVideoInputs.h"
#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

// Called by filed() with the path of a finished movie or still and the page chosen in the tab, or
// an empty page when there is no such tab.
Hook<void(const std::string&, const std::string&)> CaptureInput::fileDidWrite{"CaptureInput::fileDidWrite"};

Ref<CaptureInput> CaptureInput::initWithDevice(const capturedevices::Device& device) {
    if (device.uniqueID.empty()) return nullptr;
    Ref<CaptureInput> input = makeObject<CaptureInput>(device);
    // Before the name, which builds the tab that shows the source.
    if (!device.soundCard.empty()) {
        std::vector<std::string> uids;
        for (const Ref<KXAudioHardwareDevice>& d : KXBuiltInAudioDevicesController::defaultController()->inputDevices())
            uids.push_back(d->UIDString());
        input->audioInputUID_ = pairedSoundSource(device.soundCard, uids);
    }
    input->setInitialName(ProjVideoInputs::createUniqueNameForDeviceName(device.name));
    // Only a device marked as muxed gets an audio device, and it is made after the name because it
    // is created with it.
    if (device.muxed) {
        input->audioDevice_ =
            KXAVFAudioDevice::createWithName(input->JEXOName(), device.uniqueID, liveaudio::sourceFace(input));
        if (input->audioDevice_) KXAudioManager::addDevice(input->audioDevice_);
    }
    return input;
}

CaptureInput::CaptureInput(const capturedevices::Device& device) : LiveInput(device.name), device_(device) {}

Ref<LiveInputTab> CaptureInput::makeController() {
    return CaptureInputController::initWithCaptureInput(std::static_pointer_cast<CaptureInput>(selfRef<Object>()));
}

void CaptureInput::filed(const std::string& path) {
    std::string page;
    if (auto tab = std::dynamic_pointer_cast<CaptureInputController>(existingController())) page = tab->chosenPage();
    fileDidWrite(path, page);
}

// ----- sound

void CaptureInput::updatePlayThru() {
    // The setters below already hold this lock when they call here, so it must be one that a
    // thread can take twice.
    std::lock_guard guard(controlLock());
    if (!passThru_) {
        passThru_ = KXAudioPlayThru::make();
        // A new play-through stays off until its nodes and volume are set.
        passThru_->setEnabled(false);
    }
    passThru_->setInputNodeByName(audioInputUID_);
    passThru_->setOutputNodeByName(audioOutputUID_);
    passThru_->setVolume(volume_);
    // Comes last, once the nodes and the volume are right. Sound plays only while the input runs
    // and an output is chosen; otherwise the play-through is kept but switched off.
    passThru_->setEnabled(isRunning() && !audioOutputUID_.empty() && !deleted());
}

void CaptureInput::setAudioInputDevice(const std::string& uid) {
    if (deleted()) return;
    std::lock_guard guard(controlLock());
    audioInputUID_ = uid;
    updatePlayThru();
}

void CaptureInput::setAudioOutputUID(const std::string& uid) {
    if (deleted()) return;
    std::lock_guard guard(controlLock());
    audioOutputUID_ = uid;
    updatePlayThru();
}

void CaptureInput::setVolume(double volume) {
    if (deleted()) return;
    std::lock_guard guard(controlLock());
    // 1.5 becomes 1 and -0.2 becomes 0. Values that aren't finite give silence; the check comes
    // first because clamp() would let NaN through.
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    updatePlayThru();
}

// Picks the sound source on the same card as the camera. The preferred plugins are tried in turn
// over the whole list, so for card "Cam" the source "alsa:plughw:CARD=Cam,DEV=0" wins even if
// "alsa:hw:CARD=Cam,DEV=0" stands before it. Only then is another plugin on the card taken, and
// with no match the result is empty.
std::string CaptureInput::pairedSoundSource(const std::string& card, const std::vector<std::string>& uids) {
    if (card.empty()) return {};
    // ALSA names a card's PCMs "<plugin>:CARD=<id>[,DEV=<n>]".
    const auto ofCard = [&](const std::string& uid, const std::string& plugin) {
        const std::string head = "alsa:" + plugin + ":CARD=" + card;
        // The card's name must end here or be followed by a comma; otherwise card "Cam" would also
        // match "CARD=Cam2".
        return uid.rfind(head, 0) == 0 && (uid.size() == head.size() || uid[head.size()] == ',');
    };
    for (const char* plugin : {"plughw", "sysdefault", "hw"})
        for (const std::string& uid : uids)
            if (ofCard(uid, plugin)) return uid;
    for (const std::string& uid : uids) {
        // The search begins after the five characters of "alsa:". In "alsa:front:CARD=Cam,DEV=0"
        // the next colon is at 10, so the plugin is the five characters from 5, "front".
        const size_t colon = uid.find(':', 5);
        if (uid.rfind("alsa:", 0) == 0 && colon != std::string::npos && ofCard(uid, uid.substr(5, colon - 5)))
            return uid;
    }
    return {};
}

std::string CaptureInput::audioInputUID() const {
    std::lock_guard guard(controlLock());
    return audioInputUID_;
}

std::string CaptureInput::audioOutputUID() const {
    std::lock_guard guard(controlLock());
    return audioOutputUID_;
}

double CaptureInput::volume() const {
    std::lock_guard guard(controlLock());
    return volume_;
}

bool CaptureInput::playThruActive() const {
    std::lock_guard guard(controlLock());
    return passThru_ && passThru_->enabled();
}

bool CaptureInput::openSession() {
    // stopSource() doesn't drop the session, so a later start or format query uses the same one.
    if (session_) return true;
    std::string error;
    bool busy = false;
    session_ = capture::CaptureSession::open(device_, error, busy);
    if (!session_) {
        KXLog("\t\terr: %s, %s", description().c_str(), error.c_str());
        // A busy device is shown as used by another application; other failures put the status
        // back to Ready and are told only in the log.
        setStatus(busy ? LiveInputStatus::UsedByOtherApp : LiveInputStatus::Ready);
        return false;
    }
    if (chosenFormat_ && !session_->setActiveFormat(*chosenFormat_, error))
        KXLog("\t\terr (%s) in %s", error.c_str(), "-[CaptureInput start]");
    return true;
}

std::vector<capture::Format> CaptureInput::formats() {
    std::lock_guard guard(controlLock());
    // Opens the device if it isn't open yet. The list is empty when that fails.
    return openSession() ? session_->formats() : std::vector<capture::Format>{};
}

capture::Format CaptureInput::activeFormat() {
    std::lock_guard guard(controlLock());
    // A chosen format is returned without opening the device.
    if (chosenFormat_) return *chosenFormat_;
    return openSession() ? session_->activeFormat() : capture::Format{};
}

bool CaptureInput::setVideoDeviceFormat(const capture::Format& format) {
    std::lock_guard guard(controlLock());
    if (deleted() || !openSession()) return false;
    const auto all = session_->formats();
    // Must equal an offered format in full. The check stands before finishRecording(), so a format
    // the device doesn't have leaves a running recording alone.
    if (std::find(all.begin(), all.end(), format) == all.end()) {
        KXLog("\t\terr (format not offered: %s) in %s", format.description().c_str(),
              "-[CaptureInput setVideoDeviceFormat:]");
        return false;
    }
    // A movie keeps one size: the recording ends (and is filed) before the format changes.
    finishRecording();
    std::string error;
    if (!session_->setActiveFormat(format, error)) {
        KXLog("\t\terr (%s) in %s", error.c_str(), "-[CaptureInput setVideoDeviceFormat:]");
        return false;
    }
    // Kept only once the session has taken it, so a refused format isn't written into a snapshot.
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
    // frameArrived() feeds the smoother even while smoothing is off, so its stream is reset when
    // smoothing comes on. Setting it on again changes nothing.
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
        // A new smoother for each start, so the frame rate is detected afresh. It and the tap are
        // in place before the session starts, since frames can arrive at once.
        smoother_ = KXFramerateSmoother::make();
        smoother_->autoDetectInputFPS();
    }
    liveTap_.set(tap);
    // The handler holds the audio device and not the input, so the session has no strong reference
    // back to its owner.
    if (Ref<KXAVFAudioDevice> sound = audioDevice_)
        session_->setAudioHandler([sound](const capture::AudioBlock& block) {
            AudioBufferList list;
            // One interleaved buffer of floats: 512 frames on 2 channels are 512 * 2 * 4 = 4096
            // bytes.
            list.mBuffers = {{block.channels, uint32_t(size_t(block.frames) * block.channels * sizeof(float)),
                              const_cast<float*>(block.samples)}};
            sound->receivedSampleBuffer(&list, audio::floatDescription(block.sampleRate, block.channels), block.frames);
        });
    std::string error;
    bool busy = false;
    // The session's thread is joined by stopSource(), which teardown runs before the input goes,
    // so the handler may hold the input plainly (a strong hold could make it the last owner on
    // the thread that teardown joins).
    if (!session_->start([this](const capture::Frame& frame) { frameArrived(frame); }, error, busy)) {
        KXLog("\t\terr: %s, %s", description().c_str(), error.c_str());
        setStatus(busy ? LiveInputStatus::UsedByOtherApp : LiveInputStatus::Ready);
        // No frames will come, so the tap set above is taken back.
        liveTap_.set(nullptr);
        return false;
    }
    // updatePlayThru() switches sound on only when isRunning() holds, and this start has yet to
    // report success, so the update is queued and not called directly. The weak reference lets the
    // input go in the meantime. With neither a play-through nor an output there is nothing to
    // update.
    if (passThru_ || !audioOutputUID_.empty())
        dispatch::async(dispatch::global(), [weak = weakSelf<CaptureInput>()] {
            if (Ref<CaptureInput> self = weak.lock()) self->updatePlayThru();
        });
    return true;
}

void CaptureInput::stopSource() {
    if (session_) session_->stop();  // joins: no frame arrives after this
    // Follows the join, so the movie gets no more frames while it is being finished.
    finishRecording();
    liveTap_.set(nullptr);
    if (passThru_) passThru_->setEnabled(false);
    // pushBufferToTap() may be at work on another thread. It takes its own reference under this
    // lock, so dropping the smoother here doesn't pull it away in mid-use.
    std::lock_guard guard(smoothLock_);
    smoother_ = nullptr;
}

void CaptureInput::frameArrived(const capture::Frame& frame) {
    if (deleted()) return;
    Ref<KXTapSend> tap = liveTap_.get();
    if (!tap) return;
    Ref<KXBuffer> buffer = bufferForBGRA(frame.bgra, frame.width, frame.height, frame.bytesPerRow);
    if (!buffer) return;
    Ref<KXFramerateSmoother> smoother;
    bool smooth;
    {
        // The smoother and the flag are read together and used after the lock is released, so
        // handling a frame doesn't hold up setSmoothFPS() or pushBufferToTap().
        std::lock_guard guard(smoothLock_);
        smoother = smoother_;
        smooth = smooth_;
    }
    if (!smooth) {
        tap->setBuffer(buffer);
        published_.fetch_add(1);
    }
    if (smoother) smoother->handleInputBuffer(buffer);

    std::lock_guard guard(recordLock_);
    if (!exporter_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first recorded frame is time zero: frames at 5.00 s and 5.04 s on the clock go into the
    // movie at 0 and 0.04 s. The steady clock isn't moved by changes to the system time.
    if (!recordStart_) recordStart_ = now;
    auto movieFrame = std::make_shared<MovieFrame>();
    movieFrame->width = frame.width;
    movieFrame->height = frame.height;
    // Movie rows are packed, while source rows may carry padding. A width of 100 gives 400 bytes
    // here even if the source steps by 512, hence the copy row by row.
    movieFrame->bytesPerRow = size_t(frame.width) * 4;
    movieFrame->pixels.resize(movieFrame->bytesPerRow * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* src = frame.bgra + size_t(y) * frame.bytesPerRow;
        uint8_t* dst = movieFrame->pixels.data() + size_t(y) * movieFrame->bytesPerRow;
        for (int x = 0; x < frame.width; ++x, src += 4, dst += 4) {
            // Turns BGRA into RGBA by swapping the first and third bytes: 10, 20, 30, 255 becomes
            // 30, 20, 10, 255.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    exporter_->exportVideoFrame(std::move(movieFrame), std::chrono::duration<double>(now - *recordStart_).count());
    if (auto tab = std::dynamic_pointer_cast<CaptureInputController>(existingController())) tab->updateSMPTECounter();
}

// ----- recording

std::string CaptureInput::recordingFolder() {
    // The user's setting comes first, then the movies folder. Trailing slashes are cut off below,
    // but a folder that is just "/" stays.
    std::string folder = UserDefaults::standard().stringForKey("FileOutputDestinationDefault");
    if (folder.empty()) folder = paths::moviesFolder();
    // Only the leading "~" is replaced: with the home folder "/home/u", "~/Clips" becomes
    // "/home/u/Clips".
    if (folder.rfind("~", 0) == 0) folder = paths::homeFolder() + folder.substr(1);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string CaptureInput::recordingPath(const std::string& folder, const std::string& name, const std::string& ext) {
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d at %H.%M.%S", &local);
    const std::string base = folder + "/" + ProjVideoInputs::cleanedDeviceName(name) + " - " + date;
    struct stat st;
    std::string path = base + ext;
    // Takes the first free name: if "base.mov" exists "base 2.mov" is tried, then "base 3.mov".
    // The loop ends when stat() fails, and no file is created here to hold the name.
    for (int n = 2; ::stat(path.c_str(), &st) == 0; ++n) path = base + " " + std::to_string(n) + ext;
    return path;
}

bool CaptureInput::isRecording() const {
    std::lock_guard guard(recordLock_);
    // An exporter that finished by itself is still held but no longer counts, so a new recording
    // can replace it.
    return exporter_ && !exporter_->finished();
}

bool CaptureInput::startRecording() {
    std::lock_guard control(controlLock());
    if (deleted() || isRecording()) return false;
    // A stopped input is started for the recording. Whether that worked is read from isRunning(),
    // and a failure further down leaves the input running.
    if (!isRunning()) start();
    if (!isRunning()) {
        KXLog("\t\terr: %s, %s is not running: no recording", "-[CaptureInput startRecording]", JEXOName().c_str());
        return false;
    }
    const capture::Format format = activeFormat();
    const std::string path = recordingPath(recordingFolder(), JEXOName(), ".mov");
    Ref<MovieExporter> exporter = MovieExporter::make();
    MovieVideoSettings video;
    video.codec = "jpeg";
    video.width = format.width;
    video.height = format.height;
    // A hundred ticks per frame: 25 fps gives 2500. Rates below 1, including an unknown 0, count
    // as 1 and give 100, so the timescale isn't zero.
    video.timescale = int32_t(std::max(1.0, format.fps) * 100);
    // The device's own refusal is tested first, so for such a device the exporter isn't started at
    // all.
    if (device_.refusesFileOutput || !exporter->startExportingToFile(path, std::nullopt, video)) {
        KXLog("\t\terr: %s, the file output refused %s", "-[CaptureInput startRecording]", path.c_str());
        // This exporter was not put into exporter_, so finishRecording() can't reach it and it is
        // torn down here.
        exporter->prepareToBeDeleted();
        return false;
    }
    std::lock_guard guard(recordLock_);
    // Published only once it has started, because frameArrived() hands it frames as soon as it
    // sees it. The cleared start time makes the next frame time zero.
    exporter_ = exporter;
    recordStart_.reset();
    return true;
}

void CaptureInput::stopRecording() { finishRecording(); }

// Ends the recording, if there is one, for a stop, a format change and teardown alike. Moving the
// exporter out under the lock means a second caller finds none and returns, so a movie is filed
// once.
void CaptureInput::finishRecording() {
    Ref<MovieExporter> exporter;
    {
        std::lock_guard guard(recordLock_);
        exporter = std::move(exporter_);
        recordStart_.reset();
    }
    if (!exporter) return;
    // Outside recordLock_, so a frame arriving during the wait isn't held up; it finds no exporter
    // and returns.
    exporter->stopExporting();
    if (!exporter->waitUntilFinished(10))
        KXLog("\t\terr: %s, %s was not finished in time", "-[CaptureInput stopRecording]", exporter->path().c_str());
    struct stat st;
    // Filed only if the exporter finished without failing and the movie is really on disk.
    if (exporter->finished() && !exporter->failed() && ::stat(exporter->path().c_str(), &st) == 0)
        filed(exporter->path());
    else
        KXLog("err: %s, %s", "-[CaptureInput stopRecording]", exporter->path().c_str());
}

std::optional<std::string> CaptureInput::captureStillImage() {
    Ref<KXTapSend> tap = sTap();
    // The still is made from the buffer the tap holds, not by asking the device for a picture, so
    // without a tap or a buffer there is none.
    Ref<KXBuffer> buffer = tap ? tap->allocAndSafelyGetBuffer() : nullptr;
    if (!buffer) {
        KXLog("err:%s allocAndSafelyGetBuffer", "-[CaptureInput _captureStillImageToPath:]");
        return std::nullopt;
    }
    std::optional<readback::RGBAFrame> frame = readback::uprightRGBA(KXBufferPool::globalKXBufferPool(), buffer);
    Ref<ui::Image> image = frame ? ui::Image::makeWithRGBA(frame->width, frame->height, frame->pixels.data()) : nullptr;
    if (!image) {
        KXLog("err:%s allocNSImageForTexBuffer", "-[CaptureInput _captureStillImageToPath:]");
        return std::nullopt;
    }
    const std::string path = recordingPath(recordingFolder(), JEXOName(), ".png");
    if (!image->writeToFile(path)) {
        KXLog("err: file did not exist at %s on _captureStillImageToPath:", path.c_str());
        return std::nullopt;
    }
    filed(path);
    return path;
}

// The smoothing counterpart of the direct publishing in frameArrived(). Without smoothing, a
// smoother, a tap or a ready buffer it leaves the tap unchanged and counts nothing.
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
    // Written only after a format was chosen, so a device left at its own format is not pinned to
    // one by the snapshot.
    if (chosenFormat_)
        snap.set("format", Value::dictionary({{"w", int64_t(chosenFormat_->width)},
                                              {"h", int64_t(chosenFormat_->height)},
                                              {"fps", chosenFormat_->fps},
                                              {"pix", int64_t(chosenFormat_->pixelFormat)}}));
    return snap;
}

void CaptureInput::loadSnapshot(const Value& snapshot) {
    if (deleted() || !snapshot.isDictionary()) return;
    takeSavedName(snapshot["JEXOName"]);
    setSmoothFPS(snapshot["smooth"].toBool(false));
    const Value& f = snapshot["format"];
    if (f.isDictionary()) {
        // Missing numbers read as 0, so an entry without a width or height is skipped below. Any
        // other goes through setVideoDeviceFormat(), which turns it down if the device doesn't
        // offer it.
        capture::Format format{int(f["w"].toInt(0)), int(f["h"].toInt(0)), f["fps"].toDouble(0),
                               uint32_t(f["pix"].toInt(0))};
        if (format.width > 0 && format.height > 0) setVideoDeviceFormat(format);
    }
    LiveInput::loadSnapshot(snapshot);
}

void CaptureInput::prepareToBeDeleted() {
    if (deleted()) return;
    LiveInput::prepareToBeDeleted();
    // Does nothing if stopSource() has already finished the recording.
    finishRecording();
    std::lock_guard guard(controlLock());
    // The session and the play-through go under the lock that their other users take, so none of
    // them is halfway through a call.
    session_.reset();
    if (passThru_) passThru_->prepareToBeDeleted();
    passThru_ = nullptr;
    if (audioDevice_) {
        // Taken from the manager before its teardown, so it is no longer offered when it goes.
        KXAudioManager::removeDevice(audioDevice_);
        audioDevice_->prepareToBeDeleted();
    }
}
