// The simulated world and the natives that read and change it. Frame thread
// only: the sim game's frame loop, its repaint and the plug-in's natives all run
// there. Natives never fail on their own: an unknown handle answers zeros.
#include "sim_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim_host.h"

namespace sim {

constexpr uint32_t kPlayerModel = 0x705E61F2;
constexpr uint32_t kCarModel = kSimCarModel;
constexpr double kRadiansPerDegree = 0.017453292519943295;

static SimWorld g_world;

// --- Entities and frames -------------------------------------------------------

SimWorld& world() { return g_world; }

SimEntity* entity(uint64_t id) {
    for (SimEntity& e : g_world.entities)
        if (e.id == id) return &e;
    return nullptr;
}

SimEntity& player() {
    if (g_world.entities.empty())  // before the first resetWorld
        g_world.entities.push_back({1, true, false, kPlayerModel, {}, {}, {}, 0, false, true, 0});
    return g_world.entities.front();
}

uint64_t addVehicle(SimVec position, float yaw) {
    uint64_t id = 1;
    for (const SimEntity& e : g_world.entities)
        if (e.id >= id) id = e.id + 1;
    g_world.entities.push_back(
        {id, true, true, kCarModel, position, {0, 0, yaw}, {0, 0, 0}, 0, false, true, 0});
    return id;
}

uint32_t weatherId(const char* name) {
    uint32_t h = 0;
    for (const char* p = name; *p; p++) {
        char c = *p >= 'A' && *p <= 'Z' ? (char)(*p - 'A' + 'a') : *p;
        h += (uint8_t)c;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

static float wrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// Turns the (a, b) components by degrees, from a toward b: a right-handed turn
// about the third axis.
static void turn(double& a, double& b, float degrees) {
    double r = degrees * kRadiansPerDegree, c = std::cos(r), s = std::sin(r);
    double na = a * c - b * s, nb = a * s + b * c;
    a = na;
    b = nb;
}

SimVec applyRotation(SimVec rotation, SimVec v) {
    double x = v.x, y = v.y, z = v.z;
    turn(z, x, rotation.y);  // roll about y: z toward x
    turn(y, z, rotation.x);  // pitch about x: y toward z
    turn(x, y, rotation.z);  // yaw about z: x toward y
    return {(float)x, (float)y, (float)z};
}

static SimVec undoRotation(SimVec rotation, SimVec v) {
    double x = v.x, y = v.y, z = v.z;
    turn(x, y, -rotation.z);
    turn(y, z, -rotation.x);
    turn(z, x, -rotation.y);
    return {(float)x, (float)y, (float)z};
}

SimVec entityToWorld(const SimEntity& e, SimVec offset) {
    SimVec r = applyRotation(e.rotation, offset);
    return {e.position.x + r.x, e.position.y + r.y, e.position.z + r.z};
}

SimVec worldToEntity(const SimEntity& e, SimVec position) {
    return undoRotation(e.rotation, {position.x - e.position.x, position.y - e.position.y,
                                     position.z - e.position.z});
}

SimVec forwardOf(float pitch, float yaw) {
    double p = pitch * kRadiansPerDegree, y = yaw * kRadiansPerDegree;
    return {(float)(-std::sin(y) * std::cos(p)), (float)(std::cos(y) * std::cos(p)),
            (float)std::sin(p)};
}

// The AI at the wheel: round and round when wandering, straight at the target
// when driving to it, stopping inside its range. It drives only the vehicle of
// its task, with the player seated in it and not frozen in place.
static void driveStep(SimEntity& vehicle) {
    if (g_world.driveTask == SimDriveTask::None || vehicle.id != g_world.driveVehicle) return;
    bool driving = g_world.playerVehicle == vehicle.id && !player().frozen;
    vehicle.forwardSpeed = driving ? g_world.driveSpeed : 0;
    vehicle.yawRate = 0;
    if (!driving) return;
    if (g_world.driveTask == SimDriveTask::Wander) {
        vehicle.yawRate = 12;
        return;
    }
    float dx = g_world.driveTarget.x - vehicle.position.x;
    float dy = g_world.driveTarget.y - vehicle.position.y;
    if (dx * dx + dy * dy <= g_world.driveStopRange * g_world.driveStopRange) {
        vehicle.forwardSpeed = 0;
        return;
    }
    vehicle.rotation.z = (float)(std::atan2(-dx, dy) / kRadiansPerDegree);
}

// The user at the wheel: throttle accelerates (6 m/s^2), no throttle rolls to
// a stop (3 m/s^2), steering turns by up to 40 deg/s once the car moves.
static void userDriveStep(SimEntity& vehicle, float dt) {
    if (vehicle.id != g_world.playerVehicle || player().frozen) return;
    if (g_world.driveTask != SimDriveTask::None && g_world.driveVehicle == vehicle.id) return;
    float throttle = std::clamp(std::isfinite(g_world.driverThrottle) ? g_world.driverThrottle : 0.0f, -1.0f, 1.0f);
    float steer = std::clamp(std::isfinite(g_world.driverSteer) ? g_world.driverSteer : 0.0f, -1.0f, 1.0f);
    if (throttle == 0 && steer == 0 && vehicle.forwardSpeed == 0) return;
    float speed = vehicle.forwardSpeed;
    if (throttle != 0)
        speed += throttle * 6 * dt;
    else
        speed = speed > 0 ? std::max(0.0f, speed - 3 * dt) : std::min(0.0f, speed + 3 * dt);
    vehicle.forwardSpeed = std::clamp(speed, -8.0f, 30.0f);
    vehicle.yawRate = -steer * 40 * std::min(1.0f, std::fabs(vehicle.forwardSpeed) / 5);
}

static void moveVehicle(SimEntity& e, float dt) {
    SimVec heading = forwardOf(0, e.rotation.z);
    e.position.x += (e.velocity.x + heading.x * e.forwardSpeed) * dt;
    e.position.y += (e.velocity.y + heading.y * e.forwardSpeed) * dt;
    e.position.z += e.velocity.z * dt;
    e.rotation.z = wrapDegrees(e.rotation.z + e.yawRate * dt);
}

static void advanceClock(float dt) {
    if (g_world.clockPaused) return;
    g_world.clockSeconds += dt * 30;  // a game minute every 2 s
    while (g_world.clockSeconds >= 60) {
        g_world.clockSeconds -= 60;
        if (++g_world.clockMinute == 60) {
            g_world.clockMinute = 0;
            g_world.clockHour = (g_world.clockHour + 1) % 24;
        }
    }
}

void stepWorld(float seconds) {
    if (g_world.gamePaused) return;
    g_world.frameCount = (int32_t)((uint32_t)g_world.frameCount + 1);  // wraps, never overflows
    g_world.frameTime = seconds;
    float scale = std::isfinite(g_world.timeScale) && g_world.timeScale > 0 ? g_world.timeScale : 0;
    float dt = std::isfinite(seconds) && seconds > 0 ? seconds * scale : 0;
    for (SimEntity& e : g_world.entities) {
        if (!e.isVehicle || !e.exists) continue;
        driveStep(e);
        userDriveStep(e, dt);
        if (!e.frozen) moveVehicle(e, dt);
    }
    SimEntity* vehicle = g_world.playerVehicle ? entity(g_world.playerVehicle) : nullptr;
    if (vehicle && vehicle->exists) {
        player().position = vehicle->position;
        player().rotation = vehicle->rotation;
    }
    advanceClock(dt);
}

// --- Cameras -------------------------------------------------------------------

// Handles are 1, 2, ... in creation order; a destroyed camera keeps its slot.
SimScriptCamera* scriptCamera(int32_t handle) {
    if (handle < 1 || (size_t)handle > g_world.cameras.size()) return nullptr;
    return &g_world.cameras[(size_t)handle - 1];
}

static SimVec cameraWorldPosition(const SimScriptCamera& c) {
    const SimEntity* e = c.attached ? entity(c.attachedTo) : nullptr;
    if (e && e->exists) return entityToWorld(*e, c.attachOffset);
    return c.position;
}

SimView renderingView() {
    if (g_world.renderScriptCams) {
        // The camera activated last wins, as the newest one is at the back.
        for (size_t i = g_world.cameras.size(); i-- > 0;) {
            const SimScriptCamera& c = g_world.cameras[i];
            if (c.alive && c.active) return {cameraWorldPosition(c), c.rotation, c.fov, true};
        }
    }
    return {g_world.gameCamPosition, g_world.gameCamRotation, g_world.gameCamFov, false};
}

// --- Projection ------------------------------------------------------------------

static SimVecD vecD(SimVec v) { return {v.x, v.y, v.z}; }
static bool finite(SimVecD v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

SimViewFrame viewFrameOf(const SimView& view, int width, int height) {
    SimViewFrame v;
    v.eye = vecD(view.position);
    v.right = vecD(applyRotation(view.rotation, {1, 0, 0}));
    v.forward = vecD(applyRotation(view.rotation, {0, 1, 0}));
    v.up = vecD(applyRotation(view.rotation, {0, 0, 1}));
    double fov = std::isfinite(view.fov) ? std::clamp((double)view.fov, 1.0, 170.0) : 50.0;
    v.halfWidth = width / 2.0;
    v.halfHeight = height / 2.0;
    v.centerX = v.halfWidth;
    v.centerY = v.halfHeight;
    v.focal = v.halfHeight / std::tan(fov * 0.5 * kRadiansPerDegree);
    return v;
}

SimVecD toCameraSpace(const SimViewFrame& v, SimVecD world) {
    SimVecD d{world.x - v.eye.x, world.y - v.eye.y, world.z - v.eye.z};
    auto dot = [](SimVecD a, SimVecD b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    return {dot(d, v.right), dot(d, v.forward), dot(d, v.up)};
}

void cameraSpaceToPixel(const SimViewFrame& v, SimVecD c, double& px, double& py) {
    px = v.centerX + v.focal * c.x / c.y;
    py = v.centerY - v.focal * c.z / c.y;
}

bool projectToPicture(SimVec world, float& x, float& y) {
    int width = g_world.viewWidth, height = g_world.viewHeight;
    if (width <= 0 || height <= 0) return false;
    SimViewFrame v = viewFrameOf(renderingView(), width, height);
    if (!finite(v.eye) || !finite(v.right) || !finite(v.forward) || !finite(v.up)) return false;
    SimVecD c = toCameraSpace(v, vecD(world));
    if (!finite(c) || !(c.y >= kSimNearPlane)) return false;
    double px, py;
    cameraSpaceToPixel(v, c, px, py);
    double fx = px / width, fy = py / height;
    if (!(fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1)) return false;
    x = (float)fx;
    y = (float)fy;
    return true;
}

// --- Native arguments and results ----------------------------------------------

namespace {

struct Args {
    const uint64_t* slots;
    uint32_t count;

    uint64_t at(uint32_t i) const { return i < count ? slots[i] : 0; }
    int32_t integer(uint32_t i) const { return (int32_t)(uint32_t)at(i); }
    bool boolean(uint32_t i) const { return (uint32_t)at(i) != 0; }
    float real(uint32_t i) const {
        uint32_t bits = (uint32_t)at(i);
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    // x and y share the first slot, z is the low half of the second.
    SimVec vec(uint32_t i) const {
        uint32_t bits[3] = {(uint32_t)at(i), (uint32_t)(at(i) >> 32), (uint32_t)at(i + 1)};
        SimVec v;
        memcpy(&v, bits, sizeof v);
        return v;
    }
    // A 16-byte handle in two slots; null unless it names an entity that exists.
    SimEntity* liveEntity(uint32_t i) const {
        if (at(i + 1) != 0) return nullptr;
        SimEntity* e = entity(at(i));
        return e && e->exists ? e : nullptr;
    }
    SimScriptCamera* liveCamera(uint32_t i) const {
        SimScriptCamera* c = scriptCamera(integer(i));
        return c && c->alive ? c : nullptr;
    }
};

struct Results {
    uint64_t* slots;
    uint32_t* count;

    void bytes(const void* data, size_t size) {
        memcpy(slots, data, size);
        *count = (uint32_t)((size + 7) / 8);
    }
    void integer(int32_t v) { bytes(&v, sizeof v); }
    void boolean(bool v) { integer(v ? 1 : 0); }
    void real(float v) { bytes(&v, sizeof v); }
    void vec(SimVec v) { bytes(&v, sizeof v); }
    void handle(uint64_t id) {
        uint64_t h[2] = {id, 0};
        bytes(h, sizeof h);
    }
};

using NativeBody = void (*)(const Args& a, Results& r);

}  // namespace

// The world keeps degrees; the game's rotation natives may speak radians.
static SimVec rotationFromGame(SimVec v) {
    if (!g_world.rotationsInRadians) return v;
    const double k = 1 / kRadiansPerDegree;
    return {(float)(v.x * k), (float)(v.y * k), (float)(v.z * k)};
}

static SimVec rotationToGame(SimVec v) {
    if (!g_world.rotationsInRadians) return v;
    const double k = kRadiansPerDegree;
    return {(float)(v.x * k), (float)(v.y * k), (float)(v.z * k)};
}

// --- Natives ---------------------------------------------------------------------

static void gameCamPosition(const Args&, Results& r) { r.vec(g_world.gameCamPosition); }
static void gameCamRotation(const Args&, Results& r) {
    r.vec(rotationToGame(g_world.gameCamRotation));
}
static void gameCamFov(const Args&, Results& r) { r.real(g_world.gameCamFov); }

static void createCamera(const Args&, Results& r) {
    if (g_world.refuseCameras) {
        r.integer(-1);
        return;
    }
    SimScriptCamera c{};
    c.handle = (int32_t)g_world.cameras.size() + 1;
    c.alive = true;
    c.fov = 50;
    g_world.cameras.push_back(c);
    r.integer(c.handle);
}

static void setCameraActive(const Args& a, Results&) {
    if (SimScriptCamera* c = a.liveCamera(0)) c->active = a.boolean(1);
}

static void renderScriptCams(const Args& a, Results&) { g_world.renderScriptCams = a.boolean(0); }
static void renderedPosition(const Args&, Results& r) { r.vec(renderingView().position); }
static void renderedRotation(const Args&, Results& r) {
    r.vec(rotationToGame(renderingView().rotation));
}
static void renderedFov(const Args&, Results& r) { r.real(renderingView().fov); }

// The world vector, then the addresses of the x and y it writes: -1 each when
// the point is not on the picture.
static void worldToScreen(const Args& a, Results& r) {
    float x = -1, y = -1;
    bool onPicture = !g_world.worldToScreenFails && projectToPicture(a.vec(0), x, y);
    if (!onPicture) x = y = -1;
    if (float* out = (float*)(uintptr_t)a.at(2)) *out = x;
    if (float* out = (float*)(uintptr_t)a.at(3)) *out = y;
    r.boolean(onPicture);
}

static void cameraRendering(const Args& a, Results& r) {
    const SimScriptCamera* c = a.liveCamera(0);
    r.boolean(g_world.renderScriptCams && c && c->active);
}

static void clearFocus(const Args&, Results&) { g_world.focusSet = false; }
static void setFocus(const Args& a, Results&) {
    g_world.focusSet = true;
    g_world.focusPosition = a.vec(0);
}

static void entityExists(const Args& a, Results& r) { r.boolean(a.liveEntity(0) != nullptr); }
static void freezeEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->frozen = a.boolean(2);
}
static void showEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->visible = a.boolean(2);
}

static void destroyCamera(const Args& a, Results&) {
    if (SimScriptCamera* c = a.liveCamera(0)) {
        c->position = cameraWorldPosition(*c);
        c->alive = c->active = c->attached = false;
    }
}

static void showHud(const Args& a, Results&) {
    g_world.hudShown = a.boolean(0);
    g_world.hudCalls++;
}

static void setCameraPosition(const Args& a, Results&) {
    if (SimScriptCamera* c = a.liveCamera(0)) c->position = a.vec(1);
}
static void setCameraRotation(const Args& a, Results&) {
    if (SimScriptCamera* c = a.liveCamera(0)) c->rotation = rotationFromGame(a.vec(1));
}
static void setCameraFov(const Args& a, Results&) {
    if (SimScriptCamera* c = a.liveCamera(0)) c->fov = a.real(1);
}

static void attachCamera(const Args& a, Results&) {
    SimScriptCamera* c = a.liveCamera(0);
    const SimEntity* e = a.liveEntity(1);
    if (!c || !e) return;
    c->attached = true;
    c->attachedTo = e->id;
    c->attachOffset = a.vec(3);
}

static void detachCamera(const Args& a, Results&) {
    SimScriptCamera* c = a.liveCamera(0);
    if (!c || !c->attached) return;
    c->position = cameraWorldPosition(*c);
    c->attached = false;
}

static void moveEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->position = a.vec(2);
}

static void playerCharacter(const Args&, Results& r) {
    r.handle(g_world.playerAbsent ? 0 : player().id);
}

static void playerVehicle(const Args& a, Results& r) {
    const SimEntity* character = a.liveEntity(0);
    const SimEntity* vehicle = g_world.playerVehicle ? entity(g_world.playerVehicle) : nullptr;
    bool seated = character && character->id == player().id && vehicle && vehicle->exists;
    r.handle(seated ? vehicle->id : 0);
}

static void entityPosition(const Args& a, Results& r) {
    const SimEntity* e = a.liveEntity(0);
    r.vec(e ? e->position : SimVec{});
}
static void entityRotation(const Args& a, Results& r) {
    const SimEntity* e = a.liveEntity(0);
    r.vec(e ? rotationToGame(e->rotation) : SimVec{});
}
static void offsetToWorld(const Args& a, Results& r) {
    const SimEntity* e = a.liveEntity(0);
    r.vec(e ? entityToWorld(*e, a.vec(2)) : SimVec{});
}
static void worldToOffset(const Args& a, Results& r) {
    const SimEntity* e = a.liveEntity(0);
    r.vec(e ? worldToEntity(*e, a.vec(2)) : SimVec{});
}

static void frameCount(const Args&, Results& r) { r.integer(g_world.frameCount); }
// Game seconds: a slowed world reports its frames shorter.
static void frameTime(const Args&, Results& r) { r.real(g_world.frameTime * g_world.timeScale); }

static void clockHour(const Args&, Results& r) { r.integer(g_world.clockHour); }
static void clockMinute(const Args&, Results& r) { r.integer(g_world.clockMinute); }
static void setClock(const Args& a, Results&) {
    g_world.clockHour = ((a.integer(0) % 24) + 24) % 24;
    g_world.clockMinute = ((a.integer(1) % 60) + 60) % 60;
    g_world.clockSeconds = 0;
}
static void pauseClock(const Args& a, Results&) { g_world.clockPaused = a.boolean(0); }

static void currentWeather(const Args&, Results& r) { r.integer((int32_t)g_world.weatherCurrent); }
static void previousWeather(const Args&, Results& r) {
    r.integer((int32_t)g_world.weatherPrevious);
}
static void setWeather(const Args& a, Results&) {
    g_world.weatherPrevious = g_world.weatherCurrent = (uint32_t)a.integer(0);
    g_world.weatherBlend = 0;
}
static void stopWeatherCycle(const Args& a, Results&) { g_world.weatherCycleStopped = a.boolean(0); }
static void releaseWeather(const Args&, Results&) {}
static void blendWeathers(const Args& a, Results&) {
    g_world.weatherPrevious = (uint32_t)a.integer(0);
    g_world.weatherCurrent = (uint32_t)a.integer(1);
    g_world.weatherBlend = a.real(2);
}

static void setTimeScale(const Args& a, Results&) { g_world.timeScale = a.real(0); }
static void pauseGame(const Args& a, Results&) { g_world.gamePaused = a.boolean(0); }

static void waypointExists(const Args&, Results& r) { r.boolean(g_world.waypointSet); }
static void waypointPosition(const Args&, Results& r) {
    r.vec(g_world.waypointSet ? g_world.waypoint : SimVec{});
}

// The driving natives act for the player character only.
static bool isPlayer(const SimEntity* character) {
    return character && character->id == player().id;
}

static void startDriving(SimDriveTask task, const SimEntity& vehicle, float speed) {
    g_world.driveTask = task;
    g_world.driveVehicle = vehicle.id;
    g_world.driveSpeed = std::isfinite(speed) ? speed : 0;
}

static void wanderTask(const Args& a, Results&) {
    const SimEntity* vehicle = a.liveEntity(2);
    if (isPlayer(a.liveEntity(0)) && vehicle) startDriving(SimDriveTask::Wander, *vehicle, a.real(4));
}
static void driveToTask(const Args& a, Results&) {
    const SimEntity* vehicle = a.liveEntity(2);
    if (!isPlayer(a.liveEntity(0)) || !vehicle) return;
    startDriving(SimDriveTask::DriveTo, *vehicle, a.real(6));
    g_world.driveTarget = a.vec(4);
    g_world.driveStopRange = a.real(9);
}
static void cruiseSpeed(const Args& a, Results&) {
    float speed = a.real(2);
    if (isPlayer(a.liveEntity(0)) && std::isfinite(speed)) g_world.driveSpeed = speed;
}
static void clearTasks(const Args& a, Results&) {
    if (!isPlayer(a.liveEntity(0))) return;
    if (SimEntity* vehicle = entity(g_world.driveVehicle)) vehicle->forwardSpeed = vehicle->yawRate = 0;
    g_world.driveTask = SimDriveTask::None;
    g_world.driveVehicle = 0;
}
static void stateCheck(const Args&, Results& r) { r.boolean(g_world.stateCheck); }

// --- Vehicles the program replays and spawns -----------------------------------

static void entityModel(const Args& a, Results& r) {
    const SimEntity* e = a.liveEntity(0);
    uint64_t model = e ? e->model : 0;
    r.bytes(&model, sizeof model);
}
static void driverOfVehicle(const Args& a, Results& r) {
    const SimEntity* v = a.liveEntity(0);
    bool seated = v && v->id == g_world.playerVehicle && a.integer(2) == -1;
    r.handle(seated ? player().id : 0);
}
static void takeOverEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->takenOver = true;
}
static void vehicleLights(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->lights = a.integer(2);
}
static void vehicleEngine(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->engineOn = a.boolean(2);
}
// Frees the entity to move (its frozen flag follows the argument).
static void anchorEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->frozen = a.boolean(2);
}
static void placeEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->position = a.vec(2);
}
static void rotateEntity(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->rotation = rotationFromGame(a.vec(2));
}
// The velocity is the car's whole motion from now on: what it rolled on its own stops.
static void entityVelocity(const Args& a, Results&) {
    SimEntity* e = a.liveEntity(0);
    if (!e) return;
    e->velocity = a.vec(2);
    e->forwardSpeed = e->yawRate = 0;
}
static void collisionFirst(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->collision = a.boolean(2);
}
static void collisionSecond(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->collisionSecond = a.boolean(2);
}
static void collisionThird(const Args& a, Results&) {
    if (SimEntity* e = a.liveEntity(0)) e->collidesThird = a.boolean(2);
}
static void collisionDisabled(const Args& a, Results& r) {
    const SimEntity* e = a.liveEntity(0);
    r.boolean(e && !e->collision);
}

// The natives that take the address of a 16-byte handle.
static SimEntity* entityAt(const Args& a) {
    const void* address = (const void*)(uintptr_t)a.at(0);
    if (!address) return nullptr;
    uint64_t h[2];
    memcpy(h, address, sizeof h);
    SimEntity* e = h[1] == 0 ? entity(h[0]) : nullptr;
    return e && e->exists ? e : nullptr;
}
static void handBackEntity(const Args& a, Results&) {
    if (SimEntity* e = entityAt(a)) {
        e->takenOver = false;
        e->handBacks++;
    }
}
static void deleteEntity(const Args& a, Results&) {
    SimEntity* e = entityAt(a);
    if (!e || e->id == player().id) return;
    e->exists = false;
    if (g_world.playerVehicle == e->id) g_world.playerVehicle = 0;
    uint64_t none[2] = {0, 0};
    memcpy((void*)(uintptr_t)a.at(0), none, sizeof none);
}

static SimWorld::ModelRequest* modelRequest(uint32_t model) {
    for (SimWorld::ModelRequest& m : g_world.modelRequests)
        if (m.model == model) return &m;
    return nullptr;
}
static bool knownModel(uint64_t model) {
    for (uint32_t m : g_world.vehicleModels)
        if (m == model) return true;
    return false;
}
bool modelLoaded(uint32_t model) {
    const SimWorld::ModelRequest* m = modelRequest(model);
    return m && knownModel(model) &&
           g_world.frameCount - m->firstFrame >= g_world.modelLoadFrames;
}
static void requestModel(const Args& a, Results&) {
    if (!knownModel(a.at(0)) || modelRequest((uint32_t)a.at(0))) return;
    g_world.modelRequests.push_back({(uint32_t)a.at(0), g_world.frameCount, 0});
}
static void hasModelLoaded(const Args& a, Results& r) {
    r.boolean(knownModel(a.at(0)) && modelLoaded((uint32_t)a.at(0)));
}
static void modelNoLongerNeeded(const Args& a, Results&) {
    if (SimWorld::ModelRequest* m = knownModel(a.at(0)) ? modelRequest((uint32_t)a.at(0)) : nullptr)
        m->releases++;
}

// VISE::_CREATE_VEHICLE: model, position, heading.
static void createVehicle(const Args& a, Results& r) {
    g_world.createCalls++;
    if (g_world.createPending > 0) {
        g_world.createPending--;
        r.integer(0);
        return;
    }
    if (g_world.createRefusal < 0) {
        r.integer(g_world.createRefusal);
        return;
    }
    if (!knownModel(a.at(0)) || !modelLoaded((uint32_t)a.at(0))) {
        r.integer(-2);
        return;
    }
    if (!g_world.spawnNothing) {
        SimVec p = a.vec(1), o = g_world.spawnOffset;
        SimEntity* e = entity(addVehicle({p.x + o.x, p.y + o.y, p.z + o.z}, a.real(3)));
        e->model = (uint32_t)a.at(0);
    }
    r.integer(1);
}

// The vehicle nearest a point within a radius: position, radius, 0, flags.
static void closestVehicle(const Args& a, Results& r) {
    SimVec p = a.vec(0);
    float radius = a.real(2), best = radius * radius;
    uint64_t found = 0;
    for (const SimEntity& e : g_world.entities) {
        if (!e.exists || !e.isVehicle) continue;
        float dx = e.position.x - p.x, dy = e.position.y - p.y, dz = e.position.z - p.z;
        float d = dx * dx + dy * dy + dz * dz;
        if (d <= best) {
            best = d;
            found = e.id;
        }
    }
    r.handle(found);
}

static const struct {
    uint64_t hash;
    NativeBody body;
} kNatives[] = {
    {0xF467A691A6ACDFDF, gameCamPosition},  {0xA7D6A859FDAD2D4A, gameCamRotation},
    {0x311391AF095691A5, gameCamFov},       {0x15B993B9A8320786, createCamera},
    {0x9EC7FF3778D6A435, setCameraActive},  {0x1B6BD1B0CCD7EE98, renderScriptCams},
    {0x13D4BE90ACAD1FDA, renderedPosition}, {0x3AC92C60BBEA0759, cameraRendering},
    {0x1B6C104179335083, clearFocus},       {0x99BABF1DDA091077, setFocus},
    {0xD1F0E9882BD42914, entityExists},     {0x294E68AB82610485, freezeEntity},
    {0x37B27ED0E86B4B03, showEntity},       {0x2802AEBAB1981F49, destroyCamera},
    {0xE51744387071BD00, showHud},          {0x611B6219061182BE, setCameraPosition},
    {0xF52878E69C20597E, setCameraRotation}, {0x77262BD6D89991A6, setCameraFov},
    {0x904F5A6D023F2080, attachCamera},     {0x14AA6AA9FA4BE224, detachCamera},
    {0xF9F5FD94F97BC258, moveEntity},       {0x6471F11FF69D8A77, playerCharacter},
    {0xE5D157829F6B52FE, playerVehicle},    {0x6C660BB25792A0F9, entityPosition},
    {0x3CD34B701F635079, entityRotation},   {0x4F1ED7B7E7660CD7, offsetToWorld},
    {0xD3651963B68394E5, worldToOffset},    {0x030EFF3E882056A7, frameCount},
    {0xEB31C3C7A18DFDD6, frameTime},        {0xB7CB1BED799F158E, stateCheck},
    {0x7A22D9359FD97A42, renderedRotation}, {0xE1AF7095FB508868, renderedFov},
    {0x3374F13934AF2850, worldToScreen},
    {0x3D4E6E6637D30DF7, clockHour},        {0x47DC2440B1E9DDCE, clockMinute},
    {0x04D21127C5AD3A60, setClock},         {0x6D40C881B2E5A6F3, pauseClock},
    {0x09D5557CAEFDE2C9, currentWeather},   {0x4358CD16B414BD51, previousWeather},
    {0x01F6A4A5A6E8B0E5, setWeather},       {0x247EEB5028B53208, stopWeatherCycle},
    {0x9001C33C7F5C670E, releaseWeather},   {0xECE1B51627A201A3, releaseWeather},
    {0x5E2192A205C1C357, blendWeathers},    {0xAF7AB7A9697D509F, setTimeScale},
    {0xD74E21B50513F772, pauseGame},        {0x3954A11BDFD4E440, waypointExists},
    {0x3C0878C4D64CF2F8, waypointPosition}, {0x62CC82FFB7FEBD6A, wanderTask},
    {0xEBCABA7C80DBE5F2, driveToTask},      {0x82CE26F7A3647B42, cruiseSpeed},
    {0xE9500D321E10C3ED, clearTasks},
    {0x6DEF2C9A2589560C, entityModel},      {0x8F49AC9944BF22DD, driverOfVehicle},
    {0xF7D1A79123E63D77, takeOverEntity},   {0x6AD351829D60F5F1, vehicleLights},
    {0x3465D18749B305EB, vehicleEngine},    {0x3B1668EF6E41AE51, anchorEntity},
    {0x53E25C7ADC65CCAE, placeEntity},      {0x0121BBE16337CEB2, rotateEntity},
    {0x91692E90E3664484, entityVelocity},   {0xB7EC78A51FA7F137, collisionFirst},
    {0x5EF7C058F31248D7, collisionSecond},  {0xF6BAC47309907DF6, collisionThird},
    {0xF0BA562555D0522C, collisionDisabled}, {0x73B58F071DF56F62, handBackEntity},
    {0x42E65B68B32C7387, deleteEntity},     {0x9DB903CF05D701C5, requestModel},
    {0x622A2E49ED7C4747, hasModelLoaded},   {0xD742B065B5269106, modelNoLongerNeeded},
    {0x5649534543525631, createVehicle},    {0xC9BAE7E4AD0BA2FC, closestVehicle},
};

// --- Reset -----------------------------------------------------------------------

// Two cars circling the start, anticlockwise: one round it at 25 m, one round
// a point to the north.
static void addTraffic() {
    const struct {
        SimVec start;
        float yaw, speed, radius;
    } cars[] = {{{25, 0, 0}, 0, 8, 25}, {{15, 60, 0}, 0, 6, 15}};
    for (const auto& car : cars) {
        SimEntity* e = entity(addVehicle(car.start, car.yaw));
        e->forwardSpeed = car.speed;
        e->yawRate = (float)(car.speed / car.radius / kRadiansPerDegree);
    }
}

void resetWorld() {
    g_world = SimWorld{};
    g_world.entities.push_back({1, true, false, kPlayerModel, {}, {}, {}, 0, false, true, 0});
    addVehicle({6, 10, 0}, 90);
    addTraffic();
    g_world.vehicleModels = {kSimCarModel, kSimVanModel};
    g_world.weatherPrevious = g_world.weatherCurrent = weatherId("am_sunny");
    for (const auto& native : kNatives) {
        NativeBody body = native.body;
        setNative(native.hash, [body](const uint64_t* args, uint32_t argCount, uint64_t* results,
                                      uint32_t* resultCount) {
            memset(results, 0, 4 * sizeof(uint64_t));
            *resultCount = 0;
            Args a{args, argCount};
            Results r{results, resultCount};
            body(a, r);
            return kViseOk;
        });
    }
}

}  // namespace sim
