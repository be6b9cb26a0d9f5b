#pragma once
// "/Text": two texts kept in memory, an empty one to type into and a placeholder, made again
// (and their texts reset) at every load. The list keeps them loaded and cached.

#include "app/library/kinds/KXSourceManager.h"

class KXTextFileManager : public KXSourceManager {
public:
    static KXFileClass fileClass();
    static Ref<KXTextFileManager> createWithPath(const std::string& path);
    static constexpr const char* kNewTextPath = "jexo:/Text/New Text";
    static constexpr const char* kLoremIpsumPath = "jexo:/Text/Lorem Ipsum";

    void generalInit() override;
    void threadedLoadMethod() override;
    std::string fileName() const override { return "Text"; }
    int64_t statusForFile(const Ref<KXFile>& child) override;
    void fileWillBeDeleted(const Ref<KXFile>&) override {}

protected:
    KXTextFileManager() = default;
    friend struct ::ObjectFactory;
};
