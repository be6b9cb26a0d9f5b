#pragma once
// What a frame-rate meter reports to its delegate, always on the main thread.

class FPSCalculatorDelegate {
public:
    virtual ~FPSCalculatorDelegate() = default;
    virtual void FPSCalculatedToBe(double fps, double nearestCommonFPS) = 0;
};
