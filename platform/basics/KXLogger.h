#pragma once
// The process-wide console logger: one log file per launch in
// paths::stateFolder()/<folder name>, named by the launch's start time (UTC), keeping only the
// newest maxNumLogs files and at most maxFolderBytes in all (the current file's lines stop
// once it would pass the bound). redirectLogs() sends the process's stderr (where KXLog writes)
// into the current file.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class KXLogger : public Object {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Makes the process-wide logger (replacing any earlier one): creates the folder, deletes the
    // oldest logs so that with the new file at most maxNumLogs remain, and opens the new file.
    // nullptr (with a log line) for a folder name that is not a plain name, a count below 1, or
    // a folder or file that cannot be made. Only files named like logs are ever deleted.
    static constexpr size_t kDefaultMaxFolderBytes = size_t(256) << 20;
    static Ref<KXLogger> initWithFolderName(const std::string& folderName, int maxNumLogs,
                                            size_t maxFolderBytes = kDefaultMaxFolderBytes);
    static Ref<KXLogger> globalLogger();

    // From now on the process's stderr goes into the current log file.
    bool redirectLogs();

    // The paths of the log files, oldest first.
    std::vector<std::string> sortedLogURLs() const;
    // The log written while the date passed (from its start to its last write; the current log
    // covers everything from its start on), or nullopt.
    std::optional<std::string> pathForLogEncompassingDate(const Value::Date& date) const;
    std::optional<std::string> pathForLogEncompassingDate(TimePoint date) const;
    // The newest log whose last write came at or before the date, or nullopt.
    std::optional<std::string> pathForLogRightBeforeDate(const Value::Date& date) const;
    std::optional<std::string> pathForLogRightBeforeDate(TimePoint date) const;

    const std::string& folderPath() const { return folder_; }
    const std::string& currentLogPath() const { return currentPath_; }
    int maxNumLogs() const { return maxNumLogs_; }

    // The file name a log started at that time gets (without a collision suffix).
    static std::string logFileNameForStartTime(TimePoint start);

    ~KXLogger() override;

protected:
    KXLogger(std::string folder, int maxNumLogs, size_t maxFolderBytes);
    friend struct ::ObjectFactory;

private:
    struct LogFile {
        std::string path;
        TimePoint start;
        int sequence = 0;  // collision suffix
        TimePoint lastWrite;
        size_t bytes = 0;
    };
    bool open();
    std::vector<LogFile> scan() const;
    void deleteOldest();

    std::string folder_;
    int maxNumLogs_;
    size_t maxFolderBytes_;
    size_t keptBytes_ = 0;  // of the older logs left
    std::string currentPath_;
    int fd_ = -1;
};
