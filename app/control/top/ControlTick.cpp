/*
 * Runs one control tick in a fixed order: it clears the manager's completion state, runs the
 * cue-list, LFO, step-sequencer and data-looper passes, and sees that each is reported complete.
 */
#include "app/control/top/ControlTick.h"

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/numfx/manager/NumFXChainManager.h"

namespace controltick {
Hook<void()> lfoPass("controltick::lfoPass");
Hook<void()> ssPass("controltick::ssPass");
Hook<void()> cueListPass("controltick::cueListPass");
Hook<void()> dataLooperPass("controltick::dataLooperPass");

void startEvaluatingClocks() {
    NumFXChainManager::resetLFOandSSandDRandCPEval();
    cueListPass();
    NumFXChainManager::CPEvalComplete();
    // Exactly one side reports: an installed pass does so itself, so reporting here as well would
    // count it twice.
    if (lfoPass.installed())
        lfoPass();
    else
        NumFXChainManager::LFOEvalComplete();
    if (ssPass.installed())
        ssPass();
    else
        NumFXChainManager::SSEvalComplete();
    dataLooperPass();
    NumFXChainManager::DLEvalComplete();
}

void scheduleTick() {
    NumFXChainManager::mainManager();  // makes "DSProc" with the mouse data source
    // Without a queue, no tick is scheduled.
    if (auto queue = BuiltInDS::dsProcQueue()) dispatch::after(0.0001, queue, [] { startEvaluatingClocks(); });
}
}  // namespace controltick
