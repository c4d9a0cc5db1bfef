/*
 * Builds a cave of wall and floor objects and rebuilds it on key presses. Start looks up what the
 * scene must provide and sets buildable_, then makes the first map through Generate. mapArray
 * holds the tiles and forTimes the smoothing passes they have had; the two must change together.
 * Build reads mapArray and records its new container in map, which DestroyContainer must have
 * cleared of the old one beforehand.
 */
#include <runtime/samples/CreateMap.h>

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

void createMap::Fields(engine::FieldVisitor& f) {
  f("row", row);
  f("col", col);
  f("wall", wall);
  f("floor", floor);
  f("player", player);
}

void createMap::Start() {
  mapArray = TileGrid(row, col);
  maps = engine().FindWithTag(kMapTag);
  // A negative layer number means the name is unknown; the checks below rely on that.
  wallLayer_ = engine::LayerMask::NameToLayer(kWallLayer);
  floorLayer_ = engine::LayerMask::NameToLayer(kFloorLayer);

  // Collects all the gaps before logging, so one message names everything the scene lacks.
  std::vector<std::string> missing;
  if (!maps) missing.push_back("no object tagged \"map\"");
  if (!wall) missing.push_back("no \"wall\" template");
  if (!floor) missing.push_back("no \"floor\" template");
  if (!player) missing.push_back("no \"player\" template");
  if (wallLayer_ < 0) missing.push_back("no layer named \"wall\"");
  if (floorLayer_ < 0) missing.push_back("no layer named \"floor\"");
  buildable_ = missing.empty();
  if (!buildable_) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    LogError("The cave map on '" + gameObject().name() + "' cannot be built: " + list + ".");
  }
  if (mapArray.empty())
    Log("The cave map on '" + gameObject().name() + "' has " + std::to_string(row) + " rows and " +
        std::to_string(col) + " columns: it is empty.");
  Generate();
}

void createMap::Update() {
  const engine::Input& input = engine().input();
  if (input.GetKeyDown("Q")) {
    DestroyContainer();
    Generate();
  }
  if (input.GetKeyDown("W")) {
    // Without this reset the next E would go on with the pass number of the discarded map, or do
    // no smoothing at all after seven passes.
    forTimes = 0;
    DestroyContainer();
    RandomFill(mapArray, engine().random());
    Build();
  }
  if (input.GetKeyDown("E")) {
    DestroyContainer();
    // The limit covers smoothing only; Build still runs, so the objects just destroyed are
    // replaced.
    if (forTimes < kSmoothingPasses) ApplyPass();
    Build();
  }
}

void createMap::Generate() {
  // Has to be 0 before the loop: after a finished map it stands at 7 and no pass would run.
  forTimes = 0;
  RandomFill(mapArray, engine().random());
  while (forTimes < kSmoothingPasses) ApplyPass();
  Build();
}

void createMap::ApplyPass() {
  // The old grid is read in full before the assignment replaces it.
  mapArray = SmoothPass(mapArray, forTimes);
  ++forTimes;
}

void createMap::DestroyContainer() {
  if (engine::GameObject* old = map.get()) engine().Destroy(old);
  // Empties the reference right away, so map does not name a container due for destruction if
  // Build then returns early.
  map.reset();
}

void createMap::Build() {
  engine::GameObject* holder = maps.get();
  // Returning here leaves map empty and the scene without a cave.
  if (!buildable_ || !holder) return;
  engine::GameObject* container = engine().CreateObject("Cave", &holder->transform());
  // Recorded before the cells are filled in, so the next DestroyContainer finds this container and
  // everything under it.
  map = container;
  engine::Transform* parent = &container->transform();
  bool playerPlaced = false;
  auto place = [&](const engine::Template& t, const engine::Vec3& at) {
    engine::GameObject* o = engine().Instantiate(t, parent, at);
    // The identity rotation is set on the object only if Instantiate returned one; the callers
    // make the same check before setting a layer.
    if (o) o->transform().SetRotation(engine::Quat(1, 0, 0, 0));
    return o;
  };
  for (int i = 0; i < mapArray.rows(); ++i) {
    for (int j = 0; j < mapArray.cols(); ++j) {
      const engine::Vec3 at(static_cast<float>(i), static_cast<float>(j), 1);
      if (mapArray.at(i, j) == Tile::Wall) {
        if (engine::GameObject* o = place(wall, at)) o->SetLayer(wallLayer_);
        // Skips the floor and player steps, so the player never starts inside a wall.
        continue;
      }
      if (engine::GameObject* o = place(floor, at)) o->SetLayer(floorLayer_);
      if (!playerPlaced) {
        place(player, at);
        playerPlaced = true;
      }
    }
  }
}

}  // namespace runtime
