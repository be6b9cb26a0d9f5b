#pragma once
// What the plug-ins hosting one composition share, whichever host runs it (a QCCompHolder or a
// VuoCompHolder, plug-in kind): naming after the composition's file, the host's nodes and taps
// following the plug-in's name, the host's panel inspected with the plug-in, the labels, and
// finding a saved composition again in the plug-in folders (or keeping what was saved when it
// is not there).

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "app/effects/coreimage/UIBuilder.h"
#include "app/foundation/additions/StringAdditions.h"
#include "app/plugins/base/KXPlugin.h"
#include "app/plugins/base/ProjPlugins.h"
#include "platform/foundation/Log.h"

template <class Holder>
class CompositionPlugin : public KXPlugin {
public:
    // Named after the file (its last path component, made unique), then the host loads it.
    void loadPath(const std::string& path) override {
        if (gone_.load() || !compHolder_) return;
        setBasePluginName(strings::lastPathComponent(path));
        setPluginName(ProjPlugins::generateUniqueNameForPlugin(selfRef<KXPlugin>()));
        unfoundComposition_.reset();
        compHolder_->useFile(path);
        compositionLoaded();
    }
    // The base rename, then the host's nodes and taps follow the new name.
    void setPluginName(const std::string& name) override {
        KXPlugin::setPluginName(name);
        const std::string now = pluginName();
        if (gone_.load() || !compHolder_ || now.empty()) return;
        compHolder_->setPublishedNodeAddress("/" + now);
    }
    void setInspected(bool inspected) override {
        KXPlugin::setInspected(inspected);
        if (gone_.load() || !compHolder_) return;
        if (inspected)
            UIBuilder::inspectThisObject(compHolder_->uiBuilder());
        else
            UIBuilder::uninspectThisObject(compHolder_->uiBuilder());
    }
    void pushUIItemDescriptionToItems(const std::string& description) override {
        KXPlugin::pushUIItemDescriptionToItems(description);
        if (compHolder_) compHolder_->setUIItemDescription(description);
    }

    const Ref<Holder>& compHolder() const { return compHolder_; }

protected:
    // After loadPath's load.
    virtual void compositionLoaded() {}
    // A snapshot's "fullPath": the composition the plug-in folders list under `title` is loaded
    // and names the plug-in; without one the saved "fullPath" and "uiBuilder" are kept for the
    // next snapshots (logged with `kind`). Nothing without a "fullPath".
    void restoreComposition(const Value& snap, const std::string& title, const char* kind) {
        const Value& saved = snap["fullPath"];
        if (!saved.isString()) return;
        const std::optional<std::string> found =
            compHolder_ ? ProjPlugins::pathForCompositionNamed(title, className()) : std::nullopt;
        if (found) {
            unfoundComposition_.reset();
            compHolder_->useFile(*found);
            setBasePluginName(strings::lastPathComponent(*found));
            return;
        }
        KXLog("\t\tERR: couldn't find path for %s plugin originally found at %s", kind, saved.toString().c_str());
        Value kept = Value::dictionary({{"fullPath", saved}});
        if (snap["uiBuilder"].isDictionary()) kept.set("uiBuilder", snap["uiBuilder"]);
        unfoundComposition_ = std::move(kept);
    }

    std::atomic<bool> gone_{false};
    // Held for a whole render; teardown takes it to wait for one in progress. Recursive: a
    // receiver of an output may delete the plug-in on the render thread.
    std::recursive_mutex renderLock_;
    Ref<Holder> compHolder_;
    // What a restore could not load: the saved "fullPath" and "uiBuilder", written back by
    // snapshots until a file loads (main thread).
    std::optional<Value> unfoundComposition_;
};
