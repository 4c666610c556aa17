// The stand-in capture add-on, loaded into the simulated game on request, and
// WIC decoding of the images it writes.
#include <windows.h>
#include <wincodec.h>

#include <string>

#include "sim_capture.h"
#include "sim_game.h"

namespace sim {

static struct {
    HMODULE module;
    void (*present)(void*);
    void (*detach)();
    void (*failWith)(uint32_t);
    int (*imagesWritten)();
} g_capture;

template <typename T>
static T exportOf(const char* name) {
    return (T)(void*)GetProcAddress(g_capture.module, name);
}

bool loadCaptureAddon() {
    if (g_capture.module) return true;
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "QuillowCapture.addon64";
    g_capture.module = LoadLibraryA(path.c_str());
    if (!g_capture.module) return false;
    auto attach = exportOf<int (*)()>("captureAddonAttach");
    g_capture.present = exportOf<void (*)(void*)>("captureAddonPresent");
    g_capture.detach = exportOf<void (*)()>("captureAddonDetach");
    g_capture.failWith = exportOf<void (*)(uint32_t)>("captureAddonFailWith");
    g_capture.imagesWritten = exportOf<int (*)()>("captureAddonImagesWritten");
    if (!attach || !g_capture.present || !g_capture.detach || !g_capture.failWith ||
        !g_capture.imagesWritten || !attach()) {
        FreeLibrary(g_capture.module);
        g_capture = {};
        return false;
    }
    return true;
}

void unloadCaptureAddon() {
    if (!g_capture.module) return;
    g_capture.detach();
    FreeLibrary(g_capture.module);
    g_capture = {};
}

bool captureAddonLoaded() { return g_capture.module != nullptr; }

void failCaptureRequests(uint32_t status) {
    if (g_capture.failWith) g_capture.failWith(status);
}

int captureImagesWritten() { return g_capture.imagesWritten ? g_capture.imagesWritten() : 0; }

void presentToCaptureAddon() {
    if (g_capture.present) g_capture.present(gameWindow());
}

bool readImageFile(const char* path, std::vector<uint32_t>& pixels, int* width, int* height) {
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return false;
    bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT w = 0, h = 0;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, (void**)&factory)) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(wide, nullptr, GENERIC_READ,
                                                           WICDecodeMetadataCacheOnDemand,
                                                           &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) &&
              SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGR,
                                              WICBitmapDitherTypeNone, nullptr, 0,
                                              WICBitmapPaletteTypeCustom)) &&
              SUCCEEDED(converter->GetSize(&w, &h)) && w > 0 && h > 0;
    if (ok) {
        pixels.assign((size_t)w * h, 0);
        ok = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, (UINT)(pixels.size() * 4),
                                             (BYTE*)pixels.data()));
        for (uint32_t& px : pixels) px &= 0xFFFFFF;
        *width = (int)w;
        *height = (int)h;
    }
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    if (comStarted) CoUninitialize();
    return ok;
}

}  // namespace sim
