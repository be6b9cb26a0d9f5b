/*
 * Builds the image graph: each operation wraps a new node that points at its input image and works
 * out its extent at once, while no pixels are touched. Nodes are filled in first and become const
 * in withNode, so images can share them without locking; only the user info can change later and
 * has its own mutex. Matrices map input points to output points, and Mat3::mapRect turns them into
 * extents. Unbounded images carry a huge finite rect, which the code tests for before doing
 * arithmetic on edges.
 */
#include "platform/coreimage/CIImage.h"

#include <cmath>
#include <cstdio>

#include "platform/coreimage/private/CIGraph.h"
#include "platform/gl/Texture.h"

namespace {
constexpr double kInfiniteOrigin = -1.0e15;
constexpr double kInfiniteSize = 2.0e15;
}  // namespace

gfx::Rect CGRectInfinite() { return gfx::Rect(kInfiniteOrigin, kInfiniteOrigin, kInfiniteSize, kInfiniteSize); }

// One side of at least 1e15, half the full size, is enough, so an infinite rect that has been
// shifted or trimmed somewhat still counts.
bool CGRectIsInfinite(const gfx::Rect& rect) {
    return rect.width() >= kInfiniteSize * 0.5 || rect.height() >= kInfiniteSize * 0.5;
}

namespace ci::detail {

// Divides the cofactors by the determinant. For a scale by 2 (diagonal 2, 2, 1) the determinant is
// 4, c00 is 2, and the first element becomes 0.5. On failure out is left as it was.
bool Mat3::inverse(Mat3* out) const {
    const auto& a = m;
    const double c00 = a[4] * a[8] - a[5] * a[7], c01 = a[5] * a[6] - a[3] * a[8], c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // Written as a negated comparison so that a NaN determinant fails as well.
    if (!(std::abs(det) > 1e-15) || !std::isfinite(det)) return false;
    const double k = 1.0 / det;
    out->m = {c00 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k,
              c01 * k, (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k,
              c02 * k, (a[1] * a[6] - a[0] * a[7]) * k, (a[0] * a[4] - a[1] * a[3]) * k};
    return true;
}

// Gives the bounding box of the four mapped corners. A quarter turn (x, y) to (-y, x) takes {0, 0,
// 4, 2} to {-2, 0, 2, 4}. Fails, leaving out unset, when a corner cannot be mapped.
bool Mat3::mapRect(const gfx::Rect& r, gfx::Rect* out) const {
    // Infinite stays infinite under any matrix; mapping its corners would yield a large rect that
    // might no longer pass as infinite.
    if (CGRectIsInfinite(r)) {
        *out = CGRectInfinite();
        return true;
    }
    if (r.isEmpty()) {
        *out = gfx::Rect();
        return true;
    }
    const gfx::Point corners[4] = {
        {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        gfx::Point p;
        if (!apply(corners[i], &p)) return false;
        if (i == 0 || p.x < x0) x0 = p.x;
        if (i == 0 || p.y < y0) y0 = p.y;
        if (i == 0 || p.x > x1) x1 = p.x;
        if (i == 0 || p.y > y1) y1 = p.y;
    }
    *out = gfx::Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// Order is left, bottom, right, top. Infinite rects get limits far outside any real coordinate
// that still fit in a float.
std::array<float, 4> edges(const gfx::Rect& rect) {
    if (CGRectIsInfinite(rect)) return {-1e30f, -1e30f, 1e30f, 1e30f};
    return {float(rect.minX()), float(rect.minY()), float(rect.maxX()), float(rect.maxY())};
}

}  // namespace ci::detail

using ci::detail::Mat3;
using ci::detail::Node;

Ref<CIImage> CIImage::withNode(std::shared_ptr<const Node> node) {
    auto image = makeObject<CIImage>();
    image->node_ = std::move(node);
    return image;
}

Ref<CIImage> CIImage::initWithTexture(GLuint name, gfx::Size size, bool flipped, const std::string& colorSpace,
                                      GLenum target) {
    // The negated size tests also turn away NaN. Sizes are floored below, so 640.7 by 480.2
    // becomes 640 by 480.
    if (name == 0 || (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) || !(size.width >= 1) ||
        !(size.height >= 1))
        return nullptr;
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Texture;
    // Only the name is kept here, with no owner recorded, so the caller has to keep the texture
    // alive for as long as images built on it are rendered.
    node->texture = name;
    node->target = target;
    node->size = {std::floor(size.width), std::floor(size.height)};
    node->flipped = flipped;
    node->colorSpace = colorSpace;
    node->extent = gfx::Rect({0, 0}, node->size);
    return withNode(std::move(node));
}

Ref<CIImage> CIImage::imageWithTexture(const Ref<gl::Texture>& texture, bool flipped) {
    if (!texture) return nullptr;
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Texture;
    node->texture = texture->name();
    node->target = texture->target();
    // Size, name and target are read once; a texture object that changes later does not update the
    // image.
    node->size = {double(texture->width()), double(texture->height())};
    node->flipped = flipped;
    node->textureOwner = texture;
    node->extent = gfx::Rect({0, 0}, node->size);
    return withNode(std::move(node));
}

Ref<CIImage> CIImage::imageWithColor(const CIColor& color) {
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Color;
    // Premultiplied, like every colour inside the graph.
    const double a = std::clamp(color.alpha(), 0.0, 1.0);
    // Red 1, green 0.5, blue 0 at alpha 0.5 is stored as 0.5, 0.25, 0, 0.5. Only alpha is clamped;
    // the components may exceed 1.
    node->color = CIColor::colorWithRed(color.red() * a, color.green() * a, color.blue() * a, a);
    node->extent = CGRectInfinite();
    return withNode(std::move(node));
}

Ref<CIImage> CIImage::emptyImage() { return withNode(std::make_shared<Node>()); }

gfx::Rect CIImage::extent() const { return node_->extent; }

std::string CIImage::colorSpace() const { return node_->colorSpace; }

// The image must be held by a shared pointer, as shared_from_this throws otherwise. Identity
// returns this same image, user info included, not a copy.
Ref<CIImage> CIImage::imageByApplyingTransform(const gfx::AffineTransform& transform) const {
    auto self = std::const_pointer_cast<CIImage>(std::static_pointer_cast<const CIImage>(shared_from_this()));
    if (transform == gfx::AffineTransform::identity()) return self;
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Transform;
    node->input = self;
    node->matrix = Mat3::fromAffine(transform);
    node->colorSpace = node_->colorSpace;
    // Transforms of transforms fold into one.
    if (node_->kind == Node::Kind::Transform) {
        node->input = node_->input;
        // The older matrix stands on the right and so acts first: after a shift by 10, a scale by
        // 2 takes x = 3 to 26. Perspective nodes have the same kind and fold here too.
        node->matrix = node->matrix * node_->matrix;
    }
    // Mapping the original input's extent once keeps the box tight: two turns of 45 degrees are
    // measured as one of 90, not as a box around a box. If a corner cannot be mapped, the image
    // counts as empty.
    if (!node->matrix.mapRect(node->input->extent(), &node->extent)) node->extent = gfx::Rect();
    return withNode(std::move(node));
}

Ref<CIImage> CIImage::imageByCroppingToRect(const gfx::Rect& rect) const {
    auto self = std::const_pointer_cast<CIImage>(std::static_pointer_cast<const CIImage>(shared_from_this()));
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Crop;
    node->input = self;
    node->rect = rect;
    node->colorSpace = node_->colorSpace;
    // An infinite operand is left out and the other rect taken as it is. Otherwise {0, 0, 100, 50}
    // cropped to {80, 40, 50, 50} gives {80, 40, 20, 10}.
    node->extent = CGRectIsInfinite(rect)            ? node_->extent
                   : CGRectIsInfinite(node_->extent) ? rect
                                                     : node_->extent.intersection(rect);
    if (node->extent.isEmpty()) node->extent = gfx::Rect();
    return withNode(std::move(node));
}

Ref<CIImage> CIImage::imageByApplyingPerspective(gfx::Point topLeft, gfx::Point topRight, gfx::Point bottomRight,
                                                 gfx::Point bottomLeft) const {
    const gfx::Rect e = extent();
    // The extent is divided by below and its corners are what lands on the quad, so it must be
    // finite and not empty; a plain colour has to be cropped first.
    if (e.isEmpty() || CGRectIsInfinite(e)) return nullptr;
    // The unit square onto the quad (corners bottom left, bottom right, top right, top left).
    const gfx::Point p0 = bottomLeft, p1 = bottomRight, p2 = topRight, p3 = topLeft;
    const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dx3 = p0.x - p1.x + p2.x - p3.x;
    const double dy1 = p1.y - p2.y, dy2 = p3.y - p2.y, dy3 = p0.y - p1.y + p2.y - p3.y;
    double g = 0, h = 0;
    // Both differences are zero for a parallelogram, where g and h stay 0 and the map is affine.
    // For corners (0,0), (4,0), (3,2), (1,2) dx3 is -2 and det is -4, giving g = 0 and h = 1; the
    // unit corner (1,1) then maps to (6/2, 4/2) = (3,2).
    if (std::abs(dx3) > 1e-12 || std::abs(dy3) > 1e-12) {
        const double det = dx1 * dy2 - dx2 * dy1;
        if (!(std::abs(det) > 1e-12)) return nullptr;
        g = (dx3 * dy2 - dx2 * dy3) / det;
        h = (dx1 * dy3 - dx3 * dy1) / det;
    }
    Mat3 square{{p1.x - p0.x + g * p1.x, p3.x - p0.x + h * p3.x, p0.x, p1.y - p0.y + g * p1.y, p3.y - p0.y + h * p3.y,
                 p0.y, g, h, 1}};
    Mat3 check;
    // The inverse itself is not used; this turns away quads collapsed to a line or a point.
    if (!square.inverse(&check)) return nullptr;
    // Takes the extent to the unit square: with {10, 20, 100, 50}, x = 60 becomes 0.5.
    const Mat3 unitFromExtent{{1 / e.width(), 0, -e.x() / e.width(), 0, 1 / e.height(), -e.y() / e.height(), 0, 0, 1}};
    auto self = std::const_pointer_cast<CIImage>(std::static_pointer_cast<const CIImage>(shared_from_this()));
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Transform;
    node->input = self;
    node->matrix = square * unitFromExtent;
    node->colorSpace = node_->colorSpace;
    if (!node->matrix.mapRect(e, &node->extent)) return nullptr;
    return withNode(std::move(node));
}

void CIImage::setUserInfo(UserInfo userInfo) {
    std::lock_guard lock(userInfoMutex_);
    userInfo_ = std::move(userInfo);
}

CIImage::UserInfo CIImage::userInfo() const {
    std::lock_guard lock(userInfoMutex_);
    return userInfo_;
}

std::string CIImage::description() const {
    // Indexed by Node::Kind, so the order must follow that enum, and a new kind needs a name here.
    static const char* kinds[] = {"empty", "texture", "colour", "transform", "crop", "kernel"};
    const gfx::Rect e = extent();
    char buf[200];
    std::snprintf(buf, sizeof buf, "<CIImage %s {%g, %g, %g, %g}>", kinds[int(node_->kind)], e.x(), e.y(), e.width(),
                  e.height());
    return buf;
}
