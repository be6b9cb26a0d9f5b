// The view of a file item: the file element's box with its buttons, menus and text.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/file/FileElementView.h"

Ref<ui::View> UIBuilderView::makeFileView(const Ref<UIBuilder>& panel, const std::string& key, const gfx::Rect& frame) {
    Ref<FileElement> element = panel->fileElementForKey(key);
    return element ? fileelementviews::makeFileView(frame, element).box : nullptr;
}
