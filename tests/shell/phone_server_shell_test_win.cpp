// The phone server's Winsock shell on real loopback sockets, in a test program
// of its own (the unit tests link a stand-in in its place): it upgrades a
// phone, hands its frames to the intake, sends the status, ends within a wait
// when asked (a settings change, the unload) and frees its port, and a port
// another socket holds is reported as taken.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "phone/phone_link.h"
#include "phone/phone_server.h"
#include "phone/phone_settings.h"

namespace {

template <typename Check>
bool waitFor(Check check, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return check();
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((u_short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A loopback socket bound to a port the system picked, listening.
SOCKET listenAnywhere(int* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = loopback(0);
    bind(s, (sockaddr*)&a, sizeof a);
    listen(s, 1);
    int size = sizeof a;
    getsockname(s, (sockaddr*)&a, &size);
    *port = ntohs(a.sin_port);
    return s;
}

SOCKET connectTo(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = loopback(port);
    DWORD timeout = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&timeout, sizeof timeout);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

std::string receiveSome(SOCKET s, size_t atLeast) {
    std::string got;
    char piece[4096];
    while (got.size() < atLeast) {
        int n = recv(s, piece, sizeof piece, 0);
        if (n <= 0) break;
        got.append(piece, (size_t)n);
    }
    return got;
}

class PhoneServerShell : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        phoneSettings = PhoneSettings{};
    }
    void TearDown() override {
        phoneServerStop();
        waitFor([] { return !phoneLink.phoneListening; }, 2000);
        WSACleanup();
    }
};

}  // namespace

TEST_F(PhoneServerShell, ServesAPhoneAndStopsWithinAWaitFreeingThePort) {
    int port = 0;
    closesocket(listenAnywhere(&port));  // a port free a moment ago
    phoneSettings.port = port;
    phoneServerStart();
    ASSERT_TRUE(phoneLink.phoneListening);

    SOCKET phone = connectTo(port);
    ASSERT_NE(phone, INVALID_SOCKET);
    std::string upgrade = "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    send(phone, upgrade.data(), (int)upgrade.size(), 0);
    std::string answer = receiveSome(phone, 129);
    EXPECT_EQ(answer.substr(0, 34), "HTTP/1.1 101 Switching Protocols\r\n");
    ASSERT_TRUE(waitFor([] { return phoneLink.phoneConnected.load(); }, 2000));

    phoneStoreStatus("{\"cam\":1}", 9);
    std::string status = receiveSome(phone, 11);
    EXPECT_EQ(status, std::string("\x81\x09{\"cam\":1}")) << "an unmasked text frame";

    const char recenter[] = {(char)0x81, (char)0x81, 1, 2, 3, 4, 'C' ^ 1};
    send(phone, recenter, sizeof recenter, 0);
    PhoneControlQueue queue{};
    EXPECT_TRUE(waitFor([&] {
        phoneTakeControl(queue);
        return queue.count == 1 && std::string(queue.messages[0]) == "C";
    }, 2000)) << "the masked C reached the control queue";

    auto asked = std::chrono::steady_clock::now();
    phoneServerStop();
    ASSERT_TRUE(waitFor([] { return !phoneLink.phoneListening; }, 2000));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - asked).count();
    EXPECT_LT(took, 500) << "one 50 ms wait, with room for a slow machine";
    EXPECT_FALSE(phoneLink.phoneConnected);
    char byte;
    EXPECT_LE(recv(phone, &byte, 1, 0), 0) << "the phone's connection was closed";
    closesocket(phone);

    // The port is free again: the next start (a restart after a settings change) binds it.
    phoneServerStart();
    EXPECT_TRUE(phoneLink.phoneListening);
    EXPECT_FALSE(phoneLink.portInUse);
}

TEST_F(PhoneServerShell, APortAnotherProgramHoldsIsTakenAndTheServerDoesNotStart) {
    int port = 0;
    SOCKET other = listenAnywhere(&port);
    phoneSettings.port = port;
    phoneServerStart();
    EXPECT_FALSE(phoneLink.phoneListening);
    EXPECT_TRUE(phoneLink.portInUse);
    closesocket(other);
    phoneServerStart();
    EXPECT_TRUE(phoneLink.phoneListening);
    EXPECT_FALSE(phoneLink.portInUse);
}
