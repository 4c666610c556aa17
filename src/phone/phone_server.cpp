// Starting and stopping the phone server: the port-in-use streak and the
// values the running server was started with. Script fiber; the sockets and
// the thread are behind phone_server_platform.h.
#include "phone/phone_server.h"

#include "core/log.h"
#include "phone/phone_link.h"
#include "phone/phone_server_platform.h"
#include "phone/phone_settings.h"

static struct {
    int portInUse;  // script: what the running server was started with
    bool networkInUse;
} g_server;

void phoneServerStart() {
    const HttpPolicy policy{phoneSettings.port, phoneSettings.allowNetwork};
    switch (phonePlatformListen(policy)) {
    case ListenResult::Failed: return;
    case ListenResult::PortTaken:
        // One line per failing streak; the phone tick tries again every 5 s.
        if (!phoneLink.portInUse.exchange(true))
            logLine("phone: can't listen on port %d (in use?): retrying every 5 s", policy.port);
        return;
    case ListenResult::Listening: break;
    }
    phoneLink.portInUse = false;
    g_server.portInUse = policy.port;
    g_server.networkInUse = policy.allowNetwork;
    phoneLink.phoneStopRequest = false;
    phoneLink.phoneListening = true;
    if (!phonePlatformStartThread()) {
        phoneLink.phoneListening = false;
        logLine("phone: the server thread could not be started");
        return;
    }
    logLine("phone: serving http://localhost:%d%s", policy.port,
            policy.allowNetwork ? " (and on the local network)" : "");
}

void phoneServerStop() { phoneLink.phoneStopRequest = true; }

bool phoneServerStopAndWait(int waitMs) {
    phoneServerStop();
    return phonePlatformWaitThread(waitMs);
}

int phoneServerPortInUse() { return g_server.portInUse; }
bool phoneServerNetworkInUse() { return g_server.networkInUse; }
