#pragma once
// Files the engine reads on every cast (the chart options, the plum-blossom
// judgments) are parsed once and read again only when they change on disk.
// A file's stamp is its size, modification time and file number; a file
// changed within the last few seconds is read anew on every use, because a
// second write inside one tick of the file system's clock can leave the same
// stamp behind.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace hex {

struct FileStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t fileNumber = 0;
    bool settled = false;  // unchanged for a while: the stamp can be trusted

    bool SameFile(const FileStamp& o) const {
        return exists == o.exists && size == o.size && mtimeNs == o.mtimeNs && fileNumber == o.fileNumber;
    }
};

FileStamp StampOf(const std::string& path);

// The value parsed from one file, kept while the file keeps its stamp.
template <typename T>
class FileCache {
public:
    T Get(const std::string& path, const std::function<T(const std::string&)>& load) {
        const FileStamp now = StampOf(path);
        std::lock_guard<std::mutex> lock(mutex_);
        if (!(have_ && path == path_ && now.settled && stamp_.settled && now.SameFile(stamp_))) {
            value_ = load(path);
            path_ = path;
            stamp_ = now;
            have_ = true;
        }
        return value_;
    }

private:
    std::mutex mutex_;
    bool have_ = false;
    std::string path_;
    FileStamp stamp_;
    T value_{};
};

}  // namespace hex
