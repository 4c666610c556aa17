// Test stand-in for the phone server's sockets and thread: the test says what
// listening gives and sees each attempt; no thread runs, so the test plays the
// server thread's part on phoneLink itself.
#pragma once

#include <vector>

#include "phone/phone_server_platform.h"

void fakeSetListenResult(ListenResult result);
void fakeSetThreadStarts(bool starts);
// The server thread does not end within the wait for it.
void fakeSetThreadLingers(bool lingers);
// Every listen attempt since the last call, in order.
std::vector<HttpPolicy> fakeTakeListenAttempts();
// Puts phoneLink and the stand-in back as at process start.
void fakeResetPhoneServer();
