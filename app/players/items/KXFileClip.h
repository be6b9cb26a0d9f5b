#pragma once
// A clip: a media item with attributes of its own.

#include "app/players/items/KXFile.h"

class KXFileClip : public KXFile {
    friend struct ::ObjectFactory;

public:
    static Ref<KXFileClip> make(const std::string& path, const Ref<KXFile>& media) {
        return makeObject<KXFileClip>(path, media);
    }
    Ref<KXFile> mediaFile() const { return media_; }

protected:
    KXFileClip(std::string path, Ref<KXFile> media) : KXFile(10, std::move(path)), media_(std::move(media)) {}

private:
    Ref<KXFile> media_;
};
