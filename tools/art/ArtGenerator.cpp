/*
 * Builds the studio and presenter models in memory, writes them as .glb files and rasterizes the
 * icon SVGs to PNG, with fixed tables saying what to make. GenerateArt makes the folders first,
 * then the models, then the icons, and stops at the first failure. GeneratePreviews is a separate
 * step that reads the .glb files back from disk, so GenerateArt must have run on the same output
 * folder before it. Failures travel up as false plus a message in the caller's `error` string.
 */
#include <tools/art/ArtGenerator.h>

#include <tools/art/IconRasterizer.h>
#include <tools/art/ModelPreview.h>
#include <tools/art/Presenter.h>
#include <tools/art/StudioSet.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

namespace art {

namespace {

struct ModelEntry {
  const char* file;
  std::function<std::optional<std::string>(std::string*)> make;
};

// Built on the first call and kept, so the returned reference stays valid. The order here is the
// order in which GenerateArt makes the files and reports their paths.
const std::vector<ModelEntry>& Models() {
  static const std::vector<ModelEntry> models{
      {"studio_a.glb", [](std::string* e) { return StudioSetGlb(StudioPalette::kBlue, e); }},
      {"studio_b.glb", [](std::string* e) { return StudioSetGlb(StudioPalette::kWarm, e); }},
      {"presenter.glb", [](std::string* e) { return PresenterGlb(e); }},
  };
  return models;
}

// create_directories makes missing parents too and reports no error for a folder that already
// exists, so generating again into the same place works.
bool MakeFolder(const std::string& path, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) *error = "the folder '" + path + "' could not be made: " + ec.message();
  return !ec;
}

bool WriteBytes(const std::string& path, const std::string& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test below flushes the buffered bytes, so a full disk shows up as a failed
  // stream here instead of going unnoticed in the destructor.
  out.close();
  if (!out) *error = "'" + path + "' could not be written";
  return static_cast<bool>(out);
}

// An empty file comes back as an empty string; a file that does not open gives nullopt.
std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Sizes are in canvas units. GenerateArt multiplies them by kIconScale, so the 80 x 80 `comment`
// icon becomes a PNG of 160 x 160 pixels.
const std::vector<IconEntry>& StudioIcons() {
  static const std::vector<IconEntry> icons{
      {"like", "Canvas/FabulousButton/FabDisplay", 100, 100},
      {"liked", "Canvas/FabulousButton/FabAppear", 100, 100},
      {"comment", "Canvas/CommentEntry/CommentIcon", 80, 80},
      {"share", "Canvas/SendOut", 100, 100},
      {"share_wechat", "Canvas/SendOut_Bg/WX", 100, 100},
      {"share_qq", "Canvas/SendOut_Bg/QQ", 100, 100},
      {"share_moments", "Canvas/SendOut_Bg/PYQ", 100, 100},
      {"share_close", "Canvas/SendOut_Back", 60, 60},
      {"icons_hide", "Canvas/IconHide", 80, 80},
      {"icons_show", "Canvas/IconShow", 80, 80},
      {"barrage_off", "Canvas/BarrageButtons/BarrageOn", 100, 100},
      {"barrage_half", "Canvas/BarrageButtons/BarrageHalf", 100, 100},
      {"barrage_full", "Canvas/BarrageButtons/BarrageFullscreen", 100, 100},
      {"exit", "Canvas/OutScene", 100, 100},
      {"text_up", "Canvas/Uptext", 100, 100},
      {"text_down", "Canvas/Downtext", 100, 100},
  };
  return icons;
}

// `written` may be null, `error` may not. After a failure the files already made stay on disk, and
// their paths stay in `written`.
bool GenerateArt(const std::string& iconSources, const std::string& outDir, std::vector<std::string>* written,
                 std::string* error) {
  const std::string models = outDir + "/models", icons = outDir + "/icons";
  if (!MakeFolder(models, error) || !MakeFolder(icons, error)) return false;
  for (const auto& model : Models()) {
    // The model's own reason is collected apart from `error`, so that the message can put the file
    // name in front of it.
    std::string why;
    const auto bytes = model.make(&why);
    if (!bytes) {
      *error = std::string("the model '") + model.file + "' could not be made: " + why;
      return false;
    }
    const std::string path = models + "/" + model.file;
    if (!WriteBytes(path, *bytes, error)) return false;
    if (written) written->push_back(path);
  }
  for (const auto& icon : StudioIcons()) {
    const std::string path = icons + "/" + icon.name + ".png";
    if (!RasterizeSvg(iconSources + "/" + icon.name + ".svg", icon.width * kIconScale, icon.height * kIconScale, path,
                      error))
      return false;
    if (written) written->push_back(path);
  }
  return true;
}

bool GeneratePreviews(const std::string& outDir, const std::string& previewDir, std::string* error) {
  if (!MakeFolder(previewDir, error)) return false;
  struct Shot {
    const char* model;
    const char* picture;
    PreviewPose pose;
    std::vector<PreviewCamera> cameras;
  };
  // Each camera is an eye point, a target point and a field of view in degrees. RenderPreview sets
  // the cameras side by side, so two of them at size 512 give a picture of 1024 x 512.
  const std::vector<PreviewCamera> setViews{{{0, 1.6f, -7}, {0, 1.8f, 3}, 60}, {{-7, 3.5f, -3}, {0, 1.5f, 3}, 60}};
  const std::vector<PreviewCamera> personViews{{{0, 1.1f, 4}, {0, 1.0f, 0}, 32},
                                               {{2.6f, 1.4f, 3.0f}, {0, 1.0f, 0}, 32}};
  const std::vector<PreviewCamera> faceViews{{{0, 1.68f, 1.0f}, {0, 1.66f, 0}, 22},
                                             {{0.7f, 1.72f, 0.7f}, {0, 1.66f, 0}, 22}};
  // An empty animation name keeps the rest pose, so the last shot differs from the one before it
  // only by the fully applied mouth morph.
  const std::vector<Shot> shots{
      {"studio_a.glb", "studio_a.png", {}, setViews},
      {"studio_b.glb", "studio_b.png", {}, setViews},
      {"presenter.glb", "presenter_rest.png", {}, personViews},
      {"presenter.glb", "presenter_speak2_1s.png", {"Speak2", 1.0f, 0.0f}, personViews},
      {"presenter.glb", "presenter_speak2_3s.png", {"Speak2", 3.0f, 0.0f}, personViews},
      {"presenter.glb", "presenter_greet.png", {"1", 1.1f, 0.0f}, personViews},
      {"presenter.glb", "presenter_face.png", {}, faceViews},
      {"presenter.glb", "presenter_mouth_open.png", {"", 0.0f, 1.0f}, faceViews},
  };
  for (const auto& shot : shots) {
    const std::string path = outDir + "/models/" + shot.model;
    const auto bytes = ReadBytes(path);
    if (!bytes) {
      *error = "'" + path + "' does not read; generate the models first";
      return false;
    }
    if (!RenderPreview(*bytes, shot.pose, shot.cameras, 512, previewDir + "/" + shot.picture, error)) return false;
  }
  return true;
}

}  // namespace art
