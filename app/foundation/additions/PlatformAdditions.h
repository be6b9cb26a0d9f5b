#pragma once
// Additions to platform services: processor questions, balanced cursor hiding, rectangle
// transforms, the image-input test of filters, a GL state dump and save-panel sheets.

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace gl {
class Context;
}
namespace ui {
class SavePanel;
}

namespace processinfo {
// True unless the machine name is exactly "x86_64"; false when it cannot be read.
bool hardwareIsAppleSilicon();
bool hardwareIsAppleSiliconForMachine(const std::optional<std::string>& machine);
// Whether the process runs under binary translation; Linux has none, so false.
bool runningInRosetta();
}  // namespace processinfo

namespace cursors {
// Hides the cursor unless these calls hid it already; any thread. The window system's part
// runs on the main queue, in call order.
void safeHide();
// Shows the cursor again only when safeHide hid it.
void safeUnhide();
bool isSafelyHidden();
}  // namespace cursors

namespace transforms {
// The origin transformed as a point and the size as a size (no bounding box of rotations).
gfx::Rect transformRect(const gfx::AffineTransform& transform, const gfx::Rect& rect);
}  // namespace transforms

namespace cifilters {
// Whether a filter's attribute dictionary has an image input: an entry other than
// "outputImage" whose "CIAttributeClass" is "CIImage".
bool containsImageInput(const Value& attributes);
}  // namespace cifilters

namespace glcontexts {
// Logs the fixed-function state of the context (a diagnostic; changes nothing).
void postDetails(const Ref<gl::Context>& context);
}  // namespace glcontexts

namespace savepanels {
// Runs the save or open panel from the main queue, with no parent window, and hands its
// result (kModalResponseOK or kModalResponseCancel) to the handler there.
void beginModalSheetWithCompletionHandler(const Ref<ui::SavePanel>& panel, std::function<void(int result)> handler);
}  // namespace savepanels
