#include "platform/ipc/ServiceProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

extern char** environ;

namespace ipc {

std::string ServiceProcess::pathForService(const std::string& name) {
    std::string var = "JEXO_SERVICE_" + name;
    std::transform(var.begin(), var.end(), var.begin(),
                   [](unsigned char c) { return std::isalnum(c) ? std::toupper(c) : '_'; });
    if (const char* v = std::getenv(var.c_str()); v && *v) return v;
    return paths::frameworksFolder() + "/" + name;
}

Ref<ServiceProcess> ServiceProcess::launch(const std::string& executable, const std::vector<std::string>& args) {
    if (access(executable.c_str(), X_OK) != 0) {
        KXLog("\t\terr: no service executable at %s, %s", executable.c_str(), "launch");
        return nullptr;
    }
    auto [ours, theirs] = Connection::socketPair();
    if (!ours || !theirs) return nullptr;
    // The child's end must not already sit on the target descriptor (dup2 would keep CLOEXEC).
    if (theirs.get() == kServiceFd) theirs = UniqueFd(fcntl(theirs.get(), F_DUPFD_CLOEXEC, kServiceFd + 1));

    std::vector<std::string> argvStrings{executable, "--ipc-fd=" + std::to_string(kServiceFd)};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kServiceFd);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        KXLog("\t\terr: can't start %s (%d), %s", executable.c_str(), rc, "launch");
        return nullptr;
    }
    auto process = makeObject<ServiceProcess>();
    process->pid_ = pid;
    process->connection_ = Connection::withSocket(std::move(ours));
    return process;
}

bool ServiceProcess::waitForExit(double timeoutSeconds, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!reaped_) {
        int st = 0;
        const pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            reaped_ = true;
            status_ = st;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (status) *status = status_;
    return true;
}

void ServiceProcess::terminate() {
    if (reaped_ || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitForExit(5.0);
}

void ServiceProcess::prepareToBeDeleted() {
    if (connection_) connection_->invalidate();
    terminate();
}

ServiceProcess::~ServiceProcess() { ServiceProcess::prepareToBeDeleted(); }

Ref<Connection> acceptParentConnection() {
    UniqueFd fd(ServiceProcess::kServiceFd);
    if (fcntl(fd.get(), F_GETFD) < 0) {
        fd.release();
        return nullptr;
    }
    fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    Ref<Connection> connection = Connection::withSocket(std::move(fd));
    PeerCredentials cred;
    if (!connection || !connection->peerCredentials(&cred) || cred.pid != getppid() || cred.uid != getuid()) {
        KXLog("\t\terr: refused connection from pid %d, %s", int(cred.pid), "acceptParentConnection");
        if (connection) connection->invalidate();
        return nullptr;
    }
    return connection;
}

}  // namespace ipc
