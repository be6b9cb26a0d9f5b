#include "app/shell/reporting/KXBugReporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "app/foundation/additions/DataAdditions.h"
#include "app/shell/reporting/ReportingSettings.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/basics/KXLogger.h"
#include "platform/crash/CrashHandler.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/OpenPanel.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

std::optional<json> parseJSON(const Value::Data& bytes) {
    json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<std::string> idText(const json& id) {
    if (id.is_string() && !id.get<std::string>().empty() && id.get<std::string>().size() < 256)
        return id.get<std::string>();
    if (id.is_number_integer()) return std::to_string(id.get<long long>());
    return std::nullopt;
}

bool writeAll(const std::string& path, const Value::Data& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
}  // namespace

Ref<KXBugReporter> KXBugReporter::make(std::function<std::optional<Value::Data>()> projectData) {
    auto r = makeObject<KXBugReporter>(std::move(projectData));
    r->build();
    return r;
}

void KXBugReporter::build() {
    auto self = selfRef<KXBugReporter>();
    reporter_ = GrooveHQReporter::make(reporting::helpDeskAPIEndpoint(), reporting::helpDeskUploadEndpoint(),
                                       reporting::helpDeskAccessToken());
    bugReporterWindow =
        ui::Window::initWithContentRect(gfx::Rect(300, 300, 520, 400), ui::kTitledWindowMask | ui::kClosableWindowMask);
    bugReporterWindow->setTitle("Report a Bug");
    bugReporterWindow->setClosesOnEscape(true);
    bugReporterWindow->setLevel(8);
    auto content = ui::View::initWithFrame(gfx::Rect(0, 0, 520, 400));
    auto emailLabel = ui::TextField::labelWithString("Your e-mail");
    emailLabel->setFrame(gfx::Rect(16, 376, 488, 18));
    bugEmailField = ui::TextField::initWithFrame(gfx::Rect(16, 354, 488, 22));
    auto descriptionLabel = ui::TextField::labelWithString("What happened");
    descriptionLabel->setFrame(gfx::Rect(16, 330, 488, 18));
    bugDescriptionField = ui::TextView::initWithFrame(gfx::Rect(16, 150, 488, 178));
    includeProjectFileButton = ui::Button::checkboxWithTitle(
        "Include project", ui::Action::bind(self, &KXBugReporter::includeBugReportProjectClicked));
    includeProjectFileButton->setFrame(gfx::Rect(16, 116, 160, 22));
    projectFilePathField = ui::TextField::labelWithString("<Current Project>");
    projectFilePathField->setFrame(gfx::Rect(180, 116, 230, 22));
    projectFileBrowseButton =
        ui::Button::buttonWithTitle("Browse...", ui::Action::bind(self, &KXBugReporter::browseBugReportProjectClicked));
    projectFileBrowseButton->setFrame(gfx::Rect(420, 114, 84, 26));
    statusField = ui::TextField::labelWithString("");
    statusField->setFrame(gfx::Rect(16, 50, 488, 20));
    auto submit = ui::Button::buttonWithTitle("Submit", ui::Action::bind(self, &KXBugReporter::submitBugReportClicked));
    submit->setFrame(gfx::Rect(420, 14, 84, 26));
    auto cancel = ui::Button::buttonWithTitle("Cancel", ui::Action::bind(self, &KXBugReporter::cancelBugReportClicked));
    cancel->setFrame(gfx::Rect(328, 14, 84, 26));
    auto privacy = ui::TextField::labelWithString("JEXO5 Privacy Policy");
    privacy->setToolTip(reporting::privacyPolicyURL());
    privacy->setFrame(gfx::Rect(16, 16, 200, 20));
    for (const Ref<ui::View>& v : std::vector<Ref<ui::View>>{
             emailLabel, bugEmailField, descriptionLabel, bugDescriptionField, includeProjectFileButton,
             projectFilePathField, projectFileBrowseButton, statusField, submit, cancel, privacy})
        content->addSubview(v);
    bugReporterWindow->setContentView(content);
}

void KXBugReporter::prepareToBeDeleted() {
    if (reporter_) reporter_->waitForRequests();
    cleanUp();
    Object::prepareToBeDeleted();
}

void KXBugReporter::setStatus(const std::string& text) {
    dispatch::asyncMainOrNow([weak = weakSelf<KXBugReporter>(), text] {
        if (auto self = weak.lock()) self->statusField->setStringValue(text);
    });
}

std::string KXBugReporter::status() const { return statusField->stringValue(); }

std::string KXBugReporter::temporaryFolder() const {
    std::lock_guard lk(lock_);
    return temporaryFolder_;
}

void KXBugReporter::beginBugReport() {
    statusField->setStringValue("");
    includeProjectFileButton->setState(ui::ControlState::On);
    projectFilePathField->setEnabled(true);
    projectFileBrowseButton->setEnabled(true);
    projectFilePathField->setStringValue("<Current Project>");
    bugReportProjectFile_.reset();
    finished_ = false;
    const std::string email = UserDefaults::standard().stringForKey("bugReportEmail");
    if (!email.empty()) bugEmailField->setStringValue(email);
    bugReporterWindow->makeKeyAndOrderFront();
}

void KXBugReporter::includeBugReportProjectClicked(Object*) {
    const bool on = includeProjectFileButton->state() == ui::ControlState::On;
    projectFilePathField->setEnabled(on);
    projectFileBrowseButton->setEnabled(on);
}

bool KXBugReporter::chooseProjectFile(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxProjectBytes) {
        KXLog("\t\terr selected project too large for upload");
        bugReportProjectFile_.reset();
        KXRunAlertPanel("The project you selected was too large to upload.", "Please choose a different file to send.",
                        "Okay");
        return false;
    }
    bugReportProjectFile_ = path;
    projectFilePathField->setStringValue(path);
    return true;
}

void KXBugReporter::browseBugReportProjectClicked(Object*) {
    auto panel = ui::OpenPanel::openPanel();
    panel->setAllowedFileTypes({"jexo5"});
    panel->setMessage("Locate the project file you want to send");
    if (panel->runModal() == ui::kModalResponseOK && !panel->path().empty()) chooseProjectFile(panel->path());
}

void KXBugReporter::submitBugReportClicked(Object*) {
    setStatus("Preparing report...");
    dispatch::async(dispatch::main(), [weak = weakSelf<KXBugReporter>()] {
        if (auto self = weak.lock()) self->submitBugReport();
    });
}

void KXBugReporter::cancelBugReportClicked(Object*) { closeWindow(); }

void KXBugReporter::closeWindow() { bugReporterWindow->orderOut(); }

Value::Data KXBugReporter::ticketJSON(const std::string& email, const std::string& body) {
    const json ticket = {{"to", email}, {"email", email}, {"subject", "Manual Bug Report"}, {"body", body}};
    const std::string text = ticket.dump(-1, ' ', false, json::error_handler_t::replace);
    return Value::Data(text.begin(), text.end());
}

std::optional<std::string> KXBugReporter::ticketID(const Value::Data& reply) {
    auto j = parseJSON(reply);
    if (!j || !j->is_object() || !j->contains("ticket") || !(*j)["ticket"].is_object() ||
        !(*j)["ticket"].contains("id"))
        return std::nullopt;
    return idText((*j)["ticket"]["id"]);
}

std::optional<std::string> KXBugReporter::firstMessageID(const Value::Data& reply) {
    auto j = parseJSON(reply);
    if (!j || !j->is_object() || !j->contains("messages")) return std::nullopt;
    const json& messages = (*j)["messages"];
    if (!messages.is_array() || messages.empty() || !messages[0].is_object() || !messages[0].contains("id"))
        return std::nullopt;
    return idText(messages[0]["id"]);
}

std::vector<std::string> KXBugReporter::assembleCrashLogs() {
    std::vector<std::string> records = crash::pendingRecords(crash::defaultRecordsFolder());
    const Value last = UserDefaults::standard().objectForKey("kGrooveLastCrashDate");
    if (last.isDate()) {
        const double since = last.asDate().unixTime();
        std::erase_if(records, [&](const std::string& p) {
            struct stat st {};
            return ::stat(p.c_str(), &st) != 0 || double(st.st_mtime) <= since;
        });
    }
    if (records.size() > kMaxLogs) records.erase(records.begin(), records.end() - long(kMaxLogs));
    return records;
}

std::vector<std::string> KXBugReporter::assembleConsoleLogs() {
    Ref<KXLogger> logger = KXLogger::globalLogger();
    std::vector<std::string> logs = logger ? logger->sortedLogURLs() : std::vector<std::string>{};
    if (logs.size() > kMaxLogs) logs.erase(logs.begin(), logs.end() - long(kMaxLogs));
    return logs;
}

std::string KXBugReporter::assembleSystemProfilerString() {
    std::string out;
    utsname u{};
    if (::uname(&u) == 0)
        out += std::string("Kernel: ") + u.sysname + " " + u.release + " " + u.version + " " + u.machine + "\r";
    for (const char* file : {"/etc/os-release"}) {
        std::string text = reporting::readFileStart(file, 4096).value_or("");
        for (char& c : text)
            if (c == '\n') c = '\r';
        out += text;
    }
    const std::string cpu = reporting::readFileStart("/proc/cpuinfo", 1 << 16).value_or("");
    if (size_t m = cpu.find("model name"); m != std::string::npos) out += cpu.substr(m, cpu.find('\n', m) - m) + "\r";
    const std::string mem = reporting::readFileStart("/proc/meminfo", 4096).value_or("");
    out += mem.substr(0, mem.find('\n')) + "\r";
    out += "Processors: " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + "\r";
    return out;
}

void KXBugReporter::cleanUp() {
    std::string folder;
    {
        std::lock_guard lk(lock_);
        folder.swap(temporaryFolder_);
    }
    if (folder.empty()) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

bool KXBugReporter::submitBugReport() {
    const std::string email = bugEmailField->stringValue();
    {
        UserDefaults& d = UserDefaults::standard();
        d.registerDefaults({{"bugReportEmail", Value(email)}});
        d.setObject("bugReportEmail", Value(email));
    }
    std::optional<Value::Data> project;
    std::string projectName = uuid::create();
    if (includeProjectFileButton->state() == ui::ControlState::On) {
        if (bugReportProjectFile_) {
            std::error_code ec;
            if (fs::is_regular_file(*bugReportProjectFile_, ec)) {
                const std::string text =
                    reporting::readFileStart(*bugReportProjectFile_, kMaxProjectBytes + 1).value_or("");
                project = Value::Data(text.begin(), text.end());
                projectName = fs::path(*bugReportProjectFile_).stem().string();
            } else {
                KXLog("err: specified project file did not exist");
            }
        } else if (projectData_) {
            project = projectData_();
        }
    }
    if (project && project->size() > kMaxProjectBytes) {
        KXLog("err: Project file too big for upload");
        if (KXRunAlertPanel("The project included was too large to upload.", "Please choose a different file to send.",
                            "Send Bug Report Anyway", "Cancel") != kAlertDefaultReturn) {
            KXLog("\t\terr user cancelled bug report because the project was too big");
            return false;
        }
        KXLog("\t\terr user sending bug report without project file");
        project.reset();
    }
    std::vector<std::string> uploads;
    if (project) {
        auto zipped = data::createDataGzipDeflate(*project);
        std::string folderTemplate = paths::temporaryFolder() + "/jexo-bugreport-XXXXXX";
        if (zipped && ::mkdtemp(folderTemplate.data())) {
            {
                std::lock_guard lk(lock_);
                temporaryFolder_ = folderTemplate;
            }
            const std::string file = folderTemplate + "/" + projectName + ".jexo5.zip";
            if (writeAll(file, *zipped)) {
                KXLog("\t\tincluding project %s", projectName.c_str());
                uploads.push_back(file);
            } else {
                KXLog("\t\terr: couldn't write the project for the report, sending without it");
            }
        } else {
            KXLog("\t\terr: couldn't prepare the project for the report, sending without it");
        }
    }
    for (const auto& p : assembleCrashLogs()) uploads.push_back(p);
    for (const auto& p : assembleConsoleLogs()) uploads.push_back(p);
    const std::string profile = assembleSystemProfilerString();
    setStatus("Contacting server...");
    UserDefaults::standard().synchronize();
    finished_ = false;

    WeakRef<KXBugReporter> weak = selfRef<KXBugReporter>();
    const Value::Data ticket = ticketJSON(email, bugDescriptionField->string());
    Ref<GrooveHQReporter> reporter = reporter_;
    reporter->createNewTicketWithJSONData(&ticket, [weak, reporter, uploads, profile](const httpclient::Response* r) {
        auto self = weak.lock();
        if (!self) return;
        KXLog("\t\tfinished creating ticket in %s, err is %s", __func__, r ? r->error.c_str() : "none");
        auto id = r && r->ok() ? ticketID(r->body) : std::nullopt;
        if (!id) {
            KXLog("ERR: no ticket ID in the reply from the server in %s", __func__);
            return self->fail();
        }
        reporter->getMsgIDForTicketID(*id, [weak, reporter, uploads, profile](const httpclient::Response* r) {
            auto self = weak.lock();
            if (!self) return;
            KXLog("\t\tfinished querying msg ID, err is %s in %s", r ? r->error.c_str() : "none", __func__);
            auto message = r && r->ok() ? firstMessageID(r->body) : std::nullopt;
            if (!message) {
                KXLog("ERR: no msg ID in msg in %s", __func__);
                return self->fail();
            }
            self->setStatus("Uploading logs...");
            reporter->attachFiles(uploads, *message, [weak, reporter, profile, message](const httpclient::Response* r) {
                KXLog("\t\tfinished uploading atachments, err is %s", r ? r->error.c_str() : "none");
                auto self = weak.lock();
                if (!self) return;
                self->cleanUp();
                reporter->attachString(&profile, *message, "system_profile", [weak](const httpclient::Response* r) {
                    KXLog("\t\tfinished uploading system description, err is %s", r ? r->error.c_str() : "none");
                    if (auto self = weak.lock()) self->succeed();
                });
            });
        });
    });
    return true;
}

void KXBugReporter::fail() {
    cleanUp();
    setStatus("Upload failed.");
    dispatch::async(dispatch::main(), [weak = weakSelf<KXBugReporter>()] {
        auto self = weak.lock();
        if (!self) return;
        const std::string support = reporting::supportEmailAddress();
        KXRunAlertPanel("Problem sending bug report!",
                        "There was a problem contacting TALLOK directly- please send an email to " + support + "!",
                        "OK");
        if (!support.empty()) desktop::open("mailto:" + support + "?subject=JEXO%20Bug%20Report");
        self->closeWindow();
        self->finished_ = true;
    });
}

void KXBugReporter::succeed() {
    setStatus("Report submitted, thank you!");
    dispatch::async(dispatch::main(), [weak = weakSelf<KXBugReporter>()] {
        auto self = weak.lock();
        if (!self) return;
        KXRunAlertPanel(
            "Thank you for your report!",
            "We're sorry you ran into problems- a member of the TALLOK support team will contact you shortly.", "OK");
        self->closeWindow();
        self->finished_ = true;
    });
}
