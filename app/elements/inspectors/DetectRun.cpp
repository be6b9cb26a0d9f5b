/*
 * Learns addresses from hardware through one receiver and hands them to the table rows, either one
 * after another or as a range between two presses. start() arms the receiver, each detection comes
 * back through boolReceiverEnableFlagChanged, and that either arms it again or ends the run. The
 * run's state is guarded by lock_, which is released before rows are assigned or receivers are
 * armed or torn down. Assignments happen on the detecting thread, while page updates go through
 * the main thread.
 */
#include "app/elements/inspectors/DetectRun.h"

#include <algorithm>

#include "app/foundation/additions/StringAdditions.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"

Ref<DetectRun> DetectRun::make(std::string receiverDescription, const std::shared_ptr<DetectRunRows>& rows) {
    return makeObject<DetectRun>(std::move(receiverDescription), std::weak_ptr<DetectRunRows>(rows));
}

void DetectRun::prepareToBeDeleted() {
    stop();
    Object::prepareToBeDeleted();
}

// The delegate is cleared at once, ahead of the main-thread part, and the captured reference keeps
// the receiver alive until that part has run. Null is accepted, as callers pass it when there is
// nothing to take down.
void DetectRun::tearDownOnMain(Ref<BoolNodeReceiver> receiver) {
    if (!receiver) return;
    receiver->setDelegate(nullptr);
    dispatch::asyncMainOrNow([receiver] {
        receiver->stopAllDetects();
        receiver->prepareToBeDeleted();
    });
}

void DetectRun::start(int style, ReceiverDetectKind kind) {
    if (style != kContinuous && style != kRange) return;
    // Created before the lock is taken; if a run already has a receiver, that one is reused and
    // this spare is discarded below.
    Ref<BoolNodeReceiver> made = BoolNodeReceiver::createWithSrc("", false);
    Ref<BoolNodeReceiver> rx;
    {
        std::lock_guard lk(lock_);
        cont_ = style == kContinuous;
        range_ = style == kRange;
        last_.reset();
        seen_.clear();
        nextRow_ = 0;
        kind_ = kind;
        if (!rxr_) rxr_ = made;
        rx = rxr_;
    }
    if (rx != made) made->prepareToBeDeleted();
    rx->setReceiverDescription(description_);
    rx->setDelegate(selfRef<DetectRun>());
    // Must be off before learning starts, since the callback counts only an enabled receiver as a
    // detection.
    rx->setEnabled(false);
    rx->startDetect(kind);
}

void DetectRun::stop() {
    Ref<BoolNodeReceiver> taken;
    {
        std::lock_guard lk(lock_);
        cont_ = range_ = false;
        last_.reset();
        seen_.clear();
        // Moving the receiver out under the lock makes a late callback from it fail the ownership
        // test, and a second stop() finds nothing to tear down.
        taken = std::move(rxr_);
    }
    tearDownOnMain(std::move(taken));
}

bool DetectRun::detectingCont() const {
    std::lock_guard lk(lock_);
    return cont_;
}

bool DetectRun::detectingRange() const {
    std::lock_guard lk(lock_);
    return range_;
}

std::optional<std::string> DetectRun::lastDetectedAddress() const {
    std::lock_guard lk(lock_);
    return last_;
}

std::vector<std::string> DetectRun::detectedAddresses() const {
    std::lock_guard lk(lock_);
    return seen_;
}

long DetectRun::nextRow() const {
    std::lock_guard lk(lock_);
    return nextRow_;
}

Ref<BoolNodeReceiver> DetectRun::receiver() const {
    std::lock_guard lk(lock_);
    return rxr_;
}

void DetectRun::report(std::optional<long> selectRow, bool ended) {
    // Only a weak reference is queued, so a pending report does not keep the rows alive and is
    // dropped once they are gone.
    std::weak_ptr<DetectRunRows> weak = rows_;
    dispatch::asyncMainOrNow([weak, selectRow, ended] {
        if (auto rows = weak.lock()) rows->detectRunChanged(selectRow, ended);
    });
}

void DetectRun::boolReceiverEnableFlagChanged(BoolNodeReceiver* x) {
    if (!x || !x->enabled()) return;
    const std::string address = x->srcString();
    if (address.empty()) return;
    // Held until this call returns, whatever the main thread does meanwhile.
    auto hold = std::static_pointer_cast<BoolNodeReceiver>(x->shared_from_this());
    auto rows = rows_.lock();
    if (!rows) return;
    const long count = rows->detectRowCount();

    bool own = false, restart = false, ended = false, assign = false, range = false;
    long row = 0;
    std::string first;
    ReceiverDetectKind kind;
    Ref<BoolNodeReceiver> taken;
    std::optional<long> select;
    {
        std::lock_guard lk(lock_);
        own = rxr_.get() == x;
        if (!own) return;
        kind = kind_;
        const bool repeat = last_ && *last_ == address;
        const bool seen = std::find(seen_.begin(), seen_.end(), address) != seen_.end();
        if (!seen) seen_.push_back(address);
        // A new address goes to nextRow_, while one already seen assigns nothing and waits again
        // on the same row. With 3 rows, the third new address has row 2, so row + 1 < count fails
        // and the run ends after that assignment.
        if (cont_) {
            row = nextRow_;
            assign = !seen && !repeat && row < count;
            const bool advance = !assign || row + 1 < count;
            if (assign && advance) nextRow_ = row + 1;
            if (advance) {
                last_ = address;
                restart = true;
                select = nextRow_;
            } else {
                cont_ = false;
                last_.reset();
                taken = std::move(rxr_);
                ended = true;
            }
        } else if (range_) {
            // Pressing the first corner again just keeps waiting: /a, /a, /b gives the range from
            // /a to /b.
            if (!last_ || *last_ == address) {
                last_ = address;
                restart = true;
            } else {
                first = *last_;
                range = true;
                range_ = false;
                last_.reset();
                taken = std::move(rxr_);
                ended = true;
            }
        } else {
            return;
        }
    }
    // A learned row keeps the learn receiver's echo; a range's rows echo where the managers
    // send answers to the sender of the second corner's message.
    if (assign) rows->detectAssign(row, address, x->echoOutPortName());
    if (range) {
        auto addresses = strings::calculateInterimAddressesStartingAt(first, address);
        if (addresses && !rows->detectRangeFits(addresses->size())) {
            KXLog("\t\terr: range %s to %s of %zu addresses refused, %s", first.c_str(), address.c_str(),
                  addresses->size(), "-[DetectRun boolReceiverEnableFlagChanged:]");
            addresses.reset();
        } else if (!addresses) {
            KXLog("\t\terr: no range from %s to %s, %s", first.c_str(), address.c_str(),
                  "-[DetectRun boolReceiverEnableFlagChanged:]");
        }
        if (addresses) {
            const std::string echo = x->defaultEchoNameForLastMessage();
            auto space = OSCAddressSpace::mainAddressSpace();
            // Surplus addresses are dropped and surplus rows stay as they are: 5 accepted
            // addresses on 3 rows fill rows 0 to 2.
            for (long i = 0; i < static_cast<long>(addresses->size()) && i < count; ++i) {
                space->findNodeForAddress((*addresses)[size_t(i)], true);
                rows->detectAssign(i, (*addresses)[size_t(i)], echo);
            }
        }
    }
    if (restart) {
        // Switched off again so that the next detection can show as enabled; this follows the
        // assignments, which read the receiver's echo.
        x->setEnabled(false);
        x->startDetect(kind);
    }
    tearDownOnMain(std::move(taken));
    // A continuing list run names the next row to fill; range runs and finished runs name none.
    report(select, ended);
}
