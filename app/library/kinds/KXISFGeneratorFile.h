#pragma once
// ISF generator shaders as library items, and "/ISFSources", which lists every shader it
// finds by the categories the shaders declare: first "All", then one collection per category
// (virtual collections under "ISFCategories:/", never written to disk). A listing adds and
// reorders, it never removes.

#include <mutex>

#include "app/library/kinds/KXSourceManager.h"

class KXFileCollection;

class KXISFGeneratorFile : public KXFile {
public:
    // A header is looked for in at most this much of the file.
    static constexpr size_t kMaxShaderBytes = size_t(4) << 20;

    static KXFileClass fileClass();
    static Ref<KXISFGeneratorFile> createWithPath(const std::string& path);
    static Ref<KXISFGeneratorFile> createWithMetadataItem(const Ref<KXMetadataItem>& item);
    static bool canInitWithPath(const std::string& path);
    // {"CATEGORIES": [strings], "DESCRIPTION"?, "CREDIT"?} of the shader's leading JSON
    // comment; empty for no path, no comment, or a comment that is not a JSON object.
    static Value metadataForISFAtPath(const std::string& path);
    // The same for the file's text; the path only names it in log lines.
    static Value metadataForISFText(const std::string& text, const std::string& path = {});
    static std::string extendedDescriptionForISFMetadata(const Value& metadata);

    void generalInit() override;
    void threadedLoadMethod() override;
    void unload() override;
    bool isDiskBased() const override { return true; }
    bool isBuiltInFile() const override;
    // The categories the shader declared when it was made.
    std::vector<std::string> categories();

protected:
    KXISFGeneratorFile() = default;
    friend struct ::ObjectFactory;

private:
    void readMetadata();
};

class KXISFGeneratorManager : public KXSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXISFGeneratorManager> createWithPath(const std::string& path);
    static constexpr const char* kAllPath = "ISFCategories:/All/";
    // "<user folder>/ISF"; the system folder comes after it in a listing.
    static std::vector<std::string> defaultSearchPaths();
    static constexpr const char* kSystemSearchPath = "/Library/Application Support/JEXO/ISF";
    static std::string categoryPath(const std::string& category) { return "ISFCategories:/" + category + "/"; }

    void generalInit() override;
    void threadedLoadMethod() override;
    std::string emptyDirectoryString() const override { return "No ISF Sources Installed"; }
    int64_t statusForFile(const Ref<KXFile>&) override { return kxfilestatus::Loaded; }
    std::vector<std::string> foundCats() const;
    // Whether the shader is listed in "All".
    bool listsShader(const Ref<KXFile>& shader) const;

protected:
    KXISFGeneratorManager() = default;
    friend struct ::ObjectFactory;

private:
    void configure(const Ref<KXFileCollection>& collection, const std::string& name, bool all);

    mutable std::mutex catsLock_;
    std::vector<std::string> foundCats_;
    Ref<KXFileCollection> all_;
};
