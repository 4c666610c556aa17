// The host record, shared by the frame thread and the threads that log. A
// reader counts itself in before it loads the pointer and out after its call,
// so clearHostApi can wait for the last one before the host frees the record.
#include "game/vise_host.h"

#include <atomic>
#include <thread>

static struct {
    std::atomic<const ViseHostApi*> api{nullptr};  // written by the frame thread
    std::atomic<int> callsInFlight{0};             // threads inside a call through api
} g_host;

void storeHostApi(const ViseHostApi* api) { g_host.api.store(api); }

void clearHostApi() {
    g_host.api.store(nullptr);
    while (g_host.callsInFlight.load() != 0) std::this_thread::yield();
}

const ViseHostApi* storedHostApi() { return g_host.api.load(); }

bool hostLogThroughRecord(const char* text, int length) {
    g_host.callsInFlight.fetch_add(1);
    const ViseHostApi* api = g_host.api.load();
    bool written = false;
    if (api && api->log) {
        LogText record{text, length};
        api->log(api->userData, 2, &record);
        written = true;
    }
    g_host.callsInFlight.fetch_sub(1);
    return written;
}
