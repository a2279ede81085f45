# A small scene as a demo maker would make it in Blender, for the check of
# 3D models against Blender's own render (model_import_blender_gl_test):
# objects with plain materials, a textured box and a morphing cube brought
# in from the glTF sample models, an animated object, a moving camera and
# one point light, one action per object. Exported as glTF with Blender's
# defaults (cameras and lights included, separate .gltf + .bin + picture),
# then three frames rendered with Cycles on the CPU over a transparent
# background, so the picture's alpha is the silhouette.
#
#   blender -b --factory-startup --python blender_scene.py -- OUT_DIR MODELS_DIR
import math
import sys

import numpy

# Debian 12's Blender 3.4 glTF add-on still uses numpy.bool, which NumPy 1.24
# removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy

FRAMES = (1, 24, 48)
WIDTH, HEIGHT = 320, 180

out, models = sys.argv[sys.argv.index("--") + 1:][:2]
bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 1, 48


def material(name, rgb):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*rgb, 1)
    bsdf.inputs["Roughness"].default_value = 0.8
    bsdf.inputs["Specular"].default_value = 0.0
    return m


def imported(path, location, size):
    bpy.ops.import_scene.gltf(filepath=path)
    for o in bpy.context.selected_objects:
        if o.parent is None:
            o.location = location
            o.scale = tuple(s * size for s in o.scale)


bpy.ops.mesh.primitive_plane_add(size=6, location=(0, 0, 0))
bpy.context.object.name = "Ground"
bpy.context.object.data.materials.append(material("Grey", (0.5, 0.5, 0.5)))
bpy.ops.mesh.primitive_cube_add(size=1, location=(-1.5, 0.5, 0.5))
bpy.context.object.name = "RedCube"
bpy.context.object.data.materials.append(material("Red", (0.8, 0.05, 0.05)))
bpy.ops.mesh.primitive_uv_sphere_add(radius=0.6, location=(1.5, 0.8, 0.6))
bpy.context.object.name = "BlueBall"
bpy.ops.object.shade_smooth()
bpy.context.object.data.materials.append(material("Blue", (0.05, 0.1, 0.8)))
bpy.ops.mesh.primitive_cylinder_add(radius=0.3, depth=1, location=(0, 2, 0.5))
pillar = bpy.context.object
pillar.name = "GreenPillar"
pillar.data.materials.append(material("Green", (0.1, 0.7, 0.1)))
pillar.keyframe_insert("location", frame=1)
pillar.location.x = 1.0
pillar.keyframe_insert("location", frame=48)

imported(models + "/BoxTextured-glTF/BoxTextured.gltf", (0, -0.5, 0.5), 0.8)
imported(models + "/glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", (1.4, -1.6, 0.45), 0.2)

bpy.ops.object.light_add(type="POINT", location=(3, -3, 5))
bpy.context.object.name = "Lamp"
bpy.context.object.data.energy = 1000

bpy.ops.object.camera_add(location=(0, -7, 3.5))
camera = bpy.context.object
camera.name = "Camera"
camera.rotation_euler = (math.radians(65), 0, 0)
scene.camera = camera
camera.keyframe_insert("location", frame=1)
camera.keyframe_insert("rotation_euler", frame=1)
camera.location.x = 2.5
camera.rotation_euler.z = math.radians(15)
camera.keyframe_insert("location", frame=48)
camera.keyframe_insert("rotation_euler", frame=48)

scene.render.resolution_x, scene.render.resolution_y = WIDTH, HEIGHT
bpy.ops.export_scene.gltf(filepath=out + "/scene.gltf", export_format="GLTF_SEPARATE", export_cameras=True,
                          export_lights=True)

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 16
scene.cycles.use_denoising = False
scene.render.film_transparent = True
scene.view_settings.view_transform = "Standard"
scene.world = bpy.data.worlds.new("Black")
scene.world.color = (0, 0, 0)
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGBA"
for frame in FRAMES:
    scene.frame_set(frame)
    scene.render.filepath = "%s/blender_%02d.png" % (out, frame)
    bpy.ops.render.render(write_still=True)
