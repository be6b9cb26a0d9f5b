#pragma once
// The application's way to FFGL plug-ins. The class keeps the catalogue: the in-process list
// (what the plug-in manager found, built once) and the service list (what a helper process
// reported, through FFGLPluginRemote), both as description dictionaries: the plug-in's
// attributes plus "pluginType" (0 effect, 1 source), "pluginMode", "paramKeys" and "params"
// (key → parameter attributes). An instance hosts one in-process plug-in in an FFGLScene.

#include <mutex>
#include <string>

#include "kits/glkit/ffgl/FFGLScene.h"
#include "platform/foundation/Value.h"

class FFGLPluginRemote;

class FFGLPluginUniversal : public Object {
    friend struct ::ObjectFactory;

public:
    static Ref<FFGLPluginUniversal> make();

    void prepareToBeDeleted() override;

    // Loads only a path of the in-process list; the type is the plug-in's own business.
    void loadFileAtPath(const std::string& path, int32_t type);
    void setSize(gfx::Size size);
    // 80 x 60 before anything is loaded.
    gfx::Size size() const;
    // A value the parameter's type accepts (see FFGLRenderer), or an image for an image key.
    void setVal(const Value& value, const std::string& key);
    void setVal(const Ref<KXBuffer>& buffer, const std::string& key);
    Ref<KXBuffer> allocAndRenderABuffer();
    std::string path() const;
    bool isRemote() const { return false; }

    // Name → description; null when nothing qualifies (sources: null only when both lists are
    // empty). An in-process plug-in wins over a service one of the same name.
    static Value sourcePluginDictsByName();
    static Value effectPluginDictsByName();
    // The description with that path (in-process wins), or null.
    static Value pluginDictForPath(const std::string& path);
    static bool isPluginAtPath64Bit(const std::string& path);
    static void _waitForXPCServiceToLoadPlugins() {}

    // The catalogue lists (copies), shared with the service classes.
    static Value inProcessPlugins();
    static Value servicePlugins();
    // Replaces the service list (null: an empty list).
    static void setServicePlugins(const Value& plugins);
    static Value descriptionForPlugin(const Ref<FFGLPlugin>& plugin);
    // The in-process list is searched first, then the service list.
    static Value descriptionForPathPreferringInProcess(const std::string& path);

protected:
    FFGLPluginUniversal() = default;

private:
    static Value pluginsOfTypeByName(int64_t type, bool nullWhenEmpty);

    std::atomic<bool> deleted_{false};
    mutable std::mutex pluginLock_;
    Ref<FFGLScene> pluginScene_;
    Ref<FFGLPluginRemote> pluginRemote_;  // never made here
};
