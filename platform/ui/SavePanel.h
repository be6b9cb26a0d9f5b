#pragma once
// File panels: a save panel asks for one new path, an open panel (OpenPanel.h) for existing
// files or folders. runModal answers kModalResponseOK or kModalResponseCancel.

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"

namespace ui {
inline constexpr int kModalResponseCancel = 0;
inline constexpr int kModalResponseOK = 1;

class SavePanel : public Object {
public:
    static Ref<SavePanel> savePanel();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& p) { prompt_ = p; }
    const std::string& directory() const { return directory_; }
    void setDirectory(const std::string& d) { directory_ = d; }
    const std::string& nameFieldStringValue() const { return name_; }
    void setNameFieldStringValue(const std::string& n) { name_ = n; }
    // File extensions without the dot; empty allows any.
    const std::vector<std::string>& allowedFileTypes() const { return allowedTypes_; }
    void setAllowedFileTypes(const std::vector<std::string>& t) { allowedTypes_ = t; }
    bool canCreateDirectories() const { return canCreateDirectories_; }
    void setCanCreateDirectories(bool on) { canCreateDirectories_ = on; }

    virtual int runModal();
    // The chosen paths after OK (one for a save panel).
    const std::vector<std::string>& paths() const { return paths_; }
    std::string path() const { return paths_.empty() ? std::string() : paths_.front(); }

    // Answers panels instead of showing them (tests): the chosen paths, or an empty list for
    // Cancel. An empty function removes it. Under the test suite without a handler, panels
    // answer Cancel.
    using TestHandler = std::function<std::vector<std::string>(const SavePanel& panel)>;
    static void setTestHandler(TestHandler handler);

    virtual bool isOpenPanel() const { return false; }

protected:
    SavePanel() = default;
    friend struct ::ObjectFactory;
    int finishRun(std::vector<std::string> chosen, bool ok);
    bool answeredByTest(int* response);

    std::string title_, message_, prompt_, directory_, name_;
    std::vector<std::string> allowedTypes_;
    bool canCreateDirectories_ = true;
    std::vector<std::string> paths_;
};
}  // namespace ui
