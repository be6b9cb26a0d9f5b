#include "app/control/top/ControlTick.h"

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/numfx/manager/NumFXChainManager.h"

namespace controltick {
Hook<void()> cueListPass("controltick::cueListPass");

void startEvaluatingClocks() {
    NumFXChainManager::resetLFOandSSandDRandCPEval();
    cueListPass();
    NumFXChainManager::CPEvalComplete();
    NumFXChainManager::LFOEvalComplete();
    NumFXChainManager::SSEvalComplete();
    NumFXChainManager::DLEvalComplete();
}

void scheduleTick() {
    NumFXChainManager::mainManager();  // makes "DSProc" with the mouse data source
    if (auto queue = BuiltInDS::dsProcQueue()) dispatch::after(0.0001, queue, [] { startEvaluatingClocks(); });
}
}  // namespace controltick
