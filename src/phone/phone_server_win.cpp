// The phone server's Winsock shell: the listening socket, the server thread's
// select loop, the blocking HTTP exchange and the frame sends. The protocol
// itself is phone_protocol.cpp. The thread never calls natives and never holds
// phoneLock across a socket call (phone_link's functions lock only for copies).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "core/platform.h"
#include "phone/phone_link.h"
#include "phone/phone_page.h"
#include "phone/phone_protocol.h"
#include "phone/phone_server_platform.h"

constexpr int kSelectWaitUs = 50000;
constexpr DWORD kHeadBudgetMs = 2000;   // the whole request head, however it trickles in
constexpr DWORD kSendTimeoutMs = 2000;  // a client that stops reading is dropped, not waited for
constexpr size_t kHttpPiece = 2048;
constexpr int kReceivePiece = 8192;
constexpr size_t kSendPieceMax = 1048576;

static struct {
    bool socketsStarted;  // script: WSAStartup succeeded once
    bool pinned;          // script
    SOCKET listener = INVALID_SOCKET;  // script opens it; the thread it starts owns it
    HttpPolicy policy;                 // script, before the thread starts
    // The last server thread started (script), joined once it has closed
    // everything; never a static std::thread, whose destructor ends the process
    // while it is joinable.
    std::thread* thread;
    std::atomic<int> threadsAlive{0};  // script counts up, each thread down at its end
} g_winsock;

// --- Sockets ---------------------------------------------------------------------

static bool sendAll(SOCKET s, const void* data, size_t size) {
    const char* at = (const char*)data;
    while (size > 0) {
        int piece = (int)(size < kSendPieceMax ? size : kSendPieceMax);
        int sent = send(s, at, piece, 0);
        if (sent <= 0) return false;
        at += sent;
        size -= (size_t)sent;
    }
    return true;
}

static void setTimeout(SOCKET s, int option, DWORD ms) {
    setsockopt(s, SOL_SOCKET, option, (const char*)&ms, sizeof ms);
}

static void closeAfterAnswer(SOCKET s) {
    shutdown(s, SD_SEND);
    closesocket(s);
}

static double nowMs() {
    return (double)platformPerfCounter() * 1000.0 / (double)platformPerfFrequency();
}

// --- HTTP ------------------------------------------------------------------------

// One request, read in pieces until its head has ended, kHttpHeadMax bytes have
// come, or the time is up; a closed connection or the time running out gives
// Close (no answer).
static HttpAnswer readRequest(SOCKET s, const HttpPolicy& policy) {
    static char head[kHttpHeadMax];  // the server thread's alone
    size_t have = 0;
    const ULONGLONG deadline = GetTickCount64() + kHeadBudgetMs;
    while (have < kHttpHeadMax && !httpHeadComplete(head, have)) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return HttpAnswer{};
        setTimeout(s, SO_RCVTIMEO, (DWORD)(deadline - now));
        size_t piece = kHttpHeadMax - have < kHttpPiece ? kHttpHeadMax - have : kHttpPiece;
        int n = recv(s, head + have, (int)piece, 0);
        if (n <= 0) return HttpAnswer{};
        have += (size_t)n;
    }
    setTimeout(s, SO_RCVTIMEO, 0);
    return answerHttpRequest(head, have, policy, (const char*)phonePage, phonePageLength);
}

// --- The client ----------------------------------------------------------------------

struct Client {
    SOCKET socket = INVALID_SOCKET;
    std::vector<uint8_t> received;  // bytes not yet consumed as whole frames
    double receivedMs = 0;          // arrival of the bytes being processed
};

static void dropClient(Client& client) {
    closesocket(client.socket);
    client.socket = INVALID_SOCKET;
    std::vector<uint8_t>().swap(client.received);  // a 1 MiB frame's buffer goes too
    phoneClientChanged();
}

static void onMessage(void* context, const char* text, size_t length) {
    phoneIntake(text, length, ((Client*)context)->receivedMs);
}

static bool onPing(void* context, const uint8_t* payload, size_t length) {
    uint8_t frame[4 + kControlPayloadMax];
    size_t size = encodeFrame(kOpPong, payload, length, frame, sizeof frame);
    return size && sendAll(((Client*)context)->socket, frame, size);
}

// False when the client closed, failed or must be dropped for what it sent.
static bool receiveFrames(Client& client) {
    uint8_t piece[kReceivePiece];
    int n = recv(client.socket, (char*)piece, sizeof piece, 0);
    if (n <= 0) return false;
    client.receivedMs = nowMs();
    client.received.insert(client.received.end(), piece, piece + n);
    bool failed = false;
    FrameSink sink{&client, onMessage, onPing};
    size_t used = processFrames(client.received.data(), client.received.size(), sink, &failed);
    if (failed) return false;
    client.received.erase(client.received.begin(), client.received.begin() + (ptrdiff_t)used);
    return true;
}

static bool sendStatus(Client& client) {
    char text[kPhoneStatusMax];
    size_t length = phoneTakeStatus(text, sizeof text);
    if (length == 0) return true;
    uint8_t frame[4 + kPhoneStatusMax];
    size_t size = encodeFrame(kOpText, text, length, frame, sizeof frame);
    return size && sendAll(client.socket, frame, size);
}

// A new connection: its one HTTP request, and, when it upgrades, it becomes
// the client in place of the one before.
static void acceptConnection(SOCKET listener, const HttpPolicy& policy, Client& client) {
    SOCKET s = accept(listener, nullptr, nullptr);
    if (s == INVALID_SOCKET) return;
    setTimeout(s, SO_SNDTIMEO, kSendTimeoutMs);
    HttpAnswer answer = readRequest(s, policy);
    if (answer.verdict != HttpVerdict::Upgrade) {
        if (!answer.response.empty()) sendAll(s, answer.response.data(), answer.response.size());
        closeAfterAnswer(s);
        return;
    }
    if (!sendAll(s, answer.response.data(), answer.response.size())) {
        closesocket(s);
        return;
    }
    if (client.socket != INVALID_SOCKET)
        dropClient(client);
    else
        phoneClientChanged();
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof one);
    phoneLink.phoneConnected = true;
    phoneMarkStatusDirty();
    client.socket = s;
}

// --- Server thread -------------------------------------------------------------------

static void serverThread(SOCKET listener, HttpPolicy policy) {
    Client client;
    while (!phoneLink.phoneStopRequest) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        const SOCKET watched = client.socket;
        if (watched != INVALID_SOCKET) FD_SET(watched, &readable);
        timeval wait{0, kSelectWaitUs};
        int ready = select(0, &readable, nullptr, nullptr, &wait);
        if (phoneLink.phoneStopRequest) break;
        if (ready == SOCKET_ERROR) {
            Sleep(50);
            continue;
        }
        const bool clientReadable = watched != INVALID_SOCKET && FD_ISSET(watched, &readable);
        if (FD_ISSET(listener, &readable)) acceptConnection(listener, policy, client);
        if (client.socket == INVALID_SOCKET) continue;
        // A client that was replaced meanwhile has nothing to read yet.
        if (clientReadable && client.socket == watched && !receiveFrames(client)) {
            dropClient(client);
            continue;
        }
        if (!sendStatus(client)) dropClient(client);
    }
    if (client.socket != INVALID_SOCKET) closesocket(client.socket);
    closesocket(listener);
    phoneLink.phoneConnected = false;
    phoneLink.phoneListening = false;
    g_winsock.threadsAlive--;
}

// --- Start ---------------------------------------------------------------------------

static bool pinThisModule() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               (LPCWSTR)(void*)&pinThisModule, &module) != 0;
}

ListenResult phonePlatformListen(const HttpPolicy& policy) {
    if (!g_winsock.socketsStarted) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return ListenResult::Failed;
        g_winsock.socketsStarted = true;
    }
    if (!g_winsock.pinned) g_winsock.pinned = pinThisModule();
    if (policy.port < 1 || policy.port > 65535) return ListenResult::PortTaken;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return ListenResult::Failed;
    BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((u_short)policy.port);
    address.sin_addr.s_addr = htonl(policy.allowNetwork ? INADDR_ANY : INADDR_LOOPBACK);
    if (bind(s, (const sockaddr*)&address, sizeof address) == SOCKET_ERROR ||
        listen(s, 4) == SOCKET_ERROR) {
        closesocket(s);
        return ListenResult::PortTaken;
    }
    g_winsock.listener = s;
    g_winsock.policy = policy;
    return ListenResult::Listening;
}

// A thread object whose thread has ended is joined (at once) and freed; one
// still running is only forgotten, when forget is set.
static void releaseThread(bool forget) {
    if (!g_winsock.thread) return;
    if (g_winsock.threadsAlive.load() == 0 && g_winsock.thread->joinable())
        g_winsock.thread->join();
    else if (forget)
        g_winsock.thread->detach();
    else
        return;
    delete g_winsock.thread;
    g_winsock.thread = nullptr;
}

bool phonePlatformStartThread() {
    SOCKET listener = g_winsock.listener;
    g_winsock.listener = INVALID_SOCKET;
    releaseThread(true);
    g_winsock.threadsAlive++;
    try {
        g_winsock.thread = new std::thread(serverThread, listener, g_winsock.policy);
        return true;
    } catch (const std::system_error&) {
        g_winsock.threadsAlive--;
        closesocket(listener);
        return false;
    }
}

bool phonePlatformWaitThread(int waitMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (g_winsock.threadsAlive.load() > 0 && std::chrono::steady_clock::now() < deadline)
        Sleep(1);
    releaseThread(false);
    return g_winsock.threadsAlive.load() == 0;
}
