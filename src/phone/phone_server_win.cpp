// The phone server's Winsock shell: the listening sockets, the server thread's
// select loop over the phone's WebSocket and every connection still on its
// request, and the frame sends. The protocol itself is phone_protocol.cpp. The
// thread never calls natives and never holds phoneLock across a socket call
// (phone_link's functions lock only for copies).
//
// No socket but the phone's may make the thread wait: connections on their
// request, their answer or their close are non-blocking, each with its own
// bytes and deadline, so the phone is served within one 50 ms wait whatever
// the others do.
#define FD_SETSIZE 256  // Winsock's sets are arrays: the listeners, the phone and the pending ones
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/platform.h"
#include "phone/phone_link.h"
#include "phone/phone_page.h"
#include "phone/phone_protocol.h"
#include "phone/phone_server_platform.h"

constexpr int kSelectWaitUs = 50000;
constexpr double kRequestBudgetMs = 2000;  // the whole request head, however it trickles in
constexpr double kAnswerBudgetMs = 2000;   // the answer, to a client that reads slowly
constexpr double kLingerMs = 2000;         // after our close frame, for the client's close
constexpr DWORD kSendTimeoutMs = 2000;     // a phone that stops reading is dropped, not waited for
constexpr int kReceivePiece = 8192;
constexpr size_t kSendPieceMax = 1048576;
// Connections beyond this many wait in the listen backlog until one ends.
constexpr size_t kPendingMax = FD_SETSIZE - 8;
constexpr int kListenersMax = 2;  // IPv4 and IPv6

static struct {
    bool socketsStarted;  // script: WSAStartup succeeded once
    bool pinned;          // script
    // Script opens them; the thread it starts owns them.
    SOCKET listeners[kListenersMax] = {INVALID_SOCKET, INVALID_SOCKET};
    int listenerCount;
    HttpPolicy policy;  // script, before the thread starts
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

static void setBlocking(SOCKET s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
}

static bool wouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

static double nowMs() {
    return (double)platformPerfCounter() * 1000.0 / (double)platformPerfFrequency();
}

// The peer's address without its port, for the log.
static void peerName(const sockaddr_storage& address, int length, char* out, size_t size) {
    if (getnameinfo((const sockaddr*)&address, length, out, (DWORD)size, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        snprintf(out, size, "?");
}

// --- The server's state ------------------------------------------------------------

enum class Stage {
    Request,  // reading the request head
    Answer,   // sending the answer, then closing
    Linger,   // our close frame sent: reading until the client closes too
};

// A connection that is not the phone's WebSocket (yet, or any more).
struct Pending {
    SOCKET socket = INVALID_SOCKET;
    Stage stage = Stage::Request;
    double deadlineMs = 0;
    std::string bytes;  // the request head so far; then the answer
    size_t sent = 0;    // of the answer
    char peer[64] = {};
};

struct Client {
    SOCKET socket = INVALID_SOCKET;
    std::vector<uint8_t> received;  // bytes not yet consumed as whole frames
    FrameStream stream;
    double receivedMs = 0;  // arrival of the bytes being processed
    char peer[64] = {};
};

struct Server {
    SOCKET listeners[kListenersMax];
    int listenerCount;
    HttpPolicy policy;
    std::vector<Pending> pending;
    Client client;
    LogFold log;  // the thread's own: a client that reconnects over and over is one line
};

static void logEvent(Server& server, const char* format, ...) QL_PRINTF(2, 3);
static void logEvent(Server& server, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (server.log.take(text, nowMs())) logLine("phone: %s", text);
}

// --- The client ----------------------------------------------------------------------

static void onMessage(void* context, const char* text, size_t length) {
    phoneIntake(text, length, ((Client*)context)->receivedMs);
}

static bool onPing(void* context, const uint8_t* payload, size_t length) {
    uint8_t frame[4 + kControlPayloadMax];
    size_t size = encodeFrame(kOpPong, payload, length, frame, sizeof frame);
    return size && sendAll(((Client*)context)->socket, frame, size);
}

static void closeName(uint16_t code, char* out, size_t size) {
    switch (code) {
    case kCloseReplaced: snprintf(out, size, "replaced"); break;
    case kCloseProtocolError: snprintf(out, size, "protocol error"); break;
    case kCloseInvalidText: snprintf(out, size, "text not UTF-8"); break;
    case kCloseTooBig: snprintf(out, size, "message too big"); break;
    default: snprintf(out, size, "close %u", (unsigned)code); break;
    }
}

// Ends the client: with a close frame of the code unless kCloseDrop, then the
// socket waits among the pending ones for the client's own close, so that what
// the client still sends cannot reset the connection before it reads ours.
static void endClient(Server& server, uint16_t code, const char* why) {
    Client& client = server.client;
    if (code != kCloseReplaced) logEvent(server, "%s left (%s)", client.peer, why);
    if (code != kCloseDrop) {
        setBlocking(client.socket, false);
        uint8_t frame[4];
        size_t size = encodeClose(code, frame);
        send(client.socket, (const char*)frame, (int)size, 0);
        shutdown(client.socket, SD_SEND);
        Pending linger;
        linger.socket = client.socket;
        linger.stage = Stage::Linger;
        linger.deadlineMs = nowMs() + kLingerMs;
        snprintf(linger.peer, sizeof linger.peer, "%s", client.peer);
        server.pending.push_back(std::move(linger));
    } else {
        closesocket(client.socket);
    }
    client.socket = INVALID_SOCKET;
    std::vector<uint8_t>().swap(client.received);  // a 1 MiB frame's buffer goes too
    std::string().swap(client.stream.fragments);
    client.stream = FrameStream{};
    phoneClientChanged();
}

// The frames in the receive buffer. False when the client was ended for them.
static bool processReceived(Server& server) {
    Client& client = server.client;
    uint16_t code = kCloseNone;
    FrameSink sink{&client, onMessage, onPing};
    size_t used = processFrames(client.stream, client.received.data(), client.received.size(),
                                sink, &code);
    if (code != kCloseNone) {
        char why[48];
        if (client.stream.closeReceived)
            snprintf(why, sizeof why, "it closed");
        else
            closeName(code, why, sizeof why);
        endClient(server, code, why);
        return false;
    }
    client.received.erase(client.received.begin(), client.received.begin() + (ptrdiff_t)used);
    return true;
}

static void receiveFrames(Server& server) {
    Client& client = server.client;
    uint8_t piece[kReceivePiece];
    int n = recv(client.socket, (char*)piece, sizeof piece, 0);
    if (n <= 0) {
        endClient(server, kCloseDrop, n == 0 ? "connection closed" : "connection lost");
        return;
    }
    client.receivedMs = nowMs();
    client.received.insert(client.received.end(), piece, piece + n);
    processReceived(server);
}

static void sendStatus(Server& server) {
    Client& client = server.client;
    char text[kPhoneStatusMax];
    size_t length = phoneTakeStatus(text, sizeof text);
    if (length == 0) return;
    uint8_t frame[4 + kPhoneStatusMax];
    size_t size = encodeFrame(kOpText, text, length, frame, sizeof frame);
    if (!size || !sendAll(client.socket, frame, size))
        endClient(server, kCloseDrop, "not reading");
}

// An upgraded connection becomes the client in place of the one before; the
// bytes that came behind its request head are the start of its stream. p is
// taken out of the pending list first (ending the old client adds to it).
static void becomeClient(Server& server, Pending p, size_t headEnd) {
    Client& client = server.client;
    if (client.socket != INVALID_SOCKET) {
        logEvent(server, "%s replaced %s", p.peer, client.peer);
        endClient(server, kCloseReplaced, "replaced");
    } else {
        logEvent(server, "connected from %s", p.peer);
        phoneClientChanged();
    }
    setBlocking(p.socket, true);
    DWORD timeout = kSendTimeoutMs;
    setsockopt(p.socket, SOL_SOCKET, SO_SNDTIMEO, (const char*)&timeout, sizeof timeout);
    BOOL one = TRUE;
    setsockopt(p.socket, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof one);
    client.socket = p.socket;
    snprintf(client.peer, sizeof client.peer, "%s", p.peer);
    p.socket = INVALID_SOCKET;
    phoneLink.phoneConnected = true;
    phoneMarkStatusDirty();
    if (headEnd < p.bytes.size())
        client.received.assign(p.bytes.begin() + (ptrdiff_t)headEnd, p.bytes.end());
    else
        client.received.clear();
    client.receivedMs = nowMs();
    if (!client.received.empty()) processReceived(server);
}

// --- Connections on their request -------------------------------------------------------

static void closePending(Pending& p) {
    if (p.socket != INVALID_SOCKET) closesocket(p.socket);
    p.socket = INVALID_SOCKET;
}

// Sends what the socket takes now; once all is sent the connection is closed.
static void sendAnswer(Pending& p) {
    while (p.sent < p.bytes.size()) {
        const size_t left = p.bytes.size() - p.sent;
        const int piece = (int)(left < kSendPieceMax ? left : kSendPieceMax);
        int n = send(p.socket, p.bytes.data() + p.sent, piece, 0);
        if (n <= 0) {
            if (n < 0 && wouldBlock()) return;
            closePending(p);
            return;
        }
        p.sent += (size_t)n;
    }
    shutdown(p.socket, SD_SEND);
    closePending(p);
}

static void answerRequest(Server& server, Pending& p) {
    HttpAnswer answer = answerHttpRequest(p.bytes.data(), p.bytes.size(), server.policy,
                                          (const char*)phonePage, phonePageLength);
    if (answer.verdict == HttpVerdict::Close) {
        closePending(p);
        return;
    }
    if (answer.verdict == HttpVerdict::Upgrade) {
        // The 101 is the first thing on a fresh socket: it goes out whole at once.
        int n = send(p.socket, answer.response.data(), (int)answer.response.size(), 0);
        if (n != (int)answer.response.size()) {
            closePending(p);
            return;
        }
        size_t end = p.bytes.find("\r\n\r\n");
        Pending upgraded = std::move(p);
        p.socket = INVALID_SOCKET;
        becomeClient(server, std::move(upgraded), end == std::string::npos ? end : end + 4);
        return;
    }
    p.stage = Stage::Answer;
    p.bytes = std::move(answer.response);
    p.sent = 0;
    p.deadlineMs = nowMs() + kAnswerBudgetMs;
    sendAnswer(p);
}

static void readRequest(Server& server, Pending& p) {
    char piece[2048];
    size_t room = kHttpHeadMax - p.bytes.size();
    int n = recv(p.socket, piece, (int)(room < sizeof piece ? room : sizeof piece), 0);
    if (n < 0 && wouldBlock()) return;
    if (n <= 0) {
        closePending(p);  // closed or failed before its head ended: no answer
        return;
    }
    p.bytes.append(piece, (size_t)n);
    if (p.bytes.size() >= kHttpHeadMax || httpHeadComplete(p.bytes.data(), p.bytes.size()))
        answerRequest(server, p);
}

static void readUntilClosed(Pending& p) {
    char piece[2048];
    int n = recv(p.socket, piece, sizeof piece, 0);
    if (n < 0 && wouldBlock()) return;
    if (n <= 0) closePending(p);
}

static void servePending(Server& server, const fd_set& readable, const fd_set& writable) {
    const double now = nowMs();
    // Index by index: becomeClient may add the replaced client's socket at the end.
    for (size_t i = 0; i < server.pending.size(); i++) {
        Pending& p = server.pending[i];
        if (p.socket == INVALID_SOCKET) continue;
        if (now >= p.deadlineMs) {
            closePending(p);
            continue;
        }
        switch (p.stage) {
        case Stage::Request:
            if (FD_ISSET(p.socket, &readable)) readRequest(server, p);  // p is not used after it
            break;
        case Stage::Answer:
            if (FD_ISSET(p.socket, &writable)) sendAnswer(p);
            break;
        case Stage::Linger:
            if (FD_ISSET(p.socket, &readable)) readUntilClosed(p);
            break;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < server.pending.size(); i++)
        if (server.pending[i].socket != INVALID_SOCKET) {
            if (kept != i) server.pending[kept] = std::move(server.pending[i]);
            kept++;
        }
    server.pending.resize(kept);
}

static void acceptConnections(Server& server, SOCKET listener) {
    while (server.pending.size() < kPendingMax) {
        sockaddr_storage address{};
        int length = sizeof address;
        SOCKET s = accept(listener, (sockaddr*)&address, &length);
        if (s == INVALID_SOCKET) return;
        setBlocking(s, false);
        Pending p;
        p.socket = s;
        p.deadlineMs = nowMs() + kRequestBudgetMs;
        peerName(address, length, p.peer, sizeof p.peer);
        server.pending.push_back(std::move(p));
    }
}

// --- Server thread -------------------------------------------------------------------

static void serverThread(Server* owned) {
    Server& server = *owned;
    Client& client = server.client;
    while (!phoneLink.phoneStopRequest) {
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        const bool room = server.pending.size() < kPendingMax;
        for (int i = 0; i < server.listenerCount && room; i++)
            FD_SET(server.listeners[i], &readable);
        const SOCKET watched = client.socket;
        if (watched != INVALID_SOCKET) FD_SET(watched, &readable);
        for (const Pending& p : server.pending)
            FD_SET(p.socket, p.stage == Stage::Answer ? &writable : &readable);
        timeval wait{0, kSelectWaitUs};
        int ready = select(0, &readable, &writable, nullptr, &wait);
        if (phoneLink.phoneStopRequest) break;
        if (ready == SOCKET_ERROR) {
            Sleep(50);
            continue;
        }
        // The phone first: its poses wait behind nothing.
        if (watched != INVALID_SOCKET && FD_ISSET(watched, &readable)) receiveFrames(server);
        servePending(server, readable, writable);
        for (int i = 0; i < server.listenerCount; i++)
            if (FD_ISSET(server.listeners[i], &readable))
                acceptConnections(server, server.listeners[i]);
        if (client.socket != INVALID_SOCKET) sendStatus(server);
        server.log.flush(nowMs());
    }
    if (client.socket != INVALID_SOCKET) closesocket(client.socket);
    for (Pending& p : server.pending) closePending(p);
    for (int i = 0; i < server.listenerCount; i++) closesocket(server.listeners[i]);
    server.log.flush(nowMs(), true);
    delete owned;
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

// A non-blocking listening socket of the family; INVALID_SOCKET when it cannot
// be made (*error 0) or bound or listened on (*error the reason).
static SOCKET openListener(int family, int port, bool anyAddress, int* error) {
    *error = 0;
    SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&one, sizeof one);
    sockaddr_storage address{};
    int length;
    if (family == AF_INET6) {
        // IPv6 only: the IPv4 socket has the other family.
        DWORD only = 1;
        setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, (const char*)&only, sizeof only);
        sockaddr_in6& a = (sockaddr_in6&)address;
        a.sin6_family = AF_INET6;
        a.sin6_port = htons((u_short)port);
        a.sin6_addr = anyAddress ? in6addr_any : in6addr_loopback;
        length = sizeof a;
    } else {
        sockaddr_in& a = (sockaddr_in&)address;
        a.sin_family = AF_INET;
        a.sin_port = htons((u_short)port);
        a.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
        length = sizeof a;
    }
    // A burst of page loads (a browser opens several connections per page) waits
    // in the backlog rather than being refused.
    if (bind(s, (const sockaddr*)&address, length) == SOCKET_ERROR ||
        listen(s, SOMAXCONN) == SOCKET_ERROR) {
        *error = WSAGetLastError();
        if (*error == 0) *error = WSAEADDRINUSE;
        closesocket(s);
        return INVALID_SOCKET;
    }
    setBlocking(s, false);
    return s;
}

// This PC's IPv4 addresses other than loopback, as a phone on Wi-Fi would open them.
static std::string networkAddresses() {
    std::string out;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return out;
    alignas(8) char buffer[4096];
    DWORD size = 0;
    if (WSAIoctl(s, SIO_ADDRESS_LIST_QUERY, nullptr, 0, buffer, sizeof buffer, &size, nullptr,
                 nullptr) == 0) {
        const SOCKET_ADDRESS_LIST* list = (const SOCKET_ADDRESS_LIST*)buffer;
        for (INT i = 0; i < list->iAddressCount; i++) {
            const SOCKET_ADDRESS& a = list->Address[i];
            if (!a.lpSockaddr || a.lpSockaddr->sa_family != AF_INET) continue;
            const sockaddr_in* v4 = (const sockaddr_in*)a.lpSockaddr;
            const uint32_t host = ntohl(v4->sin_addr.s_addr);
            if ((host >> 24) == 127 || host == 0) continue;  // loopback, or an adapter without one
            char text[32];
            snprintf(text, sizeof text, "%u.%u.%u.%u", host >> 24, (host >> 16) & 255,
                     (host >> 8) & 255, host & 255);
            if (!out.empty()) out += ' ';
            out += text;
        }
    }
    closesocket(s);
    return out;
}

ListenResult phonePlatformListen(const HttpPolicy& policy) {
    if (!g_winsock.socketsStarted) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return ListenResult::Failed;
        g_winsock.socketsStarted = true;
    }
    if (!g_winsock.pinned) g_winsock.pinned = pinThisModule();
    if (policy.port < 1 || policy.port > 65535) return ListenResult::PortTaken;
    int error = 0;
    SOCKET v4 = openListener(AF_INET, policy.port, policy.allowNetwork, &error);
    if (v4 == INVALID_SOCKET) return error ? ListenResult::PortTaken : ListenResult::Failed;
    // localhost is ::1 first for many clients; a machine without IPv6 serves IPv4 alone.
    SOCKET v6 = openListener(AF_INET6, policy.port, policy.allowNetwork, &error);
    if (v6 == INVALID_SOCKET && (error == WSAEADDRINUSE || error == WSAEACCES)) {
        closesocket(v4);
        return ListenResult::PortTaken;
    }
    g_winsock.listeners[0] = v4;
    g_winsock.listeners[1] = v6;
    g_winsock.listenerCount = v6 == INVALID_SOCKET ? 1 : 2;
    g_winsock.policy = policy;
    if (policy.allowNetwork) g_winsock.policy.addresses = networkAddresses();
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
    Server* server = new Server{};
    for (int i = 0; i < kListenersMax; i++) {
        server->listeners[i] = g_winsock.listeners[i];
        g_winsock.listeners[i] = INVALID_SOCKET;
    }
    server->listenerCount = g_winsock.listenerCount;
    server->policy = g_winsock.policy;
    releaseThread(true);
    g_winsock.threadsAlive++;
    try {
        g_winsock.thread = new std::thread(serverThread, server);
        return true;
    } catch (const std::system_error&) {
        g_winsock.threadsAlive--;
        for (int i = 0; i < server->listenerCount; i++) closesocket(server->listeners[i]);
        delete server;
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
