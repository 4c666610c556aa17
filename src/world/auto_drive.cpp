// Auto drive. Script fiber only. It tells the camera, through
// camera.playerDrivenByAi, not to hold the player still while the AI drives.
#include "world/auto_drive.h"

#include <cmath>

#include "camera/camera.h"
#include "core/log.h"
#include "game/game_natives.h"
#include "world/world_settings.h"

AutoDriveState autoDrive;

enum : uint64_t {
    kWanderTask = 0x62CC82FFB7FEBD6Aull,
    kWaypointExists = 0x3954A11BDFD4E440ull,
    kWaypointPosition = 0x3C0878C4D64CF2F8ull,
    kDriveToTask = 0xEBCABA7C80DBE5F2ull,
    kCruiseSpeed = 0x82CE26F7A3647B42ull,
    kClearTasks = 0xE9500D321E10C3EDull,
};

constexpr uint32_t kDrivingStyle = 0xC7012982;
constexpr float kWaypointMovedSquared = 25.0f;  // 5 m
constexpr float kStopRange = 7.0f;
constexpr float kMinAutoDriveSpeed = 1.0f, kMaxAutoDriveSpeed = 60.0f;  // m/s, the page's

// The page's 1..60 m/s, whatever the file held (NaN counts as the slowest).
static float autoDriveSpeed() {
    float speed = autoDriveSettings.speed;
    if (!(speed >= kMinAutoDriveSpeed)) return kMinAutoDriveSpeed;
    return speed > kMaxAutoDriveSpeed ? kMaxAutoDriveSpeed : speed;
}


// --- Natives ------------------------------------------------------------------

static void clearTasks(EntityHandle character) {
    nativeBegin(kClearTasks);
    nativePushHandle(character);
    nativePushInt(0);
    nativePushInt(0);
    nativeInvoke();
}

static void releasePositionFreeze(EntityHandle character) {
    freezeEntityPosition(character, false);
}

static void giveWanderTask(EntityHandle character, EntityHandle vehicle, float speed) {
    nativeBegin(kWanderTask);
    nativePushHandle(character);
    nativePushHandle(vehicle);
    nativePushFloat(speed);
    nativePushInt((int32_t)kDrivingStyle);
    nativePushInt(0);
    nativeInvoke();
}

static void giveDriveToTask(EntityHandle character, EntityHandle vehicle, Vector3 to, float speed) {
    nativeBegin(kDriveToTask);
    nativePushHandle(character);
    nativePushHandle(vehicle);
    nativePushVector(to);
    nativePushFloat(speed);
    nativePushInt((int32_t)kDrivingStyle);
    nativePushInt(0);
    nativePushFloat(kStopRange);
    nativePushFloat(kStopRange);
    nativePushInt(0);
    nativePushInt(0);
    nativeInvoke();
}

static void setCruiseSpeed(EntityHandle character, float speed) {
    nativeBegin(kCruiseSpeed);
    nativePushHandle(character);
    nativePushFloat(speed);
    nativeInvoke();
}

static bool waypointExists() {
    nativeBegin(kWaypointExists);
    return resultBool(nativeInvoke());
}

static Vector3 waypointPosition() {
    nativeBegin(kWaypointPosition);
    return resultVector(nativeInvoke());
}

// --- Tick -----------------------------------------------------------------------

// A value outside the two shows as the first one on the page, so it drives as it.
static int destinationSetting() {
    return autoDriveSettings.destination == AutoDriveAnywhere ? AutoDriveAnywhere
                                                              : AutoDriveToWaypoint;
}

// Clears the task we gave (if any) and waits with the status given.
static void waitWith(const char* status, EntityHandle character, bool characterExists) {
    if (autoDrive.taskActive && characterExists) clearTasks(character);
    autoDrive.taskActive = false;
    autoDrive.status = status;
}

static void autoDriveStep() {
    AutoDriveState& a = autoDrive;
    if (!a.enabled) return;
    EntityHandle character = playerCharacter();
    EntityHandle vehicle = playerVehicle();
    bool characterExists = entityExists(character);
    if (!characterExists || !entityExists(vehicle)) {
        waitWith("Waiting: get in a vehicle", character, characterExists);
        a.taskVehicle = EntityHandle{};
        return;
    }
    releasePositionFreeze(character);  // every tick: the camera may have frozen it
    int destination = destinationSetting();
    float speed = autoDriveSpeed();
    bool renew = !(a.taskActive && sameEntity(a.taskVehicle, vehicle) &&
                   a.taskStyle == kDrivingStyle && a.taskDestination == destination);
    if (destination == AutoDriveAnywhere) {
        if (renew) {
            giveWanderTask(character, vehicle, speed);
            logLine("autodrive: wandering at %.1f m/s, style 0x%08X", speed,
                    (unsigned)kDrivingStyle);
        }
        a.status = "Driving anywhere";
    } else {
        if (!waypointExists()) {
            waitWith("Waiting: place a map waypoint", character, true);
            return;
        }
        Vector3 w = waypointPosition();
        float dx = w.x - a.lastWaypoint.x, dy = w.y - a.lastWaypoint.y;
        if (dx * dx + dy * dy > kWaypointMovedSquared) renew = true;
        if (renew) {
            giveDriveToTask(character, vehicle, w, speed);
            a.lastWaypoint = w;
            logLine("autodrive: to the waypoint (%.0f, %.0f) at %.1f m/s, style 0x%08X", w.x, w.y,
                    speed, (unsigned)kDrivingStyle);
        }
        a.status = "Driving to the waypoint";
    }
    if (renew) {
        a.taskVehicle = vehicle;
        a.taskActive = true;
        a.taskStyle = kDrivingStyle;
        a.taskDestination = destination;
        a.lastSpeedSent = speed;
    } else if (std::fabs(speed - a.lastSpeedSent) > 0.01f) {
        setCruiseSpeed(character, speed);
        a.lastSpeedSent = speed;
    }
}

void autoDriveTick() {
    autoDriveStep();
    camera.playerDrivenByAi = autoDriveActive();
}

void enableAutoDrive() { autoDrive.enabled = true; }

void disableAutoDrive() {
    AutoDriveState& a = autoDrive;
    EntityHandle character = playerCharacter();
    if (a.taskActive && entityExists(character)) clearTasks(character);
    a.taskActive = false;
    a.status = "Off";
    a.enabled = false;
    a.taskVehicle = EntityHandle{};
    a.lastSpeedSent = -1;
    a.taskStyle = 0xFFFFFFFF;
    a.taskDestination = -1;
    camera.playerDrivenByAi = false;
}

bool autoDriveActive() { return autoDrive.enabled && autoDrive.taskActive; }
