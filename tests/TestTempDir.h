#pragma once
// A temporary folder of the test's own: made with a unique name under $TMPDIR
// (else /tmp), removed with everything in it when the object goes. Tests never
// use fixed names in the shared temporary folder: two runs (or two accounts)
// at the same time would meet there.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport {

class TestTempDir {
public:
    TestTempDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/hex-test-XXXXXX";
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TestTempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TestTempDir(const TestTempDir&) = delete;
    TestTempDir& operator=(const TestTempDir&) = delete;

    // The folder followed by "/" and rel.
    std::string Path(const std::string& rel) const { return path_ + "/" + rel; }
    const std::string& Folder() const { return path_; }

private:
    std::string path_;
};

// One folder for the whole test program, removed when it ends.
inline const TestTempDir& ProgramTempDir() {
    static const TestTempDir dir;
    return dir;
}

}  // namespace testsupport
