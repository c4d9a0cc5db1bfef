#pragma once
// One JSON document of what the viewer shows at a frame, built from the
// engine's generic state and what components add through SnapshotSource:
//
//   {"frame": 120, "time": 2.0, "realtime": 2.0, "timeScale": 1,
//    "screen": {"width": 1920, "height": 1080}, "scene": "Studio", "scenes": ["Studio"],
//    "objects": [{"path": "Canvas/TV", "tag": "Untagged", "layer": "UI",
//                 "position": [x, y, z], "rotation": [ex, ey, ez], "scale": [x, y, z],
//                 "rect": [x, y, w, h],                         on a canvas: its screen rectangle
//                 "components": ["TBScript"]}, ...],          active objects, hierarchy order
//    "ui": [{"path": ..., "type": "Text", "enabled": true, "rect": [x, y, w, h],
//            "clip": [x, y, w, h],                             below a mask: the part that shows
//            "kind": "text", ...}, ...],                       drawing order, screen pixels
//    "camera": {...} or null,                                  the main camera
//    "cameras": [...], "lights": [...], "particles": [...], "animators": [...],
//    "audio": [...], "video": [...], "colliders": [...], ...  one list per group
//    "labels": [{"rect": [x, y, w, h], "text": ..., ...}]}     immediate-mode, y from the top
//
// Positions are world units; rectangles pixels from the bottom-left corner;
// rotations Euler degrees in the engine's order.

#include <engine/core/Engine.h>
#include <engine/snapshot/TextureIds.h>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class SceneSnapshot : public FrameSystem {
 public:
  explicit SceneSnapshot(Engine& engine) : engine_(engine) {}
  static void Install(Engine& engine);

  // The whole scene, or only the subtree of the active object `object` (a
  // name or slash path, as Engine::Find takes it); nullopt when there is no
  // such object. Frame thread only, between frames or from component code.
  std::optional<std::string> Write(std::string_view object = {});

  // Every texture a snapshot showed, by its id there.
  TextureIds& textures() { return textures_; }

 private:
  Engine& engine_;
  TextureIds textures_;
};

}  // namespace engine
