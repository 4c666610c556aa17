// Where a file with a bare name would land: the process's working folder and,
// for the INI functions on Windows, the Windows folder. Tests of "no file
// anywhere" look in these places.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Makes a fresh empty folder the working folder for the life of the object.
class FreshWorkingFolder {
public:
    FreshWorkingFolder() {
        namespace fs = std::filesystem;
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("quillow-cwd-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
        fs::current_path(folder_);
    }
    ~FreshWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string path() const { return folder_.string(); }

private:
    std::filesystem::path previous_, folder_;
};

// A file's bytes, or "<absent>".
inline std::string fileOrAbsent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<absent>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What "Quillow.log" and "Quillow.ini" hold in each of the folders given and in
// the Windows folder (when the system names one), to compare before and after.
inline std::vector<std::string> bareNameFiles(const std::vector<std::string>& folders) {
    std::vector<std::string> places = folders;
    if (const char* windows = std::getenv("WINDIR")) places.push_back(windows);
    std::vector<std::string> contents;
    for (const std::string& place : places)
        for (const char* name : {"Quillow.log", "Quillow.ini"})
            contents.push_back(place + " " + name + ": " +
                               fileOrAbsent(std::filesystem::path(place) / name));
    return contents;
}
