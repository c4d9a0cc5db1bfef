#pragma once
// The session file: what came into one run of the runtime, frame by frame,
// so that the run can be replayed without its host, its backend or its clock.
// JSON lines, UTF-8; the README documents the format for people.
//
//   {"format":"vstudio-session","version":1,"program":"vstudio 0.1.0","source":"run",
//    "settings":{...},"seed":N,"utcOffset":SECONDS,"bodies":"FILE.bodies"}
//   {"f":0,"line":"{\"object\":\"LoadScene\",...}"}       an inbound line, after frame f
//   {"f":1,"tick":0.0166}                                  frame f begins, lasting tick s
//   {"f":1,"clock":NANOSECONDS}                            the wall clock of frame f
//   {"f":1,"call":"UnityAndroidAwake","args":["..."]}      a host call
//   {"f":9,"http":{"n":1,"method":"POST","url":"...",...}} a network answer, seen from frame f
//   {"f":30,"done":"unpack","n":1}                         off-thread work seen ended
//   {"f":31,"event":"video","n":1,"detail":"open"}         an off-thread event
//   {"end":{"frames":N,"calls":M}}                         a clean stop
//
// Secrets never reach the file: the launch's token values, the settings'
// speech token, tokens in answers and every later sight of those values read
// "***". The file and its bodies are its owner's alone (0600, 0700).
//
// A reader trusts no file: a line is at most kLineMax bytes and a tick is a
// duration from 0 to kTickMax seconds, or the file is damaged at that line.

#include <platform/http/HttpClient.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app::session {

inline constexpr char kFormatName[] = "vstudio-session";
inline constexpr int kFormatVersion = 1;
// Holds any line a run with the default input line limit (4 MiB) can record,
// even escaped sixfold.
inline constexpr std::size_t kLineMax = 32 * 1024 * 1024;
// Far above the longest frame a driver lets pass (a third of a second), far
// below a wait nobody would sit through.
inline constexpr double kTickMax = 5.0;

struct Header {
  std::string program;      // the vstudio that wrote it
  std::string source;       // "run", "demo" or "capi"
  nlohmann::json settings;  // the run's settings, secrets masked
  std::uint64_t seed = 0;   // of the engine's random numbers
  long utcOffset = 0;       // seconds east of UTC that local times were made with
  std::string bodies;       // folder of kept answer bodies, beside the file
};

struct Answer {
  std::uint64_t n = 0;             // the request's place among all started, from 1
  std::string method, url;         // secrets masked
  long startFrame = 0, frame = 0;  // started in / first seen in
  platform::HttpOutcome outcome = platform::HttpOutcome::TransportError;
  long status = 0;
  std::string error;
  std::uint64_t bodyBytes = 0, resumedFrom = 0;
  bool toFile = false;   // the request streamed its body into a file
  std::string bodyFile;  // the body kept beside the session file; empty: inline
  std::string body;      // inline body (filled from bodyFile when read, unless toFile)
};

struct Completion {
  std::string kind;
  std::uint64_t n = 0;
  long frame = 0;
  std::optional<std::string> event;  // set for events; none for work that ended
};

struct Call {
  long frame = 0;
  std::string method;
  std::vector<std::string> args;
  bool operator==(const Call&) const = default;
};

struct Line {
  long frame = 0;  // dispatched after this frame (0: before the first)
  std::string text;
  long number = 0;  // its line in the file, for messages
};

struct Session {
  Header header;
  std::vector<double> ticks;  // ticks[i]: the duration of frame i + 1
  std::vector<Line> lines;
  std::map<long, std::int64_t> clocks;  // frame -> nanoseconds since the epoch
  std::vector<Answer> answers;
  std::vector<Completion> completions;
  std::vector<Call> calls;
  bool ended = false;  // the closing line is there
  std::string folder;  // where the file is, for body files
};

// nullopt with one sentence naming the file and the line in *error.
[[nodiscard]] std::optional<Session> ReadSession(const std::string& path, std::string* error);

// Replaces every secret value it has been told of by "***".
class Masker {
 public:
  void Add(const std::string& secret);  // values of fewer than 3 bytes are too common to mask
  [[nodiscard]] std::string Mask(std::string text) const;
  // An inbound line with the launch JSON's "token" and "tokenKey" masked;
  // their values are added first, so their later sights go too.
  [[nodiscard]] std::string MaskLine(std::string_view line);
  // An answer body: text has its "token", "tokenKey" and "tokenValue" values
  // and every known secret masked, and those values are added first; other
  // bytes (pictures, archives) are kept as they are.
  [[nodiscard]] std::string MaskBody(std::string body);

 private:
  std::set<std::string> secrets_;
};

// Appends a session file line by line; bodies go into the folder beside it.
class SessionWriter {
 public:
  // nullptr with a sentence in *error when the file cannot be created.
  static std::unique_ptr<SessionWriter> Create(const std::string& path, std::string* error);
  ~SessionWriter();

  void Write(const nlohmann::ordered_json& line);
  // Keeps a body beside the file, from memory (unless it is short UTF-8 text,
  // which stays inline) or copied from a file; returns its name relative to
  // the session file's folder, empty for inline.
  std::string KeepBody(std::uint64_t n, std::string_view bytes);
  std::string KeepBodyFile(std::uint64_t n, const std::string& file);
  void Flush();
  const std::string& bodiesName() const { return bodiesName_; }

 private:
  SessionWriter() = default;
  bool MakeBodiesFolder() const;  // beside the file, 0700
  std::FILE* file_ = nullptr;
  std::string folder_, bodiesName_;
};

[[nodiscard]] const char* OutcomeName(platform::HttpOutcome outcome);

}  // namespace app::session
