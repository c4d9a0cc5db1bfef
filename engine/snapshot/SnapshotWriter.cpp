/*
 * Appends JSON to one string and keeps just enough state to place the commas. Values and keys go
 * through Separate, which looks at afterKey_ and at the flag of the innermost open container.
 * Begin calls push such a flag and End calls pop it, so they have to be paired. The structure is
 * not checked: in an object, the caller must write one value after each key.
 */
#include <engine/snapshot/SnapshotWriter.h>

#include <engine/snapshot/TextureIds.h>
#include <engine/ui/Texture.h>

#include <charconv>
#include <cmath>

namespace engine {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n;
  // The smallest code point that needs a sequence of this length.
  unsigned min;
  unsigned cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    min = 0x80;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    min = 0x10000;
    cp = c & 0x07;
  } else
    return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Refuses overlong forms, values past the end of Unicode and surrogates. The bytes C0 AF decode
  // to 0x2F, below the minimum of 0x80 for two bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// In [1,2] the 1 finds the flag true, writes no comma and clears it; the 2 then gets one. A value
// after a key gets none, because the key has already taken the comma.
void SnapshotWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void SnapshotWriter::Key(std::string_view key) {
  Separate();
  String(key);
  out_ += ':';
  afterKey_ = true;
}

void SnapshotWriter::String(std::string_view s) {
  out_ += '"';
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = Utf8Length(s, i);
      if (n == 0) {
        // Skips just one byte, so good text after a bad byte survives: FF 41 becomes U+FFFD and
        // "A".
        out_ += "\xEF\xBF\xBD";
        ++i;
      } else {
        out_.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (c < 0x20) {
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 15];
        } else {
          out_ += static_cast<char>(c);
        }
    }
    ++i;
  }
  out_ += '"';
}

void SnapshotWriter::Number(double v, bool single) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[32];
  // Shortest form that reads back the same; a float as a float, so 0.3f stays "0.3".
  auto r =
      single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)) : std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero; r.ptr marks the end.
  out_.append(buf, r.ptr);
}

void SnapshotWriter::Value(bool v) {
  Separate();
  out_ += v ? "true" : "false";
}

void SnapshotWriter::Value(long long v) {
  Separate();
  // A 64-bit integer takes at most 20 characters, sign included.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void SnapshotWriter::Value(unsigned long v) {
  Separate();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
}

void SnapshotWriter::Value(float v) {
  Separate();
  Number(v, true);
}

void SnapshotWriter::Value(double v) {
  Separate();
  Number(v, false);
}

void SnapshotWriter::Value(std::string_view v) {
  Separate();
  String(v);
}

void SnapshotWriter::Value(const Vec2& v) {
  BeginArray();
  Value(v.x);
  Value(v.y);
  EndArray();
}

void SnapshotWriter::Value(const Vec3& v) {
  BeginArray();
  Value(v.x);
  Value(v.y);
  Value(v.z);
  EndArray();
}

void SnapshotWriter::Value(const Vec4& v) {
  BeginArray();
  Value(v.x);
  Value(v.y);
  Value(v.z);
  Value(v.w);
  EndArray();
}

void SnapshotWriter::Null() {
  Separate();
  out_ += "null";
}

void SnapshotWriter::Raw(std::string_view json) {
  // Places one comma at most, so the text must be a single value.
  Separate();
  out_.append(json);
}

void SnapshotWriter::Texture(std::string_view key, const std::shared_ptr<Texture2D>& texture, long version) {
  Key(key);
  if (!texture) {
    Null();
    return;
  }
  BeginObject();
  if (textures_) Field("id", textures_->IdOf(texture));
  Field("width", texture->width);
  Field("height", texture->height);
  // Version 0 stands for no version and leaves the key out.
  if (version != 0) Field("version", version);
  EndObject();
}

void SnapshotWriter::BeginObject() {
  // Must run before the push: the comma belongs to the enclosing container, not the new one.
  Separate();
  out_ += '{';
  first_.push_back(true);
}

void SnapshotWriter::EndObject() {
  out_ += '}';
  // The parent's flag was cleared when this object began, so the next sibling gets its comma.
  if (!first_.empty()) first_.pop_back();
}

void SnapshotWriter::BeginArray() {
  Separate();
  out_ += '[';
  first_.push_back(true);
}

void SnapshotWriter::EndArray() {
  out_ += ']';
  if (!first_.empty()) first_.pop_back();
}

}  // namespace engine
