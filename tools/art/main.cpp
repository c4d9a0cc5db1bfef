// vstudio-art: writes the demo's models and button pictures.

#include <tools/art/ArtGenerator.h>

#include <iostream>
#include <string>
#include <vector>

namespace {
constexpr char kUsage[] =
    "usage: vstudio-art --icons SVG_DIR --out OUT_DIR [--preview PREVIEW_DIR]\n"
    "  Writes OUT_DIR/models/*.glb (studio sets, presenter) and OUT_DIR/icons/*.png (the studio's\n"
    "  buttons, drawn from SVG_DIR/*.svg). --preview also draws the models into PNGs for a look.\n";
}  // namespace

// Returns 0 on success or help, 1 when making the files or previews fails and 2 for wrong usage.
int main(int argc, char** argv) {
  std::string icons, out, preview;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // An option that comes last has no value and falls through to the error branch, so a trailing
    // --out is reported as an unexpected argument. Otherwise the next word is taken as it is, even
    // if it starts with dashes.
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (args[i] == "--icons" && hasValue) {
      icons = args[++i];
    } else if (args[i] == "--out" && hasValue) {
      out = args[++i];
    } else if (args[i] == "--preview" && hasValue) {
      preview = args[++i];
    } else {
      std::cerr << "vstudio-art: unexpected argument '" << args[i] << "'\n" << kUsage;
      return 2;
    }
  }
  if (icons.empty() || out.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  std::string error;
  std::vector<std::string> written;
  if (!art::GenerateArt(icons, out, &written, &error)) {
    std::cerr << "vstudio-art: " << error << "\n";
    return 1;
  }
  // The previews take the output directory as their input, so they come after GenerateArt has
  // succeeded.
  if (!preview.empty() && !art::GeneratePreviews(out, preview, &error)) {
    std::cerr << "vstudio-art: " << error << "\n";
    return 1;
  }
  std::cout << "vstudio-art: wrote " << written.size() << " files below '" << out << "'\n";
  return 0;
}
