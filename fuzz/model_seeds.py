#!/usr/bin/env python3
"""Writes the seeds of fuzz_model into fuzz/corpus/model: small .glb files
that reach every part of the reader (indices, normals, texture coordinates,
a picture, a skin, a morph target and animations of each path and kind)."""

import json
import struct
import sys
import zlib
from pathlib import Path


def png_1x1():
    raw = b"\x00\xff\x80\x40\xff"
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def glb(document, binary):
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\x00" * (-len(binary) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if binary:
        chunks += struct.pack("<II", len(binary), 0x004E4942) + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


class Buffer:
    def __init__(self):
        self.data = b""
        self.views = []
        self.accessors = []

    def add(self, fmt, values, component, kind, count, target=None):
        self.data += b"\x00" * (-len(self.data) % 4)
        body = struct.pack("<" + fmt * len(values), *values)
        view = {"buffer": 0, "byteOffset": len(self.data), "byteLength": len(body)}
        if target:
            view["target"] = target
        self.views.append(view)
        self.data += body
        self.accessors.append({"bufferView": len(self.views) - 1, "componentType": component,
                               "count": count, "type": kind})
        return len(self.accessors) - 1


def skinned_triangle():
    b = Buffer()
    pos = b.add("f", [0, 0, 0, 1, 0, 0, 0, 1, 0], 5126, "VEC3", 3, 34962)
    b.accessors[pos].update({"min": [0, 0, 0], "max": [1, 1, 0]})
    nrm = b.add("f", [0, 0, 1] * 3, 5126, "VEC3", 3, 34962)
    uv = b.add("f", [0, 0, 1, 0, 0, 1], 5126, "VEC2", 3, 34962)
    joints = b.add("H", [0, 1, 0, 0] * 3, 5123, "VEC4", 3, 34962)
    weights = b.add("f", [0.5, 0.5, 0, 0] * 3, 5126, "VEC4", 3, 34962)
    morph = b.add("f", [0, 0, 0, 0, -0.2, 0, 0, 0.2, 0], 5126, "VEC3", 3, 34962)
    b.accessors[morph].update({"min": [0, -0.2, 0], "max": [0, 0.2, 0]})
    idx = b.add("H", [0, 1, 2], 5123, "SCALAR", 3, 34963)
    ibm = b.add("f", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1] * 2, 5126, "MAT4", 2)
    times = b.add("f", [0, 0.5, 1], 5126, "SCALAR", 3)
    b.accessors[times].update({"min": [0], "max": [1]})
    move = b.add("f", [0, 0, 0, 0, 1, 0, 0, 0, 0], 5126, "VEC3", 3)
    turn = b.add("f", [0, 0, 0, 1, 0, 0.7071, 0, 0.7071, 0, 0, 0, 1], 5126, "VEC4", 3)
    open_ = b.add("f", [0, 1, 0], 5126, "SCALAR", 3)
    spline = b.add("f", [0, 0, 0, 1, 1, 1, 0, 0, 0] * 3, 5126, "VEC3", 9)
    image = len(b.views)
    b.data += b"\x00" * (-len(b.data) % 4)
    picture = png_1x1()
    b.views.append({"buffer": 0, "byteOffset": len(b.data), "byteLength": len(picture)})
    b.data += picture
    document = {
        "asset": {"version": "2.0", "generator": "model_seeds.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "Root", "children": [1, 3]},
            {"name": "Bone", "translation": [0, 1, 0], "children": [2]},
            {"name": "Tip", "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]},
            {"name": "Face", "mesh": 0, "skin": 0, "weights": [0]},
        ],
        "meshes": [{"name": "Face", "weights": [0], "extras": {"targetNames": ["mouthOpen"]},
                    "primitives": [{"attributes": {"POSITION": pos, "NORMAL": nrm, "TEXCOORD_0": uv,
                                                   "JOINTS_0": joints, "WEIGHTS_0": weights},
                                    "targets": [{"POSITION": morph}], "indices": idx, "material": 0}]}],
        "skins": [{"name": "Skin", "joints": [1, 2], "inverseBindMatrices": ibm}],
        "materials": [{"name": "Skin", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                                                                "metallicFactor": 0, "roughnessFactor": 0.8},
                       "alphaMode": "MASK", "alphaCutoff": 0.5, "doubleSided": True}],
        "textures": [{"source": 0, "sampler": 0}],
        "samplers": [{"wrapS": 33071, "wrapT": 33071}],
        "images": [{"bufferView": image, "mimeType": "image/png"}],
        "animations": [
            {"name": "Speak2", "samplers": [{"input": times, "output": move},
                                           {"input": times, "output": turn, "interpolation": "STEP"},
                                           {"input": times, "output": open_}],
             "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}},
                          {"sampler": 1, "target": {"node": 2, "path": "rotation"}},
                          {"sampler": 2, "target": {"node": 3, "path": "weights"}}]},
            {"name": "1", "samplers": [{"input": times, "output": spline, "interpolation": "CUBICSPLINE"}],
             "channels": [{"sampler": 0, "target": {"node": 2, "path": "scale"}}]},
        ],
        "buffers": [{"byteLength": len(b.data) + (-len(b.data) % 4)}],
        "bufferViews": b.views,
        "accessors": b.accessors,
    }
    return glb(document, b.data)


def strip_and_fan():
    b = Buffer()
    pos = b.add("f", [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0], 5126, "VEC3", 4)
    b.accessors[pos].update({"min": [0, 0, 0], "max": [1, 1, 0]})
    idx = b.add("B", [0, 1, 2, 3], 5121, "SCALAR", 4)
    document = {
        "asset": {"version": "2.0"},
        "nodes": [{"name": "Strip", "mesh": 0, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1]},
                  {"name": "Fan", "mesh": 1}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": pos}, "indices": idx, "mode": 5}]},
                   {"primitives": [{"attributes": {"POSITION": pos}, "mode": 6}]}],
        "buffers": [{"byteLength": len(b.data) + (-len(b.data) % 4)}],
        "bufferViews": b.views,
        "accessors": b.accessors,
    }
    return glb(document, b.data)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "corpus" / "model")
    out.mkdir(parents=True, exist_ok=True)
    (out / "skinned-triangle.glb").write_bytes(skinned_triangle())
    (out / "strip-and-fan.glb").write_bytes(strip_and_fan())


if __name__ == "__main__":
    main()
