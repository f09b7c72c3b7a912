#pragma once
// A locale with a decimal comma (de_DE.UTF-8) for tests of number texts. The
// locale is compiled at most once per test program.
// Debian ships only C and C.UTF-8 compiled; when de_DE.UTF-8 is not installed
// it is compiled from the locale sources of the package `locales` into a
// folder of the test's own, which the C library takes through LOCPATH (it
// honours LOCPATH for programs that are not setuid, so no root is needed).
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport {

class DecimalCommaLocale {
public:
    static constexpr const char* kName = "de_DE.UTF-8";

    DecimalCommaLocale() = default;
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    // Gives the process its locale back.
    ~DecimalCommaLocale() {
        if (!previous_.empty()) std::setlocale(LC_ALL, previous_.c_str());
    }

    // Makes the locale loadable by this process (and, with exportIt, names it
    // in LC_ALL for what reads the environment, as Qt does at start). False
    // with the reason when it cannot be had here.
    static bool Prepare(std::string& reason, bool exportIt = false) {
        static Compiled compiled;
        if (!compiled.ok) {
            reason = compiled.reason;
            return false;
        }
        if (exportIt) ::setenv("LC_ALL", kName, 1);
        return true;
    }

    // Prepare, then switch every category of the process to the locale.
    bool Enter(std::string& reason) {
        if (!Prepare(reason)) return false;
        if (previous_.empty()) previous_ = std::setlocale(LC_ALL, nullptr);
        if (!std::setlocale(LC_ALL, kName) || std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
            reason = "de_DE.UTF-8 does not load with a decimal comma";
            return false;
        }
        return true;
    }

private:
    static bool Loadable() {
        const locale_t l = ::newlocale(LC_ALL_MASK, kName, static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) return false;
        ::freelocale(l);
        return true;
    }

    // The compiled locale's folder, for the whole test program.
    struct Compiled {
        bool ok = true;
        std::string reason;
        std::string folder;
        bool hadLocPath = false;
        std::string oldLocPath;

        Compiled() {
            if (Loadable()) return;
            const char* tmp = std::getenv("TMPDIR");
            std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/hex-locale-XXXXXX";
            if (!::mkdtemp(tmpl.data())) {
                ok = false;
                reason = "no temporary folder for the compiled locale";
                return;
            }
            folder = tmpl;
            if (const char* old = std::getenv("LOCPATH")) {
                hadLocPath = true;
                oldLocPath = old;
            }
            // localedef warns about (and exits 1 for) harmless details of the
            // source; what counts is whether the locale loads afterwards.
            const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/" + kName + "' >/dev/null 2>&1";
            [[maybe_unused]] const int rc = std::system(command.c_str());
            ::setenv("LOCPATH", folder.c_str(), 1);
            if (!Loadable()) {
                ok = false;
                reason = "de_DE.UTF-8 is not installed and localedef cannot make it (Debian package locales)";
            }
        }
        ~Compiled() {
            if (folder.empty()) return;
            if (hadLocPath)
                ::setenv("LOCPATH", oldLocPath.c_str(), 1);
            else
                ::unsetenv("LOCPATH");
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    };

    std::string previous_;
};

}  // namespace testsupport
