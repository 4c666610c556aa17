// The simulated world behind the game's natives: the game camera, script
// cameras, the player character and vehicles as entities (traffic among them),
// the frame counter, the streaming focus, the HUD switch, the clock and the
// weather, the time scale and the game's pause, the map waypoint and the AI's
// driving tasks. Portable: native unit tests and the sim game under Wine answer
// natives from the same world. Frame thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct SimVec {
    float x, y, z;
};

// Rotations are kept in degrees: pitch about x (right), roll about y
// (forward), yaw about z (up), applied as yaw * pitch * roll (order 2).
struct SimEntity {
    uint64_t id;  // handle low word; the high word is 0
    bool exists;
    bool isVehicle;
    uint32_t model;
    SimVec position;
    SimVec rotation;  // pitch, roll, yaw in degrees
    SimVec velocity;  // m/s, applied by stepWorld (vehicles)
    float yawRate;    // deg/s, applied by stepWorld (vehicles)
    bool frozen;
    bool visible;
    float forwardSpeed;  // m/s along its heading (traffic, the AI's driving)
    // What the program sets on a vehicle it replays.
    bool takenOver = false;          // kept by the program, not the game's to clean up
    bool collision = true;           // the first collision native
    bool collisionSecond = true;     // the second collision native
    bool collidesThird = true;       // the third collision native
    int lights = 0;                  // as the lights native takes it: 0 game, 1 off, 2 on
    bool engineOn = true;
    int handBacks = 0;               // times it was handed back to the game
};

// The AI's task for the player character, as the driving natives gave it.
enum class SimDriveTask { None, Wander, DriveTo };

struct SimScriptCamera {
    int32_t handle;
    bool alive;
    bool active;
    SimVec position;  // when not attached
    SimVec rotation;  // pitch, roll, yaw in degrees
    float fov;
    bool attached;
    uint64_t attachedTo;  // entity id
    SimVec attachOffset;  // in the entity's frame
};

struct SimWorld {
    // The game's own camera.
    SimVec gameCamPosition{0, -8, 3};
    SimVec gameCamRotation{-10, 0, 0};  // pitch, roll, yaw in degrees
    float gameCamFov = 50;
    // Script cameras.
    std::vector<SimScriptCamera> cameras;
    bool renderScriptCams = false;
    bool refuseCameras = false;  // create answers -1
    // Entities: [0] is the player character.
    std::vector<SimEntity> entities;
    uint64_t playerVehicle = 0;  // entity id the player sits in, 0 = on foot
    bool playerAbsent = false;   // the player-character native answers 0 (no player yet)
    // Frames.
    int32_t frameCount = 0;
    float frameTime = 1.0f / 60;
    bool stateCheck = true;  // the check the rotation-unit probe asks first
    // The game's rotation natives take and give radians instead of degrees.
    bool rotationsInRadians = false;
    // Streaming focus and HUD.
    bool focusSet = false;
    SimVec focusPosition{};
    bool hudShown = true;
    int hudCalls = 0;
    // The picture the game draws: the game window's client area in pixels,
    // which the sim game keeps up to date.
    int viewWidth = 1920, viewHeight = 1080;
    // The game's world-to-screen native answers false for every point, as in a
    // game whose projection never works.
    bool worldToScreenFails = false;
    // The game clock: one game minute every 2 s of game time unless paused.
    int clockHour = 9, clockMinute = 30;
    float clockSeconds = 0;
    bool clockPaused = false;
    // Weather identifiers are the game's hashes of the weather names.
    uint32_t weatherPrevious = 0, weatherCurrent = 0;  // set by resetWorld
    bool weatherCycleStopped = false;
    float weatherBlend = 0;  // the share of weatherCurrent, after a blend
    // World speed: the time scale scales every motion and the clock; while the
    // game is paused the frame counter stops and the sim game calls no script.
    float timeScale = 1;
    bool gamePaused = false;
    // Map waypoint and the AI's driving of the player's vehicle.
    bool waypointSet = false;
    SimVec waypoint{};
    SimDriveTask driveTask = SimDriveTask::None;
    uint64_t driveVehicle = 0;
    float driveSpeed = 0;   // m/s
    SimVec driveTarget{};   // DriveTo
    float driveStopRange = 0;
    // The user at the wheel of the player's vehicle (the sandbox's W, S, A, D; a
    // test sets them): throttle -1..1 (reverse..full), steer -1..1 (left..right).
    // It drives while the player sits in the car, is not frozen and no AI task has it.
    float driverThrottle = 0, driverSteer = 0;
    // Vehicle models: a requested one loads modelLoadFrames frames after its
    // first request; one outside vehicleModels never loads.
    std::vector<uint32_t> vehicleModels;  // set by resetWorld
    int modelLoadFrames = 3;
    struct ModelRequest {
        uint32_t model;
        int32_t firstFrame;  // frame of the first request
        int releases;        // "no longer needed" calls since
    };
    std::vector<ModelRequest> modelRequests;
    // VISE::_CREATE_VEHICLE: answers createPending times "not yet" (0) first,
    // then createRefusal when it is negative, else creates the car at the spot
    // plus spawnOffset (no car at all with spawnNothing) and answers 1. A model
    // that has not loaded is refused (-2).
    int createPending = 0;
    int createRefusal = 0;
    SimVec spawnOffset{};
    bool spawnNothing = false;
    int createCalls = 0;
};

// Resets the world to its start (player at the origin, one car nearby) and
// installs its native handlers on the simulated host.
void resetWorld();
SimWorld& world();
SimEntity* entity(uint64_t id);
SimEntity& player();
uint64_t addVehicle(SimVec position, float yaw);  // returns its id
constexpr uint32_t kSimCarModel = 0xB779A091;   // the model of the cars of the start
constexpr uint32_t kSimVanModel = 0x2B6DC64A;   // another loadable vehicle model
// The model has been requested and has loaded.
bool modelLoaded(uint32_t model);
// Ids of the cars that drive round on their own from the start.
constexpr uint64_t kTrafficCars[] = {3, 4};
// The game's identifier of a weather name (lower-cased first).
uint32_t weatherId(const char* name);
// One game frame: frame counter, vehicles moving under their velocity, the
// clock, and the AI driving the player's vehicle (while the player is not
// frozen). The frame time the game reports becomes seconds, so the sim game steps by
// world().frameTime and a test that sets it sets both. Every motion runs at
// the time scale. Frozen vehicles stay put; the player rides along in
// playerVehicle, which the driver inputs drive. A paused game does not step at all (stepWorld does nothing).
void stepWorld(float seconds);

// The camera that renders: the active live script camera while script
// cameras render, else the game camera. Position in world metres, rotation
// pitch, roll, yaw in degrees.
struct SimView {
    SimVec position;
    SimVec rotation;
    float fov;
    bool scriptCamera;
};
SimView renderingView();  // the newest camera when several are active
// Handles count 1, 2, ... in creation order; a destroyed camera stays here, not
// alive. Null for a handle never given out.
SimScriptCamera* scriptCamera(int32_t handle);

// --- Projection ------------------------------------------------------------------
// The sim game paints the world through this projection and the world-to-screen
// native answers with it, so the point the native places at (x, y) is the one
// the picture shows at that pixel.

struct SimVecD {
    double x, y, z;
};
struct SimViewFrame {
    SimVecD eye, right, forward, up;  // world; the camera's axes
    double focal;                     // pixels per unit of (side / depth)
    double centerX, centerY, halfWidth, halfHeight;
};
constexpr double kSimNearPlane = 0.1;  // metres in front of the eye

// The view on a picture of width x height pixels; a FOV that is not finite
// counts as 50 degrees, any other is held to 1..170.
SimViewFrame viewFrameOf(const SimView& view, int width, int height);
// Camera space: x right, y depth, z up.
SimVecD toCameraSpace(const SimViewFrame& v, SimVecD world);
// The pixel of a camera-space point with a depth above 0, y down.
void cameraSpaceToPixel(const SimViewFrame& v, SimVecD c, double& px, double& py);
// Where the rendering view shows a world point on the game's picture, as
// fractions of its width and height, y down; false behind the near plane or
// outside the picture.
bool projectToPicture(SimVec world, float& x, float& y);

// Entity frame helpers (x right, y forward, z up of the entity).
SimVec entityToWorld(const SimEntity& e, SimVec offset);
SimVec worldToEntity(const SimEntity& e, SimVec position);
// Forward of a rotation (pitch, yaw in degrees): (-sin Y cos P, cos Y cos P, sin P).
SimVec forwardOf(float pitch, float yaw);
// R * v for a rotation (pitch, roll, yaw in degrees), R = Rz(yaw) Rx(pitch) Ry(roll):
// a vector in the rotated frame (x right, y forward, z up) in world axes.
SimVec applyRotation(SimVec rotation, SimVec v);

}  // namespace sim
