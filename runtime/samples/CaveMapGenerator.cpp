/*
 * Runs the cave sample from noise to scene objects. Start resolves the holder and the layers and
 * decides once whether building is possible. Generate, or a key in Update, changes tiles_ and then
 * calls Build, which turns the grid into objects under one container. passesDone_ travels with
 * tiles_, since it selects the smoothing rule. Build does not remove the previous container, so
 * DestroyContainer has to come first.
 */
#include <runtime/samples/CaveMapGenerator.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/physics/Physics.h>

#include <string>
#include <vector>

namespace runtime {

namespace {
constexpr char kMapTag[] = "map";
constexpr char kWallLayer[] = "wall";
constexpr char kFloorLayer[] = "floor";
}  // namespace

void CaveMapGenerator::Fields(engine::FieldVisitor& f) {
  f("row", row);
  f("col", col);
  f("wall", wall);
  f("floor", floor);
  f("player", player);
}

void CaveMapGenerator::Start() {
  tiles_ = TileGrid(row, col);
  mapHolder_ = engine().FindWithTag(kMapTag);
  wallLayer_ = engine::LayerMask::NameToLayer(kWallLayer);
  floorLayer_ = engine::LayerMask::NameToLayer(kFloorLayer);

  std::vector<std::string> missing;
  if (!mapHolder_) missing.push_back("no object tagged \"map\"");
  if (!wall) missing.push_back("no \"wall\" template");
  if (!floor) missing.push_back("no \"floor\" template");
  if (!player) missing.push_back("no \"player\" template");
  if (wallLayer_ < 0) missing.push_back("no layer named \"wall\"");
  if (floorLayer_ < 0) missing.push_back("no layer named \"floor\"");
  // One missing item blocks every later Build, but the tiles are still computed and the keys still
  // work on them.
  buildable_ = missing.empty();
  if (!buildable_) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    LogError("The cave map on '" + gameObject().name() + "' cannot be built: " + list + ".");
  }
  if (tiles_.empty())
    Log("The cave map on '" + gameObject().name() + "' has " + std::to_string(row) + " rows and " +
        std::to_string(col) + " columns: it is empty.");
  // No container exists yet, so nothing needs destroying first.
  Generate();
}

void CaveMapGenerator::Update() {
  const engine::Input& input = engine().input();
  if (input.GetKeyDown("Q")) {
    DestroyContainer();
    Generate();
  }
  if (input.GetKeyDown("W")) {
    // The fresh fill counts as unsmoothed, so the next E applies pass 1 with its rule.
    passesDone_ = 0;
    DestroyContainer();
    RandomFill(tiles_, engine().random());
    Build();
  }
  if (input.GetKeyDown("E")) {
    DestroyContainer();
    // After the seventh pass E leaves the tiles alone and only lays them out again.
    if (passesDone_ < kSmoothingPasses) ApplyPass();
    Build();
  }
}

void CaveMapGenerator::Generate() {
  passesDone_ = 0;
  RandomFill(tiles_, engine().random());
  while (passesDone_ < kSmoothingPasses) ApplyPass();
  Build();
}

void CaveMapGenerator::ApplyPass() {
  // Passes the count before raising it: SmoothPass expects the number of earlier passes, 0 for the
  // first.
  tiles_ = SmoothPass(tiles_, passesDone_);
  ++passesDone_;
}

void CaveMapGenerator::DestroyContainer() {
  // The weak reference may already be empty if the container went away by other means. The player
  // is a child of the container and goes with it.
  if (engine::GameObject* old = container_.get()) engine().Destroy(old);
  container_.reset();
}

void CaveMapGenerator::Build() {
  engine::GameObject* holder = mapHolder_.get();
  // The holder is checked on each build, as it can disappear after Start.
  if (!buildable_ || !holder) return;
  engine::GameObject* container = engine().CreateObject("Cave", &holder->transform());
  container_ = container;
  engine::Transform* parent = &container->transform();
  bool playerPlaced = false;
  auto place = [&](const engine::Template& t, const engine::Vec3& at) {
    engine::GameObject* o = engine().Instantiate(t, parent, at);
    if (o) o->transform().SetRotation(engine::Quat(1, 0, 0, 0));
    return o;
  };
  for (int i = 0; i < tiles_.rows(); ++i) {
    for (int j = 0; j < tiles_.cols(); ++j) {
      // The row becomes x and the column y: cell (2, 5) lies at (2, 5, 1).
      const engine::Vec3 at(static_cast<float>(i), static_cast<float>(j), 1);
      if (tiles_.at(i, j) == Tile::Wall) {
        if (engine::GameObject* o = place(wall, at)) o->SetLayer(wallLayer_);
        continue;
      }
      if (engine::GameObject* o = place(floor, at)) o->SetLayer(floorLayer_);
      // The first floor cell in row-major order gets both a floor and the player. With fewer than
      // three rows or columns every cell is a border wall, so no player appears.
      if (!playerPlaced) {
        place(player, at);
        playerPlaced = true;
      }
    }
  }
}

}  // namespace runtime
