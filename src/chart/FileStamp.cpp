#include "chart/FileStamp.h"

#include <sys/stat.h>

#include <ctime>

namespace hex {

namespace {
// Longer than any file system's clock tick.
constexpr int64_t kSettleSeconds = 3;
}  // namespace

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file stays missing until it is written, and writing it changes the stamp.
        s.settled = true;
        return s;
    }
    s.exists = true;
    s.size = static_cast<int64_t>(st.st_size);
#if defined(__linux__)
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
#else
    s.mtimeNs = static_cast<int64_t>(st.st_mtime) * 1000000000LL;
#endif
    s.fileNumber = static_cast<uint64_t>(st.st_ino);
    const int64_t age = static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>(st.st_mtime);
    s.settled = age >= kSettleSeconds;
    return s;
}

}  // namespace hex
