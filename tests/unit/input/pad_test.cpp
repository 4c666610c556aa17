// The pad: sources, dead zone and trigger scaling, edges, and the filter that
// replaces the runner's XInputGetState import.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "input/input.h"
#include "input/pad.h"
#include "input/pad_platform.h"
#include "support/fake_input.h"
#include "support/fake_platform.h"
#include "support/pe_fixture.h"

namespace {

std::string readLog() { return fakeReadPluginFile("Quillow.log"); }

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

PadGamepad g_runnerPad;
int32_t g_runnerResult = 1;
int32_t runnerGetPadState(PadGamepad* pad) {
    *pad = g_runnerPad;
    return g_runnerResult;
}

PadGamepad g_xinputPad;
uint32_t g_xinputResult = 0;
uint32_t xinputGetState(uint32_t user, PadXInputState* state) {
    if (user != 0) return kPadDeviceNotConnected;
    state->packetNumber = 7;
    state->gamepad = g_xinputPad;
    return g_xinputResult;
}

class Pad : public ::testing::Test {
protected:
    void SetUp() override {
        fakeSetFocus(true);
        fakePadSetGetPadState(nullptr);
        fakePadSetXInput(nullptr);
        fakePadSetMainModule(nullptr);
        fakePadSetProtectFails(false);
        g_runnerPad = PadGamepad{};
        g_runnerResult = 1;
        g_xinputPad = PadGamepad{};
        g_xinputResult = 0;
    }
    void TearDown() override { fakePadSetMainModule(nullptr); }
};

}  // namespace

TEST_F(Pad, SticksHaveADeadZoneAndTriggersReadAsFractions) {
    fakePadSetGetPadState(runnerGetPadState);
    padSetUp();
    struct Case {
        int16_t raw;
        float expected;
    } sticks[] = {
        {0, 0.0f},
        {5570, 0.0f},  // 17 %
        {-5570, 0.0f},
        {16384, (16384 / 32767.0f - 0.18f) / 0.82f},
        {-16384, (-16384 / 32767.0f + 0.18f) / 0.82f},
        {32767, 1.0f},
        {-32767, -1.0f},
        {-32768, -1.0f},  // held at -1
    };
    for (const Case& c : sticks) {
        g_runnerPad = PadGamepad{0, 0, 0, c.raw, c.raw, c.raw, c.raw};
        padRead();
        const PadState& s = padState();
        EXPECT_TRUE(s.connected);
        EXPECT_FLOAT_EQ(s.lx, c.expected) << c.raw;
        EXPECT_FLOAT_EQ(s.ly, c.expected) << c.raw;
        EXPECT_FLOAT_EQ(s.rx, c.expected) << c.raw;
        EXPECT_FLOAT_EQ(s.ry, c.expected) << c.raw;
    }
    g_runnerPad = PadGamepad{0, 255, 51, 0, 0, 0, 0};
    padRead();
    EXPECT_FLOAT_EQ(padState().lt, 1.0f);
    EXPECT_FLOAT_EQ(padState().rt, 0.2f);
}

TEST_F(Pad, ButtonsArePressedOnTheFirstTickTheyAreHeld) {
    fakePadSetGetPadState(runnerGetPadState);
    padSetUp();
    g_runnerPad.buttons = PadLB;
    padRead();
    EXPECT_TRUE(padPressed(PadLB));
    EXPECT_TRUE(padHeld(PadLB | PadRB));
    padRead();
    EXPECT_FALSE(padPressed(PadLB));
    EXPECT_TRUE(padHeld(PadLB));
    g_runnerPad.buttons = PadLB | PadRB;
    padRead();
    EXPECT_TRUE(padPressed(PadRB));
    EXPECT_FALSE(padPressed(PadLB | PadRB)) << "LB was already held";
    g_runnerPad.buttons = 0;
    padRead();
    EXPECT_FALSE(padHeld(PadLB | PadRB));
}

TEST_F(Pad, ThePadIsIgnoredWithoutFocusOrWhenTheSourceFails) {
    fakePadSetXInput(xinputGetState);
    padSetUp();
    g_xinputPad = PadGamepad{PadA, 0, 0, 32767, 0, 0, 0};
    padRead();
    EXPECT_TRUE(padState().connected);
    EXPECT_TRUE(padHeld(PadA));
    fakeSetFocus(false);
    padRead();
    EXPECT_FALSE(padState().connected);
    EXPECT_FALSE(padHeld(PadA));
    EXPECT_FLOAT_EQ(padState().lx, 0.0f);
    fakeSetFocus(true);
    g_xinputResult = kPadDeviceNotConnected;
    padRead();
    EXPECT_FALSE(padState().connected);
    EXPECT_TRUE(readLog().find("] input: pad via XInput, mouse hook thread started\n") !=
                std::string::npos);
}

TEST_F(Pad, TheRunnersPadLayerComesBeforeXInputAndNoSourceReadsNothing) {
    fakePadSetGetPadState(runnerGetPadState);
    fakePadSetXInput(xinputGetState);
    g_runnerPad.buttons = PadB;
    g_xinputPad.buttons = PadA;
    padSetUp();
    padRead();
    EXPECT_TRUE(padHeld(PadB));
    EXPECT_FALSE(padHeld(PadA));
    EXPECT_NE(readLog().find("] input: pad via getPadState, mouse hook thread started\n"),
              std::string::npos);
    g_runnerResult = 0;
    padRead();
    EXPECT_FALSE(padState().connected);

    fakePadSetGetPadState(nullptr);
    fakePadSetXInput(nullptr);
    padSetUp();
    padRead();
    EXPECT_FALSE(padState().connected);
    EXPECT_NE(readLog().find("] input: pad via none, mouse hook thread started\n"),
              std::string::npos);
    EXPECT_NE(readLog().find("] input: the runner has no XInputGetState import; the pad can't "
                             "be kept from the game\n"),
              std::string::npos);
}

// --- The runner's import -------------------------------------------------------

namespace {

PadGamepad g_gamePad;
uint32_t g_gameResult = 0;
uint32_t runnersXInput(uint32_t, PadXInputState* state) {
    if (state) state->gamepad = g_gamePad;
    return g_gameResult;
}

FixtureImage runnerImage() {
    FixtureImage image = buildPeImage(
        {{"KERNEL32.dll", {{"Sleep"}}}, {"XInput1_4.dll", {{"XInputEnable"}, {"XInputGetState"}}}});
    XInputGetStateFn own = runnersXInput;
    memcpy(&image.bytes[image.slotsRva[1] + 8], &own, 8);
    return image;
}

void* slotValue(const FixtureImage& image) {
    void* value = nullptr;
    memcpy(&value, &image.bytes[image.slotsRva[1] + 8], 8);
    return value;
}

}  // namespace

TEST_F(Pad, TheRunnersImportIsRedirectedAndBlankedWhilePadBlockingIsActive) {
    FixtureImage image = runnerImage();
    fakePadSetMainModule(&image.bytes);
    int pins = fakePinCount();
    padSetUp();
    ASSERT_EQ(slotValue(image), (void*)&padImportFilter);
    EXPECT_GT(fakePinCount(), pins) << "the filter's module stays mapped";
    std::string log = readLog();
    EXPECT_NE(log.find("] input: the runner's XInputGetState import patched (pad blocking)\n"),
              std::string::npos);

    g_gamePad = PadGamepad{PadA | PadStart | PadBack, 200, 10, 30000, -30000, 1000, -1000};
    g_gameResult = 0;
    PadXInputState state{};
    inputTick();  // no blocking requested
    EXPECT_EQ(padImportFilter(0, &state), 0u);
    EXPECT_EQ(state.gamepad.buttons, PadA | PadStart | PadBack);
    EXPECT_EQ(state.gamepad.lx, 30000);

    requestInputBlock(InputBlockPad);
    inputTick();
    for (int i = 0; i < 2; i++) {
        state = PadXInputState{};
        EXPECT_EQ(padImportFilter(0, &state), 0u);
        EXPECT_EQ(state.gamepad.buttons, PadStart | PadBack) << "START and BACK still reach it";
        EXPECT_EQ(state.gamepad.leftTrigger, 0);
        EXPECT_EQ(state.gamepad.rightTrigger, 0);
        EXPECT_EQ(state.gamepad.lx, 0);
        EXPECT_EQ(state.gamepad.ly, 0);
        EXPECT_EQ(state.gamepad.rx, 0);
        EXPECT_EQ(state.gamepad.ry, 0);
    }
    EXPECT_EQ(padImportFilter(0, nullptr), 0u);
    g_gameResult = kPadDeviceNotConnected;
    state = PadXInputState{};
    EXPECT_EQ(padImportFilter(0, &state), kPadDeviceNotConnected);
    EXPECT_EQ(state.gamepad.buttons, PadA | PadStart | PadBack) << "a failed read is left alone";

    log = readLog();
    EXPECT_EQ(count(log, "] input: the runner reads the pad through the patched XInputGetState\n"),
              1u);
    EXPECT_EQ(count(log, "] input: pad kept from the game (first time)\n"), 1u);

    fakeAdvanceMs(500);  // the script stopped ticking
    g_gameResult = 0;
    state = PadXInputState{};
    padImportFilter(0, &state);
    EXPECT_EQ(state.gamepad.buttons, PadA | PadStart | PadBack);
    EXPECT_EQ(state.gamepad.rightTrigger, 10);
}

TEST_F(Pad, ASlotThatCannotBeMadeWritableIsLeftAlone) {
    FixtureImage image = runnerImage();
    fakePadSetMainModule(&image.bytes);
    fakePadSetProtectFails(true);
    std::string before = readLog();
    padSetUp();
    EXPECT_EQ(slotValue(image), (void*)&runnersXInput);
    std::string added = readLog().substr(before.size());
    EXPECT_EQ(added.find("import patched"), std::string::npos);
    EXPECT_EQ(added.find("has no XInputGetState import"), std::string::npos);
    EXPECT_NE(added.find("input: pad via none"), std::string::npos);
}
