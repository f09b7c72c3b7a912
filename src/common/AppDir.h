#pragma once
// The folder of the running program with a trailing '/'. Everything the
// program reads and writes lies under it (dat/, script/, skins/, doc/).
#include <string>

namespace hex {

const std::string& AppDir();
void SetAppDir(std::string dir);  // adds the trailing '/' when missing
// AppDir() + relative path ("dat/set.ini").
std::string AppPath(const std::string& relative);

}  // namespace hex
