// What the phone server thread and the script share: the connection flags,
// phoneLock with the pose buffer, the control queue and the status text, and
// the intake that files each message from the phone. Nothing here blocks
// longer than a copy under phoneLock; nothing here touches a socket.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

// One pose as the intake files it.
struct PhonePoseSample {
    double t;         // the phone's XR frame time, ms
    double received;  // performance-counter time of arrival, ms
    float x, y, z;    // metres, WebXR 'local' space (+Y up, -Z ahead at start)
    float qx, qy, qz, qw;
    uint8_t tracked;  // 1 tracked, 0 emulated position or rejected as a jump
};
static_assert(sizeof(PhonePoseSample) == 48);

constexpr int kPoseBufferMax = 240;  // a 241st pose removes the oldest kPoseTrim
constexpr int kPoseTrim = 60;
constexpr int kControlQueueMax = 64;
// The longest control message ("F 62.5" and the like are far shorter); longer
// ones are no message of the page's and are dropped, so the queue stays small.
constexpr size_t kControlMessageMax = 31;
constexpr size_t kPhoneStatusMax = 512;
// A pose this much further ahead than the time between arrivals, or this much
// older than the last, starts a new stream (as a Z message does).
constexpr double kStreamAheadMs = 3000;
constexpr double kStreamBackMs = 1000;

struct PhoneControlQueue {
    int count;
    char messages[kControlQueueMax][kControlMessageMax + 1];
};

struct PhoneLink {
    std::atomic<bool> phoneListening{false};    // server start (true), server thread at its end
    std::atomic<bool> phoneStopRequest{false};  // script: server start and stop
    std::atomic<bool> portInUse{false};         // script: the last start could not bind
    std::atomic<bool> phoneConnected{false};    // server thread
    std::atomic<bool> phoneHold{false};         // server thread: the intake and client drops
    std::atomic<uint32_t> phoneResetCounter{0};  // server thread: client changes, Z messages
    std::atomic<float> maxSpeed{6.0f};  // script, each phone tick: the intake's jump rule, m/s
    // Since the last statistics line; server thread adds, script takes.
    std::atomic<uint32_t> posesCounted{0}, untrackedCounted{0}, jumpsCounted{0};

    std::mutex phoneLock;
    // Under phoneLock:
    PhonePoseSample poses[kPoseBufferMax + 1];  // arrival order, t strictly increasing
    int poseCount;
    PhoneControlQueue control;
    char phoneStatusText[kPhoneStatusMax];
    size_t phoneStatusLength;
    bool phoneStatusDirty;  // the text has not been sent yet
};
extern PhoneLink phoneLink;

// Repeated log lines folded into one: the first is written, the repeats that
// follow within kLogFoldQuietMs of each other are counted and written as one
// "<text> (×N)" line when another line comes or they stop. One per thread.
constexpr double kLogFoldQuietMs = 2000;
struct LogFold {
    char last[256] = {};
    int repeats = -1;  // -1: nothing written yet
    double lastMs = 0;
    // True when the line is to be written now ("phone: " + text); false when it
    // repeats the last one and was counted.
    bool take(const char* text, double nowMs);
    // Writes the count of repeats once they have stopped (or at once with now).
    void flush(double nowMs, bool now = false);
};

// Server thread: one whole text message, arrived at
// receivedMs on the performance counter.
void phoneIntake(const char* text, size_t length, double receivedMs);
// Server thread: the current client was dropped or replaced. HOLD is let go,
// the reset counter moves on and the pose buffer starts empty.
void phoneClientChanged();
// Server thread: a new client has connected; the status goes out to it at once.
void phoneMarkStatusDirty();
// Server thread: copies the status into out when it has not been sent yet and
// returns its length, else 0.
size_t phoneTakeStatus(char* out, size_t size);

// Script: stores a new status for the server thread to send.
void phoneStoreStatus(const char* text, size_t length);
// Script: moves the whole control queue into out.
void phoneTakeControl(PhoneControlQueue& out);
