#pragma once
// A still image item; its decoded picture when it keeps one.

#include "app/players/items/KXFile.h"
#include "platform/bufferpool/KXBitmapData.h"

class KXImageFile : public KXFile {
    friend struct ::ObjectFactory;

public:
    static Ref<KXImageFile> make(const std::string& path) { return makeObject<KXImageFile>(path); }
    KXBitmapData imageRep() const { return {}; }

protected:
    explicit KXImageFile(std::string path) : KXFile(3, std::move(path)) { setDiskBased(true); }
};
