// The backend the application runs on: raw HID nodes this user may read, and event devices for
// the others. Each device is offered by one of them; a node's folder tells which one opens it.

#include "platform/hid/HIDBackend.h"

namespace hid {
namespace {

class SystemBackend : public Backend {
public:
    SystemBackend() : raw_(makeHidrawBackend()), events_(makeEvdevBackend()) {}
    bool start(Events events) override {
        const bool raw = raw_->start(events);
        const bool ev = events_->start(std::move(events));
        return raw || ev;
    }
    void stop() override {
        raw_->stop();
        events_->stop();
    }
    bool open(const std::string& id) override { return owner(id).open(id); }
    void close(const std::string& id) override { owner(id).close(id); }

private:
    Backend& owner(const std::string& id) { return id.rfind("/dev/input/", 0) == 0 ? *events_ : *raw_; }
    std::unique_ptr<Backend> raw_, events_;
};

}  // namespace

std::unique_ptr<Backend> makeSystemBackend() { return std::make_unique<SystemBackend>(); }

}  // namespace hid
