#pragma once
// Hardware learn down a table whose rows each own a trigger receiver: a continuous run gives
// each newly detected address to the next row, a range run takes two presses and gives every
// row one address of the numbered range between them. The run listens through a boolean
// receiver of its own and reports each detection on the thread that delivered the input.
//
// The row the next address goes to is kept here, under the run's lock, so addresses that
// arrive before the main thread has shown the selection still go to successive rows; the
// table only mirrors it. Under the lock the run only decides and updates its fields (and takes
// its receiver out when a run ends); it calls the receiver, the rows and the address space
// after unlocking, holding the receiver until the callback returns, and the receiver is torn
// down on the main thread. A continuous run that reaches its last row ends there: its receiver
// goes, so a further press changes nothing.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"

// What a run works on.
class DetectRunRows {
public:
    virtual ~DetectRunRows() = default;
    // Any thread.
    virtual long detectRowCount() = 0;
    // Any thread: the row's trigger takes the address as its source, enabled, with the echo
    // destination (none when empty).
    virtual void detectAssign(long row, const std::string& address, const std::string& echoName) = 0;
    // Main thread, after every detection of the run: the row to show selected (nullopt: none),
    // and whether the run is over.
    virtual void detectRunChanged(std::optional<long> selectRow, bool ended) = 0;
    // Any thread: whether a range of that many addresses may be given out; a refused range
    // gives out none (logged). The default takes every range, and the rows take what fits.
    virtual bool detectRangeFits(size_t count) { return true; }
};

class DetectRun : public Object, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    enum Style : int { kSingle = 0, kContinuous = 1, kRange = 2 };

    static Ref<DetectRun> make(std::string receiverDescription, const std::shared_ptr<DetectRunRows>& rows);
    void prepareToBeDeleted() override;

    // Starts a continuous or range run at row 0, learning the kind; nothing for a single style.
    void start(int style, ReceiverDetectKind kind);
    // Ends any run; its receiver is torn down (main thread).
    void stop();

    bool detectingCont() const;
    bool detectingRange() const;
    // Continuous: the last address taken; range: the first end.
    std::optional<std::string> lastDetectedAddress() const;
    std::vector<std::string> detectedAddresses() const;
    long nextRow() const;
    Ref<BoolNodeReceiver> receiver() const;

    // BoolReceiverDelegateProtocol
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver* receiver) override;
    void boolReceiverValueReceived(BoolNodeReceiver*, bool) override {}
    void boolReceiverToggleReceived(BoolNodeReceiver*) override {}
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override {}
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    DetectRun(std::string description, std::weak_ptr<DetectRunRows> rows)
        : description_(std::move(description)), rows_(std::move(rows)) {}

private:
    static void tearDownOnMain(Ref<BoolNodeReceiver> receiver);
    void report(std::optional<long> selectRow, bool ended);

    const std::string description_;
    const std::weak_ptr<DetectRunRows> rows_;
    mutable std::mutex lock_;  // the fields below
    Ref<BoolNodeReceiver> rxr_;
    bool cont_ = false, range_ = false;
    std::optional<std::string> last_;
    std::vector<std::string> seen_;
    long nextRow_ = 0;
    ReceiverDetectKind kind_ = ReceiverDetectKind::All;
};
