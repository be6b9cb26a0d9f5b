// The render timings and the performance display: the descriptor's first and cleared values and
// whole times under concurrent writes, and the display's per-key history.

#include <thread>

#include "app/plugins/utility/Performance.h"
#include "app/plugins/utility/PerformanceGraphView.h"
#include "tests/app/plugins/PluginsTestSupport.h"

using namespace pluginstest;

namespace {
using PerformanceTest = PluginsFixture;

// Checks the layer timing descriptor by itself and the performance plug-in through hand-made
// samples. The helper builds a descriptor whose source time is half the total and whose effect
// time is a quarter, against a target of 1/60 s by default. The plug-in tests add a Performance to
// the fixture's plug-in list, switch its sampling off and push samples with takeSample, then read
// back the keys, the histories or the graph view's rows and bars.
Ref<LayerTimingDescriptor> timing(double total, double target = 1.0 / 60) {
    auto d = LayerTimingDescriptor::make();
    d->setTargetTime(target);
    d->setSourceTime(total / 2);
    d->setFxTime(total / 4);
    d->setTotalTime(total);
    return d;
}
}  // namespace

TEST(LayerTimingDescriptorTest, FirstAndClearedValuesAndWholeTimesInCopies) {
    auto d = LayerTimingDescriptor::make();
    const auto fresh = d->times();
    EXPECT_EQ(fresh.targetTime, -1);
    EXPECT_EQ(fresh.sourceTime, -1);
    EXPECT_EQ(fresh.fxTime, -1);
    EXPECT_EQ(fresh.totalTime, -1);
    // The lists are held by shared pointer to const, so the comparison below is of pointers: equal
    // text in a second list would not pass.
    d->setFXNames(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Blur"}),
                  std::make_shared<const std::vector<double>>(std::vector<double>{0.001}));
    auto copy = d->copy();
    EXPECT_EQ(copy->fxNames(), d->fxNames()) << "a copy shares the effect lists";
    d->setTotalTime(0.004);
    d->clear();
    EXPECT_EQ(d->times().targetTime, 0);
    EXPECT_EQ(d->times().sourceTime, 0);
    EXPECT_EQ(d->times().fxTime, 0);
    EXPECT_EQ(d->times().totalTime, 0.004) << "the total time keeps its value";
    EXPECT_FALSE(d->fxNames());
    EXPECT_FALSE(d->fxTimes());

    // A copy taken while the renderer writes holds, for each time, an old or a new value.
    std::atomic<bool> done{false};
    // Even passes write 2/7 and odd ones 1/3. The two doubles differ in both halves of their bits,
    // so a half-written value would equal neither.
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            const double v = (i % 2) ? 1.0 / 3 : 2.0 / 7;
            d->setTotalTime(v);
            d->setSourceTime(v);
        }
        done = true;
    });
    while (!done) {
        const auto t = d->copy()->times();
        // 0.004 is the value set before the thread started, valid until the first write lands.
        // Total and source are set by separate calls, so a copy may mix two passes; just the total
        // is checked.
        ASSERT_TRUE(t.totalTime == 0.004 || t.totalTime == 1.0 / 3 || t.totalTime == 2.0 / 7);
    }
    writer.join();
}

TEST_F(PerformanceTest, HistoriesFollowTheKeysAndKeepSixtySamples) {
    auto perf = Performance::make();
    list_->pluginArray()->lockAddObject(perf);
    // With sampling off, the counts below follow from the takeSample calls alone.
    perf->setSampling(false);
    EXPECT_EQ(perf->pluginName(), "Performance 1");

    perf->takeSample({{"Canvas", timing(0.004)}, {"Live", timing(0.002)}});
    EXPECT_EQ(perf->keys(), (std::vector<std::string>{"Canvas", "Live"}));
    EXPECT_EQ(perf->rowReloads(), 1u);
    // The same keys: no reload.
    perf->takeSample({{"Canvas", timing(0.005)}, {"Live", timing(0.003)}});
    EXPECT_EQ(perf->rowReloads(), 1u);
    ASSERT_EQ(perf->historyFor("Live").size(), 2u);
    EXPECT_DOUBLE_EQ(perf->historyFor("Live").back().totalTime, 0.003);

    // The 61st sample drops the oldest.
    for (int i = 0; i < 59; ++i) perf->takeSample({{"Canvas", timing(0.001 * i)}, {"Live", timing(0.01)}});
    ASSERT_EQ(perf->historyFor("Canvas").size(), Performance::kHistoryLength);
    // Two samples before the loop and 59 in it make 61: the first, 0.004, is gone and the second,
    // 0.005, is now at the front.
    EXPECT_DOUBLE_EQ(perf->historyFor("Canvas").front().totalTime, 0.005);
    // A deleted layer loses its history at the next sample.
    perf->takeSample({{"Canvas", timing(0.004)}});
    EXPECT_EQ(perf->keys(), (std::vector<std::string>{"Canvas"}));
    // The 60 samples with unchanged keys caused no reload; losing "Live" causes the second.
    EXPECT_EQ(perf->rowReloads(), 2u);

    // Pause holds the graphs, clear empties them; nothing of the history is saved.
    perf->pauseButtonUsed(true);
    perf->takeSample({{"Canvas", timing(0.009)}, {"New", timing(0.001)}});
    EXPECT_EQ(perf->keys(), (std::vector<std::string>{"Canvas"}));
    perf->pauseButtonUsed(false);
    perf->clearButtonUsed();
    EXPECT_TRUE(perf->keys().empty());
    const Value snap = perf->createSnapshot();
    EXPECT_EQ(snap["name"].toString(), "Performance 1");
    EXPECT_FALSE(snap.has("history"));
}

TEST_F(PerformanceTest, TheGraphsPutTheCanvasFirstAndScaleByTheInterval) {
    auto perf = Performance::make();
    list_->pluginArray()->lockAddObject(perf);
    perf->setSampling(false);
    Ref<PerformanceGraphView> view = perf->graphView();
    ASSERT_TRUE(view);
    perf->takeSample({{"A layer", timing(0.020)}, {"Canvas", timing(0.004)}});
    EXPECT_EQ(view->rowKeys(), (std::vector<std::string>{"Canvas", "A layer"}));
    // The larger minY is the higher row, as y grows upwards.
    EXPECT_GT(view->rowRect("Canvas").minY(), view->rowRect("A layer").minY()) << "the canvas row on top";
    const double full = PerformanceGraphView::kRowHeight - 4;
    // 0.020 s is more than the interval of 1/60 s, about 0.0167 s, so the bar stops at the full
    // height. The canvas's 0.004 s fills 0.004 × 60 = 0.24 of it.
    EXPECT_DOUBLE_EQ(view->newestBarRect("A layer").height(), full) << "over the interval: full height";
    EXPECT_NEAR(view->newestBarRect("Canvas").height(), full * 0.004 * 60, 1e-9);
    EXPECT_EQ(view->rowText("Canvas"), "4.00 ms / 16.67 ms");
    perf->typePopUpButtonUsed(int(Performance::Shown::Source));
    // The helper's source time is half of 4 ms; the interval after the slash stays the same.
    EXPECT_EQ(view->rowText("Canvas"), "2.00 ms / 16.67 ms");
}
