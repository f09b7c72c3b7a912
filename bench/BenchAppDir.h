#pragma once
// A scratch program folder for the benchmarks that time the chart engine: the
// runtime folder's dat/ files (meihy.dat and the rest) and a set.ini as the
// options window writes it, so the engine reads what it reads in the program
// and not whatever the working folder happens to hold.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "common/AppDir.h"

namespace bench {

class ScratchAppDir {
public:
    // `folders`: the runtime sub-folders to copy besides dat/ (the windows need skins/ and script/).
    explicit ScratchAppDir(std::initializer_list<const char*> folders = {}) {
        namespace fs = std::filesystem;
        char tmpl[] = "/tmp/hexbench-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::fprintf(stderr, "cannot make a scratch folder\n");
            std::exit(1);
        }
        dir_ = tmpl;
        std::error_code ec;
        for (const char* sub : folders)
            fs::copy(fs::path(HEX_RUNTIME_DIR) / sub, fs::path(dir_) / sub, fs::copy_options::recursive, ec);
        fs::copy(fs::path(HEX_RUNTIME_DIR) / "dat", fs::path(dir_) / "dat", fs::copy_options::recursive, ec);
        if (ec || !fs::exists(fs::path(dir_) / "dat" / "meihy.dat")) {
            std::fprintf(stderr, "no runtime folder at %s (build the program first)\n", HEX_RUNTIME_DIR);
            std::exit(1);
        }
        {
            std::ofstream set(fs::path(dir_) / "dat" / "set.ini", std::ios::binary);
            set << "[set]\r\nileft=0\r\nqiangua=0\r\nnagan=1\r\ntimegua=0\r\nidate=0\r\nfushen=1\r\n"
                   "bClick=1\r\nbAnDong=1\r\nbKongLine=1\r\niFontSizeVar=0\r\nbChangeMenuSize=0\r\n"
                   "fastGua_Style=1\r\n";
        }  // written and closed before its time is set back
        // Installed files and saved options are older than the run: the
        // engine reads a file again only while it has just changed.
        const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(dir_) / "dat"))
            if (e.is_regular_file()) fs::last_write_time(e.path(), past, ec);
        hex::SetAppDir(dir_);
    }
    ~ScratchAppDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ScratchAppDir(const ScratchAppDir&) = delete;
    ScratchAppDir& operator=(const ScratchAppDir&) = delete;

    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

}  // namespace bench
