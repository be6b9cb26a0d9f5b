#pragma once
// Helpers of the asset library tests.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/assets/AssetMgrVidFX.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/foundation/Dispatch.h"

namespace assettest {
// The main video-effect library once its first scan's list is in place (the test told when the
// scan does not finish).
inline Ref<AssetMgrVidFX> scannedVidFXLibrary() {
    Ref<AssetMgrVidFX> library = AssetMgrVidFX::mainInstance();
    EXPECT_TRUE(dispatch::runMainQueueUntil([&] { return library->scanned(); }, 60)) << "the effect scan never ended";
    return library;
}

// A menu as text: "title" for a leaf, "title[a,b]" for a submenu, "---" for a separator.
inline std::string layout(const Ref<KXMenuRep>& menu) {
    std::string out;
    for (const auto& item : menu->itemArray()->lockCreateArrayCopy()) {
        if (!out.empty()) out += " ";
        if (item->isSeparatorItem()) {
            out += "---";
            continue;
        }
        out += item->title().value_or("(null)");
        if (Ref<KXMenuRep> sub = item->submenu()) {
            std::string inner;
            for (const auto& member : sub->itemArray()->lockCreateArrayCopy())
                inner += (inner.empty() ? "" : ",") + member->title().value_or("(null)");
            out += "[" + inner + "]";
        }
    }
    return out;
}

// Whether the menu lists the entry under that top-level title.
inline bool listed(const Ref<KXMenuRep>& menu, const std::string& top, const std::string& entry) {
    if (!menu) return false;
    for (const auto& item : menu->itemArray()->lockCreateArrayCopy())
        if (item->title() == top && item->submenu())
            for (const auto& member : item->submenu()->itemArray()->lockCreateArrayCopy())
                if (member->title() == entry) return true;
    return false;
}

// A Vuo composition as the Vuo editor saves it: a text source has a text input for a file
// path, otherwise it takes an image (a filter).
inline std::string vuoComposition(bool textSource) {
    return std::string("/**\n * @file\n */\n\ndigraph G\n{\n") +
           "PublishedInputs [type=\"vuo.in\" label=\"PublishedInputs|<width>width\\r|<height>height\\r|<time>time\\r" +
           (textSource ? "|<txtFilePath>txtFilePath\\r" : "|<image>image\\r") +
           "\" _width_type=\"VuoInteger\" _height_type=\"VuoInteger\" _time_type=\"VuoReal\"" +
           (textSource ? " _txtFilePath_type=\"VuoText\"" : " _image_type=\"VuoImage\"") +
           "];\nPublishedOutputs [type=\"vuo.out\" label=\"PublishedOutputs|<outputImage>outputImage\\l\" "
           "_outputImage_type=\"VuoImage\"];\n}\n";
}

// Writes text to path, making its folder. The file is written beside its folder and moved in,
// so a watcher of the folder hears of it once, complete.
inline void writeFile(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path staged =
        target.parent_path().parent_path() / ("." + target.filename().string() + ".staged");
    std::ofstream(staged, std::ios::binary) << text;
    std::filesystem::rename(staged, target);
}
}  // namespace assettest
