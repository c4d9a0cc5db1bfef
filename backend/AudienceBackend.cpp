/*
 * Serves a studio room's comments and likes to the simulator's HTTP routes and invents audience
 * comments as time passes. A request first passes Refuse, which checks the room and its token, and
 * then reads or changes state kept per studio id under mutex_. Comments sit in comments_ in order
 * of arrival, while byTime_ indexes them by date and id for paged queries. No timer runs: List
 * calls RunAudience, which posts what has fallen due since the last look. Now, NowText, Store and
 * RunAudience take no lock themselves, so their callers hold mutex_; AddComment and Likes lock on
 * their own and must be called without it.
 */
#include <backend/AudienceBackend.h>

#include <backend/StudioBackend.h>

#include <platform/json/Json.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <ctime>

namespace backend {

namespace {

using nlohmann::json;

// Caps "perSecond" in a room's audience setup. Together with the one-minute catch-up below, a room
// at this rate adds about 60,000 comments in a single look.
constexpr double kMostPerSecond = 1000;
constexpr auto kCatchUp = std::chrono::minutes(1);

Response JsonAnswer(int status, const json& body) { return Response{status, platform::json::Dump(body)}; }

Response BadRequest(const std::string& why) {
  return JsonAnswer(400, {{"status", 400}, {"msg", why}, {"data", nullptr}});
}

// "yyyy-MM-dd HH:mm:ss", which also orders as text.
bool IsTimeText(const std::string& s) {
  // A 'd' stands for any digit and other characters must match themselves. Only the shape is
  // tested, so "2024-99-99 00:00:00" passes too. The length check subtracts the terminating null
  // that sizeof counts.
  static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (s.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(s[i])) != 0;
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return false;
  }
  return true;
}

// Gives local time in whole seconds, so comments less than a second apart can share a text; their
// ids then decide the order.
std::string TimeText(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Accepts plain decimal digits that fill the whole string. Empty text, "12x", "+5", a value too
// large for int, and "0" or "-3" all give nullopt.
std::optional<int> PositiveNumber(const std::string& s) {
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value < 1) return std::nullopt;
  return value;
}

json CommentJson(const StoredComment& c) {
  // Every key of the viewer's comment record.
  return {{"areaId", 1},
          {"content", c.content},
          {"createDate", c.createDate},
          {"createId", c.userId},
          {"examineStatus", "1"},
          {"headImg", ""},
          {"id", c.id},
          {"isFine", c.isFine},
          {"remark", ""},
          {"sequence", c.id},
          {"status", "1"},
          {"studioId", c.studioId},
          {"updateDate", c.createDate},
          {"updateId", c.userId},
          {"userId", c.userId},
          {"userName", c.userName}};
}

}  // namespace

// Reads the whole room into locals before touching any member, so a bad entry leaves the backend
// unchanged. With apply false it stops after the checks. The error pointer may be null.
bool AudienceBackend::LoadRoom(const std::string& roomId, const json& room, std::string* error, bool apply) {
  namespace pj = platform::json;
  auto fail = [&](std::string why) {
    if (error) *error = "room '" + roomId + "' " + why;
    return false;
  };
  std::vector<StoredComment> seeded;
  // A missing key is fine and skips the block, but a key that is there with the wrong type is an
  // error. "likes" and "audience" below follow the same rule.
  if (auto list = pj::GetArray(room, "comments"); list.state != pj::FieldState::Absent) {
    if (!list.Present()) return fail("needs \"comments\" as a list.");
    for (const json& item : *list.value) {
      auto content = pj::GetString(item, "content");
      if (!content.Present()) return fail("has a comment without a \"content\" string.");
      StoredComment c;
      c.studioId = roomId;
      c.content = content.value;
      c.userName = pj::GetString(item, "userName").value;
      c.userId = pj::GetString(item, "userId").value;
      c.createDate = pj::GetString(item, "createDate").value;
      // Filled in here because AddComment would stamp an empty date with the current time, and a
      // seeded comment would then move with each start.
      if (c.createDate.empty()) c.createDate = "2024-05-20 10:00:00";
      if (!IsTimeText(c.createDate)) return fail("has a comment whose \"createDate\" is not yyyy-MM-dd HH:mm:ss.");
      seeded.push_back(std::move(c));
    }
  }
  std::map<std::string, int> likes;
  if (auto l = pj::GetObject(room, "likes"); l.state != pj::FieldState::Absent) {
    if (!l.Present()) return fail("needs \"likes\" as an object of viewer ids and counts.");
    for (const auto& [viewer, count] : l.value->items()) {
      if (!count.is_number_integer()) return fail("has a like count for '" + viewer + "' that is not a whole number.");
      likes[viewer] = count.get<int>();
    }
  }
  std::optional<LiveAudience> audience;
  if (auto a = pj::GetObject(room, "audience"); a.state != pj::FieldState::Absent) {
    if (!a.Present()) return fail("needs \"audience\" as an object.");
    LiveAudience live;
    const json& setup = *a.value;
    // Both keys set the same field, live.every, in seconds: "perSecond" 4 is stored as 0.25. With
    // neither, the default of LiveAudience stays.
    if (setup.contains("every") && setup.contains("perSecond"))
      return fail("gives its audience both \"every\" and \"perSecond\"; keep one.");
    if (auto every = setup.find("every"); every != setup.end()) {
      if (!every->is_number() || every->get<double>() <= 0) return fail("needs a positive \"every\" for its audience.");
      live.every = every->get<double>();
    }
    if (auto rate = setup.find("perSecond"); rate != setup.end()) {
      if (!rate->is_number() || rate->get<double>() <= 0 || rate->get<double>() > kMostPerSecond)
        return fail("needs \"perSecond\" from above 0 to " + std::to_string(static_cast<int>(kMostPerSecond)) +
                    " for its audience.");
      live.every = 1 / rate->get<double>();
    }
    if (auto name = pj::GetString(setup, "userName"); name.Present()) live.userName = name.value;
    // Fails on a missing key, a wrong type, an empty list or an entry that is not a string. The
    // list must not be empty because NextText takes a remainder by its size.
    auto strings = [&](const char* key, std::vector<std::string>& out) {
      auto list = pj::GetArray(setup, key);
      if (!list.Present() || list.value->empty()) return false;
      for (const json& t : *list.value) {
        if (!t.is_string()) return false;
        out.push_back(t.get<std::string>());
      }
      return true;
    };
    if (!strings("texts", live.texts)) return fail("needs a list of \"texts\" strings for its audience.");
    if (auto seed = setup.find("seed"); seed != setup.end()) {
      // The range is tested on the 64-bit value, since reading it straight into 32 bits would turn
      // 4294967296 into 0.
      if (!seed->is_number_integer() || seed->get<std::int64_t>() < 0 || seed->get<std::int64_t>() > UINT32_MAX)
        return fail("needs \"seed\" as a whole number from 0 to 4294967295 for its audience.");
      live.seed = seed->get<std::uint32_t>();
    }
    // Either key demands the other as well as a seed, because without a seed NextText just rotates
    // through the texts and ignores the repeats.
    if (setup.contains("repeats") || setup.contains("repeatShare")) {
      if (!live.seed) return fail("draws \"repeats\" only with a \"seed\" for its audience.");
      if (!strings("repeats", live.repeats)) return fail("needs a list of \"repeats\" strings for its audience.");
      auto share = setup.find("repeatShare");
      if (share == setup.end() || !share->is_number() || share->get<double>() < 0 || share->get<double>() > 1)
        return fail("needs \"repeatShare\" from 0 to 1 with its \"repeats\".");
      live.repeatShare = share->get<double>();
    }
    audience = std::move(live);
  }
  if (!apply) return true;
  // This loop has to run before the lock below is taken, as AddComment locks mutex_ itself.
  for (StoredComment& c : seeded) AddComment(std::move(c));
  std::lock_guard lock(mutex_);
  // Likes are merged viewer by viewer, while an audience replaces the room's earlier one whole,
  // including its schedule and its place in the random sequence.
  for (auto& [viewer, count] : likes) likes_[roomId][viewer] = count;
  if (audience) audiences_.insert_or_assign(roomId, Audience(std::move(*audience)));
  return true;
}

// The handlers capture this, so the backend must outlive any simulator that can still call them.
void AudienceBackend::Install(Simulator& simulator) {
  simulator.Route("GET", kCommentListPath, [this](const Request& r) { return List(r); });
  simulator.Route("POST", kCommentSavePath, [this](const Request& r) { return Save(r); });
  simulator.Route("POST", kFabulousStatePath, [this](const Request& r) { return LikeState(r); });
  simulator.Route("POST", kFabulousSavePath, [this](const Request& r) { return Like(r, true); });
  simulator.Route("POST", kFabulousCancelPath, [this](const Request& r) { return Like(r, false); });
}

void AudienceBackend::SetClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

// Reads clock_ without locking; the caller holds mutex_, which also means the clock function runs
// under that lock. An empty clock_ falls back to system time.
std::chrono::system_clock::time_point AudienceBackend::Now() const {
  return clock_ ? clock_() : std::chrono::system_clock::now();
}

std::string AudienceBackend::NowText() const { return TimeText(Now()); }

// Id 0 asks for the next free id. A given id pushes the counter past itself but never back: with
// nextId_ at 5, id 9 moves it to 10, while id 3 leaves it at 5.
std::int64_t AudienceBackend::AddComment(StoredComment comment) {
  std::lock_guard lock(mutex_);
  if (comment.id == 0) comment.id = nextId_;
  nextId_ = std::max(nextId_, comment.id + 1);
  if (comment.createDate.empty()) comment.createDate = NowText();
  const std::int64_t id = comment.id;
  Store(std::move(comment));
  return id;
}

void AudienceBackend::Store(StoredComment comment) {
  // The index stored is the position the comment is about to take, so this must come before the
  // push_back. Entries in comments_ have to keep their positions for the index to stay right.
  byTime_[comment.studioId].emplace(TimeKey{comment.createDate, comment.id}, comments_.size());
  comments_.push_back(std::move(comment));
}

// Returns copies in order of arrival, not of date, and does not run the audience first.
std::vector<StoredComment> AudienceBackend::Comments(const std::string& studioId) const {
  std::lock_guard lock(mutex_);
  std::vector<StoredComment> out;
  for (const StoredComment& c : comments_)
    if (c.studioId == studioId) out.push_back(c);
  return out;
}

void AudienceBackend::SetLikes(const std::string& studioId, const std::string& userId, int count) {
  std::lock_guard lock(mutex_);
  likes_[studioId][userId] = count;
}

// Looks up with find, so asking about an unknown room or viewer gives 0 without creating an entry.
int AudienceBackend::Likes(const std::string& studioId, const std::string& userId) const {
  std::lock_guard lock(mutex_);
  auto room = likes_.find(studioId);
  if (room == likes_.end()) return 0;
  auto it = room->second.find(userId);
  return it == room->second.end() ? 0 : it->second;
}

// Checks nothing in the setup; RunAudience does nothing for an audience with empty texts or a step
// of zero or less.
void AudienceBackend::SetAudience(const std::string& studioId, LiveAudience audience) {
  std::lock_guard lock(mutex_);
  audiences_.insert_or_assign(studioId, Audience(std::move(audience)));
}

// An empty result means the request may go on. An unknown room is answered with HTTP 200 and 404
// in the body, a bad token with HTTP 401. Header names are compared without regard to case, and an
// absent header is refused by itself, whatever the value comparison would give.
std::optional<Response> AudienceBackend::Refuse(const Request& request) const {
  auto room = rooms_.GetRoom(request.FormValue("studioId"));
  if (!room) return JsonAnswer(200, {{"status", 404}, {"msg", "room not found"}, {"count", 0}, {"data", nullptr}});
  const bool sent = std::any_of(request.headers.begin(), request.headers.end(), [&](const auto& h) {
    return h.first.size() == room->tokenHeader.size() &&
           std::equal(h.first.begin(), h.first.end(), room->tokenHeader.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
  if (!sent || request.Header(room->tokenHeader) != room->token)
    return JsonAnswer(401, {{"status", 401}, {"msg", "unauthorized"}});
  return std::nullopt;
}

// Needs mutex_ held. With "every" at 2, a first look at 10:00:00 posts nothing and sets next to
// 10:00:02; a look at 10:00:05 then posts comments dated 10:00:02 and 10:00:04 and leaves next at
// 10:00:06.
void AudienceBackend::RunAudience(const std::string& studioId) {
  auto it = audiences_.find(studioId);
  if (it == audiences_.end() || it->second.setup.texts.empty()) return;
  Audience& a = it->second;
  const auto now = Now();
  const auto step =
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(a.setup.every));
  // A tiny interval can truncate to zero clock ticks, and the loop below would then never move
  // forward.
  if (step <= std::chrono::system_clock::duration::zero()) return;
  if (!a.next) a.next = now + step;  // no backlog before the first look
  // A look after a long pause catches up the last minute only.
  if (*a.next < now - kCatchUp) *a.next += (now - kCatchUp - *a.next) / step * step;
  for (; *a.next <= now; *a.next += step) {
    StoredComment c;
    // Takes the id and calls Store directly because AddComment would lock mutex_ again. The date
    // is the moment the comment was due, not the time of the look.
    c.id = nextId_++;
    c.studioId = studioId;
    c.userId = "audience";
    c.userName = a.setup.userName;
    c.content = a.NextText();
    c.createDate = TimeText(*a.next);
    Store(std::move(c));
  }
}

const std::string& AudienceBackend::Audience::NextText() {
  const std::size_t n = posted++;
  if (!setup.seed) return setup.texts[n % setup.texts.size()];
  // Drawn by hand from the generator's words: the standard distributions
  // differ between libraries, and a seed must give the same room everywhere.
  const double share = static_cast<double>(draw()) / 4294967296.0;
  const std::vector<std::string>& from =
      !setup.repeats.empty() && share < setup.repeatShare ? setup.repeats : setup.texts;
  return from[draw() % from.size()];
}

Response AudienceBackend::List(const Request& request) {
  if (auto refused = Refuse(request)) return *refused;
  const std::string studioId = request.FormValue("studioId");
  const std::string start = request.FormValue("startTime"), end = request.FormValue("endTime");
  if (!IsTimeText(start) || !IsTimeText(end)) return BadRequest("startTime and endTime must be yyyy-MM-dd HH:mm:ss");
  auto page = PositiveNumber(request.FormValue("pageNumber"));
  auto size = PositiveNumber(request.FormValue("pageSize"));
  if (!page || !size) return BadRequest("pageNumber and pageSize must be whole numbers from 1");
  std::lock_guard lock(mutex_);
  // Runs before the query so that comments due by now are counted and listed in this answer.
  RunAudience(studioId);
  json list = json::array();
  std::size_t total = 0;
  // The start <= end test matters: with the bounds reversed, the iterator could begin beyond last
  // and the loop would run past the end of the index.
  if (auto room = byTime_.find(studioId); room != byTime_.end() && start <= end) {
    const auto& ordered = room->second;
    // The extreme ids make both ends inclusive, taking in comments dated exactly start or end
    // whatever their id.
    auto it = ordered.lower_bound(TimeKey{start, INT64_MIN});
    const auto last = ordered.upper_bound(TimeKey{end, INT64_MAX});
    // Page 2 with size 20 covers positions 20 to 39. The factors are widened before multiplying so
    // that large page numbers do not overflow int. The loop goes on after the page is full in
    // order to count the total.
    const std::size_t from = static_cast<std::size_t>(*page - 1) * static_cast<std::size_t>(*size);
    const std::size_t to = from + static_cast<std::size_t>(*size);
    for (; it != last; ++it, ++total)
      if (total >= from && total < to) list.push_back(CommentJson(comments_[it->second]));
  }
  // This is the number of comments on the page, while total covers the whole time range.
  const auto count = list.size();
  return JsonAnswer(
      200,
      {{"status", 200}, {"msg", "success"}, {"count", count}, {"data", {{"total", total}, {"list", std::move(list)}}}});
}

Response AudienceBackend::Save(const Request& request) {
  if (auto refused = Refuse(request)) return *refused;
  // Only the presence of the field is required; an empty content is stored. The date is left empty
  // for AddComment to fill in.
  if (request.form.find("content") == request.form.end()) return BadRequest("content is required");
  StoredComment c;
  c.studioId = request.FormValue("studioId");
  c.userId = request.FormValue("userId");
  c.userName = request.FormValue("userName");
  c.content = request.FormValue("content");
  c.isFine = request.FormValue("isFine");
  const std::int64_t id = AddComment(std::move(c));
  return JsonAnswer(200, {{"status", 200}, {"msg", "success"}, {"data", {{"id", id}}}});
}

Response AudienceBackend::LikeState(const Request& request) const {
  if (auto refused = Refuse(request)) return *refused;
  auto room = rooms_.GetRoom(request.FormValue("studioId"));
  // Counts this viewer's own likes in the room, not those of the whole room.
  const int count = Likes(request.FormValue("studioId"), request.FormValue("userId"));
  return JsonAnswer(200,
                    {{"status", 200},
                     {"msg", "success"},
                     {"count", count},
                     {"data", {{"tokenValue", room->token}, {"tokenLabel", room->tokenHeader}, {"expireTime", 7200}}}});
}

Response AudienceBackend::Like(const Request& request, bool like) {
  if (auto refused = Refuse(request)) return *refused;
  std::lock_guard lock(mutex_);
  int& count = likes_[request.FormValue("studioId")][request.FormValue("userId")];
  // Cancelling clears the viewer's count rather than taking one off: after three likes a fourth
  // gives 4, and a cancel gives 0. A viewer not seen before starts from 0 through the map's
  // operator[].
  count = like ? count + 1 : 0;
  return JsonAnswer(200, {{"status", 200}, {"msg", "success"}, {"count", count}});
}

}  // namespace backend
