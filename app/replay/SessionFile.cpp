/*
 * Reads a recorded session into memory, masks secrets and writes new recordings. ReadSession pulls
 * one line at a time and parses it as JSON; the first line becomes the header and each later one
 * is sorted into the session's lists. Faults deep in the parsing are thrown and turn into one
 * sentence at ReadSession, so callers see no half-read session. For writing, a Masker gathers
 * secret values as they pass by and blanks those it already knows, so a value must be added before
 * the text that repeats it is masked. SessionWriter then takes finished records and puts large or
 * binary bodies in a folder beside the file, under names the reading side resolves again.
 */
#include <app/replay/SessionFile.h>

#include <platform/fs/FileSystem.h>
#include <platform/json/Json.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace app::session {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

constexpr std::size_t kMinSecretBytes = 3;
// Inclusive: a UTF-8 body of 65536 bytes stays in the record, one of 65537 goes to a file of its
// own.
constexpr std::size_t kInlineBodyMax = 64 * 1024;
// MaskBody lists these by index, so a key added here must be added there as well.
constexpr std::string_view kSecretKeys[] = {"token", "tokenKey", "tokenValue"};

// Used in both directions, by OutcomeName for writing and ReadAnswer for reading. The strings
// stand in recorded files, so changing one makes earlier recordings unreadable.
constexpr std::pair<platform::HttpOutcome, const char*> kOutcomes[] = {
    {platform::HttpOutcome::Ok, "ok"},
    {platform::HttpOutcome::HttpError, "http-error"},
    {platform::HttpOutcome::TransportError, "transport-error"},
    {platform::HttpOutcome::Cancelled, "cancelled"},
};

// A fault of one line, told with the line's number; and a whole sentence
// about the file, told as it is.
struct Damage {
  std::string what;
};
struct Unreadable {
  std::string sentence;
};

[[noreturn]] void Damaged(std::string what) { throw Damage{std::move(what)}; }

// A missing key and a wrong type are the same fault. A number written as 3.0 is a float to the
// parser and is refused too.
std::int64_t Int(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) Damaged(fmt::format("it has no whole number '{}'", key));
  return it->get<std::int64_t>();
}

std::string Text(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) Damaged(fmt::format("it has no string '{}'", key));
  return it->get<std::string>();
}

// The strict dump throws at the first invalid UTF-8 sequence, so the JSON library serves as the
// validator; its output is thrown away. The bytes are copied for this, which is why KeepBody tests
// the size first.
bool IsUtf8(std::string_view bytes) {
  try {
    (void)json(std::string(bytes)).dump(-1, ' ', false, json::error_handler_t::strict);
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

Answer ReadAnswer(const json& h, long frame, const std::string& folder) {
  if (!h.is_object()) Damaged("its 'http' is not an object");
  Answer a;
  a.frame = frame;
  a.n = static_cast<std::uint64_t>(Int(h, "n"));
  a.method = Text(h, "method");
  a.url = Text(h, "url");
  a.startFrame = static_cast<long>(Int(h, "start"));
  const std::string outcome = Text(h, "outcome");
  bool known = false;
  for (auto [value, name] : kOutcomes) {
    if (outcome == name) a.outcome = value, known = true;
  }
  if (!known)
    Damaged(fmt::format("its answer outcome '{}' is none of ok, http-error, transport-error, cancelled", outcome));
  a.status = static_cast<long>(Int(h, "status"));
  a.error = Text(h, "error");
  a.bodyBytes = static_cast<std::uint64_t>(Int(h, "bodyBytes"));
  a.resumedFrom = static_cast<std::uint64_t>(Int(h, "resumedFrom"));
  // An absent key means false. A value that is not a boolean makes value() throw a JSON exception,
  // which ReadSession reports as damage at this line.
  a.toFile = h.value("toFile", false);
  if (auto body = h.find("body"); body != h.end()) {
    if (!body->is_string()) Damaged("its answer body is not a string");
    a.body = body->get<std::string>();
  }
  if (auto file = h.find("bodyFile"); file != h.end()) {
    if (!file->is_string()) Damaged("its answer body file is not a string");
    a.bodyFile = file->get<std::string>();
    // Joining with an absolute path drops the folder: "/rec" joined with "/x/y" gives "/x/y".
    // Hence the name itself is tested before the joined path is used. The test for ".." looks at
    // the whole text, so a name like "a..b" is refused as well.
    const stdfs::path where = stdfs::path(folder) / a.bodyFile;
    if (a.bodyFile.find("..") != std::string::npos || stdfs::path(a.bodyFile).is_absolute())
      Damaged(fmt::format("its body file '{}' is not a name inside the recording's folder", a.bodyFile));
    if (!platform::fs::FileExists(where.string()))
      Damaged(fmt::format("it names the body file '{}', which is missing", a.bodyFile));
    // A body that was streamed to a file stays on disk and only its name is passed on. Other
    // bodies are loaded here and replace any inline body the record also had.
    if (!a.toFile) {
      auto bytes = platform::fs::ReadFile(where.string());
      if (!bytes) Damaged(fmt::format("its body file '{}' cannot be read", a.bodyFile));
      a.body = std::move(*bytes);
    }
  }
  return a;
}

Header ReadHeader(const json& h, const std::string& path) {
  const std::string notSession = fmt::format(
      "'{}' is not a vstudio session file: its first line is not a session header (make one with "
      "'vstudio run --record FILE').",
      path);
  // The object test must come first, because value() throws on anything else.
  if (!h.is_object() || h.value("format", "") != kFormatName) throw Unreadable{notSession};
  auto version = h.find("version");
  if (version == h.end() || !version->is_number_integer()) Damaged("its header has no whole number 'version'");
  // Settled before the other fields are read, so that a file of version 2 is reported as too new
  // rather than as damaged for fields that may have changed.
  if (version->get<std::int64_t>() > kFormatVersion || version->get<std::int64_t>() < 1)
    throw Unreadable{
        fmt::format("The session file '{}' is of format version {}, which this vstudio does not read "
                    "(it reads version {}); replay it with the vstudio that wrote it ({}) or a newer one.",
                    path, version->get<std::int64_t>(), kFormatVersion, h.value("program", "unknown"))};
  Header header;
  header.program = Text(h, "program");
  header.source = Text(h, "source");
  auto settings = h.find("settings");
  if (settings == h.end() || !settings->is_object()) Damaged("its header has no object 'settings'");
  header.settings = *settings;
  auto seed = h.find("seed");
  // The parser stores non-negative integers as unsigned, so this takes the full 64-bit range,
  // which Int with its signed result could not return. A negative seed is refused.
  if (seed == h.end() || !seed->is_number_unsigned()) Damaged("its header has no seed");
  header.seed = seed->get<std::uint64_t>();
  header.utcOffset = static_cast<long>(Int(h, "utcOffset"));
  header.bodies = h.value("bodies", "");
  return header;
}

// The kind of a record is told by which key it has, and the first match in this order wins.
// Records keep their file order within each list.
void ReadEvent(const json& e, long number, Session& s) {
  if (!e.is_object()) Damaged("it is not a JSON object");
  // Must come before "f" is read, as the closing record has none.
  if (auto end = e.find("end"); end != e.end()) {
    s.ended = true;
    return;
  }
  const long f = static_cast<long>(Int(e, "f"));
  if (f < 0) Damaged("its frame is below 0");
  if (auto tick = e.find("tick"); tick != e.end()) {
    if (!tick->is_number()) Damaged("its tick is not a duration");
    const double seconds = tick->get<double>();
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kTickMax)
      Damaged(fmt::format("its tick of {:g} seconds is not a duration from 0 to {:g} seconds", seconds, kTickMax));
    // Frames count up from 1 without gaps or repeats: with 4 ticks stored, only f = 5 is accepted.
    // That keeps ticks[i] the length of frame i + 1. The cast is sound because negative frames
    // were refused above.
    if (static_cast<std::size_t>(f) != s.ticks.size() + 1)
      Damaged(fmt::format("frame {} begins after frame {}", f, s.ticks.size()));
    s.ticks.push_back(seconds);
  } else if (e.contains("line")) {
    s.lines.push_back({f, Text(e, "line"), number});
  } else if (e.contains("clock")) {
    // A second clock for the same frame replaces the first.
    s.clocks[f] = Int(e, "clock");
  } else if (e.contains("call")) {
    Call call{f, Text(e, "call"), {}};
    auto args = e.find("args");
    if (args == e.end() || !args->is_array()) Damaged("its call has no array 'args'");
    for (const json& a : *args) {
      if (!a.is_string()) Damaged("a call argument is not a string");
      call.args.push_back(a.get<std::string>());
    }
    s.calls.push_back(std::move(call));
  } else if (auto h = e.find("http"); h != e.end()) {
    s.answers.push_back(ReadAnswer(*h, f, s.folder));
  } else if (e.contains("done")) {
    // Ended work carries no text and an event carries its detail, even an empty one; this optional
    // is the only thing that tells the two apart in the shared list.
    s.completions.push_back({Text(e, "done"), static_cast<std::uint64_t>(Int(e, "n")), f, std::nullopt});
  } else if (e.contains("event")) {
    s.completions.push_back({Text(e, "event"), static_cast<std::uint64_t>(Int(e, "n")), f, Text(e, "detail")});
  } else {
    Damaged("it is no record this version knows");
  }
}

// Lines of a file, each read only as far as kLineMax, so that no line of a
// hostile file is ever held whole.
class LineReader {
 public:
  enum class Result { Line, Cut, End, TooLong };  // Cut: the last line lacks its newline

  explicit LineReader(std::istream& in) : in_(in) {}

  // The bytes from at_ to end_ are read but not yet handed out, and carry over to the next call.
  // For "ab\ncd" the calls give Line "ab", Cut "cd", then End. TooLong leaves the rest of the line
  // unread, so the caller must stop there.
  Result Next(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ == end_) {
        at_ = 0;
        // Reads from the stream buffer directly; a count of zero or below is taken as the end of
        // the file.
        end_ = static_cast<std::size_t>(std::max<std::streamsize>(in_.rdbuf()->sgetn(buffer_.data(), kChunk), 0));
        if (end_ == 0) return line.empty() ? Result::End : Result::Cut;
      }
      const char* from = buffer_.data() + at_;
      const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - at_));
      const std::size_t take = newline ? static_cast<std::size_t>(newline - from) : end_ - at_;
      // Tested before appending, so the line never grows past the limit even when it spans many
      // chunks. The newline is not counted: a line of exactly kLineMax bytes passes.
      if (line.size() + take > kLineMax) return Result::TooLong;
      line.append(from, take);
      at_ += take;
      if (newline) {
        ++at_;
        return Result::Line;
      }
    }
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  std::istream& in_;
  std::vector<char> buffer_ = std::vector<char>(kChunk);
  std::size_t at_ = 0, end_ = 0;
};

// The string values of the secret keys anywhere in a JSON tree.
void CollectSecrets(const json& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    for (const auto& [key, value] : j.items()) {
      const bool secret = std::find(std::begin(kSecretKeys), std::end(kSecretKeys), key) != std::end(kSecretKeys);
      // Only a string is taken as a secret. An object or array under a secret key is searched like
      // any other value.
      if (secret && value.is_string())
        out.push_back(value.get<std::string>());
      else
        CollectSecrets(value, out);
    }
  } else if (j.is_array()) {
    for (const json& value : j) CollectSecrets(value, out);
  }
}

}  // namespace

const char* OutcomeName(platform::HttpOutcome outcome) {
  for (auto [value, name] : kOutcomes)
    if (value == outcome) return name;
  // Reached for a value the table does not list; the name is one ReadAnswer accepts, so the record
  // stays readable.
  return "transport-error";
}

std::optional<Session> ReadSession(const std::string& path, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Session> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("The session file '{}' cannot be read.", path));
  Session s;
  s.folder = stdfs::path(path).parent_path().string();
  // A bare file name has no parent path, and body files are then looked up in the current
  // directory.
  if (s.folder.empty()) s.folder = ".";
  std::string text;
  long number = 0;
  LineReader reader(in);
  try {
    for (;;) {
      const LineReader::Result read = reader.Next(text);
      if (read == LineReader::Result::End) break;
      // Counted before anything can throw, so a fault names the line being read, from 1.
      ++number;
      if (read == LineReader::Result::TooLong)
        Damaged(fmt::format("it is longer than {} MiB", kLineMax / (1024 * 1024)));
      const bool cut = read == LineReader::Result::Cut;
      auto parsed = platform::json::Parse(text);
      if (!parsed) {
        if (number == 1)
          throw Unreadable{
              fmt::format("'{}' is not a vstudio session file: its first line is not a session header "
                          "(make one with 'vstudio run --record FILE').",
                          path)};
        // A cut last line is a fault only if it does not parse; a whole record that merely lacks
        // its newline is accepted.
        Damaged(cut ? "it is cut off (the run stopped while writing it)" : "it is not valid JSON");
      }
      if (number == 1) {
        s.header = ReadHeader(*parsed, path);
      } else {
        ReadEvent(*parsed, number, s);
      }
    }
  } catch (const Unreadable& u) {
    // Unreadable and Damage do not derive from std::exception, so each needs its own handler. The
    // last one catches what the JSON library throws.
    return fail(u.sentence);
  } catch (const Damage& d) {
    return fail(fmt::format("The session file '{}' is damaged: line {}: {}.", path, number, d.what));
  } catch (const std::exception& e) {
    return fail(fmt::format("The session file '{}' is damaged: line {}: {}.", path, number, e.what()));
  }
  if (number == 0) return fail(fmt::format("The session file '{}' is empty.", path));
  // A missing closing record is no error here; callers see it as ended being false.
  return s;
}

void Masker::Add(const std::string& secret) {
  // Mask works on plain text, so taking "null" as a secret would turn {"error":null} into invalid
  // JSON. "***" is a value already masked.
  if (secret.size() < kMinSecretBytes || secret == "***" || secret == "null") return;
  secrets_.insert(secret);
  // As it stands in a query or a form, too.
  const std::string escaped = platform::FormEncode({{"s", secret}}).substr(2);
  // The substr above removes the leading "s=" so that only the encoded value is left.
  if (escaped != secret) secrets_.insert(escaped);
}

std::string Masker::Mask(std::string text) const {
  for (const std::string& secret : secrets_) {
    // Resumes after the three stars just written, so a replacement is not searched again and the
    // loop ends. With the secret "abc", "xabcabc" becomes "x***abc", then the search goes on at 4
    // and gives "x******".
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

std::string Masker::MaskBody(std::string body) {
  if (!IsUtf8(body)) return body;
  // A body that is not JSON teaches the masker nothing new, but still gets both masking steps
  // below.
  if (auto parsed = platform::json::Parse(body)) {
    std::vector<std::string> found;
    CollectSecrets(*parsed, found);
    for (const std::string& secret : found) Add(secret);
  }
  return Mask(platform::json::MaskSecrets(body, {kSecretKeys[0], kSecretKeys[1], kSecretKeys[2]}));
}

std::string Masker::MaskLine(std::string_view line) {
  // Only a line whose argument names a token is written anew; every other
  // stays as the host sent it. The argument is launch JSON as text or, as a
  // host may send it, as an object.
  auto parsed = platform::json::Parse(line);
  if (parsed && parsed->is_object()) {
    if (auto arg = parsed->find("arg"); arg != parsed->end() && (arg->is_string() || arg->is_object())) {
      // Brings both forms to text, so that one path below handles them.
      const std::string text = arg->is_string() ? arg->get<std::string>() : platform::json::Dump(*arg);
      if (auto launch = platform::json::Parse(text); launch && launch->is_object()) {
        bool named = false;
        for (const char* key : {"token", "tokenKey"}) {
          if (auto v = launch->find(key); v != launch->end()) {
            // Set for a value of any type, while only strings can be added as secrets.
            named = true;
            if (v->is_string()) Add(v->get<std::string>());
          }
        }
        if (named) {
          std::string masked = platform::json::MaskSecrets(text, {"token", "tokenKey"});
          // The argument keeps the form it came in: text stays a string, an object is parsed back
          // into a tree.
          if (arg->is_string()) {
            *arg = std::move(masked);
          } else if (auto tree = platform::json::Parse(masked)) {
            *arg = std::move(*tree);
          }
          // Runs after the values were added, so a copy of the token elsewhere in the line is
          // masked as well.
          return Mask(platform::json::Dump(*parsed));
        }
      }
    }
    return Mask(std::string(line));
  }
  return Mask(platform::json::MaskSecrets(line, {"token", "tokenKey"}));
}

std::unique_ptr<SessionWriter> SessionWriter::Create(const std::string& path, std::string* error) {
  // The constructor is private, which make_unique cannot reach.
  std::unique_ptr<SessionWriter> w(new SessionWriter);
  // Its owner's alone, also when an earlier file of other rights is written over.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0 && ::fchmod(fd, 0600) == 0) w->file_ = ::fdopen(fd, "wb");
  if (!w->file_) {
    // Once fdopen succeeds the stream owns the descriptor and the destructor closes both; on this
    // path no stream exists, so it is closed by hand.
    if (fd >= 0) ::close(fd);
    if (error) *error = fmt::format("The session file '{}' cannot be created.", path);
    return nullptr;
  }
  const stdfs::path p(path);
  w->folder_ = p.parent_path().empty() ? "." : p.parent_path().string();
  // For "out/run.jsonl" the folder is "out" and the bodies go to "out/run.jsonl.bodies".
  w->bodiesName_ = p.filename().string() + ".bodies";
  std::error_code ec;
  stdfs::remove_all(stdfs::path(w->folder_) / w->bodiesName_, ec);  // bodies of an earlier recording
  return w;
}

SessionWriter::~SessionWriter() {
  if (file_) std::fclose(file_);
}

void SessionWriter::Write(const nlohmann::ordered_json& line) {
  // Without indentation the dump is a single line, and newlines inside strings are escaped, so one
  // record is one line as the reader expects. Invalid UTF-8 becomes replacement characters instead
  // of an exception, which matters for a binary body that had to stay inline.
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), file_);
}

bool SessionWriter::MakeBodiesFolder() const {
  const std::string folder = (stdfs::path(folder_) / bodiesName_).string();
  // An existing folder is fine, as this runs for each body kept. The chmod sets the rights
  // regardless of the umask or of what the folder had before.
  return (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && ::chmod(folder.c_str(), 0700) == 0;
}

std::string SessionWriter::KeepBody(std::uint64_t n, std::string_view bytes) {
  if (bytes.size() <= kInlineBodyMax && IsUtf8(bytes)) return "";
  // Relative to the session file's folder, as ReadAnswer resolves it, so file and folder can be
  // moved together. The request number keeps the names apart.
  const std::string name = fmt::format("{}/{}.bin", bodiesName_, n);
  const stdfs::path where = stdfs::path(folder_) / name;
  // Where the folder cannot take it, the body stays inline, as best it can.
  if (!MakeBodiesFolder() || !platform::fs::WriteFile(where.string(), bytes)) return "";
  return name;
}

std::string SessionWriter::KeepBodyFile(std::uint64_t n, const std::string& file) {
  const std::string name = fmt::format("{}/{}.bin", bodiesName_, n);
  const stdfs::path where = stdfs::path(folder_) / name;
  if (!MakeBodiesFolder()) return "";
  std::error_code ec;
  // Failure comes back in ec and is passed on as an empty name.
  stdfs::copy_file(file, where, stdfs::copy_options::overwrite_existing, ec);
  return ec ? "" : name;
}

// Write only fills the stdio buffer; this hands it to the system, so the lines so far survive if
// the process dies.
void SessionWriter::Flush() { std::fflush(file_); }

}  // namespace app::session
