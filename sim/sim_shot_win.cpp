// Screen read-back over a window's client area (a BitBlt of the screen, so
// layered windows on top are included) and PNG writing through WIC.
#include <windows.h>
#include <wincodec.h>

#include <string>

#include "sim_shot.h"

namespace sim {

bool readDcPixels(void* dc, int x, int y, int w, int h, bool withLayered,
                  std::vector<uint32_t>& pixels) {
    HDC source = (HDC)dc;
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        DWORD rop = withLayered ? SRCCOPY | CAPTUREBLT : SRCCOPY;
        ok = BitBlt(memory, 0, 0, w, h, source, x, y, rop) != 0;
        GdiFlush();
        if (ok) {
            const uint32_t* p = (const uint32_t*)bits;
            pixels.assign(p, p + (size_t)w * h);
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    return ok;
}

bool readScreenOverClient(void* window, std::vector<uint32_t>& pixels, int* width, int* height) {
    HWND hwnd = (HWND)window;
    RECT client;
    if (!hwnd || !GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    int w = client.right, h = client.bottom;
    HDC screen = GetDC(nullptr);
    bool ok = readDcPixels(screen, origin.x, origin.y, w, h, true, pixels);
    ReleaseDC(nullptr, screen);
    if (ok)
        for (uint32_t& px : pixels) px &= 0xFFFFFF;
    *width = w;
    *height = h;
    return ok;
}

bool writeImageFile(const wchar_t* path, const void* rows, int w, int h, ImageRows layout,
                    bool jpeg, int quality) {
    const bool packed = layout == ImageRowsBgr24;
    const UINT stride = (UINT)w * (packed ? 3 : 4);
    bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, (void**)&factory)) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(path, GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(jpeg ? GUID_ContainerFormatJpeg : GUID_ContainerFormatPng,
                                         nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, &options))) {
        if (jpeg && options) {
            PROPBAG2 option{};
            option.pstrName = (LPOLESTR)L"ImageQuality";
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_R4;
            value.fltVal = (float)(quality < 1 ? 1 : quality > 100 ? 100 : quality) / 100.0f;
            options->Write(1, &option, &value);  // an encoder without the option keeps its own
        }
        const WICPixelFormatGUID wanted =
            packed ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGR;
        WICPixelFormatGUID format = wanted;
        ok = SUCCEEDED(frame->Initialize(options)) && SUCCEEDED(frame->SetSize(w, h)) &&
             SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, wanted) &&
             SUCCEEDED(frame->WritePixels(h, stride, stride * (UINT)h, (BYTE*)rows)) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (options) options->Release();
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    if (factory) factory->Release();
    if (comStarted) CoUninitialize();
    return ok;
}

bool saveScreenOverClientPng(void* window, const char* path) {
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!readScreenOverClient(window, pixels, &w, &h)) return false;
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, MAX_PATH)) return false;
    return writeImageFile(wide, pixels.data(), w, h, ImageRowsBgrx32, false, 0);
}

}  // namespace sim
