// What the phone server thread spends on each P message of a phone streaming
// 1,000 poses a second: one masked frame per receive, appended to the receive
// buffer, unmasked, parsed and filed in the pose buffer under phoneLock. The
// receive and select calls themselves are the system's and not counted here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "support/fake_phone_server.h"
#include "phone/phone_protocol.h"

namespace {

constexpr int kMessagesPerSecond = 1000;

// A masked text frame as the page's WebSocket sends it.
std::string clientFrame(const std::string& text) {
    std::string f;
    f += (char)0x81;
    f += (char)(0x80 | text.size());
    const uint8_t key[4] = {0x1B, 0x9E, 0x55, 0xC2};
    f.append((const char*)key, 4);
    for (size_t i = 0; i < text.size(); i++) f += (char)(text[i] ^ key[i % 4]);
    return f;
}

// One second of a phone walking slowly (0.5 m/s, no jumps), 1 ms apart on its
// clock, written over the frames of the second before (same sizes, no allocation).
void fillOneSecond(std::vector<std::string>& frames, double startMs) {
    frames.resize(kMessagesPerSecond);
    for (int i = 0; i < kMessagesPerSecond; i++) {
        char m[128];
        snprintf(m, sizeof m, "P %.2f %.4f 1.4000 %.4f 0.01234 -0.52345 0.00321 0.85201 1",
                 startMs + i, 0.0004 * i, -0.0003 * i);
        frames[i] = clientFrame(m);
    }
}

void onMessage(void* context, const char* text, size_t length) {
    phoneIntake(text, length, *(double*)context);
}
bool onPong(void*, const uint8_t*, size_t) { return true; }

void BM_PhoneServerPoseStream(benchmark::State& state) {
    std::vector<uint8_t> received;
    received.reserve(16384);
    double receivedMs = 0;
    FrameSink sink{&receivedMs, onMessage, onPong};
    FrameStream stream;
    double phoneMs = 1000;
    uint64_t sent = 0, allocations = 0;
    std::vector<std::string> second;
    {
        std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
        phoneLink.poseCount = 0;  // a new phone: its clock starts anew
    }
    phoneLink.posesCounted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fillOneSecond(second, phoneMs);
        phoneMs += kMessagesPerSecond;
        AllocCount before = allocCountNow();
        state.ResumeTiming();
        for (const std::string& f : second) {
            received.insert(received.end(), f.begin(), f.end());
            receivedMs += 1.0;
            uint16_t code = kCloseNone;
            size_t used = processFrames(stream, received.data(), received.size(), sink, &code);
            received.erase(received.begin(), received.begin() + (ptrdiff_t)used);
        }
        state.PauseTiming();
        allocations += allocCountNow().allocations - before.allocations;
        state.ResumeTiming();
        sent += kMessagesPerSecond;
    }
    // Per message, and the share of one core the server thread needs for 1,000 a second.
    state.counters["cpu/message"] = benchmark::Counter(
        kMessagesPerSecond, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["filed"] = (double)phoneLink.posesCounted.load();
    state.counters["dropped"] = (double)(sent - phoneLink.posesCounted.load());
    state.counters["allocs/message"] =
        sent ? (double)allocations / (double)sent : 0;
}
BENCHMARK(BM_PhoneServerPoseStream)->Unit(benchmark::kMicrosecond);

// --- Smoothness of the drive -------------------------------------------------------

// A phone turning smoothly (yaw and pitch as slow sines) sends 60 poses a
// second; each reaches the PC 10 ms plus up to 30 ms of random delay later, in
// order as TCP keeps them. The camera, driven each 60 Hz script tick at a phase
// of its own, should turn as smoothly as the path itself: its angular jerk
// (third differences of yaw and pitch over the ticks, RMS, degrees/s^3) beside
// the path's sampled at the same ticks and the raw stream's (the newest pose
// that has arrived, as a camera without the jitter buffer would show it).
constexpr double kFramesMs = 1000.0 / 60;

double pathYaw(double ms) { return 30 * std::sin(2 * 3.14159265358979 * 0.25 * ms / 1000); }
double pathPitch(double ms) { return 10 * std::sin(2 * 3.14159265358979 * 0.15 * ms / 1000 + 1); }

struct PoseMessage {
    double arrival;
    std::string text;
};

// The phone's message for its time ms; its yaw turns about +Y, its pitch about
// the turned X. The page writes 2 decimals of time and 5 of the quaternion,
// which is itself a little jerk (a step of 1e-5 in 16 ms is a lot in the third
// difference); `fine` writes more of both, to see the drive's own.
std::string poseAt(double ms, bool fine) {
    const double y = pathYaw(ms) * 3.14159265358979 / 360, p = pathPitch(ms) * 3.14159265358979 / 360;
    const double qw = std::cos(y) * std::cos(p), qx = std::cos(y) * std::sin(p),
                 qy = std::sin(y) * std::cos(p), qz = -std::sin(y) * std::sin(p);
    char m[160];
    if (fine)
        snprintf(m, sizeof m, "P %.6f 0.0000 1.4000 0.0000 %.9f %.9f %.9f %.9f 1", ms, qx, qy, qz, qw);
    else
        snprintf(m, sizeof m, "P %.2f 0.0000 1.4000 0.0000 %.5f %.5f %.5f %.5f 1", ms, qx, qy, qz, qw);
    return m;
}

// RMS of the third differences of two angle series, per s^3.
struct AngularJerk {
    std::vector<double> yaw, pitch;
    double rms() const {
        const double dt = kFramesMs / 1000;
        double sum = 0;
        int n = 0;
        for (size_t i = 3; i < yaw.size(); i++) {
            const double jy = (yaw[i] - 3 * yaw[i - 1] + 3 * yaw[i - 2] - yaw[i - 3]) / (dt * dt * dt);
            const double jp =
                (pitch[i] - 3 * pitch[i - 1] + 3 * pitch[i - 2] - pitch[i - 3]) / (dt * dt * dt);
            sum += jy * jy + jp * jp;
            n++;
        }
        return n ? std::sqrt(sum / n) : 0;
    }
};

// The yaw and pitch of a filed pose, as the drive reads them.
double sampleYaw(const PhonePoseSample& s) {
    return std::atan2(2 * (s.qw * s.qy + s.qx * s.qz) * 1.0, 1 - 2 * (s.qx * s.qx + s.qy * s.qy) * 1.0) *
           57.29577951308232;
}
double samplePitch(const PhonePoseSample& s) {
    return std::asin(std::fmax(-1.0, std::fmin(1.0, 2.0 * (s.qw * s.qx - s.qy * s.qz)))) * 57.29577951308232;
}

struct SmoothnessRun {
    double camera, path, raw;
};

// The drive over `seconds` of the stream with up to jitterMs of random delay.
SmoothnessRun driveThroughJitter(double jitterMs, double seconds, bool fine) {
    fakeResetPhoneServer();
    resetPhoneDrive();
    phoneSettings = PhoneSettings{};
    phoneLink.phoneConnected = true;
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> delay(0, jitterMs);
    std::vector<PoseMessage> messages;
    double arrival = 0;
    for (double t = 0; t < seconds * 1000; t += kFramesMs) {
        arrival = std::fmax(arrival, 5000 + t + 10 + delay(random));
        messages.push_back({arrival, poseAt(t, fine)});
    }
    CameraPose pose{0, 0, 0, 0, 0, 0, 50};
    AngularJerk cameraJerk, pathJerk, rawJerk;
    size_t next = 0;
    PhonePoseSample newest{};
    const double offset = 5000 + 10;  // the fastest delivery: the phone's clock on the PC's
    for (double now = 5000 + 7; now < 5000 + seconds * 1000; now += kFramesMs) {
        while (next < messages.size() && messages[next].arrival <= now) {
            phoneIntake(messages[next].text.data(), messages[next].text.size(), messages[next].arrival);
            next++;
        }
        phoneDriveCameraAt(now, (float)(kFramesMs / 1000), pose);
        {
            std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
            if (phoneLink.poseCount > 0) newest = phoneLink.poses[phoneLink.poseCount - 1];
        }
        if (now < 5000 + 2000) continue;        // the buffer fills and the reference is set
        cameraJerk.yaw.push_back(pose.yaw);
        cameraJerk.pitch.push_back(pose.pitch);
        const double shown = now - offset - phoneDrive.holdBackMs;  // the path where the camera shows it
        pathJerk.yaw.push_back(pathYaw(shown));
        pathJerk.pitch.push_back(pathPitch(shown));
        rawJerk.yaw.push_back(sampleYaw(newest));
        rawJerk.pitch.push_back(samplePitch(newest));
    }
    return {cameraJerk.rms(), pathJerk.rms(), rawJerk.rms()};
}

void BM_PhoneDriveSmoothness(benchmark::State& state) {
    SmoothnessRun steady{}, shaky{}, fineSteady{}, fineShaky{};
    for (auto _ : state) {
        steady = driveThroughJitter(0, 20, false);
        shaky = driveThroughJitter(30, 20, false);
        fineSteady = driveThroughJitter(0, 20, true);
        fineShaky = driveThroughJitter(30, 20, true);
    }
    state.counters["path"] = steady.path;
    state.counters["fine_steady"] = fineSteady.camera;
    state.counters["fine_jitter30"] = fineShaky.camera;
    state.counters["page_steady"] = steady.camera;
    state.counters["page_jitter30"] = shaky.camera;
    state.counters["raw_jitter30"] = shaky.raw;
    state.counters["fine_jitter30/path"] = fineShaky.camera / steady.path;
}
BENCHMARK(BM_PhoneDriveSmoothness)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
