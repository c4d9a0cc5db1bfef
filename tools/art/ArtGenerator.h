#pragma once
// Everything the generator writes, and where:
//   OUT/models/studio_a.glb    the studio set, blue palette (first room),
//                              its big screen's picture carried inside
//   OUT/models/studio_b.glb    the studio set, warm palette (second room)
//   OUT/models/presenter.glb   the presenter
//   OUT/icons/NAME.png         a button picture from ICONS/NAME.svg, at twice
//                              the size of the studio element it is for
// The same sources give the same bytes.

#include <string>
#include <vector>

namespace art {

struct IconEntry {
  const char* name;     // NAME.svg in, NAME.png out
  const char* element;  // the studio scene's object that shows it
  int width;            // of the element, in canvas units
  int height;
};

inline constexpr int kIconScale = 2;

const std::vector<IconEntry>& StudioIcons();

// Writes the models and the icons below `outDir`; returns false with
// `error` set at the first file that cannot be made. `written` receives the
// paths written.
bool GenerateArt(const std::string& iconSources, const std::string& outDir, std::vector<std::string>* written,
                 std::string* error);

// Pictures of the models for checking them by eye: the set from the studio
// camera and from the side, the presenter at rest, talking, greeting and
// with the mouth open, each from the front and at three quarters.
bool GeneratePreviews(const std::string& outDir, const std::string& previewDir, std::string* error);

}  // namespace art
