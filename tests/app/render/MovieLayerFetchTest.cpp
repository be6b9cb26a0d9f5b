// Movie layers' frame fetches in one canvas pass: with two or more, they run at once on worker
// contexts of their own and each layer composites the frame fetched for it, as in the serial
// pass; a layer deleted while its fetch runs is safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "RenderTestSupport.h"

namespace {
using namespace rendertest;

// Holds fetches until `count` are inside at once, or until released; false after 10 s.
class Gate {
public:
    explicit Gate(size_t count) : count_(count) {}
    bool arriveAndWait() {
        std::unique_lock g(lock_);
        ++inside_;
        changed_.notify_all();
        return changed_.wait_for(g, std::chrono::seconds(10), [&] { return open_ || inside_ >= count_; });
    }
    bool waitUntilInside(size_t n) {
        std::unique_lock g(lock_);
        return changed_.wait_for(g, std::chrono::seconds(10), [&] { return inside_ >= n; });
    }
    void open() {
        std::lock_guard g(lock_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    size_t count_, inside_ = 0;
    bool open_ = false;
};

// A movie stand-in: every fetch uploads its colour into a new pool texture with the context
// current on the fetching thread (its own when none is), as a movie's upload does.
class UploadingSource : public Object, public LayerFrameSource {
public:
    static Ref<UploadingSource> make(gfx::Size size, RGBA color) {
        auto source = makeObject<UploadingSource>();
        source->size = size;
        source->color = color;
        return source;
    }
    Ref<KXFrame> allocAndRenderFrame() override {
        Ref<gl::Context> current = gl::Context::current();
        {
            std::lock_guard g(lock);
            contexts.insert(current.get());
        }
        if (Gate* gate = this->gate.load()) together += gate->arriveAndWait() ? 1 : 0;
        static Ref<gl::Context> own = gl::Context::create(Canvas::sharedContext());
        gl::ContextLock bind(current ? current : own);
        Ref<KXBuffer> buffer = Canvas::bufferPool()->allocBGRTexSized(size);
        if (!bind || !buffer) return nullptr;
        const int w = int(size.width), h = int(size.height);
        std::vector<RGBA> pixels(size_t(w) * size_t(h), color);
        glBindTexture(buffer->target(), buffer->name());
        glTexSubImage2D(buffer->target(), 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(buffer->target(), 0);
        glFlush();
        Ref<KXFrame> frame = KXFrame::make();
        frame->setImg(buffer);
        return frame;
    }
    gfx::Size playerSize() const override { return size; }
    void setPlayerSize(gfx::Size s) override { size = s; }
    bool playsMovie() const override { return movie.load(); }
    std::set<gl::Context*> fetchContexts() {
        std::lock_guard g(lock);
        return contexts;
    }

    gfx::Size size;
    RGBA color;
    std::atomic<bool> movie{true};
    std::atomic<Gate*> gate{nullptr};
    std::atomic<int> together{0};
    std::mutex lock;
    std::set<gl::Context*> contexts;
};

class MovieLayerFetchTest : public CanvasTest {
protected:
    // Layers of shrinking size, the smallest on top, so that each shows in a ring of its own.
    void makeLayers(size_t n) {
        const RGBA colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        for (size_t i = 0; i < n; ++i) {
            const gfx::Size size{64.0 - 12.0 * double(i), 48.0 - 8.0 * double(i)};
            sources.push_back(UploadingSource::make(size, colors[i % 4]));
            layers.push_back(sourceLayer("Movie " + std::to_string(i), size, sources.back()));
        }
        std::vector<Ref<Layer>> topFirst(layers.rbegin(), layers.rend());
        c->insertLayers(topFirst, 0, nullptr);
    }
    std::vector<Ref<UploadingSource>> sources;
    std::vector<Ref<Layer>> layers;
};

TEST_F(MovieLayerFetchTest, MovieLayersFetchAtOnceOnContextsOfTheirOwnAndCompositeAsTheSerialPass) {
    constexpr size_t kLayers = 4;
    makeLayers(kLayers);
    for (auto& s : sources) s->movie = false;
    const Picture serial = renderMainOutput();
    ASSERT_EQ(serial.width, 64);
    std::set<gl::Context*> serialContexts;
    for (auto& s : sources) {
        auto seen = s->fetchContexts();
        serialContexts.insert(seen.begin(), seen.end());
        s->contexts.clear();
        s->movie = true;
    }
    ASSERT_EQ(serialContexts.size(), 1u) << "the serial pass fetches on the ticking thread's context";

    Gate gate(kLayers);
    for (auto& s : sources) s->gate = &gate;
    const Picture parallel = renderMainOutput();
    for (auto& s : sources) s->gate = nullptr;
    std::set<gl::Context*> fetchedOn;
    for (size_t i = 0; i < kLayers; ++i) {
        EXPECT_EQ(sources[i]->together.load(), 1) << "layer " << i << " did not fetch beside the others";
        auto seen = sources[i]->fetchContexts();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen.count(nullptr));
        fetchedOn.insert(*seen.begin());
    }
    EXPECT_EQ(fetchedOn.size(), kLayers) << "each fetch of the pass had a context of its own";
    EXPECT_FALSE(fetchedOn.count(*serialContexts.begin()));
    // Each layer composited the frame fetched for it: the same picture as the serial pass, ring
    // by ring (a frame handed to the wrong layer changes the colour of a ring).
    ASSERT_EQ(parallel.width, serial.width);
    for (int y = 0; y < serial.height; y += 2)
        for (int x = 0; x < serial.width; x += 2)
            ASSERT_EQ(parallel.at(x, y), serial.at(x, y)) << "at " << x << ", " << y;
    for (size_t i = 0; i < kLayers; ++i) {
        const Picture own = readBuffer(layers[i]->preFXTap()->allocAndSafelyGetBuffer());
        ASSERT_GT(own.width, 0) << "layer " << i;
        EXPECT_EQ(own.at(own.width / 2, own.height / 2), sources[i]->color) << "layer " << i;
    }
}

TEST_F(MovieLayerFetchTest, OneMovieLayerFetchesInItsOwnPass) {
    makeLayers(1);
    renderMainOutput();
    EXPECT_EQ(sources[0]->fetchContexts().size(), 1u);
    std::set<gl::Context*> seen = sources[0]->fetchContexts();
    // No hop to a worker: the same context as a non-movie fetch on this thread.
    sources[0]->movie = false;
    sources[0]->contexts.clear();
    renderMainOutput();
    EXPECT_EQ(sources[0]->fetchContexts(), seen);
}

TEST_F(MovieLayerFetchTest, ALayerDeletedWhileItsFetchRunsIsSafeAndTheOthersComposite) {
    makeLayers(3);
    Gate hold(99);  // opened by the test
    sources[1]->gate = &hold;
    auto pass = std::async(std::launch::async, [&] { c->renderCallback(); });
    ASSERT_TRUE(hold.waitUntilInside(1));
    // The tear-down part of a delete runs while the fetch is held; the removal from the array
    // waits for the pass.
    auto removal = std::async(std::launch::async, [&] { c->deleteLayer(layers[1]); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!layers[1]->deleted() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(layers[1]->deleted());
    hold.open();
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(removal.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    sources[1]->gate = nullptr;
    EXPECT_FALSE(layers[1]->preFXTap() && layers[1]->preFXTap()->allocAndSafelyGetBuffer());
    // Two movies left: the next pass fetches them beside each other; the deleted layer's green
    // is nowhere, and the picture is the serial pass's.
    const Picture out = renderMainOutput();
    ASSERT_EQ(out.width, 64);
    for (auto& s : sources) s->movie = false;
    const Picture serial = renderMainOutput();
    ASSERT_EQ(serial.width, 64);
    for (int y = 0; y < out.height; y += 2)
        for (int x = 0; x < out.width; x += 2) {
            ASSERT_EQ(out.at(x, y), serial.at(x, y)) << "at " << x << ", " << y;
            ASSERT_EQ(out.at(x, y).g, 0) << "at " << x << ", " << y;
        }
    EXPECT_NE(out.at(32, 24), RGBA{}) << "the layers left show";
}

}  // namespace
