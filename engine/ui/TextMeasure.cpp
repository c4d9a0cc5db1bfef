/*
 * Measures texts line by line, with a loaded font face or, without one, by a fixed width per code
 * point. The first call that needs the font loads it; SetFont only records the choice and discards
 * what rested on the previous one. The loaded_ flag marks the attempt, not its success, so a
 * failed load is logged once and not repeated until the next SetFont.
 */
#include <engine/ui/TextMeasure.h>

#include <algorithm>

namespace engine {

namespace {
constexpr std::size_t kCacheLimit = 1024;

// Reads one UTF-8 code point; invalid bytes count as one character.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The leading bits give the length: 0xE4 >> 4 is 14, so three bytes. A stray continuation byte
  // matches no case and counts as one.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is taken byte by byte, which keeps the loop below
  // from reading past it.
  if (i + static_cast<std::size_t>(len) > s.size()) len = 1;
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
  i += static_cast<std::size_t>(len);
  return cp;
}

// Calls fn(line) for each line, without its "\n" or "\r\n".
template <class Fn>
void ForEachLine(std::string_view text, Fn fn) {
  // Calls fn at least once: an empty text is one empty line, and "a\n" gives two lines, the second
  // empty.
  for (;;) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}
}  // namespace

void TextMeasure::Install(Engine& engine) { engine.AddSystem(std::make_shared<TextMeasure>(engine)); }

void TextMeasure::SetFont(FontChoice choice) {
  choice_ = std::move(choice);
  ++fontVersion_;
  loaded_ = false;
  face_.reset();
  // The keys hold just size and text, so sizes measured with the old face would otherwise be
  // returned for the new one.
  cache_.clear();
}

void TextMeasure::Load() {
  loaded_ = true;
  std::string reasons;
  if (!choice_.path.empty()) {
    std::string why;
    face_ = platform::FontFace::Open({choice_.path, 0}, &why);
    if (face_) return;
    reasons = why;
  }
  if (choice_.systemFonts) {
    if (auto file = platform::FindCjkFont()) {
      std::string why;
      face_ = platform::FontFace::Open(*file, &why);
      if (face_) {
        // Falling back to a system font is still logged when a configured file failed to open, as
        // the sizes then come from another font than the one asked for.
        if (!reasons.empty()) engine_.log().Error("Text is measured with '" + file->path + "': " + reasons + ".");
        return;
      }
      reasons += (reasons.empty() ? "" : "; ") + why;
    } else {
      reasons += (reasons.empty() ? "" : "; ") + std::string("fontconfig knows no CJK font");
    }
  } else if (reasons.empty()) {
    reasons = "no font file is set";
  }
  engine_.log().Error("No font found for text measurement (" + reasons + "); texts keep the fixed metrics.");
}

std::optional<platform::FontFile> TextMeasure::fontFace() {
  if (!loaded_) Load();
  if (!face_) return std::nullopt;
  return face_->file();
}

std::string TextMeasure::fontFile() {
  if (!loaded_) Load();
  return face_ ? face_->file().path : std::string();
}

Vec2 TextMeasure::Measure(std::string_view text, int fontSize) {
  int size = std::clamp(fontSize, 0, kMaxFontSize);
  if (size == 0) return {0, 0};
  if (!loaded_) Load();
  if (!face_) return MeasureFixed(text, size);

  // The size is all digits, so the first line break ends it and different pairs cannot share a
  // key: 12 with "3" differs from 1 with "23".
  std::string key = std::to_string(size);
  key += '\n';
  key += text;
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  double width = 0;
  int lines = 0;
  ForEachLine(text, [&](std::string_view line) {
    width = std::max(width, face_->Advance(line, size));
    ++lines;
  });
  Vec2 measured(static_cast<float>(width), static_cast<float>(lines * face_->LineHeight(size)));
  // Emptying everything at the limit bounds the memory without tracking age; texts still in use
  // are simply measured once more.
  if (cache_.size() >= kCacheLimit) cache_.clear();
  cache_.emplace(std::move(key), measured);
  return measured;
}

Vec2 TextMeasure::MeasureFixed(std::string_view text, int size) const {
  float width = 0;
  int lines = 0;
  ForEachLine(text, [&](std::string_view line) {
    // At size 20, two Latin letters and one CJK character give 10 + 10 + 20 = 40.
    float w = 0;
    for (std::size_t i = 0; i < line.size();)
      w += NextCodePoint(line, i) < 0x800 ? size * 0.5f : static_cast<float>(size);
    width = std::max(width, w);
    ++lines;
  });
  return {width, static_cast<float>(lines * size)};
}

}  // namespace engine
