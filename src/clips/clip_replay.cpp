// Vehicle clip replay: sampling a clip, the car that replays it (the recorded
// one or a ghost spawned on first use), the three replay modes, the collision
// states, release and ghost deletion, and the clip paths in the world.
// Script fiber only; spawnVehicle yields the fiber frame by frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "camera/flight.h"
#include "clips/clips.h"
#include "core/log.h"
#include "game/game_natives.h"
#include "sequence/markers.h"
#include "sequence/world_path.h"

enum : uint64_t {
    kTakeOver = 0xF7D1A79123E63D77ull,
    kVehicleLights = 0x6AD351829D60F5F1ull,
    kVehicleEngine = 0x3465D18749B305EBull,
    kReleaseBeforePlacing = 0x3B1668EF6E41AE51ull,
    kPlaceEntity = 0x53E25C7ADC65CCAEull,
    kRotateEntity = 0x0121BBE16337CEB2ull,
    kEntityVelocity = 0x91692E90E3664484ull,
    kCollisionFirst = 0xB7EC78A51FA7F137ull,
    kCollisionSecond = 0x5EF7C058F31248D7ull,
    kCollisionThird = 0xF6BAC47309907DF6ull,
    kCollisionDisabled = 0xF0BA562555D0522Cull,
    kHandBack = 0x73B58F071DF56F62ull,
    kDeleteEntity = 0x42E65B68B32C7387ull,
    kRequestModel = 0x9DB903CF05D701C5ull,
    kModelLoaded = 0x622A2E49ED7C4747ull,
    kCreateVehicle = 0x5649534543525631ull,  // VISE::_CREATE_VEHICLE, "VISECRV1"
    kClosestVehicle = 0xC9BAE7E4AD0BA2FCull,
    kModelNoLongerNeeded = 0xD742B065B5269106ull,
};
static_assert(kCreateVehicle == ((uint64_t)'V' << 56 | (uint64_t)'I' << 48 | (uint64_t)'S' << 40 |
                                 (uint64_t)'E' << 32 | (uint64_t)'C' << 24 | (uint64_t)'R' << 16 |
                                 (uint64_t)'V' << 8 | (uint64_t)'1'),
              "the host's native is the letters VISECRV1, big-endian");

constexpr double kSpawnRetrySeconds = 5;
constexpr float kTeleportDistance = 3.0f;  // metres off the path in Physics mode
constexpr double kModelLoadMs = 5000, kCreateMs = 3000, kShowUpMs = 5000;
constexpr float kShowUpRadius = 6.0f;

static struct {
    ClipsHooks hooks;
} g_replay;

void setClipsHooks(const ClipsHooks& hooks) { g_replay.hooks = hooks; }

// --- Natives ----------------------------------------------------------------------

static void callWithHandle(uint64_t hash, EntityHandle e) {
    nativeBegin(hash);
    nativePushHandle(e);
}

static void takeOver(EntityHandle v) {
    callWithHandle(kTakeOver, v);
    nativePushBool(true);
    nativePushBool(true);
    nativeInvoke();
}

static void setLights(EntityHandle v, int state) {
    callWithHandle(kVehicleLights, v);
    nativePushInt(state);
    nativeInvoke();
}

static void setEngine(EntityHandle v, bool on) {
    callWithHandle(kVehicleEngine, v);
    nativePushBool(on);
    nativePushBool(true);
    nativePushBool(false);
    nativeInvoke();
}

static void releaseBeforePlacing(EntityHandle v) {
    callWithHandle(kReleaseBeforePlacing, v);
    nativePushBool(false);
    nativeInvoke();
}

static void placeAt(EntityHandle v, Vector3 p) {
    callWithHandle(kPlaceEntity, v);
    nativePushVector(p);
    for (int i = 0; i < 4; i++) nativePushInt(0);
    nativeInvoke();
}

static void rotateTo(EntityHandle v, Vector3 gameRotation) {
    callWithHandle(kRotateEntity, v);
    nativePushVector(gameRotation);
    nativePushInt(2);
    nativePushInt(0);
    nativeInvoke();
}

static void setVelocity(EntityHandle v, Vector3 velocity) {
    callWithHandle(kEntityVelocity, v);
    nativePushVector(velocity);
    nativeInvoke();
}

static void collisionFirst(EntityHandle v, bool on) {
    callWithHandle(kCollisionFirst, v);
    nativePushBool(on);
    nativePushBool(true);
    nativeInvoke();
}

static void collisionSecond(EntityHandle v, bool on) {
    callWithHandle(kCollisionSecond, v);
    nativePushBool(on);
    nativeInvoke();
}

static void collisionThird(EntityHandle v, bool collides) {
    callWithHandle(kCollisionThird, v);
    nativePushBool(collides);
    nativePushBool(true);
    nativePushBool(false);
    nativeInvoke();
}

static void collisionBackOn(EntityHandle v) {
    collisionFirst(v, true);
    collisionSecond(v, true);
}

static bool gameReportsCollisionDisabled(EntityHandle v) {
    callWithHandle(kCollisionDisabled, v);
    return resultBool(nativeInvoke());
}

static void withHandleAddress(uint64_t hash, EntityHandle& h) {
    nativeBegin(hash);
    nativePushPointer(&h);
    nativeInvoke();
}

static float frameTimeOrZero() {
    float t = gameFrameTime();
    return std::isfinite(t) && t > 0 ? t : 0.0f;
}

static Vector3 gameRotationOf(const VehicleSample& s) {
    return rotationToGameUnits(s.rotX, s.rotY, s.rotZ);
}

// --- Sampling ---------------------------------------------------------------------

static float wrap180(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// In double: the gap between two finite floats may not be a finite float.
static double wrap180(double degrees) {
    double d = std::fmod(degrees, 360.0);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

float clipSpeedFactor(const VehicleClip& clip) { return clip.speed > 0.01f ? clip.speed : 1.0f; }

// The last index whose t is at most s (0 before the first), by bisection.
static size_t sampleIndexAt(const std::vector<VehicleSample>& v, float s) {
    size_t n = v.size();
    if (n <= 1 || !(s > v[0].t)) return 0;
    if (s >= v[n - 1].t) return n - 1;
    size_t lo = 0, hi = n - 1;  // v[lo].t <= s < v[hi].t
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (v[mid].t <= s)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// The sample at or before s (v not empty), and how far s lies from it toward
// the next one, 0 to 1; 0 at the last.
static size_t spanAt(const std::vector<VehicleSample>& v, float s, double& g) {
    size_t i = sampleIndexAt(v, s);
    g = 0;
    if (i + 1 >= v.size()) return i;
    double gap = (double)v[i + 1].t - v[i].t;
    g = gap > 0.00001 ? ((double)s - v[i].t) / gap : 0.0;
    g = std::isfinite(g) ? std::clamp(g, 0.0, 1.0) : 0.0;
    return i;
}

static float lerp(float a, float b, double g) { return (float)(a + ((double)b - a) * g); }

VehicleSample sampleClipAt(const VehicleClip& clip, float s) {
    const std::vector<VehicleSample>& v = clip.samples;
    if (v.empty()) return VehicleSample{s, 0, 0, 0, 0, 0, 0};
    double g;
    size_t i = spanAt(v, s, g);
    VehicleSample r = v[i];
    if (i + 1 >= v.size()) return r;
    const VehicleSample& next = v[i + 1];
    r.x = lerp(r.x, next.x, g);
    r.y = lerp(r.y, next.y, g);
    r.z = lerp(r.z, next.z, g);
    r.rotX = (float)(r.rotX + wrap180((double)next.rotX - r.rotX) * g);
    r.rotY = (float)(r.rotY + wrap180((double)next.rotY - r.rotY) * g);
    r.rotZ = wrap180((float)(r.rotZ + wrap180((double)next.rotZ - r.rotZ) * g));
    r.t = s;
    return r;
}

static Vector3 positionOf(const VehicleSample& s) { return Vector3{s.x, s.y, s.z}; }

// Where sampleClipAt puts the car, without its rotation.
static Vector3 clipPositionAt(const VehicleClip& clip, float s) {
    const std::vector<VehicleSample>& v = clip.samples;
    if (v.empty()) return Vector3{0, 0, 0};
    double g;
    size_t i = spanAt(v, s, g);
    if (i + 1 >= v.size()) return positionOf(v[i]);
    const VehicleSample &r = v[i], &next = v[i + 1];
    return Vector3{lerp(r.x, next.x, g), lerp(r.y, next.y, g), lerp(r.z, next.z, g)};
}

// --- Spawning ---------------------------------------------------------------------

static double elapsedMs(double since) { return (secondsSinceStart() - since) * 1000.0; }

static void requestModel(uint64_t model) {
    nativeBegin(kRequestModel);
    nativePush(model);
    nativePushInt(0);
    nativeInvoke();
}

static bool modelLoaded(uint64_t model) {
    nativeBegin(kModelLoaded);
    nativePush(model);
    return resultBool(nativeInvoke());
}

static void releaseModel(uint64_t model) {
    nativeBegin(kModelNoLongerNeeded);
    nativePush(model);
    nativeInvoke();
}

static int32_t createVehicle(uint64_t model, Vector3 p, float heading) {
    nativeBegin(kCreateVehicle);
    nativePush(model);
    nativePushVector(p);
    nativePushFloat(heading);
    return resultInt(nativeInvoke());
}

static EntityHandle closestVehicle(Vector3 p, int32_t flags) {
    nativeBegin(kClosestVehicle);
    nativePushVector(p);
    nativePushFloat(kShowUpRadius);
    nativePushInt(0);
    nativePushInt(flags);
    return resultHandle(nativeInvoke());
}

bool spawnVehicle(uint64_t model, Vector3 position, float heading, EntityHandle& handle) {
    handle = EntityHandle{};
    requestModel(model);
    double start = secondsSinceStart();
    while (!modelLoaded(model)) {
        if (!g_replay.hooks.waitOneFrame || elapsedMs(start) > kModelLoadMs) {
            hostLog("spawnVehicle: model 0x%016llX did not load", (unsigned long long)model);
            return false;
        }
        g_replay.hooks.waitOneFrame();
        requestModel(model);
    }
    start = secondsSinceStart();
    for (;;) {
        int32_t status = createVehicle(model, position, heading);
        if (status == 1) break;
        if (status < 0 || !g_replay.hooks.waitOneFrame || elapsedMs(start) > kCreateMs) {
            hostLog("spawnVehicle: VISE::_CREATE_VEHICLE refused (%d)", (int)status);
            releaseModel(model);
            return false;
        }
        g_replay.hooks.waitOneFrame();
    }
    start = secondsSinceStart();
    while (g_replay.hooks.waitOneFrame && elapsedMs(start) <= kShowUpMs) {
        g_replay.hooks.waitOneFrame();
        for (int32_t flags : {70, 0}) {
            EntityHandle h = closestVehicle(position, flags);
            if (!h.isNone() && entityModel(h) == model) {
                handle = h;
                releaseModel(model);
                return true;
            }
        }
    }
    hostLog("spawnVehicle: the car never showed up next to the spot");
    releaseModel(model);
    return false;
}

bool ensureClipVehicle(VehicleClip& clip) {
    if (!clip.vehicle.isNone() && entityExists(clip.vehicle)) return true;
    clip.vehicle = EntityHandle{};
    clip.collisionState = -1;
    clip.controlTaken = false;
    double now = secondsSinceStart();
    if (clip.model == 0 || clip.samples.size() < 2 || now < clip.nextSpawnTry) return false;
    clip.nextSpawnTry = now + kSpawnRetrySeconds;
    const VehicleSample& first = clip.samples.front();
    float heading = rotationToGameUnits(0, 0, first.rotZ).z;
    EntityHandle h;
    if (spawnVehicle(clip.model, positionOf(first), heading, h) && !h.isNone()) {
        takeOver(h);
        setEntityVisible(h, true);
        clip.vehicle = h;
        clip.ghost = true;
        logLine("vehicle clip: ghost spawned (model 0x%016llX)", (unsigned long long)clip.model);
        return true;
    }
    // A failed spawn may have waited for seconds: the next try is 5 s after it ended.
    clip.nextSpawnTry = secondsSinceStart() + kSpawnRetrySeconds;
    logLine("vehicle clip: ghost spawn of model 0x%016llX failed", (unsigned long long)clip.model);
    return false;
}

// --- Replay -----------------------------------------------------------------------

void setClipCollisionState(VehicleClip& clip, int32_t state) {
    if (state == clip.collisionState) return;
    EntityHandle v = clip.vehicle;
    if (clip.collisionState == 0) collisionBackOn(v);
    if (state == 0) {
        collisionFirst(v, false);
        collisionSecond(v, false);
    }
    collisionThird(v, state == 1);
    clip.collisionState = state;
    if (state == 0 && !clip.noCollisionReported) {
        clip.noCollisionReported = true;
        logLine("vehicle clip: no collision (game reports disabled: %s)",
                gameReportsCollisionDisabled(v) ? "yes" : "no");
    }
}

static int lightsNativeValue(int lights) {
    if (lights == ClipLightsOn) return 2;
    if (lights == ClipLightsOff) return 1;
    return 0;
}

// The path's own velocity around clip time s, over a tenth of a second.
static Vector3 feedForwardVelocity(const VehicleClip& clip, float s, float last) {
    float a = std::max(s - 0.05f, clip.samples.front().t), b = std::min(s + 0.05f, last);
    if (b - a < 0.001f) return Vector3{0, 0, 0};
    VehicleSample pa = sampleClipAt(clip, a), pb = sampleClipAt(clip, b);
    float k = 1.0f / (b - a);
    return Vector3{(pb.x - pa.x) * k, (pb.y - pa.y) * k, (pb.z - pa.z) * k};
}

// Driven by velocity towards a point a frame ahead, so the wheels roll and the
// suspension works; put back on the path when it drifted too far.
static void driveTowardsPath(VehicleClip& clip, const VehicleSample& r, float s, float last,
                             float k, Vector3 v) {
    EntityHandle h = clip.vehicle;
    setClipCollisionState(clip, 1);
    VehicleSample target = sampleClipAt(clip, std::min(s + frameTimeOrZero() * k, last));
    Vector3 now = entityPosition(h);
    Vector3 d{target.x - now.x, target.y - now.y, target.z - now.z};
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kTeleportDistance) {
        placeAt(h, positionOf(r));
        rotateTo(h, gameRotationOf(r));
        d = Vector3{0, 0, 0};
    } else {
        Vector3 rot = entityRotation(h);
        if (std::fabs(wrap180(r.rotZ - rot.z)) > 0.5f)
            rotateTo(h, rotationToGameUnits(rot.x, rot.y, r.rotZ));
    }
    setVelocity(h, Vector3{d.x * 6 + v.x, d.y * 6 + v.y, d.z * 3 + v.z});
}

void replayClip(VehicleClip& clip, float T, bool moving) {
    if (!clip.enabled || clip.samples.size() < 2) {
        if (clip.controlTaken) releaseClipControl(clip);
        return;
    }
    if (!ensureClipVehicle(clip)) return;
    float last = clip.samples.back().t;
    float k = clipSpeedFactor(clip);
    float local = (T - clip.offset) * k;
    bool live = moving && local > 0 && local < last;
    float s = std::max(0.0f, std::min(local, last));
    VehicleSample r = sampleClipAt(clip, s);
    EntityHandle h = clip.vehicle;
    if (!clip.controlTaken) {
        takeOver(h);
        clip.controlTaken = true;
    }
    setLights(h, lightsNativeValue(clip.lights));
    setEngine(h, clip.engine);
    Vector3 v{0, 0, 0};
    if (live) {
        v = feedForwardVelocity(clip, s, last);
        v = Vector3{v.x * k, v.y * k, v.z * k};
    }
    releaseBeforePlacing(h);
    if (clip.mode == ClipReplayPhysics && live) {
        driveTowardsPath(clip, r, s, last, k, v);
        return;
    }
    int32_t state = clip.mode == ClipReplayExactNoCollision                ? 0
                    : clip.mode == ClipReplayExactCollides && live ? 1
                                                                           : 2;
    setClipCollisionState(clip, state);
    placeAt(h, positionOf(r));
    rotateTo(h, gameRotationOf(r));
    setVelocity(h, v);
}

void replayClipsAt(float T, bool moving) {
    if (clipRecording) return;
    for (VehicleClip& clip : clipList) replayClip(clip, T, moving);
}

void releaseClipControl(VehicleClip& clip) {
    EntityHandle h = clip.vehicle;
    if (clip.controlTaken && !h.isNone() && entityExists(h)) {
        if (clip.collisionState == 0) collisionBackOn(h);
        if (clip.collisionState == 0 || clip.collisionState == 2) collisionThird(h, true);
        releaseBeforePlacing(h);
        setVelocity(h, Vector3{0, 0, 0});
        setLights(h, 0);
    }
    clip.controlTaken = false;
    clip.collisionState = -1;
}

void releaseAllClipControls() {
    for (VehicleClip& clip : clipList) releaseClipControl(clip);
}

static void deleteGhost(VehicleClip& clip) {
    EntityHandle& h = clip.vehicle;
    if (!h.isNone() && entityExists(h)) {
        takeOver(h);
        withHandleAddress(kHandBack, h);
        if (!h.isNone() && entityExists(h)) withHandleAddress(kDeleteEntity, h);
    }
    h = EntityHandle{};
}

void removeGhosts() {
    for (VehicleClip& clip : clipList) {
        releaseClipControl(clip);
        if (!clip.ghost) continue;
        deleteGhost(clip);
        clip.ghost = false;
        clip.nextSpawnTry = 0;
    }
}

void releaseClipVehicles() {
    removeGhosts();
    releaseAllClipControls();
}

void deleteClip(int i) {
    if (i < 0 || i >= clipCount()) return;
    VehicleClip& clip = clipList[(size_t)i];
    releaseClipControl(clip);
    if (clip.ghost) deleteGhost(clip);
    clipList.erase(clipList.begin() + i);
}

const char* clipVehicleStatus(int i) {
    if (i < 0 || i >= clipCount()) return "-";
    const VehicleClip& clip = clipList[(size_t)i];
    if (!clip.vehicle.isNone() && entityExists(clip.vehicle))
        return clip.ghost ? "ghost (plain model)" : "recorded car";
    return clip.model != 0 ? "ghost on next use" : "none";
}

// --- Clip paths ---------------------------------------------------------------------

static const uint32_t kClipColours[] = {0xFF9A3CFF, 0x3CC8FFFF, 0x7CFF6BFF,
                                        0xFF5FA8FF, 0xFFE14DFF, 0xB98CFFFF};

static Vector3 raised(const VehicleSample& s, float by) { return Vector3{s.x, s.y, s.z + by}; }

// Each clip's path as last made, and the sample positions it was made from:
// a path is made again when the clip's count of samples or one of those
// positions differs, bit for bit. The others do not change the path.
struct ClipPath {
    size_t sampleCount = 0;
    std::vector<Vector3> used;  // every k-th sample's position, and the last's
    uint32_t rgb = 0;
    WorldPath path;
    // Its label, as clipLabel wrote it for that place in the list and label.
    int place = -1;
    std::string labelSetting;
    char label[48] = "";
};
static std::vector<ClipPath> g_clipPaths;  // one per clip, by its place in the list

// Parts of this many pieces, each part's last point the next one's first.
constexpr int kClipPathPartPieces = 16;

// Every k-th sample, and the last, some 150 in all.
static size_t pathStep(size_t samples) { return std::max<size_t>(1, samples / 150); }

static bool madeFrom(const ClipPath& made, const VehicleClip& clip) {
    size_t n = clip.samples.size(), k = pathStep(n), at = 0;
    if (made.sampleCount != n) return false;
    for (size_t j = 0; j < n; j += k, at++)
        if (std::memcmp(&clip.samples[j].x, &made.used[at], sizeof(Vector3)) != 0) return false;
    return (n - 1) % k == 0 || std::memcmp(&clip.samples[n - 1].x, &made.used[at], sizeof(Vector3)) == 0;
}

// The used samples raised off the road, in parts.
static void makeClipPath(ClipPath& made, const VehicleClip& clip, uint32_t rgb) {
    size_t n = clip.samples.size(), k = pathStep(n);
    made.sampleCount = n;
    made.used.clear();
    for (size_t j = 0; j < n; j += k) made.used.push_back(positionOf(clip.samples[j]));
    if ((n - 1) % k != 0) made.used.push_back(positionOf(clip.samples[n - 1]));
    made.rgb = rgb;
    clearWorldPath(made.path);
    Vector3 part[kClipPathPartPieces + 1];
    int count = 0;
    for (const Vector3& p : made.used) {
        part[count++] = Vector3{p.x, p.y, p.z + 0.3f};
        if (count == kClipPathPartPieces + 1) {
            addWorldPathPart(made.path, part, count, rgb);
            part[0] = part[count - 1];
            count = 1;
        }
    }
    addWorldPathPart(made.path, part, count, rgb);
}

void drawClipPaths(float playhead, bool playing) {
    g_clipPaths.resize(clipList.size());
    for (int i = 0; i < clipCount(); i++) {
        const VehicleClip& clip = clipList[(size_t)i];
        size_t n = clip.samples.size();
        if (n < 2) continue;
        uint32_t c = kClipColours[i % 6];
        uint32_t alpha = !clip.enabled ? 50 : playing ? 90 : 170;
        ClipPath& made = g_clipPaths[(size_t)i];
        if (made.rgb != c >> 8 || !madeFrom(made, clip))
            makeClipPath(made, clip, c >> 8);
        drawWorldPath(made.path, alpha, 2);
        drawWorldMarker(raised(clip.samples.front(), 0.3f), 10, 0x40E070E0);
        drawWorldMarker(raised(clip.samples.back(), 0.3f), 10, 0xE04040E0);
        if (made.place != i || made.labelSetting != clip.label) {
            clipLabel(i, made.label, sizeof made.label);
            made.place = i;
            made.labelSetting = clip.label;
        }
        drawWorldLabel(raised(clip.samples.front(), 1.6f), made.label, 0.017f, c | 0xFFu);
        float last = clip.samples.back().t;
        float s = std::max(0.0f, std::min((playhead - clip.offset) * clipSpeedFactor(clip), last));
        Vector3 at = clipPositionAt(clip, s);
        drawWorldMarker(Vector3{at.x, at.y, at.z + 0.3f}, 9, 0xFFDC00E6);
    }
}
