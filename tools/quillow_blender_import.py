"""Quillow camera track import for Blender (3.0 and later).

Makes a camera animated from a Quillow camera.json (written beside every render in
Quillow_Captures\\render_NNNN\\, or by "Export Camera Track" in Quillow_Exports\\<name>\\):
one keyframe per rendered frame, the game's axes turned into Blender's, the field of
view as the camera's vertical angle, and the scene's frame rate, resolution and frame
range set to the render's.

In Blender: Scripting workspace, open this file in the Text Editor and press Run Script,
then choose the camera.json (File > Import > Quillow Camera Track also appears).
Headless:  blender --background --python quillow_blender_import.py -- camera.json [out.blend]
"""
import json
import math
import os
import sys

import bpy
from mathutils import Matrix

# The game's world is Blender's: x east, y north, z up, metres. The game's camera
# looks along its +y with +z up; Blender's looks down its -z with +y up, so the
# camera turns a quarter about x before the game's rotation.
CAMERA_TO_GAME = Matrix.Rotation(math.radians(90.0), 4, "X")


def game_camera_matrix(frame):
    """The camera's world matrix: Rz(yaw) * Rx(pitch) * Ry(roll), then the position."""
    r = (Matrix.Rotation(math.radians(frame["yaw"]), 4, "Z")
         @ Matrix.Rotation(math.radians(frame["pitch"]), 4, "X")
         @ Matrix.Rotation(math.radians(frame["roll"]), 4, "Y"))
    m = r @ CAMERA_TO_GAME
    m.translation = (frame["x"], frame["y"], frame["z"])
    return m


def set_scene(scene, track, frames):
    fps = float(track.get("fps", 30.0)) or 30.0
    # Blender keeps the rate as an integer over a base: 29.97 is 30 / 1.001.
    scene.render.fps = max(1, int(round(fps)))
    scene.render.fps_base = scene.render.fps / fps
    scene.render.resolution_x = int(track.get("imageWidth", 1920)) or 1920
    scene.render.resolution_y = int(track.get("imageHeight", 1080)) or 1080
    scene.render.resolution_percentage = 100
    scene.render.pixel_aspect_x = scene.render.pixel_aspect_y = 1.0
    scene.frame_start = frames[0]["frame"]
    scene.frame_end = frames[-1]["frame"]
    scene.unit_settings.system = "METRIC"
    scene.unit_settings.scale_length = 1.0


def import_track(path, context=None):
    """Reads camera.json at path; returns the new camera object."""
    with open(path, "r", encoding="utf-8") as f:
        track = json.load(f)
    frames = track.get("frames") or []
    if not frames:
        raise ValueError("%s holds no frames" % path)
    if track.get("fov", {}).get("axis", "vertical") != "vertical":
        raise ValueError("%s: only a vertical field of view is known" % path)
    scene = (context or bpy.context).scene
    name = "Quillow " + (track.get("sequence") or "camera")
    data = bpy.data.cameras.new(name)
    data.sensor_fit = "VERTICAL"  # the game's field of view spans the image's height
    data.clip_start = 0.05
    data.clip_end = 20000.0
    camera = bpy.data.objects.new(name, data)
    scene.collection.objects.link(camera)
    camera.rotation_mode = "XYZ"
    set_scene(scene, track, frames)

    previous = None
    for frame in frames:
        n = frame["frame"]
        m = game_camera_matrix(frame)
        camera.location = m.translation
        # Each frame's angles nearest the last, so that a turn past 180 degrees
        # does not spin the camera the long way between two frames.
        euler = m.to_euler("XYZ", previous) if previous is not None else m.to_euler("XYZ")
        camera.rotation_euler = euler
        previous = euler
        data.angle_y = math.radians(frame["fov"])
        camera.keyframe_insert("location", frame=n)
        camera.keyframe_insert("rotation_euler", frame=n)
        data.keyframe_insert("lens", frame=n)
    # Samples every frame: straight lines between them, no overshoot on sub-frames.
    for action in (camera.animation_data.action, data.animation_data.action):
        for curve in action.fcurves:
            for point in curve.keyframe_points:
                point.interpolation = "LINEAR"
    scene.camera = camera
    scene.frame_set(scene.frame_start)
    return camera


class QUILLOW_OT_import_track(bpy.types.Operator):
    """Import a Quillow camera.json as an animated camera"""
    bl_idname = "import_scene.quillow_camera_track"
    bl_label = "Quillow Camera Track (.json)"
    bl_options = {"REGISTER", "UNDO"}

    filepath: bpy.props.StringProperty(subtype="FILE_PATH")
    filter_glob: bpy.props.StringProperty(default="*.json", options={"HIDDEN"})

    def execute(self, context):
        try:
            camera = import_track(self.filepath, context)
        except (OSError, ValueError, KeyError, TypeError) as e:
            self.report({"ERROR"}, "Quillow camera track: %s" % e)
            return {"CANCELLED"}
        self.report({"INFO"}, "Quillow camera track: %s" % camera.name)
        return {"FINISHED"}

    def invoke(self, context, event):
        context.window_manager.fileselect_add(self)
        return {"RUNNING_MODAL"}


def menu_entry(self, context):
    self.layout.operator(QUILLOW_OT_import_track.bl_idname, text="Quillow Camera Track (.json)")


def register():
    bpy.utils.register_class(QUILLOW_OT_import_track)
    bpy.types.TOPBAR_MT_file_import.append(menu_entry)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_entry)
    bpy.utils.unregister_class(QUILLOW_OT_import_track)


def main():
    args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if args:
        camera = import_track(os.path.abspath(args[0]))
        print("quillow: %s from %s, frames %d..%d" % (camera.name, args[0],
                                                     bpy.context.scene.frame_start,
                                                     bpy.context.scene.frame_end))
        if len(args) > 1:
            bpy.ops.wm.save_as_mainfile(filepath=os.path.abspath(args[1]))
        return
    if not hasattr(bpy.types, QUILLOW_OT_import_track.__name__):
        register()
    if not bpy.app.background:
        bpy.ops.import_scene.quillow_camera_track("INVOKE_DEFAULT")


if __name__ == "__main__":
    main()
