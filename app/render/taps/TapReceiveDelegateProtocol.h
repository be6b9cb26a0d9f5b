#pragma once
// What a tap receiver tells its delegate: a change of binding or desired name, and (for
// delegates that ask for every frame) each new frame of the bound tap, on the producer's thread.

class KXTapReceive;

class TapReceiveDelegateProtocol {
public:
    virtual ~TapReceiveDelegateProtocol() = default;
    virtual void tapReceiveChanged(KXTapReceive& receiver) = 0;
};

class TapReceiveEveryFrameDelegateProtocol {
public:
    virtual ~TapReceiveEveryFrameDelegateProtocol() = default;
    virtual void tapReceivedNewFrame(KXTapReceive& receiver) = 0;
};
