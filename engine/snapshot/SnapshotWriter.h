#pragma once
// Streaming JSON for the scene snapshot: values go straight into one string,
// so a whole studio is written in well under a millisecond. Keys and texts are
// escaped and invalid UTF-8 becomes U+FFFD; a number that is not finite is
// written as null.
//
//   w.Field("text", text());                 // inside the current object
//   w.BeginArray("layers");
//   w.BeginObject(); w.Field("state", s); w.EndObject();
//   w.EndArray();

#include <engine/core/Types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Texture2D;
class TextureIds;

class SnapshotWriter {
 public:
  // Without texture ids, textures are written without an id.
  explicit SnapshotWriter(TextureIds* textures = nullptr) : textures_(textures) {}

  // A key of the current object; the value follows with one Value() or Begin...().
  void Key(std::string_view key);
  template <class T>
  void Field(std::string_view key, const T& value) {
    Key(key);
    Value(value);
  }

  void Value(bool v);
  void Value(int v) { Value(static_cast<long long>(v)); }
  void Value(long v) { Value(static_cast<long long>(v)); }
  void Value(long long v);
  void Value(unsigned long v);
  void Value(float v);
  void Value(double v);
  void Value(std::string_view v);
  void Value(const char* v) { Value(std::string_view(v)); }
  void Value(const std::string& v) { Value(std::string_view(v)); }
  void Value(const Vec2& v);
  void Value(const Vec3& v);
  void Value(const Vec4& v);  // also colours: [r, g, b, a]
  void Null();
  // Pre-formed JSON text, taken as it stands (it must be valid).
  void Raw(std::string_view json);

  // {"id": N, "width": W, "height": H}, or null for no texture. The id stays
  // the same while the texture lives; the preview serves its pixels by it.
  // `version` tells a texture whose pixels were changed in place (a video
  // frame written into the same texture) from its earlier look.
  void Texture(std::string_view key, const std::shared_ptr<Texture2D>& texture, long version = 0);

  void BeginObject();
  void BeginObject(std::string_view key) {
    Key(key);
    BeginObject();
  }
  void EndObject();
  void BeginArray();
  void BeginArray(std::string_view key) {
    Key(key);
    BeginArray();
  }
  void EndArray();

  const std::string& str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void Separate();  // the comma before a value or key, when one is due
  void Number(double v, bool single);
  void String(std::string_view s);

  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
  TextureIds* textures_;
};

}  // namespace engine
