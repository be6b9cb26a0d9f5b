#pragma once
// The web source's site icon: white with the page's icon over it. A click starts a drag of the
// page's URL under the application's own URL type, so only its views take it (a move inside
// the application, nothing outside). Main thread.

#include <mutex>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"

class KXFavIconDisplay : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<KXFavIconDisplay> initWithFrame(const gfx::Rect& frame);

    // Copies; nullptr or "" clears.
    void setImage(const Ref<ui::Image>& image);
    Ref<ui::Image> image() const;
    void setURL(const std::string& url);
    std::string url() const;

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const ui::Event& e) override;

    // The drag's pasteboard (the URL) and its image (a copy of the icon, or a blank 80 x 60),
    // or nullptr without a URL: then there is no drag.
    Ref<ui::Pasteboard> pasteboardForURLDrag() const;
    Ref<ui::Image> dragImage() const;
    // Starts the drag (blocks until it ends); false when there is none to start.
    bool startURLDrag(const ui::Event& e, gfx::Point pointInView);
    static unsigned draggingSourceOperationMaskForContext(bool insideApplication) {
        return insideApplication ? ui::kDragOperationMove : ui::kDragOperationNone;
    }

protected:
    explicit KXFavIconDisplay(const gfx::Rect& frame);

private:
    mutable std::mutex lock_;
    Ref<ui::Image> image_;
    std::string url_;
};
