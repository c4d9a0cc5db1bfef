/*
 * Checks the cave map at three levels: the grid functions alone, the generator component in a
 * small scene built from a string, and the sample scene from the test assets. Grid and Text turn
 * character rows into a TileGrid and back, so expected maps can be written and compared as
 * pictures. The component tests load a scene, run a frame so the map gets built, then queue keys
 * and run further frames. What they compare is the tile data, the objects under the container and
 * the log.
 */
#include <runtime/samples/CaveMap.h>
#include <runtime/samples/CaveMapGenerator.h>
#include <runtime/samples/Cube.h>
#include <runtime/samples/Samples.h>

#include <tests/support/EngineHarness.h>
#include <tests/support/TestClock.h>

#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/Random.h>
#include <engine/core/SceneManager.h>
#include <engine/gui/Gui.h>
#include <engine/physics/Physics.h>
#include <engine/render/Camera.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using runtime::CountWalls;
using runtime::Tile;
using runtime::TileGrid;

// Rows of '#' (wall) and '.' (floor).
TileGrid Grid(const std::vector<std::string>& rows) {
  // The width is taken from the first row, so the other rows must be at least as long, or the loop
  // below reads past their end. An empty list gives a 0 x 0 grid.
  TileGrid g(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  for (int i = 0; i < g.rows(); ++i)
    for (int j = 0; j < g.cols(); ++j) g.at(i, j) = rows[i][j] == '#' ? Tile::Wall : Tile::Floor;
  return g;
}

// The inverse of Grid. Comparing the rows as text lets a failed test print both maps.
std::vector<std::string> Text(const TileGrid& g) {
  std::vector<std::string> rows;
  for (int i = 0; i < g.rows(); ++i) {
    std::string row;
    for (int j = 0; j < g.cols(); ++j) row += g.at(i, j) == Tile::Wall ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Only queues the event; it takes effect in the next frame the caller runs. Building the variant
// in place as a KeyInput is what lets std::get succeed on the following line.
void Key(engine::Engine& e, const std::string& key, bool down) {
  engine::InputEvent event(std::in_place_type<engine::KeyInput>);
  std::get<engine::KeyInput>(event) = {key, down};
  e.input().Queue(std::move(event));
}

// A grid without cells passes, since no border cell can fail the test.
bool BorderIsWall(const TileGrid& g) {
  for (int i = 0; i < g.rows(); ++i)
    for (int j = 0; j < g.cols(); ++j)
      if (g.IsBorder(i, j) && g.at(i, j) != Tile::Wall) return false;
  return true;
}

// CountWalls looks at a square reaching t cells each way and leaves the middle out: 3 x 3 - 1 = 8
// for t = 1 and 5 x 5 - 1 = 24 for t = 2. Clipped at a corner, t = 2 leaves 3 x 3 - 1 = 8; in the
// middle of an edge of the 5 x 5 map it leaves 3 x 5 - 1 = 14.
TEST(CaveMap, NeighbourCountsStayInsideTheMapAndLeaveTheCellOut) {
  const TileGrid walls3 = Grid({"###", "###", "###"});
  const TileGrid walls5 = Grid({"#####", "#####", "#####", "#####", "#####"});
  // The floor in the middle catches a count that subtracts one for the cell itself without looking
  // at its type: it would give 7 here, not 8.
  const TileGrid ring = Grid({"###", "#.#", "###"});
  const struct {
    const char* what;
    // A reference, yet the temporary grid of the last case stays alive as long as the array,
    // because aggregate initialisation with braces extends its lifetime. Giving this struct a
    // constructor would end that.
    const TileGrid& grid;
    int i, j, t, walls;
  } cases[] = {
      {"corner, 8-neighbourhood", walls3, 0, 0, 1, 3},
      {"edge, 8-neighbourhood", walls3, 0, 1, 1, 5},
      {"interior, 8-neighbourhood", walls3, 1, 1, 1, 8},
      {"a floor cell is not taken off", ring, 1, 1, 1, 8},
      {"a corner beside a floor cell", ring, 0, 0, 1, 2},
      {"corner, 24-neighbourhood clipped", walls5, 0, 0, 2, 8},
      {"edge, 24-neighbourhood clipped", walls5, 0, 2, 2, 14},
      {"interior, 24-neighbourhood", walls5, 2, 2, 2, 24},
      {"t = 2 on a 3 x 3 map", walls3, 1, 1, 2, 8},
      {"a single wall has no neighbours", Grid({"#"}), 0, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CountWalls(c.grid, c.i, c.j, c.t), c.walls);
  }
}

// The second argument of SmoothPass is the number of passes already made, and it alone decides
// whether rule A applies: for 0 to 3 it does, from 4 on only rule B is left.
TEST(CaveMap, RuleAFillsLonelyFloorRuleBLeavesItAndThePassNumberPicksTheRule) {
  // The centre of an open room: no wall within 2 cells, so only rule A's
  // 24-neighbourhood test makes it a wall.
  const TileGrid room = Grid({"#######", "#.....#", "#.....#", "#.....#", "#.....#", "#.....#", "#######"});
  for (int done = 0; done < runtime::kSmoothingPasses; ++done) {
    SCOPED_TRACE("after " + std::to_string(done) + " passes");
    const TileGrid next = runtime::SmoothPass(room, done);
    // The centre has no wall among its 24 neighbours, so the first four passes turn it into a
    // wall. With rule B alone it has 0 walls around it and stays floor.
    EXPECT_EQ(next.at(3, 3), done <= 3 ? Tile::Wall : Tile::Floor);
    EXPECT_TRUE(BorderIsWall(next));
  }
  // Counted by hand: floor (1,2) has 5 walls around it and turns, floor (2,3)
  // has 4 and stays, the lone wall (2,2) has 1 and goes. Each count is made
  // on the old map, not on cells already rewritten in this pass.
  const TileGrid rules = Grid({"#####", "##..#", "#.#.#", "#...#", "#####"});
  // Smoothing in place would show at (2,3): by the time the scan got there, (1,2) and (1,3) would
  // have turned to walls, its count would be at least 5 instead of 4, and it would turn as well.
  const std::vector<std::string> smoothed{"#####", "#####", "##..#", "##.##", "#####"};
  EXPECT_EQ(Text(runtime::SmoothPass(rules, 4)), smoothed);
  EXPECT_EQ(Text(runtime::SmoothPass(rules, 0)), smoothed);  // 18 walls within 2: rule A adds nothing
}

// Two generators with the same seed run side by side: one feeds RandomFill, the other repeats the
// draws the fill is expected to make, in row-major order.
TEST(CaveMap, TheFillTakesOneDrawPerCellAndBordersAreWallsAfterEveryPass) {
  for (int size : {3, 7, 20}) {
    SCOPED_TRACE(size);
    engine::Random random(99), same(99);
    // Rows and columns differ so that swapping them somewhere cannot go unnoticed.
    TileGrid g(size, size + 3);
    runtime::RandomFill(g, random);
    for (int i = 0; i < g.rows(); ++i)
      for (int j = 0; j < g.cols(); ++j) {
        // The draw has to stand before the border test. The other way round, || would skip it on
        // border cells, and the two sequences would drift apart from the first cell on.
        const bool wall = same.Range(0, 100) < 40 || g.IsBorder(i, j);
        ASSERT_EQ(g.at(i, j), wall ? Tile::Wall : Tile::Floor) << i << "," << j;
      }
    EXPECT_EQ(random.Range(0, 1000000), same.Range(0, 1000000));  // no draw more, none less
    EXPECT_TRUE(BorderIsWall(g));
    for (int done = 0; done < runtime::kSmoothingPasses; ++done) {
      // Each pass works on the result of the one before, so the border is checked on maps that
      // have really been through that many passes.
      g = runtime::SmoothPass(g, done);
      EXPECT_TRUE(BorderIsWall(g)) << "after pass " << done + 1;
    }
  }
}

// A scene like the sample's, with the templates inline and by reference.
std::string MapScene(int rows, int cols, const std::string& tag = "map",
                     const std::string& player = "\"Templates/Player\"") {
  // The player text goes into the JSON as it is, so the caller supplies the quotes for a path or
  // passes null without them; the tag is quoted here. Sizes are not checked, which lets tests
  // write zero or negative ones. The player template is an inactive child, so it is not itself on
  // show in the scene.
  return R"({"objects": [
    {"name": "map", "tag": ")" +
         tag + R"(", "components": [{"type": "createMap", "row": )" + std::to_string(rows) + R"(, "col": )" +
         std::to_string(cols) + R"(,
       "wall": {"name": "Wall"}, "floor": {"name": "Floor"}, "player": )" +
         player + R"(}]},
    {"name": "Templates", "children": [{"name": "Player", "active": false, "layer": "Default"}]}]})";
}

class CaveMapGeneratorTest : public ::testing::Test {
 protected:
  // The components must be registered before the scene that names them is loaded, and the seed set
  // before anything draws from it. Returns nullptr if the scene fails to load or has no "map"
  // object with the component. Tests run a frame after this before they look at the container.
  runtime::CaveMapGenerator* Load(const std::string& scene, std::uint64_t seed = 5) {
    runtime::RegisterSampleComponents(h.engine().registry());
    h.engine().random().Reseed(seed);
    h.WriteScene("Cave", scene);
    if (!h.engine().scenes().LoadScene("Cave")) return nullptr;
    engine::GameObject* o = h.engine().Find("map");
    return o ? o->GetComponent<runtime::CaveMapGenerator>() : nullptr;
  }
  // Releases what the last call pressed before pressing the new keys, all within one frame. A key
  // given twice in a row, as E is below, therefore goes up and down again instead of just staying
  // down.
  void Press(const std::vector<std::string>& keys) {
    for (const auto& k : held_) Key(h.engine(), k, false);
    for (const auto& k : keys) Key(h.engine(), k, true);
    held_ = keys;
    h.driver().Frame();
  }
  // The map as the container's objects show it; '@' for the player.
  std::vector<std::string> Shown(runtime::CaveMapGenerator& m) {
    // Starts with blanks. Text never yields a blank, so a cell without an object makes the
    // comparison with the tile data fail.
    std::vector<std::string> rows(static_cast<std::size_t>(m.tiles().rows()),
                                  std::string(static_cast<std::size_t>(m.tiles().cols()), ' '));
    for (engine::Transform* t : m.container()->transform().children()) {
      // Row i lies along x and column j along y. The at() calls throw for an object placed outside
      // the map instead of writing beyond the strings.
      const engine::Vec3 p = t->position();
      EXPECT_EQ(p.z, 1);
      char& cell = rows.at(static_cast<std::size_t>(p.x)).at(static_cast<std::size_t>(p.y));
      // Walls and floors are told by their layer; an object on another layer counts as the player.
      const int layer = t->gameObject().layer();
      if (layer == engine::LayerMask::NameToLayer("wall")) {
        // A second object on the same cell fails here, which keeps it to one wall per cell.
        EXPECT_EQ(cell, ' ');
        cell = '#';
      } else if (layer == engine::LayerMask::NameToLayer("floor")) {
        EXPECT_TRUE(cell == ' ' || cell == '@');
        if (cell == ' ') cell = '.';
      } else {
        EXPECT_EQ(cell, '.') << "the player stands on a floor placed before it";
        cell = '@';
      }
    }
    return rows;
  }
  testsupport::EngineHarness h{{}, testsupport::kFrameSeconds};
  // The keys that are down at the moment, to be released by the next Press.
  std::vector<std::string> held_;
};

// Starting alone leaves a finished map with all seven passes made, without a key being pressed.
TEST_F(CaveMapGeneratorTest, StartBuildsOneObjectPerCellAndThePlayerOnTheFirstFloorCell) {
  runtime::CaveMapGenerator* m = Load(MapScene(12, 16));
  ASSERT_NE(m, nullptr) << h.log().Joined();
  h.driver().Frame();
  ASSERT_NE(m->container(), nullptr) << h.log().Joined();
  EXPECT_EQ(m->passes(), 7);
  EXPECT_EQ(m->container()->transform().parent(), &h.engine().Find("map")->transform());
  std::vector<std::string> shown = Shown(*m);
  // The expected picture comes from the tile data, with the player's mark put in by hand, so data
  // and objects check each other.
  std::vector<std::string> expected = Text(m->tiles());
  // Row-major: the first '.' is the smallest i, then the smallest j.
  for (auto& row : expected) {
    // Rows without floor, such as the wall along the border, are passed over; the break keeps the
    // mark to one cell.
    if (auto at = row.find('.'); at != std::string::npos) {
      row[at] = '@';
      break;
    }
  }
  EXPECT_EQ(shown, expected);
  // 12 x 16 = 192 tiles and the player make 193 objects.
  EXPECT_EQ(m->container()->transform().children().size(), 12u * 16u + 1u);
  EXPECT_TRUE(BorderIsWall(m->tiles()));
}

// In 1 x 1 and 2 x 2 maps each cell lies on the border, so there is no floor for a player to stand
// on. A zero or negative size still gives a container, but an empty one.
TEST_F(CaveMapGeneratorTest, TinyAndEmptyMapsPlaceNoPlayer) {
  const struct {
    int rows, cols;
    std::size_t objects;
    bool emptyLine;
  } cases[] = {{1, 1, 1, false}, {2, 2, 4, false}, {0, 5, 0, true}, {4, -3, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    testsupport::EngineHarness fresh{{}, testsupport::kFrameSeconds};
    runtime::RegisterSampleComponents(fresh.engine().registry());
    fresh.WriteScene("Cave", MapScene(c.rows, c.cols));
    ASSERT_TRUE(fresh.engine().scenes().LoadScene("Cave")) << fresh.log().Joined();
    auto* m = fresh.engine().Find("map")->GetComponent<runtime::CaveMapGenerator>();
    fresh.driver().Frame();
    Press({"Q"});
    Press({"E"});
    ASSERT_NE(m->container(), nullptr);
    const auto& children = m->container()->transform().children();
    EXPECT_EQ(children.size(), c.objects);
    for (engine::Transform* t : children) EXPECT_EQ(t->gameObject().layer(), engine::LayerMask::NameToLayer("wall"));
    // Compared with a flag rather than just expected, so that a map with cells must not write the
    // line either.
    EXPECT_EQ(fresh.log().ContainsSubstring("columns: it is empty."), c.emptyLine) << fresh.log().Joined();
    EXPECT_TRUE(fresh.log().Texts(platform::LogLevel::Error).empty()) << fresh.log().Joined();
  }
}

TEST_F(CaveMapGeneratorTest, WThenSevenEGoesPassByPassWhereQGoesInOneAndEAfterSevenOnlyRebuilds) {
  runtime::CaveMapGenerator* stepped = Load(MapScene(15, 20), 321);
  ASSERT_NE(stepped, nullptr) << h.log().Joined();
  h.driver().Frame();
  Press({"W"});
  EXPECT_EQ(stepped->passes(), 0);
  // W leaves the raw fill, before any smoothing. From here the test smooths its own copy and
  // compares after each key.
  TileGrid expected = stepped->tiles();
  for (int pass = 1; pass <= 7; ++pass) {
    Press({"E"});
    // The argument is the number of passes made before this one, so the first E corresponds to 0
    // and the seventh to 6.
    expected = runtime::SmoothPass(expected, pass - 1);
    ASSERT_EQ(Text(stepped->tiles()), Text(expected)) << "pass " << pass;
    EXPECT_EQ(stepped->passes(), pass);
  }
  // The same seed: the second fill is the one Q smooths in one go.
  testsupport::EngineHarness other{{}, testsupport::kFrameSeconds};
  runtime::RegisterSampleComponents(other.engine().registry());
  other.engine().random().Reseed(321);
  other.WriteScene("Cave", MapScene(15, 20));
  ASSERT_TRUE(other.engine().scenes().LoadScene("Cave"));
  auto* whole = other.engine().Find("map")->GetComponent<runtime::CaveMapGenerator>();
  other.driver().Frame();
  Key(other.engine(), "Q", true);
  other.driver().Frame();
  EXPECT_EQ(whole->passes(), 7);
  EXPECT_EQ(Text(whole->tiles()), Text(stepped->tiles()));

  // E after seven passes: the same map in a new container; the old one goes with all in it.
  const std::vector<std::string> before = Shown(*stepped);
  // Weak references turn empty when their object is destroyed, which lets the test ask about the
  // old objects after they are gone.
  engine::Weak<engine::GameObject> oldContainer = stepped->container();
  engine::Weak<engine::GameObject> oldTile = &oldContainer->transform().children().front()->gameObject();
  Press({"E"});
  EXPECT_EQ(stepped->passes(), 7);
  EXPECT_EQ(Shown(*stepped), before);
  EXPECT_FALSE(oldContainer);
  EXPECT_FALSE(oldTile);
  // Just the new container is left under the map object; rebuilding does not pile them up.
  EXPECT_EQ(h.engine().Find("map")->transform().children().size(), 1u);
}

TEST_F(CaveMapGeneratorTest, KeysOfOneFrameActInTheOrderQWE) {
  runtime::CaveMapGenerator* m = Load(MapScene(10, 10));
  ASSERT_NE(m, nullptr) << h.log().Joined();
  h.driver().Frame();
  // The queue holds E before W, so the order cannot come from the events. With E first, W would
  // have ended the frame at 0 passes instead of 1.
  Press({"E", "W"});  // W first: a new fill, then its first pass
  EXPECT_EQ(m->passes(), 1);
  // Had W acted first, Q would have left 7 passes.
  Press({"W", "Q"});  // Q first: the whole map, then a new fill over it
  EXPECT_EQ(m->passes(), 0);
  EXPECT_EQ(h.engine().Find("map")->transform().children().size(), 1u);
}

// A null in named marks the case where the scene file itself must fail to load. In the others the
// scene loads and the component reports what it lacks.
TEST_F(CaveMapGeneratorTest, AMissingMapObjectOrTemplateIsNamedOnceAndNothingIsBuilt) {
  const struct {
    const char* what;
    std::string scene;
    const char* named;
  } cases[] = {
      {"no tagged object", MapScene(6, 6, "Untagged"), "no object tagged \"map\""},
      {"no player template", MapScene(6, 6, "map", "null"), "no \"player\" template"},
      {"a player that names nothing", MapScene(6, 6, "map", "\"Templates/Nobody\""), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::EngineHarness fresh{{}, testsupport::kFrameSeconds};
    runtime::RegisterSampleComponents(fresh.engine().registry());
    fresh.WriteScene("Cave", c.scene);
    if (!fresh.engine().scenes().LoadScene("Cave")) {
      EXPECT_EQ(c.named, nullptr) << "a bad reference fails the scene file: " << fresh.log().Joined();
      continue;
    }
    // Found by name, not by tag, because the first case takes the tag away.
    auto* m = fresh.engine().Find("map")->GetComponent<runtime::CaveMapGenerator>();
    fresh.driver().Frame();
    for (const char* key : {"Q", "W", "E"}) {
      Key(fresh.engine(), key, true);
      fresh.driver().Frame();
    }
    EXPECT_EQ(m->container(), nullptr);
    EXPECT_TRUE(fresh.engine().Find("map")->transform().children().empty());
    auto errors = fresh.log().Texts(platform::LogLevel::Error);
    // One error after the start and three key presses: the fault is not reported again with each
    // attempt.
    ASSERT_EQ(errors.size(), 1u) << fresh.log().Joined();
    EXPECT_NE(errors[0].find(c.named), std::string::npos) << errors[0];
  }
}

// The sample scene itself: a map, a camera and the cube with its hover label.
class CaveSceneTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running. The frame at the end lets the
  // components start, so the map exists when a test begins.
  void SetUp() override {
    runtime::RegisterSampleComponents(h.engine().registry());
    ASSERT_TRUE(h.engine().scenes().LoadScene("Cave")) << h.log().Joined();
    h.driver().Frame();
  }
  // Moves the pointer and runs a frame, so Labels() afterwards shows what was drawn with the
  // pointer at its new place.
  void PointAt(engine::Vec2 p) {
    engine::InputEvent event(std::in_place_type<engine::MouseInput>);
    std::get<engine::MouseInput>(event).hasPosition = true;
    std::get<engine::MouseInput>(event).position = p;
    h.engine().input().Queue(std::move(event));
    h.driver().Frame();
  }
  // This is the Gui's own list, not a copy. Take what is needed from it before running the next
  // frame.
  const std::vector<engine::GuiLabel>& Labels() { return h.engine().System<engine::Gui>().labels(); }
  // Uses the real test assets, so "Cave" is the sample scene and not one written by a test.
  testsupport::EngineHarness h{VSTUDIO_TEST_ASSETS, testsupport::kFrameSeconds};
};

TEST_F(CaveSceneTest, TheSampleSceneBuildsItsMap) {
  auto* m = h.engine().FindWithTag("map")->GetComponent<runtime::CaveMapGenerator>();
  ASSERT_NE(m->container(), nullptr) << h.log().Joined();
  EXPECT_EQ(m->tiles().rows(), 30);
  EXPECT_EQ(m->tiles().cols(), 30);
  // 30 x 30 = 900 tiles and the player.
  EXPECT_EQ(m->container()->transform().children().size(), 901u);
  EXPECT_TRUE(h.log().Texts(platform::LogLevel::Error).empty()) << h.log().Joined();
}

TEST_F(CaveSceneTest, TheHoverLabelShowsWhileThePointerIsOverTheCube) {
  engine::GameObject* cube = h.engine().Find("Cube");
  cube->transform().SetPosition({20, 18, -5});  // off the screen's centre, where y and its flip differ
  const engine::Vec3 s = engine::Camera::Main(h.engine())->WorldToScreenPoint(cube->transform().position());
  PointAt({10, 10});
  EXPECT_TRUE(Labels().empty());
  PointAt({s.x, s.y});
  ASSERT_EQ(Labels().size(), 1u);
  const engine::GuiLabel& label = Labels()[0];
  EXPECT_EQ(label.text, "This is a Cube\xEF\xBC\x81");
  // The projected y taken as the GUI's y, as written.
  EXPECT_EQ(label.rect, (engine::GuiRect{s.x, s.y + 50, 100, 50}));
  EXPECT_EQ(label.style.fontSize, 30);
  EXPECT_EQ(label.style.textColor, engine::Color(1, 0, 0, 1));
  EXPECT_EQ(label.style.alignment, engine::TextAnchor::MiddleCenter);
  // A frame without new input: the label must not depend on the pointer having just moved.
  h.driver().Frame();
  EXPECT_EQ(Labels().size(), 1u) << "it stays while the pointer does";
  PointAt({10, 10});
  EXPECT_TRUE(Labels().empty());

  // Hovered, but behind the camera: no label.
  auto* hover = cube->GetComponent<runtime::Cube>();
  // The handler is called directly, so the hover state is set whatever the pointer is over. That
  // leaves the cube's place behind the camera as the reason for the missing label.
  cube->transform().SetPosition({14.5f, 14.5f, -40});
  hover->OnMouseEnter();
  h.driver().Frame();
  EXPECT_TRUE(hover->hovered());
  EXPECT_TRUE(Labels().empty());
}

}  // namespace
