/*
 * Small independent helpers around the system, the cursor, filter attributes, OpenGL and save
 * panels. Work on the cursor and on panels is posted to the main queue, so those calls return
 * before it has necessarily happened. The cursor functions share one flag under one mutex; the
 * other helpers keep no changing state between calls.
 */
#include "app/foundation/additions/PlatformAdditions.h"

#include <GL/gl.h>
#include <sys/utsname.h>

#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/ContextLock.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/SavePanel.h"

namespace processinfo {

bool hardwareIsAppleSiliconForMachine(const std::optional<std::string>& machine) {
    return machine.has_value() && *machine != "x86_64";
}

bool hardwareIsAppleSilicon() {
    struct utsname names {};
    if (uname(&names) != 0) return hardwareIsAppleSiliconForMachine(std::nullopt);
    return hardwareIsAppleSiliconForMachine(std::string(names.machine));
}

// The kernel has no translation entry to read; its absence means "not translated".
bool runningInRosetta() { return false; }

}  // namespace processinfo

namespace cursors {
namespace {
std::mutex& cursorLock() {
    static std::mutex lock;
    return lock;
}
// Guarded by cursorLock(). It records what was last requested, which the main queue may not have
// carried out yet.
bool hidden = false;
}  // namespace

// Repeated calls collapse: hide, hide, unhide posts one hide and one unhide, which keeps the
// window system's calls paired.
void safeHide() {
    std::lock_guard<std::mutex> guard(cursorLock());
    if (hidden) return;
    hidden = true;
    // Posted while the mutex is still held, so the queue receives hides and unhides in the order
    // in which the flag changed. Posting after the release would let two threads swap them.
    dispatch::async(dispatch::main(), [] { ui::Cursor::hide(); });
}

void safeUnhide() {
    std::lock_guard<std::mutex> guard(cursorLock());
    if (!hidden) return;
    hidden = false;
    dispatch::async(dispatch::main(), [] { ui::Cursor::unhide(); });
}

bool isSafelyHidden() {
    std::lock_guard<std::mutex> guard(cursorLock());
    return hidden;
}
}  // namespace cursors

namespace transforms {
gfx::Rect transformRect(const gfx::AffineTransform& transform, const gfx::Rect& rect) {
    return gfx::Rect(transform.apply(rect.origin), transform.applyToSize(rect.size));
}
}  // namespace transforms

namespace cifilters {
bool containsImageInput(const Value& attributes) {
    const Value::Dictionary* entries = attributes.dictionaryPtr();
    if (!entries) return false;
    for (const auto& [key, value] : *entries) {
        // The output is an image as well, so counting it would make a filter that only generates
        // images look as if it took one. Entries that are not dictionaries describe no input and
        // are passed over.
        if (key == "outputImage" || !value.isDictionary()) continue;
        const Value& attributeClass = value["CIAttributeClass"];
        if (attributeClass.isString() && attributeClass.asString() == "CIImage") return true;
    }
    return false;
}
}  // namespace cifilters

namespace glcontexts {
void postDetails(const Ref<gl::Context>& context) {
    if (!context) return;
    // The GL queries below read whichever context is current on this thread, so the lock has to
    // stay in scope until the last of them.
    gl::ContextLock lock(context);
    if (!lock) return;
    static const std::pair<const char*, GLenum> kCapabilities[] = {
        {"auto normal", GL_AUTO_NORMAL},
        {"blend", GL_BLEND},
        {"color mat", GL_COLOR_MATERIAL},
        {"cull face", GL_CULL_FACE},
        {"depth test", GL_DEPTH_TEST},
        {"dither", GL_DITHER},
        {"fog", GL_FOG},
        {"lighting", GL_LIGHTING},
        {"line smooth", GL_LINE_SMOOTH},
        {"line stipple", GL_LINE_STIPPLE},
        {"logic op", GL_INDEX_LOGIC_OP},
        {"map1 index", GL_MAP1_INDEX},
        {"map1 norm", GL_MAP1_NORMAL},
        {"map1 tex coord 1", GL_MAP1_TEXTURE_COORD_1},
        {"map1 tex coord 2", GL_MAP1_TEXTURE_COORD_2},
        {"map1 tex coord 3", GL_MAP1_TEXTURE_COORD_3},
        {"map1 tex coord 4", GL_MAP1_TEXTURE_COORD_4},
        {"map1 vertex 3", GL_MAP1_VERTEX_3},
        {"map1 vertex 4", GL_MAP1_VERTEX_4},
        {"map2 color 4", GL_MAP2_COLOR_4},
        {"map2 index", GL_MAP2_INDEX},
        {"map2 norm", GL_MAP2_NORMAL},
        {"map2 tex coord 1", GL_MAP2_TEXTURE_COORD_1},
        {"map2 tex coord 2", GL_MAP2_TEXTURE_COORD_2},
        {"map2 tex coord 3", GL_MAP2_TEXTURE_COORD_3},
        {"map2 tex coord 4", GL_MAP2_TEXTURE_COORD_4},
        {"map2 vertex 3", GL_MAP2_VERTEX_3},
        {"map2 vertex 4", GL_MAP2_VERTEX_4},
        {"normalize", GL_NORMALIZE},
        {"point smooth", GL_POINT_SMOOTH},
        {"poly stipple", GL_POLYGON_STIPPLE},
        {"scissor test", GL_SCISSOR_TEST},
        {"stencil test", GL_STENCIL_TEST},
        {"texture 1d", GL_TEXTURE_1D},
        {"texture 2d", GL_TEXTURE_2D},
        {"tex gen q", GL_TEXTURE_GEN_Q},
        {"tex gen r", GL_TEXTURE_GEN_R},
        {"tex gen s", GL_TEXTURE_GEN_S},
        {"tex gen t", GL_TEXTURE_GEN_T},
    };
    // Preset because glGetIntegerv leaves its target untouched when it fails.
    GLint func = 0, ref = 0;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    // Read as an integer, the reference value is scaled so that 1.0 becomes the largest int; the
    // logged number is not in the range 0 to 1.
    glGetIntegerv(GL_ALPHA_TEST_REF, &ref);
    KXLog("************************");
    KXLog("GLAdditions:postDetails:");
    KXLog("\t\t alpha test is %d", glIsEnabled(GL_ALPHA_TEST) ? 1 : 0);
    KXLog("\t\t test func = %d", func);
    KXLog("\t\t test ref = %d", ref);
    for (const auto& [label, capability] : kCapabilities)
        KXLog("\t\t %s is %d", label, glIsEnabled(capability) ? 1 : 0);
}
}  // namespace glcontexts

namespace savepanels {
void beginModalSheetWithCompletionHandler(const Ref<ui::SavePanel>& panel, std::function<void(int result)> handler) {
    // Without a panel the handler is not called at all.
    if (!panel) return;
    // Panel and handler are captured by value because the block can run after this function has
    // returned. The handler runs on the main queue once runModal has given its result, and it may
    // be empty.
    dispatch::async(dispatch::main(), [panel, handler = std::move(handler)] {
        const int result = panel->runModal();
        if (handler) handler(result);
    });
}
}  // namespace savepanels
