// The server's sockets and thread: phone_server_win.cpp on Winsock, a stand-in
// in the tests. Called from the script fiber.
#pragma once

#include "phone/phone_protocol.h"

enum class ListenResult {
    Listening,  // the socket is bound and listening, ready for the thread
    PortTaken,  // bind or listen failed: another program has the port, or it is no port
    Failed,     // no socket could be made at all (said nowhere; the next start tries again)
};
// Once per process the socket library is started and the module pinned (the
// detached thread must never run in an unloaded module); then one listening socket.
ListenResult phonePlatformListen(const HttpPolicy& policy);
// Starts the server thread on the socket just opened; false (and the socket
// closed) when no thread could be started.
bool phonePlatformStartThread();
// Waits up to waitMs for every server thread to end (after a stop request);
// true when none runs any more.
bool phonePlatformWaitThread(int waitMs);
