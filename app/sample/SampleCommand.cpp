/*
 * Runs a sample scene without a window and prints the map that its objects form. The words are
 * parsed and checked first, so wrong usage ends with status 2 before an engine is made. The cave
 * sample then loads its scene, sets the map size on the generator, runs one frame to start it and
 * one more for each key. The map is read back from the scene objects rather than from the
 * generator's own data, and that one reading feeds the printed rows, the summary line and the
 * optional picture.
 */
#include <app/sample/SampleCommand.h>

#include <app/common/AssetsDir.h>
#include <app/common/ErrorLine.h>
#include <app/common/FlagParser.h>
#include <app/common/RuntimeSetup.h>

#include <engine/compose/EngineSetup.h>
#include <engine/core/Engine.h>
#include <engine/core/GameObject.h>
#include <engine/core/SceneManager.h>
#include <engine/core/TestDriver.h>
#include <engine/physics/Physics.h>
#include <platform/fs/FileSystem.h>
#include <platform/image/PngWriter.h>
#include <runtime/samples/CaveMapGenerator.h>
#include <runtime/samples/Samples.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

namespace app {
namespace {

constexpr char kCaveScene[] = "Cave";
constexpr char kMapTag[] = "map";
constexpr int kMaxSize = 1000;

constexpr char kSamplesHelp[] =
    "Usage: vstudio sample NAME [options]\n"
    "\n"
    "Runs a sample scene headless and prints what it built.\n"
    "\n"
    "Samples:\n"
    "  cave  the cave map generator: a random fill smoothed in seven passes, one object per cell;\n"
    "        keys Q (new map), W (new fill), E (next pass)\n"
    "\n"
    "Options:\n"
    "  --help  show this help; also -h\n"
    "\n"
    "'vstudio sample NAME --help' lists the sample's options.\n";

// The map as its objects show it: walls and floors by their layers, the
// player as the one object on neither.
struct ReadMap {
  std::vector<std::string> lines;
  int walls = 0, floors = 0;
  // Row and column, the same order as the indices of `lines`; empty when no object was found off
  // both layers.
  std::optional<std::pair<int, int>> player;
};

// Rebuilds the text map from the children of the container. An object's x gives the row and its y
// the column, so x runs down the printed map. Cells without an object stay blank.
ReadMap ReadBack(engine::GameObject& container, int rows, int cols) {
  ReadMap map;
  map.lines.assign(static_cast<std::size_t>(std::max(rows, 0)),
                   std::string(static_cast<std::size_t>(std::max(cols, 0)), ' '));
  const int wallLayer = engine::LayerMask::NameToLayer("wall");
  const int floorLayer = engine::LayerMask::NameToLayer("floor");
  for (engine::Transform* child : container.transform().children()) {
    const engine::Vec3 p = child->position();
    // Positions are floats, so they are rounded to the nearest cell: 2.9999 is row 3, where a
    // plain cast would give 2.
    const int i = static_cast<int>(std::lround(p.x));
    const int j = static_cast<int>(std::lround(p.y));
    // An object outside the requested size is neither drawn nor counted; without this test the
    // indexing below would run past the strings.
    if (i < 0 || j < 0 || i >= rows || j >= cols) continue;
    char& cell = map.lines[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    const int layer = child->gameObject().layer();
    if (layer == wallLayer) {
      ++map.walls;
      // The player shares its cell with a map object, and the children may come in either order,
      // so a wall or floor never overwrites '@'. It still counts in the totals.
      if (cell != '@') cell = '#';
    } else if (layer == floorLayer) {
      ++map.floors;
      if (cell != '@') cell = '.';
    } else {
      // With several such objects the last one is reported, while each of them is drawn.
      map.player = {i, j};
      cell = '@';
    }
  }
  return map;
}

// Draws the map as opaque RGBA pixels, rows downward as in the printed text, and returns the
// encoded PNG, or nothing when the encoder gives nothing.
std::optional<std::string> MapPicture(const ReadMap& map) {
  const int rows = static_cast<int>(map.lines.size());
  const int cols = rows > 0 ? static_cast<int>(map.lines[0].size()) : 0;
  // Squares of up to 8 pixels, the whole picture at most about 1000 wide.
  const int cell = std::clamp(1000 / std::max({rows, cols, 1}), 1, 8);
  platform::Image image;
  image.width = cols * cell;
  image.height = rows * cell;
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Dividing a pixel's position by the square's size gives its cell: with 8-pixel squares,
      // pixel column 17 falls in map column 2.
      const char c = map.lines[static_cast<std::size_t>(y / cell)][static_cast<std::size_t>(x / cell)];
      static constexpr std::uint8_t kWall[] = {60, 60, 70}, kFloor[] = {225, 215, 190}, kPlayer[] = {220, 40, 40},
                                    kNone[] = {0, 0, 0};
      const std::uint8_t* colour = c == '#' ? kWall : c == '.' ? kFloor : c == '@' ? kPlayer : kNone;
      // Pixels lie row after row, four bytes each. The indices are widened to size_t before they
      // are multiplied.
      std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                      static_cast<std::size_t>(x)) *
                                     4];
      px[0] = colour[0];
      px[1] = colour[1];
      px[2] = colour[2];
      px[3] = 255;
    }
  }
  return platform::EncodePng(image);
}

int CaveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::shared_ptr<platform::Logger> logger) {
  int rows = 30, cols = 30;
  // Stays empty without --seed, which leaves the choice to the engine; the summary line prints the
  // seed in use, so a run can be repeated.
  std::optional<std::uint64_t> seed;
  std::string keys, png, assets;
  bool every = false;
  FlagParser flags("vstudio sample cave");
  flags.AddInt("--rows", "N", "rows of the map, 1 to 1000 (default 30)", &rows, 1, kMaxSize);
  flags.AddInt("--cols", "N", "columns of the map, 1 to 1000 (default 30)", &cols, 1, kMaxSize);
  flags.AddInt("--seed", "S", "seed of the random fill (default: a fresh one, printed)", &seed, std::uint64_t{0},
               std::numeric_limits<std::uint64_t>::max());
  flags.Add("--keys", "KEYS", "keys pressed after the start, one a frame: Q, W or E (say QWEEE)", &keys);
  flags.AddSwitch("--every", "print the map after the start and after each key", &every);
  flags.Add("--png", "FILE", "also write the final map as a PNG picture, one square a cell", &png);
  flags.Add("--assets", "DIR", "the program files holding scenes/Cave.json (default: the installed ones)", &assets);
  const char* usage = "vstudio sample cave [--rows N] [--cols N] [--seed S] [--keys QWE...] [--every] [--png FILE]";
  if (!flags.Parse(args)) {
    err << ErrorLine("vstudio sample cave", flags.error());
    return 2;
  }
  if (flags.helpRequested()) {
    out << flags.Help(usage,
                      "Loads the cave map sample, lets it generate its map, presses the keys one a frame and prints\n"
                      "the map read back from its objects ('#' wall, '.' floor, '@' player; one line a row), then a\n"
                      "summary line.");
    return 0;
  }
  // The picture goes into a folder that is there: a mistyped path makes no folders.
  if (!png.empty()) {
    const std::string folder = std::filesystem::path(png).parent_path().string();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
      err << "vstudio sample cave: the folder '" << folder << "' of --png does not exist; create it or give another.\n";
      return 2;
    }
  }
  // Changes the keys in place, so the loop that presses them sees capitals. The cast to unsigned
  // char is needed because toupper is undefined for negative values. An empty string is fine and
  // presses nothing.
  for (char& k : keys) {
    k = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
    if (k != 'Q' && k != 'W' && k != 'E') {
      err << fmt::format("vstudio sample cave: --keys takes only Q, W and E, got '{}'.\n", k);
      return 2;
    }
  }

  engine::EngineOptions options;
  options.assetsDir = assets.empty() ? FindAssetsDir() : assets;
  options.logger = logger ? logger : MakeStderrLogger("text");
  options.randomSeed = seed;
  std::unique_ptr<engine::Engine> made = engine::MakeEngine(options);
  engine::Engine& engine = *made;
  runtime::RegisterSampleComponents(engine.registry());
  if (!engine.scenes().LoadScene(kCaveScene)) {
    err << "vstudio sample cave: the sample scene '" << options.assetsDir << "/scenes/" << kCaveScene
        << ".json' could not be loaded (see the log).\n";
    return 1;
  }
  engine::GameObject* holder = engine.FindWithTag(kMapTag);
  runtime::CaveMapGenerator* maker = holder ? holder->GetComponent<runtime::CaveMapGenerator>() : nullptr;
  if (!maker) {
    err << "vstudio sample cave: the sample scene has no createMap component on an object tagged \"map\".\n";
    return 1;
  }
  // The size has to be set before the first frame, since the component generates its map when it
  // starts there.
  maker->row = rows;
  maker->col = cols;

  engine::TestDriver driver(engine, 1.0 / 60);
  // Filled by show, which has run at least once before the summary and the picture read it: after
  // the start with --every, else after the last key.
  std::optional<ReadMap> shown;
  auto show = [&](const std::string& label) -> bool {
    // The container is asked for again at each showing, so no pointer to it is kept from one frame
    // to the next.
    engine::GameObject* container = maker->container();
    if (!container) {
      err << "vstudio sample cave: no map was built (see the log).\n";
      return false;
    }
    shown = ReadBack(*container, rows, cols);
    if (!label.empty()) out << label << "\n";
    for (const std::string& line : shown->lines) out << line << "\n";
    return true;
  };
  driver.Frame();  // the component starts and generates
  if (every && !show("start:")) return 1;
  char held = 0;
  for (char k : keys) {
    // The previous key is released before the next is pressed, both in the same frame, so EEE
    // arrives as three presses and not as one key held down. The last key stays down.
    if (held) engine.input().Queue(engine::KeyInput{std::string(1, held), false});
    engine.input().Queue(engine::KeyInput{std::string(1, k), true});
    held = k;
    driver.Frame();
    if (every && !show(fmt::format("after {} (passes {}):", k, maker->passes()))) return 1;
  }
  // With --every the last showing already holds the final map, so it is not printed again.
  if (!every && !show("")) return 1;
  const std::string player =
      shown->player ? fmt::format("({}, {})", shown->player->first, shown->player->second) : "none";
  out << fmt::format("size {} x {}, seed {}, passes {}, walls {}, floors {}, player {}\n", rows, cols,
                     engine.random().seed(), maker->passes(), shown->walls, shown->floors, player);
  if (!png.empty()) {
    std::string error;
    auto bytes = MapPicture(*shown);
    // WriteFile may leave its reason in `error`; when the encoder failed the string is empty and
    // the message ends without one.
    if (!bytes || !platform::fs::WriteFile(png, *bytes, &error)) {
      err << "vstudio sample cave: the picture '" << png << "' could not be written"
          << (error.empty() ? "" : ": " + error) << ".\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int SampleCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::shared_ptr<platform::Logger> logger) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    out << kSamplesHelp;
    return 0;
  }
  // The sample gets the words after its own name, so its --help is handled by its own flag parser
  // and not by the test above.
  if (args[0] == "cave") return CaveCommand({args.begin() + 1, args.end()}, out, err, std::move(logger));
  err << ErrorLine("vstudio sample", "unknown sample '" + args[0] + "'; run 'vstudio sample --help' for the list.");
  return 2;
}

int SampleCommand(const std::vector<std::string>& args) { return SampleCommand(args, std::cout, std::cerr); }

}  // namespace app
