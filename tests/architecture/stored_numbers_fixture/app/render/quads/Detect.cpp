// Typed detect kinds are not reported (the stored-number check's fixture, kept as written).
// clang-format off
void detect(const CompQuadVertInspNavController& nav, KXNodeReceiver& r) {
    switch (nav.detectKind())
    {
        case ReceiverDetectKind::All: r.startAllDetects(); break;
        default: r.startDetect(nav.detectKind()); break;
    }
    if (nav.detectKind() == ReceiverDetectKind::MIDI) r.startMIDIDetect();
    if (nav.detectKind() >= 1) r.startMIDIDetect();  // reported
}
