#pragma once
// Sources made by name rather than by file: image-filter generators (the item's path is the
// filter name) and FFGL source plug-ins (made from the plug-in list's description), and the
// two directories that list them ("/CISources", "/FreeFrame"). Neither renders a thumbnail
// here: plug-ins are not run at browse time, and no CPU renderer of filter graphs exists; a
// cached thumbnail is shown when there is one.

#include "app/library/kinds/KXSourceManager.h"

class KXCIGeneratorFile : public KXFile {
public:
    static KXFileClass fileClass();
    static Ref<KXCIGeneratorFile> createWithPath(const std::string& filterName);

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    void refreshIcon();
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    bool showWarning() const override;
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::NotLoaded; }

protected:
    KXCIGeneratorFile() = default;
    friend struct ::ObjectFactory;
};

class KXFFGLSourceFile : public KXFile {
public:
    static KXFileClass fileClass();
    // nullptr for a description without a plug-in path or name.
    static Ref<KXFFGLSourceFile> createWithPluginDict(const Value& pluginDict);
    // The plug-in list's description of the path when it has one; else an item for the path
    // alone (no description, no thumbnail).
    static Ref<KXFFGLSourceFile> createWithPath(const std::string& path);

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refreshIcon();
    bool isDiskBased() const override { return false; }
    bool isBuiltInFile() const override { return true; }
    Value pluginDict() const { return pluginDict_.get(); }
    void setPluginDict(const Value& dict) { pluginDict_.set(dict); }

protected:
    KXFFGLSourceFile() = default;
    friend struct ::ObjectFactory;

private:
    LockedValue<Value> pluginDict_;
};

class KXCIGeneratorManager : public KXSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXCIGeneratorManager> createWithPath(const std::string& path);
    static constexpr const char* kGeneratorCategory = "CICategoryGenerator";

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    std::string emptyDirectoryString() const override;
    int64_t statusForFile(const Ref<KXFile>& f) override;
    void fileDidLoad(const Ref<KXFile>&) override {}

protected:
    KXCIGeneratorManager() = default;
    friend struct ::ObjectFactory;

private:
    void dropList();
};

class KXFFGLSourceManager : public KXSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXFFGLSourceManager> createWithPath(const std::string& path);

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    void refresh() override;
    std::string emptyDirectoryString() const override { return "No FreeFrame Sources Installed"; }
    int64_t statusForFile(const Ref<KXFile>& f) override;

protected:
    KXFFGLSourceManager() = default;
    friend struct ::ObjectFactory;
};
