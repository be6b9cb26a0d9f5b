#pragma once
// The bug-report window: the user's e-mail address and description, optionally a project
// (the current one or a chosen file), the newest crash records and console logs and a profile
// of this computer go to the help desk as a ticket. The project is compressed into a private
// temporary folder (mode 0700) and deleted once the upload has ended. A project may be at most
// kMaxProjectBytes, in the chooser and at submission alike. When the help desk cannot be
// reached the user is sent to write an e-mail instead.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/reporting/GrooveHQReporter.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

class KXBugReporter : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr size_t kMaxProjectBytes = 20971520;
    static constexpr size_t kMaxLogs = 3;

    // projectData: the current project as project-file bytes (nullopt when there is none).
    static Ref<KXBugReporter> make(std::function<std::optional<Value::Data>()> projectData = {});
    void prepareToBeDeleted() override;

    void beginBugReport();
    void includeBugReportProjectClicked(Object* sender);
    void browseBugReportProjectClicked(Object* sender);
    void submitBugReportClicked(Object* sender);
    void cancelBugReportClicked(Object* sender);
    // Gathers and sends the report (main thread). False when nothing was sent.
    bool submitBugReport();
    // Takes a project file the user chose; false (with an alert) when it is too large.
    bool chooseProjectFile(const std::string& path);

    static std::vector<std::string> assembleCrashLogs();
    static std::vector<std::string> assembleConsoleLogs();
    static std::string assembleSystemProfilerString();
    // The ticket's JSON.
    static Value::Data ticketJSON(const std::string& email, const std::string& body);
    // The ids the help desk's replies carry: the ticket's, then its first message's.
    static std::optional<std::string> ticketID(const Value::Data& reply);
    static std::optional<std::string> firstMessageID(const Value::Data& reply);

    std::string status() const;
    const Ref<GrooveHQReporter>& reporter() const { return reporter_; }
    // The temporary folder of the report in flight ("" when none).
    std::string temporaryFolder() const;
    bool finished() const { return finished_.load(); }

    Ref<ui::Window> bugReporterWindow;
    Ref<ui::TextField> bugEmailField, projectFilePathField, statusField;
    Ref<ui::TextView> bugDescriptionField;
    Ref<ui::Button> includeProjectFileButton, projectFileBrowseButton;

protected:
    explicit KXBugReporter(std::function<std::optional<Value::Data>()> projectData)
        : projectData_(std::move(projectData)) {}

private:
    void build();
    void setStatus(const std::string& text);
    void fail();
    void succeed();
    void cleanUp();
    void closeWindow();

    std::function<std::optional<Value::Data>()> projectData_;
    Ref<GrooveHQReporter> reporter_;
    std::optional<std::string> bugReportProjectFile_;
    mutable std::mutex lock_;
    std::string temporaryFolder_;
    std::atomic<bool> finished_{false};
};
