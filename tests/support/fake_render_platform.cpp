// Rendering's seam for tests: the channel in memory, folders on the disk.
#include "support/fake_render_platform.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "render/capture_channel.h"
#include "render/render_platform.h"

static struct {
    alignas(64) unsigned char block[kCaptureChannelBytes];
    bool exists = false;
    unsigned long error = 0;
    int maps = 0;
    bool folderFails = false;
    std::string failingPart;  // folder creation fails where the path holds this
    int folderCreations = 0;
} g_fakeRender;

CaptureChannel& fakeCaptureChannel() { return *(CaptureChannel*)(void*)g_fakeRender.block; }

void fakeResetCaptureChannel(bool existing) {
    if (!existing) {
        for (unsigned char& b : g_fakeRender.block) b = 0xCD;  // what a new mapping must clear
    }
    g_fakeRender.exists = existing;
    g_fakeRender.error = 0;
    g_fakeRender.maps = 0;
}

void fakeSetCaptureChannelError(unsigned long error) { g_fakeRender.error = error; }
int fakeCaptureChannelMaps() { return g_fakeRender.maps; }
void fakeSetFolderCreationFails(bool fails, const char* onlyWhereThePathHolds) {
    g_fakeRender.folderFails = fails;
    g_fakeRender.failingPart = onlyWhereThePathHolds ? onlyWhereThePathHolds : "";
    g_fakeRender.folderCreations = 0;
}
int fakeFolderCreations() { return g_fakeRender.folderCreations; }

void* renderPlatformMapChannel(const char*, size_t bytes, bool* createdNow, unsigned long* error) {
    *createdNow = false;
    *error = g_fakeRender.error;
    if (g_fakeRender.error || bytes > sizeof g_fakeRender.block) return nullptr;
    *createdNow = !g_fakeRender.exists;
    g_fakeRender.exists = true;
    g_fakeRender.maps++;
    return g_fakeRender.block;
}

bool renderPlatformPathExists(const char* path) {
    std::error_code e;
    return std::filesystem::exists(path, e);
}

unsigned long renderPlatformCreateFolder(const char* path) {
    g_fakeRender.folderCreations++;
    if (g_fakeRender.folderFails &&
        std::string(path).find(g_fakeRender.failingPart) != std::string::npos)
        return kFakeFolderError;
    std::error_code e;
    if (std::filesystem::create_directory(path, e)) return 0;
    return std::filesystem::exists(path) ? kFolderAlreadyExists : kFakeFolderError;
}
