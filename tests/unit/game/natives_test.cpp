// Native calls through the simulated host: argument slots, result reading,
// failures and their log lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "app/plugin.h"
#include "game/natives.h"
#include "game/vise_api.h"
#include "sim_host.h"
#include "support/sim_plugin.h"

namespace {

class NativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPluginOnSimHost());
    }
    void TearDown() override { vise_plugin_shutdown(storedHostApi()); }
};

uint64_t bitsOf(float f) {
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

}  // namespace

TEST_F(NativesTest, ArgumentsAreEncodedInSlots) {
    sim::setNative(0x1111, [](const uint64_t*, uint32_t, uint64_t*, uint32_t* n) {
        *n = 0;
        return 0;
    });
    nativeBegin(0x1111);
    nativePushInt(-1);
    nativePushBool(true);
    nativePushFloat(1.5f);
    nativePushVector({1.0f, -2.0f, 3.5f});
    nativePushHandle({0x0102030405060708ull, 0x1112131415161718ull});
    int local = 0;
    nativePushPointer(&local);
    nativeInvoke();

    auto calls = sim::nativeCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hash, 0x1111u);
    std::vector<uint64_t> expected = {
        0xFFFFFFFFull,  // zero-extended from 32 bits
        1,
        bitsOf(1.5f),
        bitsOf(1.0f) | (bitsOf(-2.0f) << 32),
        bitsOf(3.5f),
        0x0102030405060708ull,
        0x1112131415161718ull,
        (uint64_t)(uintptr_t)&local,
    };
    EXPECT_EQ(calls[0].args, expected);
}

TEST_F(NativesTest, ThirtyThirdArgumentIsDropped) {
    sim::setNative(0x2222, [](const uint64_t*, uint32_t, uint64_t*, uint32_t*) { return 0; });
    nativeBegin(0x2222);
    for (int i = 0; i < 33; i++) nativePush((uint64_t)i);
    nativeInvoke();
    auto calls = sim::nativeCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 32u);
    EXPECT_EQ(calls[0].args.back(), 31u);

    nativeBegin(0x2222);  // a new call starts empty
    nativeInvoke();
    EXPECT_TRUE(sim::nativeCalls().back().args.empty());
}

TEST_F(NativesTest, ResultsAreReadByType) {
    sim::setNative(0x3333, [](const uint64_t*, uint32_t, uint64_t* r, uint32_t* n) {
        float v[4] = {1.25f, -7.0f, 100.5f, 0.0f};
        memcpy(r, v, sizeof v);
        *n = 1;
        return 0;
    });
    nativeBegin(0x3333);
    const NativeResult& r = nativeInvoke();
    EXPECT_FLOAT_EQ(resultFloat(r), 1.25f);
    Vector3 v = resultVector(r);
    EXPECT_FLOAT_EQ(v.x, 1.25f);
    EXPECT_FLOAT_EQ(v.y, -7.0f);
    // Only the one result slot the host counted is copied.
    EXPECT_FLOAT_EQ(v.z, 0.0f);

    sim::setNative(0x4444, [](const uint64_t*, uint32_t, uint64_t* r, uint32_t* n) {
        r[0] = 0xAAAAAAAA00000005ull;
        r[1] = 0x77;
        *n = 2;
        return 0;
    });
    nativeBegin(0x4444);
    const NativeResult& h = nativeInvoke();
    EXPECT_EQ(resultInt(h), 5);
    EXPECT_TRUE(resultBool(h));
    EntityHandle e = resultHandle(h);
    EXPECT_EQ(e.low, 0xAAAAAAAA00000005ull);
    EXPECT_EQ(e.high, 0x77u);
}

TEST_F(NativesTest, FailedCallsReadAsZeroAndTheFirstFortyAreLogged) {
    sim::setNative(0x5555, [](const uint64_t*, uint32_t, uint64_t* r, uint32_t* n) {
        r[0] = ~0ull;
        r[1] = ~0ull;
        *n = 4;
        return 0;
    });
    sim::failNative(0x5555, 7);
    for (int i = 0; i < 45; i++) {
        nativeBegin(0x5555);
        const NativeResult& r = nativeInvoke();
        EXPECT_EQ(resultInt(r), 0);
        EXPECT_FALSE(resultBool(r));
        EXPECT_EQ(resultFloat(r), 0.0f);
        Vector3 v = resultVector(r);
        EXPECT_EQ(v.x + v.y + v.z, 0.0f);
        EXPECT_TRUE(resultHandle(r).isNone());
    }
    int logged = 0;
    for (const std::string& line : sim::hostLogLines())
        if (line == "[Quillow] native 0x0000000000005555 failed: unavailable") logged++;
    EXPECT_EQ(logged, kLoggedNativeFailures);
}

TEST(NativeErrors, StatusNamesFollowTheHostsNumbering) {
    // The host numbers its errors; a constant with another number, or a name
    // given to a neighbour's status, fails here.
    struct Case {
        int32_t status;
        ViseStatus constant;
        const char* name;
    };
    const Case cases[] = {
        {1, kViseInvalidArg, "invalid_arg"},
        {2, kViseAbiMismatch, "abi_mismatch"},
        {3, kViseNotSupported, "not_supported"},
        {4, kViseAlreadyRegistered, "already_registered"},
        {5, kViseOutOfMemory, "out_of_memory"},
        {6, kViseNotFound, "not_found"},
        {7, kViseUnavailable, "unavailable"},
        {8, kViseInternal, "internal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.constant, c.status) << c.name;
        EXPECT_STREQ(viseStatusName(c.status), c.name) << c.status;
    }
    // Success and numbers the host does not use have no error name.
    for (int32_t status : {0, 9, 100, -1, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(viseStatusName(status), "unknown") << status;
}

TEST(NativesWithoutHost, ReadAsZeroWithoutCalling) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    nativeBegin(0x6666);
    const NativeResult& r = nativeInvoke();
    EXPECT_EQ(resultInt(r), 0);
    EXPECT_TRUE(sim::nativeCalls().empty());
}
