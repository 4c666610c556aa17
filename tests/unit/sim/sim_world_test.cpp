// The simulated world as the plug-in meets it: entity frames, rotation units
// through the natives, vehicles moving, a script camera attached to a car.
#include <gtest/gtest.h>

#include <cmath>

#include "app/plugin.h"
#include "game/natives.h"
#include "sim_host.h"
#include "sim_world.h"
#include "support/sim_plugin.h"

namespace {

constexpr uint64_t kGameCamPosition = 0xF467A691A6ACDFDF;
constexpr uint64_t kGameCamRotation = 0xA7D6A859FDAD2D4A;
constexpr uint64_t kCreateCamera = 0x15B993B9A8320786;
constexpr uint64_t kSetCameraActive = 0x9EC7FF3778D6A435;
constexpr uint64_t kRenderScriptCams = 0x1B6BD1B0CCD7EE98;
constexpr uint64_t kRenderedPosition = 0x13D4BE90ACAD1FDA;
constexpr uint64_t kCameraRendering = 0x3AC92C60BBEA0759;
constexpr uint64_t kEntityExists = 0xD1F0E9882BD42914;
constexpr uint64_t kFreezeEntity = 0x294E68AB82610485;
constexpr uint64_t kDestroyCamera = 0x2802AEBAB1981F49;
constexpr uint64_t kSetCameraPosition = 0x611B6219061182BE;
constexpr uint64_t kSetCameraRotation = 0xF52878E69C20597E;
constexpr uint64_t kAttachCamera = 0x904F5A6D023F2080;
constexpr uint64_t kDetachCamera = 0x14AA6AA9FA4BE224;
constexpr uint64_t kPlayerCharacter = 0x6471F11FF69D8A77;
constexpr uint64_t kPlayerVehicle = 0xE5D157829F6B52FE;
constexpr uint64_t kEntityPosition = 0x6C660BB25792A0F9;
constexpr uint64_t kEntityRotation = 0x3CD34B701F635079;
constexpr uint64_t kOffsetToWorld = 0x4F1ED7B7E7660CD7;
constexpr uint64_t kFrameCount = 0x030EFF3E882056A7;
constexpr uint64_t kFrameTime = 0xEB31C3C7A18DFDD6;

constexpr EntityHandle kCar{2, 0};

::testing::AssertionResult near(Vector3 got, Vector3 want, float tolerance = 1e-4f) {
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
        std::fabs(got.z - want.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z
                                         << ") is not (" << want.x << ", " << want.y << ", "
                                         << want.z << ")";
}
::testing::AssertionResult near(sim::SimVec got, sim::SimVec want, float tolerance = 1e-4f) {
    return near(Vector3{got.x, got.y, got.z}, Vector3{want.x, want.y, want.z}, tolerance);
}

Vector3 readVector(uint64_t hash) {
    nativeBegin(hash);
    return resultVector(nativeInvoke());
}

// The natives that take an entity and one trailing int (position 1, rotation 2).
Vector3 entityVector(uint64_t hash, EntityHandle entity, int32_t tail) {
    nativeBegin(hash);
    nativePushHandle(entity);
    nativePushInt(tail);
    return resultVector(nativeInvoke());
}

EntityHandle vehicleOf(EntityHandle character) {
    nativeBegin(kPlayerVehicle);
    nativePushHandle(character);
    nativePushInt(0);
    return resultHandle(nativeInvoke());
}

bool entityExists(EntityHandle entity) {
    nativeBegin(kEntityExists);
    nativePushHandle(entity);
    return resultBool(nativeInvoke());
}

int32_t createCamera() {
    nativeBegin(kCreateCamera);
    nativePushInt(26379945);
    nativePushInt(0);
    return resultInt(nativeInvoke());
}

void cameraCall(uint64_t hash, int32_t handle) {
    nativeBegin(hash);
    nativePushInt(handle);
    nativeInvoke();
}

void setCameraActive(int32_t handle, bool active) {
    nativeBegin(kSetCameraActive);
    nativePushInt(handle);
    nativePushBool(active);
    nativeInvoke();
}

void renderScriptCams(bool render) {
    nativeBegin(kRenderScriptCams);
    nativePushBool(render);
    for (uint64_t slot : {0, 0, 1, 0, 0}) nativePush(slot);
    nativeInvoke();
}

bool cameraRendering(int32_t handle) {
    nativeBegin(kCameraRendering);
    nativePushInt(handle);
    return resultBool(nativeInvoke());
}

class SimWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPluginOnSimHost());
        sim::resetWorld();
    }
    void TearDown() override { vise_plugin_shutdown(storedHostApi()); }
};

}  // namespace

TEST(SimWorldFrames, EntityOffsetsRoundTripAndForwardMatchesForwardOf) {
    sim::SimEntity car{};
    car.position = {6, 10, 0};
    car.rotation = {0, 0, 90};
    // Yaw 90 turns forward from +y to -x and right from +x to +y.
    EXPECT_TRUE(near(sim::forwardOf(0, 90), {-1, 0, 0}));
    EXPECT_TRUE(near(sim::entityToWorld(car, {0, 1, 0}), {5, 10, 0}));
    EXPECT_TRUE(near(sim::entityToWorld(car, {1, 0, 0}), {6, 11, 0}));
    // Positive roll turns the right side down, about forward.
    EXPECT_TRUE(near(sim::applyRotation({0, 90, 0}, {1, 0, 0}), {0, 0, -1}));

    const sim::SimVec rotations[] = {{0, 0, 90}, {30, -20, 135}, {-75, 170, -40}, {89, 45, 400}};
    const sim::SimVec offsets[] = {{0, 0, 0}, {1, 2, 3}, {-4.5f, 0.25f, -7}};
    for (sim::SimVec rotation : rotations) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotation.x << " " << rotation.y << " "
                                        << rotation.z);
        sim::SimEntity e{};
        e.position = {-3, 12, 1.5f};
        e.rotation = rotation;
        sim::SimVec ahead = sim::entityToWorld(e, {0, 1, 0});
        sim::SimVec forward = sim::forwardOf(rotation.x, rotation.z);
        EXPECT_TRUE(near({ahead.x - e.position.x, ahead.y - e.position.y,
                          ahead.z - e.position.z},
                         forward));
        for (sim::SimVec o : offsets)
            EXPECT_TRUE(near(sim::worldToEntity(e, sim::entityToWorld(e, o)), o, 1e-3f));
    }
}

TEST_F(SimWorldTest, RotationNativesSpeakTheGameUnitsAndTheWorldKeepsDegrees) {
    for (bool radians : {false, true}) {
        SCOPED_TRACE(radians ? "radians" : "degrees");
        sim::resetWorld();
        sim::world().rotationsInRadians = radians;
        const float k = radians ? 0.017453292f : 1.0f;
        sim::world().gameCamRotation = {-10, 0, 30};

        nativeBegin(kGameCamRotation);
        nativePushInt(2);
        EXPECT_TRUE(near(resultVector(nativeInvoke()), {-10 * k, 0, 30 * k}));
        EXPECT_TRUE(near(entityVector(kEntityRotation, kCar, 2), {0, 0, 90 * k}));

        int32_t handle = createCamera();
        nativeBegin(kSetCameraRotation);
        nativePushInt(handle);
        nativePushVector({20 * k, 5 * k, -120 * k});
        nativePushInt(2);
        nativePushInt(0);
        nativeInvoke();
        ASSERT_NE(sim::scriptCamera(handle), nullptr);
        EXPECT_TRUE(near(sim::scriptCamera(handle)->rotation, {20, 5, -120}, 1e-3f));
    }
}

TEST_F(SimWorldTest, VehiclesMoveUnderVelocityAndCarryThePlayer) {
    uint64_t id = sim::addVehicle({0, 0, 0}, 170);
    EXPECT_EQ(id, sim::kTrafficCars[1] + 1) << "ids count on after the traffic";
    sim::SimEntity* bus = sim::entity(id);
    bus->velocity = {2, -1, 0.5f};
    bus->yawRate = 20;
    sim::world().playerVehicle = id;

    sim::stepWorld(0.5f);
    sim::stepWorld(0.5f);
    EXPECT_TRUE(near(bus->position, {2, -1, 0.5f}));
    EXPECT_NEAR(bus->rotation.z, -170, 1e-3f);  // 190 wrapped into (-180, 180]
    nativeBegin(kPlayerCharacter);
    EntityHandle player = resultHandle(nativeInvoke());
    EXPECT_EQ(player.low, 1u);
    EXPECT_EQ(player.high, 0u);
    EXPECT_TRUE(near(entityVector(kEntityPosition, player, 1), {2, -1, 0.5f}));
    EXPECT_EQ(vehicleOf(player).low, id);
    EXPECT_TRUE(vehicleOf(kCar).isNone()) << "only the player character sits in it";
    EXPECT_TRUE(near(entityVector(kEntityPosition, kCar, 1), {6, 10, 0})) << "no velocity";
    nativeBegin(kFrameCount);
    EXPECT_EQ(resultInt(nativeInvoke()), 2);
    nativeBegin(kFrameTime);
    EXPECT_FLOAT_EQ(resultFloat(nativeInvoke()), 0.5f);

    // A frozen vehicle stays where it is; one without a finite step does too.
    nativeBegin(kFreezeEntity);
    nativePushHandle({id, 0});
    nativePushBool(true);
    nativeInvoke();
    sim::stepWorld(1);
    EXPECT_TRUE(near(bus->position, {2, -1, 0.5f}));
    bus->frozen = false;
    sim::stepWorld(NAN);
    EXPECT_TRUE(near(bus->position, {2, -1, 0.5f}));
}

TEST_F(SimWorldTest, AnAttachedCameraRendersFromTheCarAndDetachedStaysPut) {
    sim::SimVec gameCam = sim::world().gameCamPosition;
    int32_t handle = createCamera();
    EXPECT_EQ(handle, 1);
    nativeBegin(kSetCameraPosition);
    nativePushInt(handle);
    nativePushVector({1, 2, 3});
    nativePushInt(0);
    nativeInvoke();
    setCameraActive(handle, true);
    EXPECT_TRUE(near(readVector(kRenderedPosition), {gameCam.x, gameCam.y, gameCam.z}));
    EXPECT_FALSE(cameraRendering(handle)) << "script cameras do not render yet";

    renderScriptCams(true);
    EXPECT_TRUE(cameraRendering(handle));
    EXPECT_TRUE(near(readVector(kRenderedPosition), {1, 2, 3}));

    // The car faces -x: 5 m behind it is +x.
    nativeBegin(kAttachCamera);
    nativePushInt(handle);
    nativePushHandle(kCar);
    nativePushVector({0, -5, 2});
    nativePushInt(1);
    nativeInvoke();
    EXPECT_TRUE(near(readVector(kRenderedPosition), {11, 10, 2}));
    sim::entity(2)->velocity = {0, 4, 0};
    sim::stepWorld(1);
    EXPECT_TRUE(near(readVector(kRenderedPosition), {11, 14, 2}));

    cameraCall(kDetachCamera, handle);
    sim::stepWorld(1);
    EXPECT_TRUE(near(readVector(kRenderedPosition), {11, 14, 2}));

    cameraCall(kDestroyCamera, handle);
    EXPECT_FALSE(cameraRendering(handle));
    EXPECT_TRUE(near(readVector(kRenderedPosition), {gameCam.x, gameCam.y, gameCam.z}));
}

TEST_F(SimWorldTest, UnknownHandlesAnswerZerosAndEveryNativeCanBeMadeToFail) {
    sim::world().refuseCameras = true;
    EXPECT_EQ(createCamera(), -1);
    EXPECT_TRUE(sim::world().cameras.empty());
    EXPECT_FALSE(cameraRendering(42));
    setCameraActive(42, true);

    const EntityHandle unknown[] = {{2, 1}, {99, 0}, {0, 0}};
    for (EntityHandle e : unknown) {
        SCOPED_TRACE(testing::Message() << e.low << ":" << e.high);
        EXPECT_FALSE(entityExists(e));
        EXPECT_TRUE(near(entityVector(kEntityPosition, e, 1), {0, 0, 0}));
        nativeBegin(kOffsetToWorld);
        nativePushHandle(e);
        nativePushVector({1, 1, 1});
        EXPECT_TRUE(near(resultVector(nativeInvoke()), {0, 0, 0}));
    }
    sim::entity(2)->exists = false;
    EXPECT_FALSE(entityExists(kCar));
    EXPECT_TRUE(near(entityVector(kEntityRotation, kCar, 2), {0, 0, 0}));
    for (const sim::NativeCall& call : sim::nativeCalls()) EXPECT_EQ(call.status, kViseOk);

    sim::failAllNatives(kViseInternal);
    sim::clearNativeCalls();
    EXPECT_TRUE(near(readVector(kGameCamPosition), {0, 0, 0}));
    nativeBegin(0x1234);  // no handler at all
    nativeInvoke();
    auto calls = sim::nativeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].status, kViseInternal);
    EXPECT_EQ(calls[1].status, kViseInternal);
    sim::failAllNatives(kViseOk);
    EXPECT_TRUE(near(readVector(kGameCamPosition), {0, -8, 3}));
}

// The world the world-control features act on: traffic that circles on its
// own, at the game's time scale; a paused game in which nothing moves and no
// frame counts; and the AI driving the player's car only while the player is
// free to move.
TEST_F(SimWorldTest, TrafficRunsAtTheTimeScaleAndStopsWhileThePauseLasts) {
    sim::SimEntity* car = sim::entity(sim::kTrafficCars[0]);
    sim::SimVec start = car->position;
    for (int i = 0; i < 60; i++) sim::stepWorld(1.0f / 60);
    float travelled = std::hypot(car->position.x - start.x, car->position.y - start.y);
    EXPECT_NEAR(travelled, 8.0f, 0.3f) << "8 m/s round a 25 m circle, chord of a second";
    EXPECT_NEAR(std::hypot(car->position.x, car->position.y), 25.0f, 0.2f);

    nativeBegin(0xAF7AB7A9697D509F);  // time scale
    nativePushFloat(0);
    nativeInvoke();
    sim::SimVec frozen = car->position;
    int minute = sim::world().clockMinute;
    for (int i = 0; i < 600; i++) sim::stepWorld(1.0f / 60);
    EXPECT_TRUE(near(car->position, frozen));
    EXPECT_EQ(sim::world().clockMinute, minute);
    nativeBegin(kFrameTime);
    EXPECT_FLOAT_EQ(resultFloat(nativeInvoke()), 0) << "a stopped world's frames take no time";

    nativeBegin(0xAF7AB7A9697D509F);
    nativePushFloat(1);
    nativeInvoke();
    nativeBegin(0xD74E21B50513F772);  // pause
    nativePushBool(true);
    nativeInvoke();
    int32_t frames = sim::world().frameCount;
    for (int i = 0; i < 60; i++) sim::stepWorld(1.0f / 60);
    EXPECT_EQ(sim::world().frameCount, frames);
    EXPECT_TRUE(near(car->position, frozen));
}

TEST_F(SimWorldTest, TheAiDrivesThePlayersCarOnlyWhileThePlayerIsFree) {
    const uint64_t car = sim::world().entities[1].id;
    sim::world().playerVehicle = car;
    nativeBegin(0xEBCABA7C80DBE5F2);  // drive to (6, 40), stopping within 7 m
    nativePushHandle({1, 0});
    nativePushHandle({car, 0});
    nativePushVector({6, 40, 0});
    nativePushFloat(10);
    for (int i = 0; i < 2; i++) nativePushInt(0);
    nativePushFloat(7);
    nativeInvoke();
    sim::player().frozen = true;
    for (int i = 0; i < 60; i++) sim::stepWorld(1.0f / 60);
    EXPECT_TRUE(near(sim::entity(car)->position, {6, 10, 0})) << "a frozen driver goes nowhere";
    sim::player().frozen = false;
    for (int i = 0; i < 600; i++) sim::stepWorld(1.0f / 60);
    sim::SimVec at = sim::entity(car)->position;
    EXPECT_NEAR(at.x, 6, 0.01f);
    EXPECT_NEAR(at.y, 33, 0.2f) << "stopped 7 m short";
    EXPECT_TRUE(near(sim::player().position, at));
}

// How a ghost comes about in the sim: a requested model loads a few frames
// later, the host's create answers "not yet", refuses or creates at the spot,
// the closest-vehicle query finds it, and deleting it zeroes the caller's handle.
TEST_F(SimWorldTest, ModelsLoadLaterAndTheHostCreatesVehiclesAtTheSpot) {
    constexpr uint64_t kRequestModel = 0x9DB903CF05D701C5, kModelLoaded = 0x622A2E49ED7C4747;
    constexpr uint64_t kCreateVehicle = 0x5649534543525631, kClosestVehicle = 0xC9BAE7E4AD0BA2FC;
    constexpr uint64_t kDeleteEntity = 0x42E65B68B32C7387, kEntityModel = 0x6DEF2C9A2589560C;
    auto loaded = [&](uint64_t model) {
        nativeBegin(kModelLoaded);
        nativePush(model);
        return resultBool(nativeInvoke());
    };
    auto create = [&](uint64_t model, Vector3 at) {
        nativeBegin(kCreateVehicle);
        nativePush(model);
        nativePushVector(at);
        nativePushFloat(45);
        return resultInt(nativeInvoke());
    };
    auto closest = [&](Vector3 at) {
        nativeBegin(kClosestVehicle);
        nativePushVector(at);
        nativePushFloat(6);
        nativePushInt(0);
        nativePushInt(70);
        return resultHandle(nativeInvoke());
    };
    for (uint64_t model : {(uint64_t)sim::kSimVanModel, (uint64_t)0x1234}) {
        nativeBegin(kRequestModel);
        nativePush(model);
        nativePushInt(0);
        nativeInvoke();
    }
    EXPECT_FALSE(loaded(sim::kSimVanModel));
    EXPECT_EQ(create(sim::kSimVanModel, {300, 0, 0}), -2) << "not loaded yet: refused";
    for (int i = 0; i < 3; i++) sim::stepWorld(1.0f / 60);
    EXPECT_TRUE(loaded(sim::kSimVanModel));
    EXPECT_FALSE(loaded(0x1234)) << "no such model: never";

    sim::world().createPending = 2;
    EXPECT_EQ(create(sim::kSimVanModel, {300, 0, 0}), 0);
    EXPECT_EQ(create(sim::kSimVanModel, {300, 0, 0}), 0);
    EXPECT_TRUE(closest({300, 0, 0}).isNone());
    EXPECT_EQ(create(sim::kSimVanModel, {300, 0, 0}), 1);
    EntityHandle van = closest({303, 4, 0});
    ASSERT_FALSE(van.isNone());
    nativeBegin(kEntityModel);
    nativePushHandle(van);
    uint64_t model;
    memcpy(&model, nativeInvoke().bytes, sizeof model);
    EXPECT_EQ(model, sim::kSimVanModel);
    EXPECT_NEAR(sim::entity(van.low)->rotation.z, 45, 1e-4f);
    EXPECT_FALSE(closest({306, 0, 0}).isNone()) << "6 m away counts";
    EXPECT_TRUE(closest({306.5f, 0, 0}).isNone());

    sim::world().createRefusal = -3;
    EXPECT_EQ(create(sim::kSimVanModel, {300, 0, 0}), -3);

    nativeBegin(kDeleteEntity);
    nativePushPointer(&van);
    nativeInvoke();
    EXPECT_TRUE(van.isNone()) << "the caller's handle is zeroed";
    EXPECT_TRUE(closest({300, 0, 0}).isNone());
}
