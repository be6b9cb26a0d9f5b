/*
 * Draws the corner-pin handles over a frame with fixed-function OpenGL, in the coordinates of the
 * manager's sprites. drawQuadUI sets the client and blend state that the small helpers rely on,
 * draws each visible input's outline and handles, then calls drawResizeHandles for what lies on
 * top. The helpers draw in the current colour, so glColor4f comes before them. A GL context must
 * be current on the calling thread.
 */
#include "app/outputs/windows/QuadHandleOverlay.h"

#include <GL/gl.h>

#include "app/outputs/editors/QuadEditDrawing.h"
#include "platform/gl/Context.h"

namespace quadoverlay {
namespace {
struct RGBA {
    float r, g, b, a;
};

RGBA colorOf(const char* key) {
    const auto c = quadedit::quadColor(key);
    if (!c) return {1, 1, 1, 1};  // a colour missing from the set draws white
    return {float(c->red), float(c->green), float(c->blue), float(c->alpha)};
}

// The points must run round the outline, or the quad crosses itself. GL keeps a pointer to the
// local array after the return, so every later draw has to set its own pointer first, as these
// helpers do.
void fillQuad(const gfx::Point (&p)[4]) {
    const float v[12] = {float(p[0].x), float(p[0].y), 0, float(p[1].x), float(p[1].y), 0,
                         float(p[2].x), float(p[2].y), 0, float(p[3].x), float(p[3].y), 0};
    glVertexPointer(3, GL_FLOAT, 0, v);
    glDrawArrays(GL_QUADS, 0, 4);
}

void fillRect(const gfx::Rect& r) {
    const gfx::Point p[4] = {{r.minX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}, {r.maxX(), r.minY()}};
    fillQuad(p);
}

void line(gfx::Point a, gfx::Point b) {
    const float v[6] = {float(a.x), float(a.y), 0, float(b.x), float(b.y), 0};
    glVertexPointer(3, GL_FLOAT, 0, v);
    glDrawArrays(GL_LINES, 0, 2);
}

void standardBlend() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
}
}  // namespace

// A corner without a vertex counts as not inspected.
std::array<bool, 4> inspectedCorners(const Ref<CompositeeQuad>& quad) {
    std::array<bool, 4> out{};
    for (int i = 0; i < 4; ++i)
        if (auto v = LayerGroupSpriteManager::vertexAtIndex(quad, i)) out[size_t(i)] = v->inspected();
    return out;
}

void drawQuadUI(const LayerGroupSpriteManager* manager, const std::vector<Input>& inputs) {
    if (!manager || manager->deleted()) return;
    const Ref<KXSprite> over = manager->mouseoverSprite();
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    standardBlend();
    const RGBA vertexColor = colorOf("outputVertexColor"), inspColor = colorOf("outputInspVertexColor"),
               overColor = colorOf("outputOverQuadColor");
    // Goes from last to first, so the first input is drawn last and covers the others where they
    // overlap.
    for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
        if (!it->visible) continue;
        glColor4f(1, 1, 1, 1);
        // The quad sprites come first; the rect sprites serve only a layer that has none.
        auto array = manager->quadSpriteArrayForLayer(it->layerName);
        if (!array) array = manager->rectSpriteArrayForLayer(it->layerName);
        if (!array) continue;
        array->readLocked([&] {
            // Object 0 is the quad's own sprite and 1 to 4 are its corners, so fewer than five
            // can't be drawn. The return leaves just the lambda; the next input is still drawn.
            if (array->count() < 5) return;
            gfx::Point centres[4];
            gfx::Rect rects[4];
            for (long k = 0; k < 4; ++k) {
                rects[k] = array->objectAtIndex(k + 1)->rect();
                centres[k] = quadedit::centre(rects[k]);
            }
            // Compares identity, not position: the fill appears only for the very sprite under the
            // mouse. It is drawn before the lines and handles so that they stay visible over it.
            if (over && array->objectAtIndex(0) == over) {
                standardBlend();
                glColor4f(overColor.r, overColor.g, overColor.b, overColor.a);
                fillQuad(centres);
                standardBlend();
            }
            glColor4f(vertexColor.r, vertexColor.g, vertexColor.b, 1);
            // The remainder closes the outline: 0-1, 1-2, 2-3, then 3-0.
            for (int k = 0; k < 4; ++k) line(centres[k], centres[(k + 1) % 4]);
            for (int k = 0; k < 4; ++k) {
                const RGBA c = it->inspected[size_t(k)] ? inspColor : vertexColor;
                glColor4f(c.r, c.g, c.b, 1);
                fillRect(manager->drawnHandleRect(rects[k]));
            }
        });
    }
    drawResizeHandles(*manager);
    standardBlend();
}

// Needs the vertex array enabled and texture coordinates disabled, as drawQuadUI leaves them.
void drawResizeHandles(const LayerGroupSpriteManager& manager) {
    if (manager.deleted()) return;
    const gfx::Rect band = manager.selectionRect();
    if (band.size.width > 0 && band.size.height > 0) {
        glColor4f(1, 1, 1, 0.5f);
        fillRect(band);
    }
    const auto sprites = manager.resizeSprites();
    // The brackets appear only when all four sprites exist; a sprite's index is also its Bracket
    // value.
    if (sprites[0] && sprites[1] && sprites[2] && sprites[3]) {
        const RGBA c = colorOf("outputInspVertexColor");
        glColor4f(c.r, c.g, c.b, 1);
        for (int i = 0; i < 4; ++i)
            for (const gfx::Rect& bar : quadedit::bracketBars(sprites[size_t(i)]->rect(), quadedit::Bracket(i)))
                fillRect(bar);
    }
    // The label draws in the frame's context, which is current on this thread.
    const Ref<FontAtlasLabel>& label = manager.mouseoverGLLabel();
    if (label && !label->string().empty())
        if (Ref<gl::Context> ctx = gl::Context::current()) {
            label->drawAtPoint(manager.mouseoverPoint(), ctx, -1, 1);
            // Drawing the label may change the client arrays, so the state the helpers need is set
            // again.
            glEnableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
}
}  // namespace quadoverlay
