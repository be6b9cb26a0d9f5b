#pragma once
// The players' button images: black-and-white PNG strips in the resources folder.

#include <string>

#include "platform/ui/Image.h"

namespace buttonimages {
// The PNG resource of that name (without ".png"), or nullptr when it is missing or unreadable.
Ref<ui::Image> readImageResource(const std::string& name);
}  // namespace buttonimages
