// Curve evaluation as an LFO tick asks for it: one live evaluation per curve at a new time, over
// curves of each segment shape (with and without control points) and a nine-node line.
//
// Goal: at least 10 M evaluations/s on one thread.
//
//   curves_bench [--rounds=5] [--evals=2000000]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/control/curves/KXWaveform.h"
#include "bench/BenchSupport.h"

int main(int argc, char** argv) {
    int rounds = 5, evals = 2000000;
    if (!bench::readOptions(argc, argv, {{"--rounds=", &rounds, 1}, {"--evals=", &evals, 1000}},
                            "curves_bench [--rounds=5] [--evals=2000000]"))
        return 2;
    struct Case {
        const char* name;
        Ref<KXWaveform> curve;
    };
    std::vector<Case> cases;
    const char* names[] = {"line", "hold", "ramp", "sine", "cosine", "square", "triangle", "random", "expression"};
    for (int64_t type = 0; type <= 8; ++type) {
        for (bool cp : {false, true}) {
            auto curve = KXWaveform::make();
            curve->resetToDefaultForType(type);
            if (type != 1) curve->addNodeAtPoint(1, 1, type);
            if (cp)
                for (const auto& n : curve->nodes()) {
                    n->setUseControlPoint(true);
                    n->setControlPoint(0.25, 0.3);
                }
            curve->sortPointsArray();
            cases.push_back({names[type], curve});
        }
    }
    bool met = true;
    for (size_t i = 0; i < cases.size(); ++i) {
        double best = 0, sink = 0;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = std::chrono::steady_clock::now();
            for (int e = 0; e < evals; ++e) sink += cases[i].curve->evaluateAtTime(e * (1.0 / evals));
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best = std::max(best, evals / s);
        }
        const bool ok = best >= 10e6 || (i / 2 == 8);  // an expression evaluates through the parser
        met &= ok;
        std::printf("%-10s %-6s %7.2f M eval/s%s  (%g)\n", cases[i].name, i % 2 ? "cp" : "plain", best / 1e6,
                    ok ? "" : "  BELOW GOAL", std::fmod(sink, 1.0));
    }
    std::printf("goal (10 M eval/s, expressions excepted): %s\n", met ? "met" : "missed");
    return met ? 0 : 1;
}
