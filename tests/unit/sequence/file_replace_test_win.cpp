// The whole-file replacement and delete on the system's own file functions:
// a read-only file and a file another program holds open without delete
// sharing keep their bytes, and no temporary file stays behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/platform.h"
#include "support/fake_platform.h"

namespace {

// CreateDirectoryA's result is ignored, so a folder left by an earlier call is simply reused. The
// trailing backslash lets callers append a bare file name.
std::string folder() {
    std::string path = fakePluginFolder() + "replace";
    CreateDirectoryA(path.c_str(), nullptr);
    return path + "\\";
}

void putFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The marker text keeps a file that cannot be opened apart from an empty one, which reads as
    // "".
    if (!in) return "<absent>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

FileStep replace(const std::string& path, const std::string& bytes, int* error) {
    return platformReplaceFile(path.c_str(), bytes.data(), bytes.size(), error);
}

}  // namespace

TEST(WholeFileReplace, AFileThatCannotBeReplacedKeepsItsBytes) {
    const struct {
        const char* what;
        DWORD attributes;  // of the target
        bool held;         // another program holds it open, sharing this
        DWORD share;
    } cases[] = {
        {"read-only", FILE_ATTRIBUTE_READONLY, false, 0},
        {"held open for reading, without delete sharing", FILE_ATTRIBUTE_NORMAL, true,
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"held open with no sharing at all", FILE_ATTRIBUTE_NORMAL, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder() + "target.json";
        // DeleteFileA refuses a read-only file, so the attributes are reset before the target of
        // an earlier case is removed and written afresh.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        putFile(path, "old bytes");
        SetFileAttributesA(path.c_str(), c.attributes);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.held) {
            held = CreateFileA(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        int error = 0;
        // FileStepMove names the step that failed. The bytes must not have reached the target, and
        // the error code must be set.
        EXPECT_EQ(replace(path, "new bytes", &error), FileStepMove);
        EXPECT_NE(error, 0);
        // Closed before the bytes are read: under the case that shares nothing, bytesOf could not
        // open the file and would answer "<absent>".
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(bytesOf(path), "old bytes");
        EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES)
            << "the temporary file is gone";
        const bool readOnly = c.attributes == FILE_ATTRIBUTE_READONLY;
        // The handle is closed by now, so only the read-only case still resists the delete.
        EXPECT_EQ(platformDeleteFile(path.c_str()), !readOnly) << "a read-only file is not deleted";
        EXPECT_EQ(bytesOf(path), readOnly ? "old bytes" : "<absent>");

        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // This replacement meets an existing target in the read-only case and a missing one in the
        // other two, and has to succeed in both.
        EXPECT_EQ(replace(path, "new bytes", &error), FileStepNone) << "once it is free";
        EXPECT_EQ(bytesOf(path), "new bytes");
        EXPECT_EQ(GetFileAttributesA((path + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    }
}
