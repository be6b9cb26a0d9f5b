/*
 * Hosts an FFGL plug-in in a scene of its own and serves requests that arrive over an IPC
 * connection. handleMessage() checks each message and passes it on: a load sets up the parameter
 * table and the scene, parameter values are collected until the next frame, and a render applies
 * them and answers with a shared surface. Answers carry the seq of their request. propertyLock_
 * covers parameters, sceneLock_ the scene and connLock_ the connection; they are taken one after
 * another, not nested.
 */
#include "kits/glkit/ffgl/FFGLPluginLocal.h"

#include <sys/stat.h>

#include <exception>

#include "kits/glkit/GLVirtualScreen.h"
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Surface.h"

using namespace ffglservice;

namespace {
// One lock and one flag for the whole process, shared by all hosts. As function-local statics they
// are made on first use, whatever the order of static initialisation.
std::mutex& catalogueMadeLock() {
    static std::mutex m;
    return m;
}
bool& catalogueMade() {
    static bool made = false;
    return made;
}
}  // namespace

Ref<FFGLScene> FFGLPluginLocal::makeScene() const {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    Ref<FFGLScene> scene = FFGLScene::initWithSharedContext(
        pool->sharedContext() ? pool->sharedContext() : pool->context(), GLScene::defaultPixelFormat(), size_);
    if (scene) scene->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
    return scene;
}

Ref<FFGLPluginLocal> FFGLPluginLocal::make() {
    auto host = makeObject<FFGLPluginLocal>();
    // No lock is needed yet, as nothing else can reach the new host. Without a scene there is no
    // host, so the caller gets nullptr.
    host->scene_ = host->makeScene();
    if (!host->scene_) return nullptr;
    return host;
}

// conn must not be null, as its handlers are set without a check. It is stored first because
// load32BitFFGLPlugins() at the end already sends through it.
void FFGLPluginLocal::setConn(const Ref<ipc::Connection>& conn, std::function<void()> endHandler) {
    {
        std::lock_guard guard(connLock_);
        conn_ = conn;
    }
    // The host owns the connection, so a strong reference in the handlers would form a cycle and
    // keep both alive. The caller's endHandler runs even when the host is gone.
    WeakRef<FFGLPluginLocal> weak = weakSelf<FFGLPluginLocal>();
    conn->setMessageHandler([weak](const Value& message, std::vector<ipc::UniqueFd>& fds) {
        if (Ref<FFGLPluginLocal> self = weak.lock()) self->handleMessage(message, fds);
    });
    conn->setEndHandler([weak, endHandler] {
        if (Ref<FFGLPluginLocal> self = weak.lock()) {
            KXLog("%s invalidation handler", "FFGLPluginLocal");
            self->eject();
        }
        if (endHandler) endHandler();
    });
    load32BitFFGLPlugins();
}

// Holding connLock_ for the whole send keeps conn_ from being replaced midway. Without a
// connection the message is dropped silently.
void FFGLPluginLocal::send(const Value& message, const std::vector<int>& fds) {
    std::lock_guard guard(connLock_);
    if (conn_) conn_->send(message, fds);
}

void FFGLPluginLocal::handleMessage(const Value& message, std::vector<ipc::UniqueFd>& fds) {
    // A request needs a string name and an integer seq before anything else is read. One that
    // lacks either is logged but not answered, since there may be no seq to answer with.
    if (deleted_ || !message.isDictionary() || !message[kMsgKey].isString() || !message[kSeqKey].isInteger()) {
        KXLog("\t\terr: malformed request dropped, %s", "handleMessage");
        return;
    }
    const std::string& name = message[kMsgKey].asString();
    const int64_t seq = message[kSeqKey].toInt();
    if (name == kEject) {
        eject();
    } else if (name == kLoadFileAtPath) {
        const Value& path = message[kPathKey];
        if (path.isNull() || path.isString())
            loadFileAtPath(path.toString(), seq);
        else
            send(Value::dictionary({{kMsgKey, kLoadFailed}, {kSeqKey, seq}}));
    } else if (name == kSetParamVals) {
        setParamVals(message[kValsKey]);
    } else if (name == kRenderAFrameForInputVals) {
        renderAFrameForInputVals(message[kValsKey], message[kImagesKey], fds, seq);
    } else if (name == kSetSize) {
        setSize(message[kWidthKey], message[kHeightKey]);
    } else {
        KXLog("\t\terr: unknown request %s dropped, %s", name.c_str(), "handleMessage");
    }
}

// Forgets the parameters and values and unloads the plug-in, but keeps the scene, which the next
// load then uses again.
void FFGLPluginLocal::eject() {
    if (deleted_) return;
    {
        std::lock_guard guard(propertyLock_);
        imageParamKeys_.clear();
        paramAttributes_ = Value::dictionary();
        rxParamVals_ = Value::dictionary();
    }
    std::lock_guard guard(sceneLock_);
    if (scene_) scene_->useFile("");
}

Value FFGLPluginLocal::pluginDictForPath(const std::string& path) {
    return FFGLPluginUniversal::descriptionForPathPreferringInProcess(path);
}

void FFGLPluginLocal::loadFileAtPath(const std::string& path, int64_t seq) {
    if (deleted_) return;
    if (path.empty()) {
        eject();
        return;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        KXLog("\t\terr: load failed, file doesn't exist at path %s in %s", path.c_str(), "loadFileAtPath:");
        send(Value::dictionary({{kMsgKey, kLoadFailed}, {kSeqKey, seq}}));
        return;
    }
    // Only plug-ins with a description go further. Up to here nothing has changed, so a missing
    // file or a refused path leaves the previous plug-in and its values in place.
    const Value description = pluginDictForPath(path);
    if (description.isNull()) {
        KXLog("\t\terr: load refused, not a catalogued plug-in %s in %s", path.c_str(), "loadFileAtPath:");
        send(Value::dictionary({{kMsgKey, kLoadFailed}, {kSeqKey, seq}}));
        return;
    }
    {
        // The new table replaces the old one together with any values still waiting, so none meant
        // for the previous plug-in reaches this one. imageParamKeys_ later decides which images a
        // render accepts.
        std::lock_guard guard(propertyLock_);
        imageParamKeys_.clear();
        paramAttributes_ = description["params"].isDictionary() ? description["params"] : Value::dictionary();
        rxParamVals_ = Value::dictionary();
        for (const auto& [key, attrs] : paramAttributes_.asDictionary())
            if (attrs[FFGLParameterAttributeTypeKey].toString() == FFGLParameterTypeImage) imageParamKeys_.insert(key);
    }
    bool loaded;
    {
        std::lock_guard guard(sceneLock_);
        if (!scene_) scene_ = makeScene();
        if (scene_) scene_->useFile(path);
        // Having a renderer is the sign of a successful load. Success sends nothing; only a
        // failure is answered.
        loaded = scene_ && scene_->renderer();
    }
    if (!loaded) send(Value::dictionary({{kMsgKey, kLoadFailed}, {kSeqKey, seq}}));
}

void FFGLPluginLocal::setParamVals(const Value& vals) {
    if (deleted_ || !vals.isDictionary() || vals.empty()) return;
    std::lock_guard guard(propertyLock_);
    for (const auto& [key, value] : vals.asDictionary()) {
        // A key that the plug-in does not declare yields a null value and is refused like one that
        // fails its check; the other keys of the message still count.
        Value checked = paramAttributes_.has(key) ? checkedParamValue(paramAttributes_[key], value) : Value();
        if (checked.isNull()) {
            KXLog("\t\terr: value for %s refused, %s", key.c_str(), "setParamVals:");
            continue;
        }
        // Values wait here until the next render. A later value for the same key replaces the
        // earlier one.
        rxParamVals_.set(key, checked);
    }
}

void FFGLPluginLocal::renderAFrameForInputVals(const Value& vals, const Value& images, std::vector<ipc::UniqueFd>& fds,
                                               int64_t seq) {
    if (deleted_) return;
    Value frameVals;
    std::map<std::string, Ref<KXBuffer>> imageTable;
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    {
        std::lock_guard guard(propertyLock_);
        // Takes the waiting values and empties the store, so each is applied to one frame only.
        // Values sent with the request are set on top: with 1 waiting and 2 in the request for one
        // key, the frame uses 2.
        frameVals = rxParamVals_;
        rxParamVals_ = Value::dictionary();
        if (vals.isDictionary())
            for (const auto& [key, value] : vals.asDictionary()) {
                Value checked = paramAttributes_.has(key) ? checkedParamValue(paramAttributes_[key], value) : Value();
                if (checked.isNull())
                    KXLog("\t\terr: value for %s refused, %s", key.c_str(), "renderAFrameForInputVals:");
                else
                    frameVals.set(key, checked);
            }
        // Image i comes with descriptor i.
        const size_t count = images.isArray() ? images.size() : 0;
        // The shorter list sets the limit: with three images and two descriptors the third image
        // is ignored. A refused image is skipped without shifting the pairing of those after it.
        for (size_t i = 0; i < count && i < fds.size(); ++i) {
            const Value& entry = images.at(i);
            const std::string key = entry["key"].toString();
            FrameInfo info;
            if (!imageParamKeys_.count(key) || !entry[kFrameKey].isString() ||
                !parseFrameString(entry[kFrameKey].asString(), &info)) {
                KXLog("\t\terr: image for %s refused, %s", key.c_str(), "renderAFrameForInputVals:");
                continue;
            }
            // The descriptor is only lent to the surface call; fds keeps ownership of it.
            Ref<gl::Surface> surface =
                gl::Surface::openSharedMemory(fds[i].get(), info.width, info.height, info.bytesPerRow);
            // When no buffer can be made, the key stays out of the table and no image is set for
            // it in this frame.
            if (Ref<KXBuffer> buffer = bufferForSharedSurface(surface, info, pool)) imageTable[key] = buffer;
        }
    }

    Ref<KXBuffer> rendered;
    try {
        std::lock_guard guard(sceneLock_);
        if (!scene_) return;
        // Images and values need a renderer; without one they are dropped, and the scene is still
        // asked for a frame.
        if (Ref<FFGLRenderer> renderer = scene_->renderer()) {
            for (const auto& [key, buffer] : imageTable)
                renderer->setImage(key, scene_->allocFFGLImageForKXBuffer(buffer));
            if (frameVals.isDictionary())
                for (const auto& [key, value] : frameVals.asDictionary()) renderer->setValue(key, value);
        }
        rendered = scene_->allocAndRenderABuffer();
    } catch (const std::exception& e) {
        // An exception ends the request before lastRenderedBuffer_ is replaced, so that still
        // holds the previous frame.
        KXLog("\t\terr: caught exception %s at %s", e.what(), "renderAFrameForInputVals:");
        return;
    }
    {
        // Keeps a reference to the frame until the next render replaces it, so the buffer behind
        // the descriptor sent below outlives this call.
        std::lock_guard guard(bufferLock_);
        lastRenderedBuffer_ = rendered;
    }
    // Sent even when there is no frame; the receiver can tell by the absent kFrameKey.
    Value answer = Value::dictionary({{kMsgKey, kRenderedBufferString}, {kSeqKey, seq}});
    FrameInfo info;
    Ref<gl::Surface> surface = rendered ? sharedSurfaceForBuffer(rendered, pool, &info) : nullptr;
    if (surface) {
        answer.set(kFrameKey, frameString(info));
        send(answer, {surface->fd()});
    } else {
        send(answer);
    }
}

void FFGLPluginLocal::setSize(const Value& width, const Value& height) {
    if (deleted_ || !width.isNumber() || !height.isNumber()) return;
    const gfx::Size s{width.toDouble(), height.toDouble()};
    if (!validSize(s.width, s.height)) {
        KXLog("\t\terr: size refused, %s", "setSize:");
        return;
    }
    {
        std::lock_guard guard(propertyLock_);
        // Stored for makeScene() as well, so a scene made later starts at this size. The existing
        // scene is resized only if its size differs.
        size_ = s;
    }
    std::lock_guard guard(sceneLock_);
    if (scene_ && !(scene_->size() == s)) scene_->setSize(s);
}

bool FFGLPluginLocal::load32BitFFGLPlugins() {
    Value list;
    {
        std::lock_guard guard(catalogueMadeLock());
        // The first host in the process builds the list and sends it; later ones return false and
        // send nothing. A host arriving during the build waits for the lock and then finds the
        // flag set.
        if (catalogueMade()) return false;
        catalogueMade() = true;
        list = Value::array();
        for (const auto& plugin : FFGLPluginManager::sharedManager()->plugins())
            list.push_back(FFGLPluginUniversal::descriptionForPlugin(plugin));
        FFGLPluginUniversal::setServicePlugins(list);
    }
    // Sent after the lock is released. Its seq is 0 because it answers no request.
    send(Value::dictionary({{kMsgKey, kServiceLoaded32BitPlugins}, {kSeqKey, 0}, {kPluginsKey, list}}));
    return true;
}

void FFGLPluginLocal::prepareToBeDeleted() {
    if (deleted_) return;
    {
        std::lock_guard guard(sceneLock_);
        if (scene_) scene_->prepareToBeDeleted();
    }
    // Set before the connection is invalidated: should that run the end handler, eject() returns
    // at once and leaves the torn-down scene alone.
    deleted_ = true;
    std::lock_guard guard(connLock_);
    if (conn_) conn_->invalidate();
}
