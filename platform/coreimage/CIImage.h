#pragma once
// An image of the lazy image graph: a recipe (a texture, a constant colour, a transform or crop
// of another image, or a kernel applied to other images), evaluated only when a CIContext
// renders it. Images are immutable once made, apart from their user info, and hold what they
// are made from (and the user info) alive. Coordinates: origin bottom left, y up, in pixels.

#include <GL/gl.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/coreimage/CIColor.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"

namespace gl {
class Texture;
}
namespace ci::detail {
struct Node;
}

// The extent of images without bounds (constant colours and what is made only from them).
gfx::Rect CGRectInfinite();
bool CGRectIsInfinite(const gfx::Rect& rect);

class CIImage : public Object {
    friend struct ::ObjectFactory;

public:
    using UserInfo = std::map<std::string, Ref<Object>>;

    // An image of a texture made elsewhere (of GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE), extent
    // {0, 0, size}; flipped: the texture's first row is the top of the image. The texture must
    // live while the image is rendered (keep its owner in the user info). nullptr for a texture
    // name 0, another target or an empty size.
    static Ref<CIImage> initWithTexture(GLuint name, gfx::Size size, bool flipped,
                                        const std::string& colorSpace = "sRGB", GLenum target = GL_TEXTURE_RECTANGLE);
    // An image of a texture object, which the image keeps alive.
    static Ref<CIImage> imageWithTexture(const Ref<gl::Texture>& texture, bool flipped = false);
    // An infinite image of one colour.
    static Ref<CIImage> imageWithColor(const CIColor& color);
    // An image without pixels (empty extent).
    static Ref<CIImage> emptyImage();

    gfx::Rect extent() const;
    std::string colorSpace() const;

    // The image moved by the transform; the extent becomes the bounding box of the moved one.
    Ref<CIImage> imageByApplyingTransform(const gfx::AffineTransform& transform) const;
    // The image limited to the rectangle (transparent outside it).
    Ref<CIImage> imageByCroppingToRect(const gfx::Rect& rect) const;
    // The image moved by the projective map that takes its extent's corners to the four points.
    // nullptr when the points make no map (three on a line, or a finite extent that is empty).
    Ref<CIImage> imageByApplyingPerspective(gfx::Point topLeft, gfx::Point topRight, gfx::Point bottomRight,
                                            gfx::Point bottomLeft) const;

    void setUserInfo(UserInfo userInfo);
    UserInfo userInfo() const;

    std::string description() const override;

    // The recipe (for the context that renders it).
    const std::shared_ptr<const ci::detail::Node>& node() const { return node_; }
    static Ref<CIImage> withNode(std::shared_ptr<const ci::detail::Node> node);

protected:
    CIImage() = default;

private:
    std::shared_ptr<const ci::detail::Node> node_;
    mutable std::mutex userInfoMutex_;
    UserInfo userInfo_;
};
