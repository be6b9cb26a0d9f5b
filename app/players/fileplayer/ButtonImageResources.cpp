#include "app/players/fileplayer/ButtonImageResources.h"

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
}  // namespace buttonimages
