// Drawing through gfx::Context: what a custom view draws shows in its grabbed pixels, in
// unflipped coordinates (and flipped ones when the view says so); paths hit-test without
// a context.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <thread>

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/gfx/Context.h"
#include "platform/ui/gfx/ImageSurface.h"
#include "platform/ui/gfx/Path.h"

using namespace ui;
using gfx::Point;
using gfx::Rect;

namespace {
class Canvas : public View {
public:
    using Draw = std::function<void(gfx::Context&)>;
    static Ref<Canvas> make(const Rect& r, Draw d, bool flipped = false) {
        Ref<Canvas> c = makeObject<Canvas>(r);
        c->draw_ = std::move(d);
        c->flipped_ = flipped;
        return c;
    }
    bool isFlipped() const override { return flipped_; }
    void drawRect(const Rect&, gfx::Context& ctx) override {
        ++draws;
        if (draw_) draw_(ctx);
    }
    int draws = 0;

protected:
    using View::View;
    friend struct ::ObjectFactory;

private:
    Draw draw_;
    bool flipped_ = false;
};

uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF, kClear = 0;

// Pixels differing from `background` inside the image rectangle (image coordinates).
int inkIn(const Image& img, int x0, int y0, int x1, int y1, uint32_t background = 0) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (img.rgbaAt(x, y) != background) ++n;
    return n;
}

// What the byte-exact drawing tests draw on: an image with varied pixels, some clear, some
// translucent, some opaque; the places they draw at; the colours they fill with.
constexpr int w = 41, h = 23;
Ref<Image> variedPixels() {
    Ref<Image> img = Image::make(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = (x * 37 + y * 101) % 256;
            const uint8_t a = uint8_t(x % 5 == 0 ? 0 : x % 3 == 0 ? 255 : v);
            uint8_t* px = img->mutablePixels().data() + size_t(y) * img->bytesPerRow() + size_t(x) * 4;
            px[0] = uint8_t(v);
            px[1] = uint8_t(255 - v);
            px[2] = uint8_t(v / 2);
            px[3] = a;
        }
    return img;
}

struct Place {
    const char* name;
    void (*apply)(gfx::Context&);
};
const Place kPlaces[] = {
    {"as it is", [](gfx::Context&) {}},
    {"scaled", [](gfx::Context& c) { c.scale(0.5, 0.5); }},
    {"turned",
     [](gfx::Context& c) {
         c.translate(w, 0);
         c.rotate(std::numbers::pi / 2);
     }},
    {"half points", [](gfx::Context& c) { c.translate(0.5, 0.25); }},
};
const Color kColours[] = {Color{0.8, 0.3, 0.1, 1}, Color{0.2, 0.6, 0.9, 0.45}, Color{1, 1, 1, 0.02}, Color{0, 0, 0, 0}};
}  // namespace

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override { Application::sharedApplication(); }
};

TEST_F(DrawingTest, GrabShowsFillStrokeGradientAndTextWhereDrawn) {
    Ref<Canvas> v = Canvas::make(Rect(0, 0, 200, 100), [](gfx::Context& c) {
        // Bottom-left quarter red: y up, so it lands in the lower rows of the image.
        c.setFillColor(Color::redColor());
        c.fillRect(Rect(0, 0, 100, 50));
        // A 4-point blue vertical line at x = 150 from y 0 to 50.
        c.setStrokeColor(Color::blueColor());
        c.setLineWidth(4);
        c.strokeLine({150, 0}, {150, 50});
        // A black-to-white gradient across the top-left quarter.
        c.saveGState();
        c.clipToRect(Rect(0, 50, 100, 50));
        c.drawLinearGradient(gfx::Gradient(Color::blackColor(), Color::whiteColor()), {0, 75}, {100, 75});
        c.restoreGState();
        // Text in the top-right quarter.
        c.setFillColor(Color::blackColor());
        c.setFont(Font::systemFont(20));
        c.drawText("Hg", {110, 60});
    });
    Ref<Image> img = v->grab();
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width(), 200);
    ASSERT_EQ(img->height(), 100);
    EXPECT_EQ(img->rgbaAt(10, 90), kRed);          // image row 90 is view y 9
    EXPECT_EQ(img->rgbaAt(10, 10) & 0xFF, 0xFFu);  // gradient area is opaque
    EXPECT_EQ(img->rgbaAt(150, 75), kBlue);
    EXPECT_EQ(img->rgbaAt(150, 25), kClear);  // the line stops at view y 50
    // The gradient darkens to the left.
    Color left = img->colorAt(5, 25), right = img->colorAt(95, 25);
    EXPECT_LT(left.red, 0.15);
    EXPECT_GT(right.red, 0.85);
    EXPECT_LT(left.red, img->colorAt(50, 25).red);
    // Text: ink above the baseline (view y 60 = image row 40), only a little below it.
    EXPECT_GT(inkIn(*img, 110, 20, 145, 40), 30);
    EXPECT_EQ(inkIn(*img, 110, 60, 145, 100), 0);
}

TEST_F(DrawingTest, FlippedViewsDrawFromTheTopAndTextStaysUpright) {
    auto drawBar = [](gfx::Context& c) {
        c.setFillColor(Color::redColor());
        c.fillRect(Rect(0, 0, 40, 10));
        c.setFillColor(Color::blackColor());
        c.setFont(Font::boldSystemFont(30));
        c.drawText("T", {5, 45});
    };
    Ref<Canvas> flipped = Canvas::make(Rect(0, 0, 40, 50), drawBar, true);
    Ref<Image> img = flipped->grab();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->rgbaAt(20, 2), kRed);  // top rows
    EXPECT_EQ(img->rgbaAt(20, 47), kClear);
    // An upright "T": its bar (top) is wider than its stem (bottom).
    auto rowInk = [&](int y) { return inkIn(*img, 0, y, 40, y + 1); };
    int top = 0, bottom = 0;
    for (int y = 12; y < 46; ++y)
        if (rowInk(y) > 0) {
            if (!top) top = y;
            bottom = y;
        }
    ASSERT_LT(top + 4, bottom);
    EXPECT_GT(rowInk(top + 1), rowInk(bottom - 1));
}

TEST_F(DrawingTest, ImagesDrawUprightInBothOrientations) {
    // A 2×2 image: top row red, bottom row blue.
    Ref<Image> src = Image::make(2, 2);
    src->setColorAt(0, 0, Color::redColor());
    src->setColorAt(1, 0, Color::redColor());
    src->setColorAt(0, 1, Color::blueColor());
    src->setColorAt(1, 1, Color::blueColor());
    for (bool flipped : {false, true}) {
        Ref<Canvas> v = Canvas::make(
            Rect(0, 0, 20, 20), [&](gfx::Context& c) { c.drawImage(*src, Rect(0, 0, 20, 20)); }, flipped);
        Ref<Image> img = v->grab();
        EXPECT_EQ(img->rgbaAt(10, 2) >> 8, kRed >> 8) << "flipped " << flipped;
        EXPECT_EQ(img->rgbaAt(10, 17) >> 8, kBlue >> 8) << "flipped " << flipped;
    }
}

TEST_F(DrawingTest, ImageContextsPaintUnflippedPixels) {
    Ref<Image> img = Image::make(10, 10);
    {
        auto ctx = gfx::Context::forImage(img);
        ctx->setFillColor(Color::redColor());
        ctx->fillRect(Rect(0, 0, 10, 5));  // bottom half
        ctx->setBlendMode(gfx::BlendMode::Clear);
        ctx->fillRect(Rect(0, 0, 5, 5));  // clears the bottom-left quarter
    }
    EXPECT_EQ(img->rgbaAt(8, 8), kRed);
    EXPECT_EQ(img->rgbaAt(2, 8), kClear);
    EXPECT_EQ(img->rgbaAt(8, 2), kClear);
    EXPECT_FALSE(gfx::Context::forImage(nullptr));
}

TEST_F(DrawingTest, AKeptSurfaceDrawsWhatAFreshImageContextDraws) {
    // Each drawing goes through one surface after the one before it (other sizes, other
    // pixels) and must give the pixels of a fresh image context, to the byte.
    struct Case {
        const char* name;
        int w, h;
        std::function<void(gfx::Context&)> draw;
    };
    const Case cases[] = {
        {"opaque", 30, 12,
         [](gfx::Context& c) {
             c.setFillColor(Color{0.2, 0.4, 0.6, 1});
             c.fillRect(Rect(0, 0, 30, 12));
             c.setFillColor(Color::whiteColor());
             c.fillEllipse(Rect(3, 2, 9, 7));
         }},
        {"nothing", 30, 12, [](gfx::Context&) {}},
        {"half alpha and empty", 30, 12,
         [](gfx::Context& c) {
             c.setFillColor(Color{1, 0.5, 0.25, 0.3});
             c.fillRect(Rect(0, 0, 17, 12));
         }},
        {"antialiased edge over opaque", 20, 20,
         [](gfx::Context& c) {
             c.setFillColor(Color::blackColor());
             c.fillRect(Rect(0, 0, 20, 20));
             c.setFillColor(Color{0.9, 0.1, 0.1, 1});
             c.fillEllipse(Rect(2.5, 2.5, 13, 11));
             c.drawText("Ab", {2, 2});
         }},
    };
    gfx::ImageSurface surface;
    for (const Case& c : cases) {
        Ref<Image> fresh = Image::make(c.w, c.h);
        c.draw(*gfx::Context::forImage(fresh));
        Ref<Image> kept = Image::make(c.w, c.h);
        c.draw(*surface.begin(kept));
        EXPECT_EQ(kept->pixels(), fresh->pixels()) << c.name;
    }
    EXPECT_FALSE(surface.begin(nullptr));
}

TEST_F(DrawingTest, ImageContextsStoreStraightAlphaAsTheImageConversionDoes) {
    // Pixels stored premultiplied by a copy fill, with a spread of channel values; the image's
    // straight pixels must be Qt's own conversion of what was painted. One pattern has every
    // alpha (one a row), the other opaque runs of every length up to 20 at every offset,
    // broken by single translucent pixels.
    const int w = 96, h = 256;
    struct Pattern {
        const char* name;
        int (*alphaAt)(int x, int y);
    } patterns[] = {
        {"every alpha", [](int, int y) { return y; }},
        {"opaque runs", [](int x, int y) { return (x + y / 21) % (y % 21 + 1) == 0 ? 128 + y % 64 : 255; }},
    };
    for (const Pattern& pattern : patterns) {
        auto colourAt = [&](int x, int y) {
            const int c = (x * 8) % 256 + x / 32;  // 0..255 over each third of the row
            return std::array<int, 4>{c, 255 - c, (c * 7) % 256, pattern.alphaAt(x, y)};
        };
        Ref<Image> img = Image::make(w, h);
        QImage painted(w, h, QImage::Format_RGBA8888_Premultiplied);
        painted.fill(Qt::transparent);
        {
            auto ctx = gfx::Context::forImage(img);
            ctx->setBlendMode(gfx::BlendMode::Copy);
            QPainter p(&painted);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto c = colourAt(x, y);
                    ctx->setFillColor(Color::fromRGBA8(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])));
                    ctx->fillRect(Rect(x, h - 1 - y, 1, 1));  // unflipped: row y from the top
                    p.fillRect(QRect(x, y, 1, 1), QColor(c[0], c[1], c[2], c[3]));
                }
        }
        const QImage want = painted.convertToFormat(QImage::Format_RGBA8888);
        int differing = 0;
        for (int y = 0; y < h; ++y)
            differing += std::memcmp(img->pixels().data() + size_t(y) * img->bytesPerRow(), want.constScanLine(y),
                                     img->bytesPerRow()) != 0;
        EXPECT_EQ(differing, 0) << pattern.name << ": rows differing from the conversion";
    }
}

TEST_F(DrawingTest, PreparedPathsFilledAgainGiveTheBytesOfAFreshFill) {
    // A prepared path filled again under the same transform takes another route from the first
    // fill; over varied pixels, in opaque, translucent and clear colours, turned, scaled and on
    // half points, each fill must give the bytes filling the plain path gives.
    gfx::Path band = gfx::Path::withRoundedRect(Rect(0.5, 0.5, 40, 22), 6.5, 6.5);
    band.append(gfx::Path::withRoundedRect(Rect(1.5, 1.5, 38, 20), 5.5, 5.5));
    gfx::Path ring = gfx::Path::withEllipse(Rect(3.25, 2.75, 17, 17));
    ring.append(gfx::Path::withEllipse(Rect(8, 7, 6, 6)));
    struct Shape {
        const char* name;
        gfx::Path path;
        gfx::FillRule rule;
    } shapes[] = {{"band", band, gfx::FillRule::EvenOdd}, {"ring", ring, gfx::FillRule::NonZero}};
    for (const Shape& shape : shapes)
        for (const Place& place : kPlaces) {
            const std::shared_ptr<const gfx::PreparedPath> prepared = gfx::Context::preparePath(shape.path, shape.rule);
            Ref<Image> viaPrepared = variedPixels(), viaPath = variedPixels();
            auto a = gfx::Context::forImage(viaPrepared), b = gfx::Context::forImage(viaPath);
            place.apply(*a);
            place.apply(*b);
            for (int round = 0; round < 3; ++round)
                for (const Color& colour : kColours) {
                    a->setFillColor(colour);
                    b->setFillColor(colour);
                    a->fill(*prepared);
                    b->fill(shape.path, shape.rule);
                }
            a->flush();
            b->flush();
            EXPECT_EQ(viaPrepared->pixels(), viaPath->pixels()) << shape.name << ", " << place.name;
        }
}

TEST_F(DrawingTest, FillsThroughAKeptClipGiveTheBytesOfTheEnginesClip) {
    // A clip to a prepared path met again under the same transform is kept as its coverage,
    // which the fills under it go through until a drawing needs the clip itself. Render after
    // render, clipping to the prepared path must give the bytes of clipping to the plain path.
    struct Clip {
        const char* name;
        gfx::Path path;
    } clips[] = {{"rounded", gfx::Path::withRoundedRect(Rect(2.5, 1.5, 35, 19), 6, 6)},
                 {"rectangle", gfx::Path::withRect(Rect(3.25, 2.75, 30.5, 17))},
                 {"oval", gfx::Path::withEllipse(Rect(1, 0.5, 38.5, 21.25))}};
    gfx::Path wedge;
    wedge.moveTo({20, 11});
    wedge.arc({20, 11}, 12.5, 0.3, 2.4, false);
    wedge.closePath();
    const std::shared_ptr<const gfx::PreparedPath> ring =
        gfx::Context::preparePath(gfx::Path::withEllipse(Rect(5.5, 4.25, 13, 13)));
    auto fills = [&](gfx::Context& c) {
        for (const Color& colour : kColours) {
            c.setFillColor(colour);
            c.fillRect(Rect(-1.5, 3.25, 30.75, 9.5));  // past the image's edge
            c.fillRect(Rect(4.25, 2.5, 31.5, 15.75));
            c.fillRect(Rect(1.25, 19, 35.5, 7.75));  // past the clip's bounds
            c.fillRect(Rect(5, 10.75, 39, 16.25));
            c.fill(gfx::Path::withRect(Rect(1.25, 19, 35.5, 7.75)));
            c.fill(gfx::Path::withRect(Rect(5, 10.75, 39, 16.25)));
            c.fillRect(Rect(20.3, 1.25, 0.4, 18));  // inside one column
            c.fillRect(Rect(3.5, 9.6, 30, 0.3));    // inside one row
            c.fillEllipse(Rect(10.25, -2, 25, 14));
            c.fill(wedge);
            c.fill(*ring);
        }
    };
    // Steps of one render under the clip, each render running them all.
    const std::function<void(gfx::Context&)> steps[] = {
        fills,
        [](gfx::Context& c) {  // a state of its own inside the clip
            c.saveGState();
            c.clipToRect(Rect(0, 0, 20.5, 30));
            c.setFillColor(kColours[1]);
            c.fillRect(Rect(0, 0, w, h));
            c.restoreGState();
        },
        fills,
        [](gfx::Context& c) {  // its own alpha and blend mode
            c.saveGState();
            c.setAlpha(0.6);
            c.setFillColor(kColours[0]);
            c.fillRect(Rect(4, 4, 20, 6));
            c.setAlpha(1);
            c.setBlendMode(gfx::BlendMode::Plus);
            c.fillRect(Rect(14, 8, 20, 6));
            c.restoreGState();
        },
        [](gfx::Context& c) {  // without antialiasing
            c.setShouldAntialias(false);
            c.setFillColor(kColours[1]);
            c.fillRect(Rect(6.5, 2.5, 27.25, 5.5));
            c.fillEllipse(Rect(15.5, 8.25, 20, 11));
            c.setShouldAntialias(true);
        },
        [](gfx::Context& c) {  // drawings that need the clip itself
            c.setStrokeColor(kColours[0]);
            c.setLineWidth(2);
            c.strokeLine({0, 0}, {w, h});
            c.drawLinearGradient(gfx::Gradient(kColours[1], kColours[2]), {0, 0}, {w, 0});
        },
        fills,
    };
    for (const Clip& clip : clips)
        for (const Place& place : kPlaces)
            for (size_t stop = 1; stop <= std::size(steps); ++stop) {  // the render ends after `stop` steps
                const std::shared_ptr<const gfx::PreparedPath> prepared = gfx::Context::preparePath(clip.path);
                Ref<Image> viaPrepared = variedPixels(), viaPath = variedPixels();
                auto a = gfx::Context::forImage(viaPrepared), b = gfx::Context::forImage(viaPath);
                place.apply(*a);
                place.apply(*b);
                for (int render = 0; render < 3; ++render) {
                    a->saveGState();
                    b->saveGState();
                    a->clip(*prepared);
                    b->addPath(clip.path);
                    b->clip();
                    for (size_t k = 0; k < stop; ++k) {
                        steps[k](*a);
                        steps[k](*b);
                    }
                    a->restoreGState();
                    b->restoreGState();
                    // Unclipped after the render.
                    a->setFillColor(kColours[1]);
                    b->setFillColor(kColours[1]);
                    a->fillRect(Rect(0, 0, 3.5, h));
                    b->fillRect(Rect(0, 0, 3.5, h));
                }
                a->flush();
                b->flush();
                EXPECT_EQ(viaPrepared->pixels(), viaPath->pixels())
                    << clip.name << ", " << place.name << ", " << stop << " steps";
            }
}

TEST_F(DrawingTest, RestoredSnapshotsGiveBackTheirPixelsToTheByte) {
    // Drawing A then B, against putting back a snapshot taken after A (under a turned,
    // clipped, half-transparent state that must not touch it) and drawing B.
    auto drawA = [](gfx::Context& c) {
        c.setFillColor(Color{0.2, 0.6, 0.9, 0.7});
        c.fillEllipse(Rect(1.5, 2.25, 20, 9));
        c.setFillColor(Color::whiteColor());
        c.drawText("Ab", {3, 3});
    };
    auto drawB = [](gfx::Context& c) {
        c.setBlendMode(gfx::BlendMode::Plus);
        c.setFillColor(Color{0.5, 0, 0, 0.5});
        c.fillRect(Rect(4.5, 0, 8, 12));
    };
    gfx::ImageSurface surface;
    Ref<Image> drawn = Image::make(24, 12), restored = Image::make(24, 12);
    std::shared_ptr<const gfx::PixelSnapshot> afterA;
    {
        auto ctx = surface.begin(drawn);
        drawA(*ctx);
        afterA = ctx->snapshotPixels();
        drawB(*ctx);
    }
    ASSERT_TRUE(afterA);
    {
        auto ctx = surface.begin(restored);
        ctx->saveGState();
        ctx->rotate(0.3);
        ctx->clipToRect(Rect(0, 0, 3, 3));
        ctx->setAlpha(0.25);
        ctx->setBlendMode(gfx::BlendMode::Multiply);
        EXPECT_TRUE(ctx->restorePixels(*afterA));
        ctx->restoreGState();
        drawB(*ctx);
    }
    EXPECT_EQ(restored->pixels(), drawn->pixels());
    Ref<Image> other = Image::make(23, 12);
    EXPECT_FALSE(gfx::Context::forImage(other)->restorePixels(*afterA));
}

TEST_F(DrawingTest, PreparedImagesDrawWhatTheirImagesDraw) {
    // An image of text and translucent, antialiased shapes over a background of every sort of
    // pixel, drawn as it is and prepared: the same pixels, to the byte, also where the draw is
    // scaled, off the pixel grid, clipped, half transparent or in another blend mode.
    Ref<Image> image = Image::make(30, 14);
    {
        auto c = gfx::Context::forImage(image);
        c->setFillColor(Color{0.9, 0.3, 0.1, 0.6});
        c->fillEllipse(Rect(1.5, 1.25, 17, 11));
        c->setFillColor(Color::whiteColor());
        c->drawText("Ag 7", {4, 3});
    }
    auto background = [](gfx::Context& c) {
        c.setFillColor(Color{0.1, 0.5, 0.8, 1});
        c.fillRect(Rect(0, 0, 20, 24));
        c.setFillColor(Color{0.6, 0.6, 0.2, 0.4});
        c.fillRect(Rect(20, 0, 20, 24));
    };
    struct Case {
        const char* name;
        Rect rect;
        std::function<void(gfx::Context&)> state;
    };
    const Case cases[] = {
        {"in place", Rect(3, 4, 30, 14), [](gfx::Context&) {}},
        {"off the grid", Rect(2.4, 5.7, 30, 14), [](gfx::Context&) {}},
        {"scaled", Rect(1, 1, 37, 9), [](gfx::Context&) {}},
        {"clipped and faded", Rect(3, 4, 30, 14),
         [](gfx::Context& c) {
             c.clipToRect(Rect(5, 5, 20, 8));
             c.setAlpha(0.5);
         }},
        {"source atop", Rect(6, 2, 30, 14), [](gfx::Context& c) { c.setBlendMode(gfx::BlendMode::SourceAtop); }},
        {"turned", Rect(6, 2, 30, 14), [](gfx::Context& c) { c.rotate(0.2); }},
        {"turned upright", Rect(2, 3, 30, 14),
         [](gfx::Context& c) {
             c.translate(40, 0);
             c.rotate(std::numbers::pi / 2);
         }},
    };
    std::shared_ptr<const gfx::PreparedImage> prepared = gfx::Context::prepareImage(*image);
    ASSERT_TRUE(prepared);
    for (const Case& k : cases) {
        Ref<Image> direct = Image::make(40, 24), viaPrepared = Image::make(40, 24);
        {
            auto c = gfx::Context::forImage(direct);
            background(*c);
            k.state(*c);
            c->drawImage(*image, k.rect);
            c->setFillColor(Color::redColor());  // the state after the draw is the caller's
            c->fillRect(Rect(0, 0, 40, 2));
        }
        {
            auto c = gfx::Context::forImage(viaPrepared);
            background(*c);
            k.state(*c);
            c->drawPreparedImage(*prepared, k.rect);
            c->setFillColor(Color::redColor());
            c->fillRect(Rect(0, 0, 40, 2));
        }
        EXPECT_EQ(viaPrepared->pixels(), direct->pixels()) << k.name;
    }
}

TEST_F(DrawingTest, MaskingBlendModesKeepToWhatIsDrawn) {
    // Left half red, right half empty; then a blue fill at half alpha over all of it.
    struct Case {
        gfx::BlendMode mode;
        uint32_t drawn, empty;
    };
    const Case cases[] = {
        {gfx::BlendMode::SourceAtop, 0x7F0080FFu, kClear},     // blue over red, nothing where empty
        {gfx::BlendMode::DestinationIn, 0xFF000080u, kClear},  // red kept at the fill's alpha
    };
    for (const Case& c : cases) {
        Ref<Image> img = Image::make(10, 2);
        {
            auto ctx = gfx::Context::forImage(img);
            ctx->setFillColor(Color::redColor());
            ctx->fillRect(Rect(0, 0, 5, 2));
            ctx->setBlendMode(c.mode);
            ctx->setFillColor(Color{0, 0, 1, 0.5});
            ctx->fillRect(Rect(0, 0, 10, 2));
        }
        auto close = [](uint32_t a, uint32_t b) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
            return true;
        };
        EXPECT_TRUE(close(img->rgbaAt(2, 1), c.drawn)) << int(c.mode) << " " << std::hex << img->rgbaAt(2, 1);
        EXPECT_EQ(img->rgbaAt(8, 1), c.empty) << int(c.mode);
    }
}

TEST_F(DrawingTest, DashedStrokesLeaveGaps) {
    Ref<Canvas> v = Canvas::make(Rect(0, 0, 100, 10), [](gfx::Context& c) {
        c.setShouldAntialias(false);
        c.setStrokeColor(Color::blackColor());
        c.setLineWidth(2);
        c.setLineDash(0, {10, 10});
        c.strokeLine({0, 5}, {100, 5});
    });
    Ref<Image> img = v->grab();
    EXPECT_GT(inkIn(*img, 1, 3, 9, 7), 0);
    EXPECT_EQ(inkIn(*img, 11, 0, 19, 10), 0);
    EXPECT_GT(inkIn(*img, 21, 3, 29, 7), 0);
}

TEST_F(DrawingTest, SetNeedsDisplayFromAnotherThreadRepaints) {
    Ref<Canvas> v = Canvas::make(Rect(0, 0, 10, 10), nullptr);
    Ref<View> host = View::initWithFrame(Rect(0, 0, 10, 10));
    host->addSubview(v);
    v->display();
    int before = v->draws;
    std::thread t([&] { v->setNeedsDisplay(true); });
    t.join();
    EXPECT_TRUE(v->needsDisplay());
    // The repaint is scheduled through the main queue and Qt's update.
    Ref<Image> img;
    ASSERT_TRUE(Application::sharedApplication()->runUntil(
        [&] {
            img = host->grab();
            return v->draws > before;
        },
        5));
}

TEST(PathTest, ContainsPointFollowsFillRules) {
    gfx::Path ring = gfx::Path::withEllipse(Rect(0, 0, 100, 100));
    ring.append(gfx::Path::withEllipse(Rect(25, 25, 50, 50)));  // same direction: inner hole only for even-odd
    gfx::Path rounded = gfx::Path::withRoundedRect(Rect(0, 0, 100, 50), 20, 20);
    gfx::Path arc;
    arc.moveTo({50, 50});
    arc.arc({50, 50}, 40, 0, std::numbers::pi / 2, false);  // a quarter pie, upper right
    arc.closePath();
    gfx::Path open;  // an open triangle counts as closed
    open.moveTo({0, 0});
    open.lineTo({10, 0});
    open.lineTo({0, 10});
    struct Case {
        const char* name;
        const gfx::Path* path;
        Point p;
        gfx::FillRule rule;
        bool inside;
    };
    const Case cases[] = {
        {"ring body", &ring, {10, 50}, gfx::FillRule::EvenOdd, true},
        {"ring hole even-odd", &ring, {50, 50}, gfx::FillRule::EvenOdd, false},
        {"ring hole non-zero", &ring, {50, 50}, gfx::FillRule::NonZero, true},
        {"outside the ring", &ring, {2, 2}, gfx::FillRule::NonZero, false},
        {"rounded centre", &rounded, {50, 25}, gfx::FillRule::NonZero, true},
        {"rounded corner cut off", &rounded, {2, 2}, gfx::FillRule::NonZero, false},
        {"rounded edge middle", &rounded, {1, 25}, gfx::FillRule::NonZero, true},
        {"pie inside", &arc, {70, 70}, gfx::FillRule::NonZero, true},
        {"pie other quadrant", &arc, {30, 70}, gfx::FillRule::NonZero, false},
        {"pie beyond radius", &arc, {85, 85}, gfx::FillRule::NonZero, false},
        {"open triangle", &open, {2, 2}, gfx::FillRule::NonZero, true},
        {"empty path", nullptr, {0, 0}, gfx::FillRule::NonZero, false},
    };
    gfx::Path empty;
    for (const Case& c : cases) EXPECT_EQ((c.path ? *c.path : empty).containsPoint(c.p, c.rule), c.inside) << c.name;

    Rect box = arc.boundingBox();
    EXPECT_NEAR(box.minX(), 50, 1e-9);
    EXPECT_NEAR(box.maxY(), 90, 1e-6);
    gfx::Path moved = gfx::Path::withRect(Rect(0, 0, 10, 10));
    moved.transform(gfx::AffineTransform::translation(100, 0));
    EXPECT_TRUE(moved.containsPoint({105, 5}));
    EXPECT_FALSE(moved.containsPoint({5, 5}));
}
