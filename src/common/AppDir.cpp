/*
 * Keeps the program folder in one function-local static string, "./" until SetAppDir replaces it;
 * AppPath prefixes it to relative paths.
 */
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
    // An empty folder becomes "./".
    if (dir.empty()) dir.push_back('.');
    if (dir.back() != '/') dir.push_back('/');
    dirRef().swap(dir);
}

std::string AppPath(const std::string& relative) {
    std::string path;
    path.reserve(dirRef().size() + relative.size());
    path.append(dirRef()).append(relative);
    return path;
}

}  // namespace hex
