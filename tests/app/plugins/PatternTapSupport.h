#pragma once
// A tap of the output plug-in tests that publishes a picture of four quadrants on demand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/render/taps/KXTapSend.h"
#include "platform/bufferpool/KXBufferPool.h"

namespace patterntap {
// A tap showing a picture of four quadrants: top left red, top right green, bottom left blue,
// bottom right white (BGRA rows from the top).
struct PatternTap {
    Ref<KXTapSend> tap;
    int w, h;
    std::vector<uint8_t> bgra;
    PatternTap(const std::string& name, int width, int height) : w(width), h(height) {
        tap = KXTapSend::initWithName(name, KXTapTypeCanvas);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool right = x >= w / 2, bottom = y >= h / 2;
                uint8_t px[4] = {0, 0, 0, 128};
                if (!bottom && !right) px[2] = 255;                // red
                if (!bottom && right) px[1] = 255;                 // green
                if (bottom && !right) px[0] = 255;                 // blue
                if (bottom && right) px[0] = px[1] = px[2] = 255;  // white
                bgra.insert(bgra.end(), px, px + 4);
            }
    }
    void send() {
        KXBitmapData bitmap;
        bitmap.width = w;
        bitmap.height = h;
        bitmap.bytesPerRow = size_t(w) * 4;
        bitmap.pixelFormat = GL_BGRA;
        bitmap.topRowFirst = true;
        bitmap.pixels = bgra.data();
        Ref<KXBuffer> b = KXBufferPool::globalKXBufferPool()->allocBufferForBitmapRep(bitmap);
        ASSERT_TRUE(b);
        KXBufferPool::timestampThisBuffer(b);
        tap->setBuffer(b);
    }
    ~PatternTap() { tap->prepareToBeDeleted(); }
};

}  // namespace patterntap
