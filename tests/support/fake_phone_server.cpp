// The phone server's stand-in seam (see fake_phone_server.h).
#include "support/fake_phone_server.h"

#include "phone/phone_link.h"

static struct {
    ListenResult result = ListenResult::Listening;
    bool threadStarts = true;
    bool threadLingers = false;
    std::vector<HttpPolicy> attempts;
} g_fake;

ListenResult phonePlatformListen(const HttpPolicy& policy) {
    g_fake.attempts.push_back(policy);
    return g_fake.result;
}

bool phonePlatformStartThread() { return g_fake.threadStarts; }
bool phonePlatformWaitThread(int) { return !g_fake.threadLingers; }

void fakeSetListenResult(ListenResult result) { g_fake.result = result; }
void fakeSetThreadStarts(bool starts) { g_fake.threadStarts = starts; }
void fakeSetThreadLingers(bool lingers) { g_fake.threadLingers = lingers; }

std::vector<HttpPolicy> fakeTakeListenAttempts() {
    std::vector<HttpPolicy> attempts;
    attempts.swap(g_fake.attempts);
    return attempts;
}

void fakeResetPhoneServer() {
    g_fake = {};
    phoneLink.phoneListening = false;
    phoneLink.phoneStopRequest = false;
    phoneLink.portInUse = false;
    phoneLink.phoneConnected = false;
    phoneLink.phoneHold = false;
    phoneLink.phoneResetCounter = 0;
    phoneLink.posesCounted = 0;
    phoneLink.untrackedCounted = 0;
    phoneLink.jumpsCounted = 0;
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    phoneLink.poseCount = 0;
    phoneLink.control.count = 0;
    phoneLink.phoneStatusLength = 0;
    phoneLink.phoneStatusDirty = false;
}
