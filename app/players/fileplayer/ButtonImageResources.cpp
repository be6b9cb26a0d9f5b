#include "app/players/fileplayer/ButtonImageResources.h"

#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Paths.h"
#include "platform/image/ImageReader.h"

namespace buttonimages {
Ref<ui::Image> readImageResource(const std::string& name) {
    image::ImageData data;
    std::string error;
    if (!image::ImageReader::readFile(paths::resourcesFolder() + "/" + name + ".png", image::ReadLimits{}, &data,
                                      &error))
        return nullptr;
    return ui::Image::makeWithRGBA(data.width, data.height, data.rgba.data());
}

TileDictSet::TileDictSet(std::vector<std::string> names) : names_(std::move(names)), slots_(names_.size()) {}

void TileDictSet::load() {
    std::vector<Ref<ButtonImageTileDict>> loaded(names_.size());
    for (size_t i = 0; i < names_.size(); ++i)
        if (Ref<ui::Image> image = readImageResource(names_[i]))
            loaded[i] = ButtonUIObject::_allocColorDictForImage(image);
    std::lock_guard g(lock_);
    slots_ = std::move(loaded);
}

void TileDictSet::clear() {
    std::lock_guard g(lock_);
    for (Ref<ButtonImageTileDict>& slot : slots_) slot = nullptr;
}

Ref<ButtonImageTileDict> TileDictSet::dict(size_t slot) const {
    std::lock_guard g(lock_);
    return slot < slots_.size() ? slots_[slot] : nullptr;
}

gfx::Size tileSizeOf(const Ref<ButtonImageTileDict>& dict) {
    Ref<ui::Image> sync = dict ? dict->image("selected", "sync") : nullptr;
    return sync ? gfx::Size{sync->width() / 3.0, double(sync->height())} : gfx::Size();
}
}  // namespace buttonimages
