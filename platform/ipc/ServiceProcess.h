#pragma once
// A helper executable started with one end of a socket pair as its descriptor 3 (and
// "--ipc-fd=3" on its command line), and the connection to it. The helper checks with
// acceptParentConnection() that its peer is the process that started it (the kernel gives both
// ends of a socket pair the credentials of the process that made it).

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/ipc/Connection.h"

namespace ipc {

class ServiceProcess : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr int kServiceFd = 3;

    // nullptr (with a log line) when the file is not executable or cannot be started. The
    // connection is not resumed yet.
    static Ref<ServiceProcess> launch(const std::string& executable, const std::vector<std::string>& args = {});
    // The path of a helper in the frameworks folder (JEXO_SERVICE_<NAME> overrides it).
    static std::string pathForService(const std::string& name);

    pid_t pid() const { return pid_; }
    const Ref<Connection>& connection() const { return connection_; }

    // Waits at most timeoutSeconds for the process to end; true when it has, with the status
    // of waitpid.
    bool waitForExit(double timeoutSeconds, int* status = nullptr);
    // SIGKILL, then reaps it.
    void terminate();
    bool exited() const { return reaped_; }
    int exitStatus() const { return status_; }

    void prepareToBeDeleted() override;
    ~ServiceProcess() override;

protected:
    ServiceProcess() = default;

private:
    pid_t pid_ = -1;
    Ref<Connection> connection_;
    bool reaped_ = false;
    int status_ = 0;
};

// In the helper: the connection on kServiceFd when its peer is the parent process of the same
// user, else nullptr (and the descriptor is closed).
Ref<Connection> acceptParentConnection();

}  // namespace ipc
