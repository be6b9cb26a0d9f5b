#include "app/assets/AssetPreviewSource.h"

Hook<std::shared_ptr<AssetPreviewSource>(gfx::Size, const std::string&)> AssetPreviewSource::maker(
    "AssetPreviewSource::maker");
