#pragma once
// The base of every control plug-in of a project: a tabbed panel with a name that is unique
// among the project's plug-ins and is the root of its nodes in the main address space
// ("/<name>"), the base name unique names are made from, a place in the shared plug-in
// inspector and a thread-safe item description. Its snapshot adds "name" and "kind" (the
// class name) to the panel's layout keys; the project's plug-in list re-creates plug-ins
// from them.
//
// The description may be read from any thread; everything else runs on the main thread.

#include <mutex>
#include <string>

#include "app/plugins/base/PluginImports.h"

class KXPlugin : public DragTabViewController, public InspectableObjectProtocol {
public:
    void prepareToBeDeleted() override;

    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    // Refuses an empty name with a log line. The base does not touch the address space.
    virtual void setPluginName(const std::string& name);
    // A composition plug-in takes its file (named after it); the other plug-ins ignore it.
    virtual void loadPath(const std::string& path);
    std::string pluginName() const;
    std::string basePluginName() const;
    // -1, 0, 1: case-insensitive by name; 1 when other is null.
    int pluginNameCompare(const KXPlugin* other) const;

    std::string uiItemDescription() const;
    void setUIItemDescription(const std::string& description);
    // Labels the window-tab receiver; subclasses pass the description on to their controls.
    virtual void pushUIItemDescriptionToItems(const std::string& description);

    // The shared plug-in inspector.
    Ref<InspectorObject> inspectorInstance() const override;
    static Ref<InspectorObject> sharedInspector();
    void setInspected(bool inspected) override;
    bool inspected() const override { return inspected_.load(); }
    static void inspectThisObject(const Ref<KXPlugin>& plugin);
    static void inspectThisObjectToo(const Ref<KXPlugin>& plugin);
    static void uninspectThisObject(const Ref<KXPlugin>& plugin);
    static void uninspectAll();
    static Ref<KXPlugin> firstInspectedObject();

    virtual void openInNewWindow();
    void selectMyWindowTab();
    void refreshInspectorIfInspected();
    void setNeedsFlashRedraw();
    void postCloseWindowCallback() override;

protected:
    KXPlugin() = default;
    void setBasePluginName(const std::string& name);
    // For plug-ins that publish nodes: sets the name and, when it really changed from a
    // previous one, moves the node tree "/<old>" to "/<new>". Answers whether it moved.
    bool setPluginNameMovingNodes(const std::string& name);
    // Names the plug-in uniquely from its base name (the end of every subclass's init).
    void nameFromBase(const std::string& baseName);

private:
    std::atomic<bool> inspected_{false};
    mutable std::mutex nameLock_;  // pluginName_, basePluginName_
    std::string pluginName_;
    std::string basePluginName_;
    mutable std::mutex uiItemDescriptionLock_;
    std::string uiItemDescription_;
};
