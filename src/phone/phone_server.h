// The phone web server: one listening socket and one client on a server thread
// of its own. Started, restarted and stopped from the phone tick on the script
// fiber; the thread never calls natives and never holds phoneLock across a
// socket call.
#pragma once

// Script fiber: listens on [Phone] Port (127.0.0.1, or every address with
// AllowNetwork) and starts the server thread. Success shows in
// phoneLink.phoneListening; a port that cannot be bound in phoneLink.portInUse.
void phoneServerStart();
// Any thread, the loader lock included (it only sets a flag): the server thread
// closes everything and ends within one 50 ms wait.
void phoneServerStop();
// Host shutdown (script thread): the same, then waits up to waitMs for the
// server thread to end; true when it has.
bool phoneServerStopAndWait(int waitMs);
// The Port and AllowNetwork the running server was started with.
int phoneServerPortInUse();
bool phoneServerNetworkInUse();
