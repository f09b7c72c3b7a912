#include "common/AppDir.h"

namespace hex {

namespace {
std::string& dirRef() {
    static std::string dir = "./";
    return dir;
}
}  // namespace

const std::string& AppDir() { return dirRef(); }

void SetAppDir(std::string dir) {
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir.push_back('/');
    dirRef() = std::move(dir);
}

std::string AppPath(const std::string& relative) { return dirRef() + relative; }

}  // namespace hex
