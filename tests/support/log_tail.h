// The file log written since a test began, for tests of log lines.
#pragma once

#include <string>

#include "support/fake_platform.h"

class LogTail {
public:
    LogTail() : start_(fakeReadPluginFile("Quillow.log").size()) {}
    std::string text() const { return fakeReadPluginFile("Quillow.log").substr(start_); }
    int count(const std::string& part) const {
        std::string log = text();
        int n = 0;
        for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) n++;
        return n;
    }

private:
    size_t start_;
};
