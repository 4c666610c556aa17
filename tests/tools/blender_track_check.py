"""Run inside Blender: imports a camera.json with Quillow's Blender script and checks
the camera's world matrix and angle at every frame against the poses the plug-in
evaluated, to 1 mm and 0.01 degrees; prints the largest errors.
    blender --background --factory-startup --python-exit-code 1 \
        --python blender_track_check.py -- IMPORT_SCRIPT camera.json expected.json
"""
import importlib.util
import json
import math
import sys

import bpy

script, track_path, expected_path = sys.argv[sys.argv.index("--") + 1:][:3]
spec = importlib.util.spec_from_file_location("quillow_blender_import", script)
importer = importlib.util.module_from_spec(spec)
spec.loader.exec_module(importer)
# An empty scene: the importer's camera is the only one.
for o in list(bpy.data.objects):
    bpy.data.objects.remove(o)
camera = importer.import_track(track_path)
with open(expected_path) as f:
    expected = json.load(f)


def turn(a, b, degrees):
    r = math.radians(degrees)
    return a * math.cos(r) - b * math.sin(r), a * math.sin(r) + b * math.cos(r)


def game_to_world(pose, v):
    """The game's camera space (x right, y forward, z up) into the world: roll about
    y, then pitch about x, then yaw about z, each turning right-handed."""
    x, y, z = v
    z, x = turn(z, x, pose["roll"])
    y, z = turn(y, z, pose["pitch"])
    x, y = turn(x, y, pose["yaw"])
    return (x, y, z)


def angle_between(a, b):
    dot = sum(p * q for p, q in zip(a, b))
    na = math.sqrt(sum(p * p for p in a))
    nb = math.sqrt(sum(q * q for q in b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot / (na * nb)))))


scene = bpy.context.scene
failures = []
if scene.camera != camera:
    failures.append("the scene's camera is not the imported one")
fps = scene.render.fps / scene.render.fps_base
if abs(fps - expected["fps"]) > 1e-4:
    failures.append("scene rate %.5f, not %.5f" % (fps, expected["fps"]))
if (scene.render.resolution_x, scene.render.resolution_y) != (expected["width"], expected["height"]):
    failures.append("resolution %dx%d" % (scene.render.resolution_x, scene.render.resolution_y))
frames = expected["frames"]
if (scene.frame_start, scene.frame_end) != (frames[0]["frame"], frames[-1]["frame"]):
    failures.append("frame range %d..%d" % (scene.frame_start, scene.frame_end))

worst = {"position mm": 0.0, "axes deg": 0.0, "fov deg": 0.0}
for pose in frames:
    scene.frame_set(pose["frame"])
    m = camera.matrix_world
    position = m.translation
    error_mm = 1000 * math.sqrt(sum((position[i] - pose[k]) ** 2 for i, k in enumerate("xyz")))
    # Blender's camera: right is its +x, up its +y, and it looks down its -z.
    columns = [tuple(m.col[i][:3]) for i in range(3)]
    right, up, back = columns
    axes = max(angle_between(right, game_to_world(pose, (1, 0, 0))),
               angle_between(up, game_to_world(pose, (0, 0, 1))),
               angle_between(tuple(-c for c in back), game_to_world(pose, (0, 1, 0))))
    scale = max(abs(math.sqrt(sum(c * c for c in col)) - 1) for col in columns)
    data = camera.data
    vertical = math.degrees(2 * math.atan(data.sensor_height / (2 * data.lens)))
    fov_error = max(abs(vertical - pose["fov"]), abs(math.degrees(data.angle_y) - pose["fov"]))
    if data.sensor_fit != "VERTICAL":
        failures.append("frame %d: the sensor fit is %s" % (pose["frame"], data.sensor_fit))
    worst["position mm"] = max(worst["position mm"], error_mm)
    worst["axes deg"] = max(worst["axes deg"], axes)
    worst["fov deg"] = max(worst["fov deg"], fov_error)
    if error_mm > 1.0 or axes > 0.01 or fov_error > 0.01 or scale > 1e-5:
        failures.append("frame %d: position %.4f mm, axes %.5f deg, fov %.5f deg, scale %.2g off"
                        % (pose["frame"], error_mm, axes, fov_error, scale))

print("blender %s: %d frames checked; largest errors: position %.4f mm, camera axes %.6f deg, "
      "vertical angle %.6f deg" % (bpy.app.version_string, len(frames), worst["position mm"],
                                   worst["axes deg"], worst["fov deg"]))
for f in failures[:20]:
    print("FAIL: " + f)
if failures:
    sys.exit(1)
print("PASS")
