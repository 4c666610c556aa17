// The phone's shared state and the message intake. The intake runs on the
// server thread and holds phoneLock only to file a pose or queue a message;
// the script side takes what was filed under the same lock.
#include "phone/phone_link.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "core/log.h"

PhoneLink phoneLink;

// --- Poses -----------------------------------------------------------------------

// The nine numbers of "P t x y z qx qy qz qw k", read as "%lf %f %f %f %f %f %f
// %f %d" would read them but with every value defined: an out-of-range number
// saturates instead of being undefined, and a value that is not finite makes
// the message malformed.
static bool readPose(const char* text, PhonePoseSample* pose) {
    char* end = nullptr;
    const char* at = text;
    double values[8];
    for (double& v : values) {
        v = strtod(at, &end);
        if (end == at || !std::isfinite(v)) return false;
        at = end;
    }
    long k = strtol(at, &end, 10);
    if (end == at) return false;
    for (int i = 1; i < 8; i++)
        if (std::fabs(values[i]) > 3.0e38) return false;  // beyond float
    pose->t = values[0];
    pose->x = (float)values[1];
    pose->y = (float)values[2];
    pose->z = (float)values[3];
    pose->qx = (float)values[4];
    pose->qy = (float)values[5];
    pose->qz = (float)values[6];
    pose->qw = (float)values[7];
    pose->tracked = k != 0;
    return true;
}

// The phone's clock runs with the PC's: a pose whose time ran far ahead of
// its arrival, or far back, is a new stream (a reloaded page, a bad clock).
// Kept, it would make every real pose after it look out of order.
static bool startsNewStream(const PhonePoseSample& pose, const PhonePoseSample& last) {
    const double phoneStep = pose.t - last.t, arrivalStep = pose.received - last.received;
    return phoneStep - arrivalStep > kStreamAheadMs || phoneStep < -kStreamBackMs;
}

static void filePose(PhonePoseSample pose) {
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    int n = phoneLink.poseCount;
    if (n > 0 && startsNewStream(pose, phoneLink.poses[n - 1])) {
        phoneLink.phoneResetCounter++;  // as a Z does
        n = 0;
    }
    if (n > 0 && !(pose.t > phoneLink.poses[n - 1].t)) return;  // repeated or older
    phoneLink.posesCounted++;
    if (!pose.tracked) phoneLink.untrackedCounted++;
    if (n > 0 && pose.tracked && phoneLink.poses[n - 1].tracked) {
        const PhonePoseSample& last = phoneLink.poses[n - 1];
        double dx = pose.x - last.x, dy = pose.y - last.y, dz = pose.z - last.z;
        double seconds = std::fmax(pose.t - last.t, 1.0) / 1000.0;
        double fastest = std::fmax(phoneLink.maxSpeed.load(), 0.5);
        if (std::sqrt(dx * dx + dy * dy + dz * dz) / seconds > fastest) {
            pose.tracked = 0;
            phoneLink.jumpsCounted++;
        }
    }
    phoneLink.poses[n++] = pose;
    if (n > kPoseBufferMax) {
        memmove(phoneLink.poses, phoneLink.poses + kPoseTrim,
                (size_t)(n - kPoseTrim) * sizeof(PhonePoseSample));
        n -= kPoseTrim;
    }
    phoneLink.poseCount = n;
}

// --- Intake ------------------------------------------------------------------------

void phoneIntake(const char* text, size_t length, double receivedMs) {
    if (length == 0) return;
    switch (text[0]) {
    case 'P': {
        // A P message is under 100 characters; a longer one is read from its start.
        char copy[256];
        size_t n = length - 1 < sizeof copy - 1 ? length - 1 : sizeof copy - 1;
        memcpy(copy, text + 1, n);
        copy[n] = 0;
        PhonePoseSample pose{};
        if (!readPose(copy, &pose)) return;
        pose.received = receivedMs;
        filePose(pose);
        return;
    }
    case 'H': phoneLink.phoneHold = length > 2 && text[2] == '1'; return;
    case 'Z': {
        phoneLink.phoneResetCounter++;
        std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
        phoneLink.poseCount = 0;
        return;
    }
    default: break;
    }
    if (length > kControlMessageMax) return;
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    PhoneControlQueue& queue = phoneLink.control;
    if (queue.count >= kControlQueueMax) return;
    memcpy(queue.messages[queue.count], text, length);
    queue.messages[queue.count][length] = 0;
    queue.count++;
}

// --- Folded log lines ------------------------------------------------------------------

bool LogFold::take(const char* text, double nowMs) {
    if (repeats >= 0 && strcmp(text, last) == 0 && nowMs - lastMs < kLogFoldQuietMs) {
        repeats++;
        lastMs = nowMs;
        return false;
    }
    flush(nowMs, true);
    snprintf(last, sizeof last, "%s", text);
    repeats = 0;
    lastMs = nowMs;
    return true;
}

void LogFold::flush(double nowMs, bool now) {
    if (repeats <= 0 || (!now && nowMs - lastMs < kLogFoldQuietMs)) return;
    logLine("phone: %s (\xC3\x97%d)", last, repeats);
    repeats = 0;
}

void phoneClientChanged() {
    phoneLink.phoneConnected = false;
    phoneLink.phoneHold = false;
    phoneLink.phoneResetCounter++;
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    phoneLink.poseCount = 0;
}

// --- Status and control queue ----------------------------------------------------------

void phoneMarkStatusDirty() {
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    phoneLink.phoneStatusDirty = true;
}

size_t phoneTakeStatus(char* out, size_t size) {
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    size_t n = phoneLink.phoneStatusLength;
    if (!phoneLink.phoneStatusDirty || n == 0 || n > size) return 0;
    memcpy(out, phoneLink.phoneStatusText, n);
    phoneLink.phoneStatusDirty = false;
    return n;
}

void phoneStoreStatus(const char* text, size_t length) {
    if (length > kPhoneStatusMax) length = kPhoneStatusMax;
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    memcpy(phoneLink.phoneStatusText, text, length);
    phoneLink.phoneStatusLength = length;
    phoneLink.phoneStatusDirty = true;
}

void phoneTakeControl(PhoneControlQueue& out) {
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    out.count = phoneLink.control.count;
    memcpy(out.messages, phoneLink.control.messages,
           (size_t)out.count * sizeof phoneLink.control.messages[0]);
    phoneLink.control.count = 0;
}
