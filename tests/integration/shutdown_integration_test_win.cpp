// The plug-in started and stopped again and again in one game, as a host that
// unloads and reloads it does: at each stop every thread it started has ended,
// its window is gone, and handles and memory do not grow from one round to the
// next. Named ShutdownInGame so it runs alone: it uses the menu as a user does.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

constexpr int kPhonePort = 8797;

struct ImageRange {
    uintptr_t begin, end;
};

ImageRange imageOf(void* module) {
    const uint8_t* base = (const uint8_t*)module;
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
    const IMAGE_NT_HEADERS64* nt = (const IMAGE_NT_HEADERS64*)(base + dos->e_lfanew);
    return {(uintptr_t)base, (uintptr_t)base + nt->OptionalHeader.SizeOfImage};
}

// Threads of this process; of them, those the plug-in started: their code
// starts inside its image (CreateThread) or at the C runtime's thread start
// (std::thread). Threads the system's own libraries start stay for the process.
struct ThreadCount {
    int all, plugins;
};

ThreadCount countThreads(ImageRange image) {
    typedef LONG(WINAPI * QueryThread)(HANDLE, int, void*, ULONG, ULONG*);
    static QueryThread query =
        (QueryThread)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread");
    constexpr int kThreadStartAddress = 9;
    const ImageRange runtime = imageOf(GetModuleHandleA("msvcrt.dll"));
    ThreadCount count{0, 0};
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {-1, -1};
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        count.all++;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        uintptr_t start = 0;
        if (query && query(thread, kThreadStartAddress, &start, sizeof start, nullptr) == 0 &&
            ((start >= image.begin && start < image.end) ||
             (start >= runtime.begin && start < runtime.end)))
            count.plugins++;
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return count;
}

size_t privateBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&counters, sizeof counters);
    return counters.PrivateUsage;
}

DWORD handleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// A phone's WebSocket opened on the plug-in's server; INVALID_SOCKET while
// the server does not answer the upgrade yet.
SOCKET openPhone() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPhonePort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    DWORD timeout = 2000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof timeout);
    const std::string request =
        "GET /ws HTTP/1.1\r\nHost: localhost:" + std::to_string(kPhonePort) +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    char answer[13] = {};
    if (connect(s, (const sockaddr*)&address, sizeof address) != 0 ||
        send(s, request.data(), (int)request.size(), 0) != (int)request.size() ||
        recv(s, answer, 12, MSG_WAITALL) != 12 || strcmp(answer, "HTTP/1.1 101") != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Up to the state the test stops the plug-in in: the free camera on, the menu
// open, a phone connected.
void bringUpCameraMenuAndPhone(SOCKET* phone) {
    ASSERT_TRUE(sim::giveFocusBack());
    framesFor(300);  // the input thread's hooks are installed meanwhile
    // A stop gives the game back: the camera is off and the menu closed.
    tapAndStep(VK_F1);
    tapAndStep(VK_RIGHT);  // "Camera Mode": Off -> Free Camera
    framesUntil([] { return sim::renderingView().scriptCamera; }, 2000);
    ASSERT_TRUE(sim::renderingView().scriptCamera) << "the free camera is on";
    ASSERT_TRUE(framesUntil(
        [&] {
            *phone = openPhone();
            return *phone != INVALID_SOCKET;
        },
        10000))
        << "a phone connected";
    framesFor(100);
}

}  // namespace

TEST(ShutdownInGame, FiftyStartsAndStopsLeaveNoThreadWindowOrGrowingHandlesAndMemory) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    std::ofstream(options.pluginFolder + "Quillow.ini") << "[Phone]\nPort=" << kPhonePort << "\n";
    ASSERT_TRUE(sim::startGame(options));

    constexpr int kRounds = 50, kBaselineRound = 3;
    size_t bytesAtBaseline = 0;
    DWORD handlesAtBaseline = 0;
    int threadsAfterFirst = 0;
    for (int round = 1; round <= kRounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(sim::loadAndInitPlugin(), 0);
        ImageRange image = imageOf(sim::pluginModule());
        SOCKET phone = INVALID_SOCKET;
        ASSERT_NO_FATAL_FAILURE(bringUpCameraMenuAndPhone(&phone));
        // Overlay, input, smooth driver and phone server.
        ASSERT_GE(countThreads(image).plugins, 4) << "the plug-in's threads run";
        ASSERT_TRUE(framesUntil([] { return FindWindowW(L"QuillowOverlay", nullptr) != nullptr; }))
            << "the menu shows on the overlay window";

        sim::unloadPlugin();
        ThreadCount left = countThreads(image);
        EXPECT_EQ(left.plugins, 0) << "no thread of the plug-in is left";
        if (round == 1) threadsAfterFirst = left.all;
        // The system's own pool threads come and go on their idle timers: any
        // more than after the first round must end by themselves.
        EXPECT_TRUE(framesUntil([&] { return countThreads(image).all <= threadsAfterFirst; }))
            << "nor any thread it made the system start: " << countThreads(image).all
            << " threads, " << threadsAfterFirst << " after the first round";
        EXPECT_EQ(FindWindowW(L"QuillowOverlay", nullptr), nullptr) << "nor its window";
        char bytes[256];
        int received;
        while ((received = recv(phone, bytes, sizeof bytes, 0)) > 0) {
        }
        EXPECT_EQ(received, 0) << "the phone's connection was closed";
        closesocket(phone);
        if (round == kBaselineRound) {
            bytesAtBaseline = privateBytes();
            handlesAtBaseline = handleCount();
        }
        if (::testing::Test::HasFailure()) break;
    }
    // A thread's drawing objects, window or socket left behind each round would
    // go far past these bounds.
    EXPECT_LE(handleCount(), handlesAtBaseline + 20);
    EXPECT_LE(privateBytes(), bytesAtBaseline + 16 * 1024 * 1024);
    WSACleanup();
}
