#pragma once
// How a component shows up in the scene snapshot: it derives from
// SnapshotSource as well, names the list its entry joins and writes its own
// visible state. The snapshot knows no component types; whatever implements
// this appears.
//
//   class Light : public Component, public SnapshotSource {
//     const char* SnapshotGroup() const override { return "lights"; }
//     void WriteSnapshot(SnapshotWriter& w) const override {
//       w.Field("color", color);
//       w.Field("intensity", intensity);
//     }
//   };

namespace engine {

class SnapshotWriter;

class SnapshotSource {
 public:
  virtual ~SnapshotSource() = default;
  // The snapshot list the entry joins, such as "lights" or "audio". "ui" is
  // for elements drawn on a canvas: those entries come in drawing order with
  // their screen rectangle, and only below an enabled canvas.
  virtual const char* SnapshotGroup() const = 0;
  // Adds keys to the component's entry, which already holds "path" (the
  // object's), "type" and "enabled" (and "rect" for "ui"). Frame thread only;
  // must not change anything.
  virtual void WriteSnapshot(SnapshotWriter& w) const = 0;
};

}  // namespace engine
