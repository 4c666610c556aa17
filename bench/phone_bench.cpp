// What the phone server thread spends on each P message of a phone streaming
// 1,000 poses a second: one masked frame per receive, appended to the receive
// buffer, unmasked, parsed and filed in the pose buffer under phoneLock. The
// receive and select calls themselves are the system's and not counted here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "phone/phone_link.h"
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
            bool failed = false;
            size_t used = processFrames(received.data(), received.size(), sink, &failed);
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

}  // namespace
