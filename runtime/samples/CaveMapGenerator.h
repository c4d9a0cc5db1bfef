#pragma once
// The map generator sample: fills a cave map at random, smooths it in seven
// passes and lays it out as one wall or floor object per cell, with the
// player on the first floor cell. Q makes a new map, W a new unsmoothed fill,
// E the next smoothing pass; each lays out a fresh container of objects.

#include <runtime/samples/CaveMap.h>

#include <engine/core/Component.h>
#include <engine/core/Fields.h>
#include <engine/core/SceneFormat.h>
#include <engine/core/Weak.h>

namespace runtime {

class CaveMapGenerator : public engine::Component {
  VSTUDIO_COMPONENT_AS(CaveMapGenerator, "createMap")
 public:
  void Fields(engine::FieldVisitor& f) override;
  void Start() override;
  void Update() override;

  int row = 30;  // first index, world x
  int col = 30;  // second index, world y
  engine::Template wall, floor, player;

  // For tools and tests: the map, the passes applied to it, the container
  // holding its objects (null before the first build or when none is built).
  const TileGrid& tiles() const { return tiles_; }
  int passes() const { return passesDone_; }
  engine::GameObject* container() const { return container_.get(); }

 private:
  void Generate();
  void ApplyPass();
  void DestroyContainer();
  void Build();

  TileGrid tiles_;
  engine::Weak<engine::GameObject> container_;
  engine::Weak<engine::GameObject> mapHolder_;  // the object tagged "map"
  int passesDone_ = 0;
  bool buildable_ = false;
  int wallLayer_ = 0;
  int floorLayer_ = 0;
};

}  // namespace runtime
