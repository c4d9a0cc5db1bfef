#pragma once
// The audience calls of the viewer's backend: comments and likes of a room.
// Every call names the room by its "studioId" field and must carry that
// room's token header, as the room descriptor call does: a missing or wrong
// one gets 401, an unknown room HTTP 200 with {"status":404,...,"data":null}.
//
// GET /core-lumo/api/comment/list?userId=&userName=&studioId=&startTime=&endTime=&pageNumber=&pageSize=
//   the room's comments whose createDate lies in [startTime, endTime] (both
//   "yyyy-MM-dd HH:mm:ss", both ends included), ordered by createDate then
//   id, page pageNumber (from 1) of pageSize: {"status":200,"msg":"success",
//   "count":N,"data":{"total":T,"list":[comment, ...]}}, each comment with
//   every key of the viewer's comment record. Bad times or page numbers: 400.
// POST /core-lumo/api/comment/save (form userId, userName, studioId, content,
//   isFine): stores the comment with the next id, created now by the
//   backend's clock; answers {"status":200,"msg":"success","data":{"id":N}}.
// POST /core-lumo/api/fabulous/selectIsFabulous (form userId, userName,
//   studioId): {"status":200,"msg":"success","count":likes of that viewer,
//   "data":{"tokenValue":...,"tokenLabel":...,"expireTime":...}}.
// POST /core-lumo/api/fabulous/webSave: one more like; .../cancel: none left.
//   Both answer {"status":200,"msg":"success","count":likes now}.
//
// A room of the rooms file may seed them:
//   "comments": [{"content": "...", "userName": "...", "createDate": "..."}],
//   "likes": {"viewer-id": 1},
//   "audience": {"every": 3, "userName": "观众", "texts": ["...", "..."]}
// A live audience posts the next of its texts every `every` seconds of the
// backend's clock, counted from the first comment list call of the room, so
// a running barrage always has something new. A busy room gives a rate and
// a seed instead:
//   "audience": {"perSecond": 160, "seed": 7, "texts": [...],
//                "repeats": ["666", "哈哈哈"], "repeatShare": 0.3}
// Each comment's text is then drawn from the texts by a generator seeded
// with `seed`, so the same file gives the same comments in every run; a
// `repeatShare` of them are drawn from `repeats` instead, the short words a
// crowd types again and again. A look after a long pause catches up at most
// the last minute of the audience.

#include <backend/Simulator.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace backend {

inline constexpr char kCommentListPath[] = "/core-lumo/api/comment/list";
inline constexpr char kCommentSavePath[] = "/core-lumo/api/comment/save";
inline constexpr char kFabulousStatePath[] = "/core-lumo/api/fabulous/selectIsFabulous";
inline constexpr char kFabulousSavePath[] = "/core-lumo/api/fabulous/webSave";
inline constexpr char kFabulousCancelPath[] = "/core-lumo/api/fabulous/cancel";

class StudioBackend;

struct StoredComment {
  std::int64_t id = 0;
  std::string studioId, userId, userName, content, createDate, isFine = "0";
};

struct LiveAudience {
  double every = 3;  // seconds between two comments
  std::string userName = "观众";
  std::vector<std::string> texts;
  std::optional<std::uint32_t> seed = std::nullopt;  // none: the texts in turn
  std::vector<std::string> repeats = {};             // drawn with a seed only
  double repeatShare = 0;                            // of the comments, from 0 to 1
};

class AudienceBackend {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit AudienceBackend(const StudioBackend& rooms) : rooms_(rooms) {}
  AudienceBackend(const AudienceBackend&) = delete;
  AudienceBackend& operator=(const AudienceBackend&) = delete;

  // Reads the seeds of one room entry of a rooms file and, with `apply`,
  // keeps them; false with a reason when they are malformed (nothing is kept then).
  bool LoadRoom(const std::string& roomId, const nlohmann::json& room, std::string* error, bool apply = true);
  void Install(Simulator& simulator);

  // Test and demo controls; safe while the simulator runs.
  void SetClock(Clock clock);                      // the backend's now; the system clock by default
  std::int64_t AddComment(StoredComment comment);  // id 0 takes the next one; returns the id
  std::vector<StoredComment> Comments(const std::string& studioId) const;
  void SetLikes(const std::string& studioId, const std::string& userId, int count);
  int Likes(const std::string& studioId, const std::string& userId) const;
  void SetAudience(const std::string& studioId, LiveAudience audience);

 private:
  Response List(const Request& request);
  Response Save(const Request& request);
  Response LikeState(const Request& request) const;
  Response Like(const Request& request, bool like);
  // 401 or the unknown room's answer when the request may not go on.
  std::optional<Response> Refuse(const Request& request) const;
  std::chrono::system_clock::time_point Now() const;
  std::string NowText() const;
  void RunAudience(const std::string& studioId);  // under the lock

  struct Audience {
    explicit Audience(LiveAudience s) : setup(std::move(s)), draw(setup.seed.value_or(0)) {}
    LiveAudience setup;
    std::optional<std::chrono::system_clock::time_point> next;  // the next comment's time
    std::size_t posted = 0;
    std::mt19937 draw;  // the same sequence on every standard library
    const std::string& NextText();
  };
  // A room's comments in list order, (createDate, id) -> index in comments_,
  // so a page of a window costs the window, not every comment ever stored.
  using TimeKey = std::pair<std::string, std::int64_t>;
  void Store(StoredComment comment);  // under the lock

  const StudioBackend& rooms_;
  mutable std::mutex mutex_;
  Clock clock_;
  std::int64_t nextId_ = 1;
  std::vector<StoredComment> comments_;
  std::map<std::string, std::map<std::string, int>> likes_;            // studio -> viewer -> likes
  std::map<std::string, std::multimap<TimeKey, std::size_t>> byTime_;  // studio -> its comments in list order
  std::map<std::string, Audience> audiences_;
};

}  // namespace backend
