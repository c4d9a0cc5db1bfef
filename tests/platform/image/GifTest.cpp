/*
 * Writes GIF files byte by byte and checks the screens that platform::DecodeGif composes from
 * them. Frame() puts an optional control block, the image descriptor, a local colour table and the
 * LZW data of one RawFrame together; Gif() joins such frames between Header() and the trailer.
 * ExpectFrames() decodes the result and compares each screen as a string of colour letters, which
 * lets the first two tests be plain tables of cases. The later tests check delays or cut and
 * assemble the bytes themselves, for files that Gif() alone would not produce.
 */
#include <gtest/gtest.h>

#include <platform/image/Gif.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Colours by letter, so expected screens read as text; '.' is transparent.
Rgb Colour(char letter) {
  switch (letter) {
    case 'R': return {255, 0, 0};
    case 'G': return {0, 255, 0};
    case 'B': return {0, 0, 255};
    case 'W': return {255, 255, 255};
    case 'Y': return {255, 255, 0};
    case 'K': return {0, 0, 0};
    // Equal to none of the lettered colours, so Letters() would show it as '?'.
    default: return {1, 2, 3};
  }
}

std::vector<Rgb> Table(const std::string& letters) {
  std::vector<Rgb> table;
  for (char c : letters) table.push_back(Colour(c));
  return table;
}

// A frame as it stands in the file; no graphic control block when control is false.
struct RawFrame {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> indices;  // width * height, rows top to bottom
  // Goes into the control block as it is. The tests expect 2 to clear the frame's rectangle to
  // transparent and 3 to bring back what it covered, once the frame has been shown; 0, 1 and 7
  // leave the picture standing.
  int disposal = 1;
  // Palette index that is not drawn; negative for none.
  int transparent = -1;
  // In hundredths of a second, while the decoder reports milliseconds: 35 comes back as 350.
  int delayCs = 10;
  bool interlaced = false;
  // Empty means that the frame uses the global table.
  std::vector<Rgb> localTable;
  bool control = true;
};

// Low byte first, as GIF stores its 16-bit numbers; v must lie in 0 to 65535 to survive.
void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// A table flag's size bits and the table padded to its power of two.
int PutTableBits(const std::vector<Rgb>& table) {
  // The format stores n for a table of 2 to the power n + 1 entries, so two is the smallest table.
  // Four colours give 1; five need a table of eight and give 2.
  int bits = 1;
  while ((1u << bits) < table.size()) ++bits;
  return bits - 1;
}

void PutTable(std::string& out, const std::vector<Rgb>& table) {
  // Undoes the size field: 2 << 1 is four entries. The decoder counts on the full number, so the
  // rest is filled with black.
  const std::size_t entries = std::size_t{2} << PutTableBits(table);
  for (std::size_t i = 0; i < entries; ++i) {
    const Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
    out.append(reinterpret_cast<const char*>(c.data()), 3);
  }
}

// LZW with 8-bit literals and 9-bit codes only: a clear code every 200
// pixels keeps the code table from ever growing wider.
std::string Lzw(const std::vector<std::uint8_t>& indices) {
  // The minimum code size comes before the data. With 8 bits the literals are 0 to 255, 256 is the
  // clear code, 257 ends the data and 258 is the first code free for the table.
  std::string data(1, '\x08');
  std::string packed;
  std::uint32_t bits = 0;
  int count = 0;
  auto put = [&](unsigned code) {
    // Codes are packed from the lowest bit up. At most 7 bits are left over from the code before,
    // so 16 bits are the most held here.
    bits |= code << count;
    count += 9;
    while (count >= 8) {
      packed += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // Each code after a clear adds at most one table entry, so 200 of them reach about 458, below
    // the 512 at which codes would widen to 10 bits. The code 256 also opens the data, since i
    // starts at 0.
    if (i % 200 == 0) put(256);
    put(indices[i]);
  }
  put(257);
  // The last code seldom ends on a byte boundary; its remaining bits go out in a byte padded with
  // zeros.
  if (count > 0) packed += static_cast<char>(bits & 0xFF);
  // Image data travels in sub-blocks of at most 255 bytes, each after its length. The zero byte
  // added at the end closes the chain.
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    data += static_cast<char>(n);
    data += packed.substr(at, n);
  }
  return data + '\0';
}

std::string Control(int disposal, int transparent, int delayCs) {
  std::string out("\x21\xF9\x04", 3);
  // Disposal sits in bits 2 to 4, and bit 0 says whether the transparent index below counts.
  // Disposal 3 with a transparent index gives 0x0D.
  out += static_cast<char>((disposal << 2) | (transparent >= 0 ? 1 : 0));
  Put16(out, delayCs);
  out += static_cast<char>(transparent >= 0 ? transparent : 0);
  return out + '\0';
}

// Serialises one frame in file order: control block, descriptor, local table, pixel data. Without
// interlace the indices are written as they stand, so their number need not match the size, which
// the huge frame further down relies on. With interlace there must be width * height of them,
// since whole rows are copied out.
std::string Frame(const RawFrame& f) {
  std::string out;
  if (f.control) out += Control(f.disposal, f.transparent, f.delayCs);
  out += '\x2C';
  Put16(out, f.left);
  Put16(out, f.top);
  Put16(out, f.width);
  Put16(out, f.height);
  // Bit 6 marks interlaced rows, bit 7 a local table, whose size goes into the low three bits.
  int flags = f.interlaced ? 0x40 : 0;
  if (!f.localTable.empty()) flags |= 0x80 | PutTableBits(f.localTable);
  out += static_cast<char>(flags);
  if (!f.localTable.empty()) PutTable(out, f.localTable);
  std::vector<std::uint8_t> rows;
  const int w = f.width;
  auto putRow = [&](int y) { rows.insert(rows.end(), f.indices.begin() + y * w, f.indices.begin() + (y + 1) * w); };
  if (f.interlaced) {
    // The four interlace passes. Ten rows are stored in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9,
    // and the decoder has to put them back.
    for (int y = 0; y < f.height; y += 8) putRow(y);
    for (int y = 4; y < f.height; y += 8) putRow(y);
    for (int y = 2; y < f.height; y += 4) putRow(y);
    for (int y = 1; y < f.height; y += 2) putRow(y);
  } else {
    rows = f.indices;
  }
  return out + Lzw(rows);
}

// The 13 bytes of signature and screen descriptor, followed by the global table if there is one.
// With the four colours of kRgbw that makes 25 bytes.
std::string Header(int width, int height, const std::vector<Rgb>& globalTable) {
  std::string out = "GIF89a";
  Put16(out, width);
  Put16(out, height);
  out += static_cast<char>(globalTable.empty() ? 0 : 0x80 | 0x70 | PutTableBits(globalTable));
  out += '\0';  // background colour index
  out += '\0';  // square pixels
  if (!globalTable.empty()) PutTable(out, globalTable);
  return out;
}

std::string Gif(int width, int height, const std::vector<Rgb>& globalTable, const std::vector<RawFrame>& frames) {
  std::string out = Header(width, height, globalTable);
  for (const RawFrame& f : frames) out += Frame(f);
  return out + '\x3B';
}

// The screen as letters, row after row; a colour no letter names shows as '?'.
std::string Letters(const platform::Image& image) {
  std::string out;
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    const std::uint8_t* p = &image.rgba[i];
    char letter = '?';
    // A transparent pixel has to be zero in all four bytes. One that keeps a colour under zero
    // alpha, or is half transparent, reads as '?' and fails the comparison.
    if (p[3] == 0 && p[0] == 0 && p[1] == 0 && p[2] == 0) letter = '.';
    for (char c : std::string("RGBWYK"))
      if (p[3] == 255 && Colour(c) == Rgb{p[0], p[1], p[2]}) letter = c;
    out += letter;
  }
  return out;
}

// A frame with the usual settings: control block present, no transparent index, no interlace,
// global colours. Tests change single fields of the result afterwards.
RawFrame Rect(int left, int top, int width, int height, std::vector<std::uint8_t> indices, int disposal = 1) {
  RawFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices = std::move(indices);
  f.disposal = disposal;
  return f;
}

const std::vector<Rgb> kRgbw = Table("RGBW");  // indices 0 to 3

// One animation and the screens it must show. Each expected string covers the whole screen as it
// stands while that frame is shown, before its disposal takes effect.
struct Case {
  const char* label;
  int width, height;
  std::vector<Rgb> globalTable;
  std::vector<RawFrame> frames;
  std::vector<std::string> expected;  // each frame's screen as letters
};

void ExpectFrames(const Case& c) {
  std::string error;
  auto decoded = platform::DecodeGif(Gif(c.width, c.height, c.globalTable, c.frames), &error);
  // A failed ASSERT leaves just this function, so the caller goes on with its next case.
  ASSERT_TRUE(decoded) << c.label << ": " << error;
  EXPECT_EQ(decoded->width, c.width) << c.label;
  EXPECT_EQ(decoded->height, c.height) << c.label;
  // Checked before the loop, which indexes both lists by the expected count.
  ASSERT_EQ(decoded->frames.size(), c.expected.size()) << c.label;
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    const platform::Image& image = decoded->frames[i].image;
    EXPECT_EQ(image.width, c.width) << c.label;
    EXPECT_EQ(image.height, c.height) << c.label;
    EXPECT_EQ(Letters(image), c.expected[i]) << c.label << ", frame " << i;
  }
}

TEST(DecodeGif, ComposesEveryDisposalTransparencyAndInterlace) {
  RawFrame transparentBlue = Rect(0, 0, 3, 1, {2, 1, 2});
  transparentBlue.transparent = 1;
  RawFrame clearedAroundRed = Rect(0, 0, 3, 1, {1, 0, 1});
  clearedAroundRed.transparent = 1;
  // Neighbouring rows differ in colour, so a row put in the wrong place changes the text.
  RawFrame interlaced = Rect(0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1});
  interlaced.interlaced = true;
  RawFrame interlacedWide = Rect(0, 0, 2, 9, {0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1});
  interlacedWide.interlaced = true;
  RawFrame local = Rect(1, 0, 2, 1, {0, 1});
  local.localTable = Table("YK");
  // Disposal shows in the frame after the one that asks for it. In "previous twice in a row" the
  // second frame paints G and is undone, so the third shows RBR and not GBR; it is undone in turn,
  // and the fourth shows RRW.
  const Case cases[] = {
      {"keep", 3, 1, kRgbw, {Rect(0, 0, 3, 1, {0, 0, 0}), Rect(1, 0, 1, 1, {1})}, {"RRR", "RGR"}},
      {"unspecified keeps too",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {0, 0, 0}, 0), Rect(1, 0, 1, 1, {1}, 0)},
       {"RRR", "RGR"}},
      {"undefined disposal keeps",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {0, 0, 0}, 7), Rect(1, 0, 1, 1, {1})},
       {"RRR", "RGR"}},
      {"background clears the rectangle to transparent",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {0, 0, 0}), Rect(1, 0, 1, 1, {1}, 2), Rect(0, 0, 1, 1, {2})},
       {"RRR", "RGR", "B.R"}},
      {"previous restores what the rectangle covered",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {0, 0, 0}), Rect(0, 0, 2, 1, {1, 1}, 3), Rect(2, 0, 1, 1, {2})},
       {"RRR", "GGR", "RRB"}},
      {"previous on the first frame restores the empty screen",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 2, 1, {0, 0}, 3), Rect(2, 0, 1, 1, {1})},
       {"RR.", "..G"}},
      {"previous twice in a row",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {0, 0, 0}), Rect(0, 0, 1, 1, {1}, 3), Rect(1, 0, 1, 1, {2}, 3), Rect(2, 0, 1, 1, {3})},
       {"RRR", "GRR", "RBR", "RRW"}},
      {"previous over a cleared rectangle",
       2,
       1,
       kRgbw,
       {Rect(0, 0, 2, 1, {0, 0}, 2), Rect(1, 0, 1, 1, {1}, 3), Rect(0, 0, 1, 1, {2})},
       {"RR", ".G", "B."}},
      {"transparent pixels show the frame before",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {0, 0, 0}), transparentBlue},
       {"RRR", "BRB"}},
      {"transparent pixels over a cleared screen",
       3,
       1,
       kRgbw,
       {Rect(0, 0, 3, 1, {3, 3, 3}, 2), clearedAroundRed},
       {"WWW", ".R."}},
      {"interlaced rows land in order", 1, 10, kRgbw, {interlaced}, {"RGBWRGBWRG"}},
      {"interlaced rows of an odd count", 2, 9, kRgbw, {interlacedWide}, {"RGGBBWWRRGGBBWWRRG"}},
      {"a local table replaces the global one", 3, 1, kRgbw, {Rect(0, 0, 3, 1, {0, 0, 0}), local}, {"RRR", "RYK"}},
  };
  for (const Case& c : cases) ExpectFrames(c);
}

TEST(DecodeGif, DrawsOnlyWhatFallsOnTheScreenAndOnlyColoursItsTableHolds) {
  // Index 200 lies past the four colours and matches no pixel, so both pixels must still be drawn.
  RawFrame transparentPastTable = Rect(0, 0, 2, 1, {0, 1});
  transparentPastTable.transparent = 200;
  RawFrame noTable = Rect(0, 0, 3, 1, {0, 1, 2});
  // Clipping must not upset how the indices are read: the 4 x 4 frame on a 2 x 2 screen takes 0, 1
  // from its first row and 2, 3 from its second, giving RGBW. An index without a table entry draws
  // nothing, so 9 over white leaves white. Frames that are empty or wholly outside still count and
  // repeat the screen.
  const Case cases[] = {
      {"past the right and bottom edges", 2, 2, kRgbw, {Rect(1, 1, 3, 3, {0, 1, 2, 1, 2, 3, 2, 3, 0})}, {"...R"}},
      {"larger than the screen",
       2,
       2,
       kRgbw,
       {Rect(0, 0, 4, 4, {0, 1, 2, 3, 2, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
       {"RGBW"}},
      {"wholly outside", 2, 1, kRgbw, {Rect(0, 0, 2, 1, {0, 1}), Rect(5, 7, 2, 2, {2, 2, 2, 2})}, {"RG", "RG"}},
      {"outside and restoring the one before",
       2,
       1,
       kRgbw,
       {Rect(0, 0, 2, 1, {0, 1}), Rect(60000, 0, 1, 1, {2}, 3), Rect(0, 60000, 1, 1, {2}, 3), Rect(0, 0, 1, 1, {3})},
       {"RG", "RG", "RG", "WG"}},
      {"outside and clearing",
       2,
       1,
       kRgbw,
       {Rect(0, 0, 2, 1, {0, 1}), Rect(2, 0, 1, 1, {2}, 2), Rect(0, 0, 1, 1, {3})},
       {"RG", "RG", "WG"}},
      {"empty rectangles",
       2,
       1,
       kRgbw,
       {Rect(0, 0, 0, 0, {}), Rect(0, 0, 2, 0, {}), Rect(0, 0, 2, 1, {0, 1})},
       {"..", "..", "RG"}},
      {"indices past a table of four", 4, 1, kRgbw, {Rect(0, 0, 4, 1, {0, 4, 200, 255})}, {"R..."}},
      {"indices past the table over the frame before",
       2,
       1,
       kRgbw,
       {Rect(0, 0, 2, 1, {3, 3}), Rect(0, 0, 2, 1, {9, 2})},
       {"WW", "WB"}},
      {"a transparent index past the table", 2, 1, kRgbw, {transparentPastTable}, {"RG"}},
      {"no table anywhere", 3, 1, {}, {noTable}, {"..."}},
  };
  for (const Case& c : cases) ExpectFrames(c);
}

TEST(DecodeGif, TakesEachFramesDelayAndControl) {
  RawFrame first = Rect(0, 0, 1, 1, {0});
  // A hundredth of a second is too short to be kept and is reported as 100 ms.
  first.delayCs = 1;
  RawFrame second = Rect(0, 0, 1, 1, {1});
  second.delayCs = 35;
  RawFrame bare = Rect(0, 0, 1, 1, {2});
  bare.control = false;
  auto decoded = platform::DecodeGif(Gif(1, 1, kRgbw, {first, second, bare}), nullptr);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->frames.size(), 3u);
  EXPECT_EQ(decoded->frames[0].delayMs, 100);
  EXPECT_EQ(decoded->frames[1].delayMs, 350);
  EXPECT_EQ(decoded->frames[2].delayMs, 100);  // a control block speaks for the next frame only
}

// A graphic control block of five bytes whose next sub-block holds what reads
// as a control block asking to restore the frame before, then a comment that
// ends where the sub-blocks end. Read as the format says, the hidden block is
// data and the damaged one is ignored; a reader that stops after the damaged
// block would restore from two frames before the start of its frames.
TEST(DecodeGif, AControlBlockOfTheWrongSizeHidesNothing) {
  constexpr int kSide = 1024;
  std::string bytes = Header(kSide, kSide, kRgbw);
  bytes += Frame(Rect(0, 0, 4, 4, std::vector<std::uint8_t>(16, 0)));
  // Disposal 3 and a delay of 500 ms: both would show in the checks below if this block were
  // obeyed.
  std::string hidden = Control(3, -1, 50);                          // 8 bytes
  hidden += std::string("\x21\xFE\x17", 3) + std::string(23, 'x');  // a comment, ended by the sub-blocks' end
  ASSERT_EQ(hidden.size(), 34u);
  bytes += std::string("\x21\xF9\x05\x04\x00\x00\x00\x00", 8);
  // The 33 bytes after hidden[0] make its value, 0x21, the right length as well, so the same bytes
  // read both as a sub-block and as blocks of their own.
  bytes += static_cast<char>(hidden.size() - 1);  // hidden[0] (0x21) is the length of the next sub-block
  bytes += hidden.substr(1);
  bytes += '\0';
  RawFrame green = Rect(0, 0, 4, 4, std::vector<std::uint8_t>(16, 1));
  green.control = false;
  bytes += Frame(green);
  bytes += Frame(Rect(0, 0, 1, 1, {2}));
  bytes += '\x3B';

  std::string error;
  auto decoded = platform::DecodeGif(bytes, &error);
  ASSERT_TRUE(decoded) << error;
  ASSERT_EQ(decoded->frames.size(), 3u);
  const auto& last = decoded->frames[2].image.rgba;
  auto pixel = [&](int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * kSide + x) * 4;
    return Rgb{last[i], last[i + 1], last[i + 2]};
  };
  EXPECT_EQ(pixel(0, 0), Colour('B'));
  // Green has to stay around the blue pixel. Had the hidden block been obeyed, the green frame
  // would have been undone and red would show here.
  EXPECT_EQ(pixel(1, 0), Colour('G'));
  EXPECT_EQ(pixel(3, 3), Colour('G'));
  // The default for a frame without a control block, not the hidden 500.
  EXPECT_EQ(decoded->frames[1].delayMs, 100);
}

TEST(DecodeGif, DamageEndsTheAnimationAndSizesAreBounded) {
  // Each frame here takes 26 bytes: 8 of control block, 10 of descriptor and 8 of LZW data.
  const std::string two = Gif(2, 1, kRgbw, {Rect(0, 0, 2, 1, {0, 1}), Rect(0, 0, 2, 1, {2, 3})});
  const std::string header = Header(2, 1, kRgbw);
  // Cut inside the second frame's data: the first stays.
  auto cut = platform::DecodeGif(two.substr(0, two.size() - 4), nullptr);
  // The cut takes the trailer, the closing zero and two of the five packed bytes. The second frame
  // keeps one pixel of two and is dropped whole, without an error for the file.
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->frames.size(), 1u);
  EXPECT_EQ(Letters(cut->frames[0].image), "RG");

  // A frame of 65535 x 65535 pixels on a screen of one, in a few bytes.
  RawFrame huge = Rect(0, 0, 0xFFFF, 0xFFFF, {});
  // With no complete frame there is nothing to give, so these fail outright. The first is cut
  // right after the length of its pixel data. The huge frame would need about 17 GB as RGBA,
  // whereas a frame moderately larger than its screen is merely clipped, as tested above.
  const std::pair<const char*, std::string> refused[] = {
      {"cut inside the first frame", two.substr(0, header.size() + 20)},
      {"no frames", header + '\x3B'},
      {"an unknown block", header + '\x99'},
      {"a screen without pixels", Gif(0, 5, kRgbw, {Rect(0, 0, 1, 1, {0})})},
      {"a frame far larger than the screen", Header(1, 1, kRgbw) + Frame(huge)},
  };
  for (const auto& [label, bytes] : refused) {
    std::string error;
    EXPECT_EQ(platform::DecodeGif(bytes, &error), std::nullopt) << label;
    EXPECT_FALSE(error.empty()) << label;
  }
}

}  // namespace
