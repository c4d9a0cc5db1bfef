#pragma once
// In-process stand-in for the backend: an HTTP server on 127.0.0.1 with a
// route table, per-route fault injection (delay, status, cut-off body, dropped
// connection, slow or stalled body, endless or oversized answer, redirect,
// no ranges) and a log of the requests it saw. Tests and the demo start it.
// Answers honour Range requests unless a fault says otherwise.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct Request {
  std::string method;
  std::string path;                            // decoded, without the query
  std::string query;                           // the raw query string, as sent (without the '?')
  std::string target;                          // as sent: path and query, still escaped
  std::map<std::string, std::string> headers;  // names as the client sent them
  std::map<std::string, std::string> form;     // query fields, then url-encoded body fields
  std::string body;
  int peerPort = -1;  // the client's port: requests sent on one connection share it

  std::string Header(std::string_view name) const;     // case-insensitive; "" when absent
  std::string FormValue(std::string_view name) const;  // "" when absent
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
};

using Handler = std::function<Response(const Request&)>;

struct Fault {
  int delayMs = 0;              // wait before answering; other requests go on meanwhile
  int status = 0;               // 0 = none; else answer this status with body "injected"
  int truncateTo = -1;          // send only the first N body bytes (Content-Length stays full), then close
  bool dropConnection = false;  // close the socket without any response
  int bytesPerSecond = 0;       // send the body at about this rate; 0 = at once
  int stallAfter = -1;          // send the first N body bytes, then keep the connection open and silent until Stop
  bool endless = false;         // answer 200 with a chunked body that never ends
  long long oversize = 0;       // answer 200 with this many filler bytes (Content-Length set), made as they are sent
  std::string redirectTo{};     // answer 307 (or `status`, when it is a 3xx) with this Location
  bool noRanges = false;        // ignore Range: always the whole body with 200
  std::optional<std::string> body{};  // answer 200 with this body instead of the route's (a malformed answer)
  int times = -1;                     // requests it applies to; -1 = all
  std::function<void()>
      atStall{};  // with stallAfter: called at the stall instead (it may block), then the rest is sent
};

class Simulator {
 public:
  Simulator();  // GET /health answers "ok"
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool Start(int port = 0);     // 0 picks a free port; false if it cannot listen
  void Stop();                  // also wakes delayed requests; safe to call twice
  int Port() const;             // valid after Start
  std::string BaseUrl() const;  // "http://127.0.0.1:PORT"

  // Exact routes win over prefix routes; among prefixes the longest wins.
  // Anything unmatched answers 404. Safe to call while running.
  void Route(std::string method, std::string path, Handler handler);
  void RoutePrefix(std::string method, std::string prefix, Handler handler);  // handler sees the full path

  // `path` matches exactly, or as a prefix at a '/' boundary ("/files"
  // covers "/files/a.zip"); the exact or longest key applies.
  void SetFault(const std::string& path, Fault fault);
  void ClearFaults();

  // Called on a server thread once each answer is sent (or the connection
  // dropped): the request and the status it got. Set before Start.
  void SetRequestLog(std::function<void(const Request&, int status)> log);

  std::vector<Request> Requests() const;  // every request received, in arrival order
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace backend
