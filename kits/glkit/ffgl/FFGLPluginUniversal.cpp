/*
 * Keeps a process-wide catalogue of plug-in descriptions and lets an instance run one in-process
 * plug-in. The catalogue has two lists, each with its own lock: the in-process one is filled on
 * first use, the service one whenever a helper reports. Lookups by type or path combine the two.
 * An instance creates its scene on the first successful load and passes values, images and render
 * calls to it under pluginLock_.
 */
#include "kits/glkit/ffgl/FFGLPluginUniversal.h"

#include "kits/glkit/GLVirtualScreen.h"

namespace {
struct Catalogue {
    std::mutex lock64;
    Value plugins64 = Value::array();
    std::mutex lock32;
    Value plugins32;  // null until a service reports
};

// Built once, on the first call from any thread, and never freed, so it stays usable while other
// statics are destroyed at exit. Nothing called inside the initialiser may come back to
// catalogue(), since re-entering the initialisation of a static is undefined.
Catalogue& catalogue() {
    static Catalogue* c = [] {
        auto* cat = new Catalogue;
        std::lock_guard guard(cat->lock64);
        for (const auto& plugin : FFGLPluginManager::sharedManager()->plugins())
            cat->plugins64.push_back(FFGLPluginUniversal::descriptionForPlugin(plugin));
        return cat;
    }();
    return *c;
}

Value findByPath(const Value& list, const std::string& path) {
    for (size_t i = 0; i < list.size(); ++i) {
        const Value& d = list.at(i);
        if (d[FFGLPluginAttributePathKey].isString() && d[FFGLPluginAttributePathKey].asString() == path) return d;
    }
    return Value();
}
}  // namespace

Value FFGLPluginUniversal::descriptionForPlugin(const Ref<FFGLPlugin>& plugin) {
    Value d = plugin->attributes();
    d.set("pluginType", int64_t(plugin->type()));
    d.set("pluginMode", int64_t(plugin->mode()));
    Value keys = Value::array();
    Value params = Value::dictionary();
    for (const auto& key : plugin->parameterKeys()) {
        keys.push_back(key);
        params.set(key, plugin->attributesForParameterWithKey(key));
    }
    d.set("paramKeys", keys);
    d.set("params", params);
    return d;
}

Value FFGLPluginUniversal::inProcessPlugins() {
    Catalogue& c = catalogue();
    std::lock_guard guard(c.lock64);
    return c.plugins64;
}

Value FFGLPluginUniversal::servicePlugins() {
    Catalogue& c = catalogue();
    std::lock_guard guard(c.lock32);
    return c.plugins32;
}

// After the first call the list is an array, even if an empty one, so null keeps meaning that no
// service has reported.
void FFGLPluginUniversal::setServicePlugins(const Value& plugins) {
    Catalogue& c = catalogue();
    std::lock_guard guard(c.lock32);
    c.plugins32 = plugins.isArray() ? plugins : Value::array();
}

Value FFGLPluginUniversal::pluginsOfTypeByName(int64_t type, bool nullWhenEmpty) {
    _waitForXPCServiceToLoadPlugins();
    Value result;
    bool made = false;
    // The order decides who wins: in-process entries are set last and overwrite service entries of
    // the same name. If both lists have a "Blur" of the asked type, the in-process description
    // remains.
    for (const Value& list : {servicePlugins(), inProcessPlugins()}) {
        if (list.empty()) continue;
        // The dictionary is created only for the first list with entries, so the second adds to
        // it. With one list holding only effects, a query for sources gives an empty dictionary,
        // not null.
        if (!made) result = Value::dictionary();
        made = true;
        for (size_t i = 0; i < list.size(); ++i) {
            const Value& d = list.at(i);
            const Value& t = d["pluginType"];
            const Value& name = d[FFGLPluginAttributeNameKey];
            if (t.isInteger() && t.toInt() == type && name.isString()) result.set(name.asString(), d);
        }
    }
    if (nullWhenEmpty && result.empty()) return Value();
    return result;
}

Value FFGLPluginUniversal::sourcePluginDictsByName() { return pluginsOfTypeByName(FFGLPluginTypeSource, false); }
Value FFGLPluginUniversal::effectPluginDictsByName() { return pluginsOfTypeByName(FFGLPluginTypeEffect, true); }

Value FFGLPluginUniversal::pluginDictForPath(const std::string& path) {
    if (path.empty()) return Value();
    _waitForXPCServiceToLoadPlugins();
    Value found = findByPath(servicePlugins(), path);
    Value local = findByPath(inProcessPlugins(), path);
    return local.isNull() ? found : local;
}

// Unlike pluginDictForPath this does not call the wait, and it reads the service list only when
// the in-process list has no match.
Value FFGLPluginUniversal::descriptionForPathPreferringInProcess(const std::string& path) {
    if (path.empty()) return Value();
    Value local = findByPath(inProcessPlugins(), path);
    return local.isNull() ? findByPath(servicePlugins(), path) : local;
}

bool FFGLPluginUniversal::isPluginAtPath64Bit(const std::string& path) {
    return !path.empty() && !findByPath(inProcessPlugins(), path).isNull();
}

Ref<FFGLPluginUniversal> FFGLPluginUniversal::make() {
    catalogue();
    return makeObject<FFGLPluginUniversal>();
}

void FFGLPluginUniversal::loadFileAtPath(const std::string& path, int32_t) {
    if (deleted_) return;
    std::lock_guard guard(pluginLock_);
    // A path outside the in-process list leaves the plug-in loaded before it in place. The scene
    // is made once and reused by later loads, which only change its file.
    if (!isPluginAtPath64Bit(path)) return;
    if (!pluginScene_) {
        Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
        if (!pool) return;
        pluginScene_ = FFGLScene::initWithSharedContext(pool->sharedContext() ? pool->sharedContext() : pool->context(),
                                                        pool->customPixelFormat(), {80, 60});
        if (!pluginScene_) return;
        pluginScene_->setCurrentVirtualScreen(GLVirtualScreen::currentVirtualScreenIndex());
    }
    pluginScene_->useFile(path);
}

// Without a scene the size is not kept, so a host sets it after the first load. FFGLScene::setSize
// reloads the plug-in into a new renderer and copies no parameter values across.
void FFGLPluginUniversal::setSize(gfx::Size s) {
    if (deleted_) return;
    std::lock_guard guard(pluginLock_);
    if (pluginScene_) pluginScene_->setSize(s);
}

gfx::Size FFGLPluginUniversal::size() const {
    std::lock_guard guard(pluginLock_);
    return pluginScene_ ? pluginScene_->size() : gfx::Size{80, 60};
}

void FFGLPluginUniversal::setVal(const Value& value, const std::string& key) {
    if (deleted_ || value.isNull() || key.empty()) return;
    std::lock_guard guard(pluginLock_);
    if (!pluginScene_) return;
    if (Ref<FFGLRenderer> r = pluginScene_->renderer()) r->setValue(key, value);
}

// The buffer is wrapped as an image, not copied, and goes to the current renderer at once. Nothing
// is stored for a plug-in loaded later.
void FFGLPluginUniversal::setVal(const Ref<KXBuffer>& buffer, const std::string& key) {
    if (deleted_ || !buffer || key.empty()) return;
    std::lock_guard guard(pluginLock_);
    if (!pluginScene_) return;
    Ref<FFGLImage> image = pluginScene_->allocFFGLImageForKXBuffer(buffer);
    if (!image) return;
    if (Ref<FFGLRenderer> r = pluginScene_->renderer()) r->setImage(key, image);
}

Ref<KXBuffer> FFGLPluginUniversal::allocAndRenderABuffer() {
    if (deleted_) return nullptr;
    std::lock_guard guard(pluginLock_);
    return pluginScene_ ? pluginScene_->allocAndRenderABuffer() : nullptr;
}

std::string FFGLPluginUniversal::path() const {
    std::lock_guard guard(pluginLock_);
    return pluginScene_ ? pluginScene_->filePath() : std::string();
}

void FFGLPluginUniversal::prepareToBeDeleted() {
    if (deleted_) return;
    {
        std::lock_guard guard(pluginLock_);
        // The reference to the scene is kept, so size() and path() can still be asked afterwards.
        if (pluginScene_) pluginScene_->prepareToBeDeleted();
    }
    deleted_ = true;
}
