#pragma once
// A numeric locale whose decimal mark is a comma: an installed one, else one compiled into a
// temporary folder named by LOCPATH while this lives (get() is nullptr when neither is possible).

#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace testenv {
class CommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";
    CommaLocale() {
        locale_ = newlocale(LC_NUMERIC_MASK, kName, nullptr);
        if (locale_ || std::system("command -v localedef > /dev/null 2>&1") != 0) return;
        char pattern[] = "/tmp/jexo-locale-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        const std::string make = "localedef -i de_DE -f UTF-8 " + dir_ + "/" + kName + " > /dev/null 2>&1";
        (void)std::system(make.c_str());  // it may warn and still make the locale
        const char* before = std::getenv("LOCPATH");
        if (before) previousPath_ = before;
        setenv("LOCPATH", dir_.c_str(), 1);
        locale_ = newlocale(LC_NUMERIC_MASK, kName, nullptr);
    }
    ~CommaLocale() {
        if (locale_) freelocale(locale_);
        if (dir_.empty()) return;
        if (previousPath_)
            setenv("LOCPATH", previousPath_->c_str(), 1);
        else
            unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_ = nullptr;
    std::string dir_;
    std::optional<std::string> previousPath_;
};
}  // namespace testenv
