// ReShade's add-on interface (API version 17) and its ImGui function table for
// ImGui 1.91.9b, declared as far as Quillow uses them: the exports of ReShade's
// module, the event numbers, the callback signatures, the API objects'
// private-data slots and the few ImGui entry points of the overlay. Written
// from ReShade's public documentation; every layout we rely on is asserted.
// Callbacks arrive on ReShade's render threads; nothing here may block.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kReShadeApiVersion = 17;
constexpr uint32_t kReShadeImGuiVersion = 19191;  // ImGui 1.91.9b

// Event numbers as API version 17 numbers them.
enum ReShadeEvent : uint32_t {
    ReShadeEventInitPipeline = 26,
    ReShadeEventDestroyPipeline = 28,
    ReShadeEventBindPipeline = 42,
    ReShadeEventDraw = 52,
    ReShadeEventDrawIndexed = 53,
    ReShadeEventDrawOrDispatchIndirect = 55,
    ReShadeEventResetCommandList = 70,  // a command list back to its initial state
    ReShadeEventPresent = 74,
    ReShadeEventOverlay = 81,      // inside ReShade's ImGui frame, once per frame
    ReShadeEventOpenOverlay = 86,  // ReShade's own overlay opened or closed
};

constexpr uint32_t kReShadeStagePixelShader = 0x80;   // pipeline_stage bit
constexpr uint32_t kReShadeSubobjectPixelShader = 5;  // pipeline_subobject_type
// indirect_command, what draw_or_dispatch_indirect runs: only the first two draw.
enum ReShadeIndirectCommand : uint32_t {
    ReShadeIndirectUnknown = 0,
    ReShadeIndirectDraw = 1,
    ReShadeIndirectDrawIndexed = 2,
    ReShadeIndirectDispatch = 3,
    ReShadeIndirectDispatchMesh = 4,
    ReShadeIndirectDispatchRays = 5,
};
// ReShade's builds "with limited add-on functionality" refuse every event after
// destroy_effect_runtime and before present from add-ons; they load no *.addon64.
constexpr uint32_t kReShadeLimitedFirstRefused = 11, kReShadeLimitedLastRefused = 73;

// --- API objects ---------------------------------------------------------------
// Every API object (device, command list, queue, swap chain, effect runtime)
// begins with a table of virtual methods; the first three are the object's
// native handle and its private data, keyed by 16 bytes. The slots are called
// as plain functions with the object first, as the x64 convention passes
// `this`. No virtual destructor: slot order is the platform's.
struct ReShadeApiObject;
struct ReShadeApiObjectSlots {
    uint64_t (*getNative)(const ReShadeApiObject* self);
    void (*getPrivateData)(const ReShadeApiObject* self, const uint8_t key[16], uint64_t* data);
    void (*setPrivateData)(ReShadeApiObject* self, const uint8_t key[16], uint64_t data);
};
struct ReShadeApiObject {
    const ReShadeApiObjectSlots* slots;
};
static_assert(offsetof(ReShadeApiObjectSlots, getPrivateData) == 8);
static_assert(offsetof(ReShadeApiObjectSlots, setPrivateData) == 16);
static_assert(offsetof(ReShadeApiObject, slots) == 0);

// A pipeline subobject: one stage's description. For a shader stage, data
// points at `count` shader descriptions.
struct ReShadePipelineSubobject {
    uint32_t type;
    uint32_t count;
    const void* data;
};
static_assert(sizeof(ReShadePipelineSubobject) == 16);
static_assert(offsetof(ReShadePipelineSubobject, data) == 8);

struct ReShadeShaderDesc {
    const void* code;
    size_t codeSize;
    const char* entryPoint;
    uint32_t specConstants;
    const uint32_t* specConstantIds;
    const uint32_t* specConstantValues;
};
static_assert(offsetof(ReShadeShaderDesc, codeSize) == 8);

// Handles (pipeline, pipeline layout, resource) are one 64-bit value passed in
// a register; enums are 32-bit; bool results are one byte.
using ReShadeInitPipelineFn = void (*)(ReShadeApiObject* device, uint64_t layout,
                                       uint32_t subobjectCount,
                                       const ReShadePipelineSubobject* subobjects, uint64_t pipeline);
using ReShadeDestroyPipelineFn = void (*)(ReShadeApiObject* device, uint64_t pipeline);
using ReShadeBindPipelineFn = void (*)(ReShadeApiObject* commandList, uint32_t stages,
                                       uint64_t pipeline);
using ReShadeDrawFn = bool (*)(ReShadeApiObject* commandList, uint32_t vertexCount,
                               uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance);
using ReShadeDrawIndexedFn = bool (*)(ReShadeApiObject* commandList, uint32_t indexCount,
                                      uint32_t instanceCount, uint32_t firstIndex,
                                      int32_t vertexOffset, uint32_t firstInstance);
using ReShadeDrawIndirectFn = bool (*)(ReShadeApiObject* commandList, uint32_t type,
                                       uint64_t buffer, uint64_t offset, uint32_t drawCount,
                                       uint32_t stride);
using ReShadeResetCommandListFn = void (*)(ReShadeApiObject* commandList);
using ReShadePresentFn = void (*)(ReShadeApiObject* queue, ReShadeApiObject* swapchain,
                                  const void* sourceRect, const void* destRect,
                                  uint32_t dirtyRectCount, const void* dirtyRects);
using ReShadeOverlayFn = void (*)(ReShadeApiObject* runtime);
using ReShadeOpenOverlayFn = bool (*)(ReShadeApiObject* runtime, bool open, uint32_t source);

// --- The exports of ReShade's module ---------------------------------------------
// Module handles are opaque here (HMODULE on Windows).
using ReShadeRegisterAddonFn = bool (*)(void* module, uint32_t apiVersion);
using ReShadeUnregisterAddonFn = void (*)(void* module);
using ReShadeRegisterEventFn = void (*)(uint32_t event, void* callback);
using ReShadeUnregisterEventFn = void (*)(uint32_t event, void* callback);
struct ImGuiFunctionTable;
using ReShadeGetImGuiFunctionTableFn = const ImGuiFunctionTable* (*)(uint32_t version);

// --- ImGui through ReShade's table -------------------------------------------------
// ImGui's own types, by value as ImGui lays them out.
struct ImVec2 {
    float x, y;
};
struct ImVec4 {
    float x, y, z, w;
};
struct ImFont;
struct ImDrawList;
struct ImGuiViewport;
// ImGuiIO opens with its configuration and backend flags, then the display size.
struct ImGuiIOHead {
    int32_t configFlags;
    int32_t backendFlags;
    ImVec2 displaySize;
};
static_assert(offsetof(ImGuiIOHead, displaySize) == 8);

// ReShade's ImGui function table for 19191: 426 function pointers in ImGui's
// own order, of which Quillow calls the few named here; the rest is padding at
// its real size, so every named entry sits at the offset ReShade fills. A
// function that returns ImVec2 by value returns it through a result pointer on
// MSVC's side, so it is declared with one. Draw-list methods take the list
// first, as `this`; ImGui's `const ImVec2&` arguments are pointers here.
enum ImGuiTableSlot : uint32_t {
    ImGuiSlotGetIO = 0,
    ImGuiSlotGetFont = 63,
    ImGuiSlotGetFontSize = 64,
    ImGuiSlotGetForegroundDrawList = 305,  // the overload taking a viewport
    ImGuiSlotCalcTextSize = 314,
    ImGuiSlotAddRectFilled = 382,
    ImGuiSlotAddText = 394,   // ImDrawList::AddText without a font: not called
    ImGuiSlotAddText2 = 395,  // the overload taking a font and a size
    ImGuiTableSlots = 426,
};

struct ImGuiFunctionTable {
    ImGuiIOHead* (*GetIO)();
    void* unused1[ImGuiSlotGetFont - 1];
    ImFont* (*GetFont)();
    float (*GetFontSize)();
    void* unused65[ImGuiSlotGetForegroundDrawList - ImGuiSlotGetFontSize - 1];
    ImDrawList* (*GetForegroundDrawList)(ImGuiViewport* viewport);
    void* unused306[ImGuiSlotCalcTextSize - ImGuiSlotGetForegroundDrawList - 1];
    ImVec2* (*CalcTextSize)(ImVec2* result, const char* text, const char* textEnd,
                            bool hideTextAfterDoubleHash, float wrapWidth);
    void* unused315[ImGuiSlotAddRectFilled - ImGuiSlotCalcTextSize - 1];
    void (*AddRectFilled)(ImDrawList* list, const ImVec2* min, const ImVec2* max, uint32_t colour,
                          float rounding, int32_t flags);
    void* unused383[ImGuiSlotAddText2 - ImGuiSlotAddRectFilled - 1];
    void (*AddText2)(ImDrawList* list, ImFont* font, float fontSize, const ImVec2* position,
                     uint32_t colour, const char* textBegin, const char* textEnd, float wrapWidth,
                     const ImVec4* cpuFineClipRect);
    void* unused396[ImGuiTableSlots - ImGuiSlotAddText2 - 1];
};
#define QL_IMGUI_SLOT_AT(member, slot) \
    static_assert(offsetof(ImGuiFunctionTable, member) == (slot) * sizeof(void*))
QL_IMGUI_SLOT_AT(GetIO, ImGuiSlotGetIO);
QL_IMGUI_SLOT_AT(GetFont, ImGuiSlotGetFont);
QL_IMGUI_SLOT_AT(GetFontSize, ImGuiSlotGetFontSize);
QL_IMGUI_SLOT_AT(GetForegroundDrawList, ImGuiSlotGetForegroundDrawList);
QL_IMGUI_SLOT_AT(CalcTextSize, ImGuiSlotCalcTextSize);
QL_IMGUI_SLOT_AT(AddRectFilled, ImGuiSlotAddRectFilled);
QL_IMGUI_SLOT_AT(AddText2, ImGuiSlotAddText2);
#undef QL_IMGUI_SLOT_AT
static_assert(offsetof(ImGuiFunctionTable, GetForegroundDrawList) == 2440);
static_assert(offsetof(ImGuiFunctionTable, CalcTextSize) == 2512);
static_assert(offsetof(ImGuiFunctionTable, AddRectFilled) == 3056);
static_assert(offsetof(ImGuiFunctionTable, AddText2) == 3160);
static_assert(sizeof(ImGuiFunctionTable) == ImGuiTableSlots * sizeof(void*));
