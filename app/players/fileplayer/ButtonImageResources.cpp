/*
 * Decodes strip images from the resources folder and turns them into button artwork in two ways.
 * One tints a strip for a single button, reading the file on each call and keeping nothing. The
 * other holds shared tile dictionaries that stay empty until load() runs.
 */
#include "app/players/fileplayer/ButtonImageResources.h"

#include "app/uiobjects/button/ButtonUIObject.h"
#include "platform/foundation/Log.h"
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

std::optional<Ref<ui::Image>> tintedStrip(const ButtonUIObject& button, const std::string& name, const char* method) {
    const Value colors = button.getRelevantColorDict();
    if (!colors.isDictionary()) {
        KXLog("\t\terr: couldn't get a color dict, %s", method);
        return std::nullopt;
    }
    const std::optional<std::array<ui::Color, 3>> tint = ButtonUIObject::stateTextColors(colors);
    if (!tint) {
        KXLog("\t\terr: couldn't get a color, %s", method);
        return std::nullopt;
    }
    Ref<ui::Image> strip = readImageResource(name);
    // A missing strip gives an engaged optional holding nullptr, so callers must check both
    // levels.
    return strip ? strip->tintBWImageTileWithColors((*tint)[0], (*tint)[1], (*tint)[2]) : nullptr;
}

// names_ is declared before slots_, so its size is read after the move has filled it.
TileDictSet::TileDictSet(std::vector<std::string> names) : names_(std::move(names)), slots_(names_.size()) {}

void TileDictSet::load() {
    // Built outside the lock, so dict() never waits on file reads and sees either the old set or
    // the new.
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
    // Dividing by 3.0 keeps fractions: a strip 100 wide gives tiles about 33.33 wide.
    return sync ? gfx::Size{sync->width() / 3.0, double(sync->height())} : gfx::Size();
}
}  // namespace buttonimages
