/*
 * Runs an HTTP server on the loopback address that answers from its own route table and misbehaves
 * on request. The HTTP library sends every method and path to one function, which records the
 * request, takes a matching fault, waits out its delay, and then either produces a broken answer
 * or runs the route's handler. Worker threads share the tables, the request list and a stop flag
 * under one mutex, and a condition variable tied to it lets delays, stalls and paced bodies end as
 * soon as the server stops. Starting clears that flag; stopping sets it before it joins the server
 * thread.
 */
#include <backend/Simulator.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace backend {

namespace {

constexpr const char* kHost = "127.0.0.1";
// A kept connection also holds its worker while idle, so more than this many open connections
// leave later ones waiting for a thread.
constexpr int kWorkerThreads = 32;  // delayed requests each hold one
// As a production server keeps a connection: httplib's own default closes it
// after five requests, so a client polling pages reconnects every few pages.
// The idle limit outlasts the runtime's slowest poll (7 s).
constexpr std::size_t kKeepAliveRequests = 1000;
constexpr time_t kKeepAliveSeconds = 15;

// The size check must come first, because std::equal reads as many characters of b as a has. The
// casts keep bytes above 127 from reaching tolower as negative values, which is undefined.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Returns -1 for anything that is not a hex digit, which FormDecode uses to tell an escape from a
// plain percent sign.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes byte by byte, so a multi-byte UTF-8 character comes back together from its separate
// escapes. "a%2Fb+c" gives "a/b c", as 2 * 16 + 15 = 47 is '/'. A percent sign without two hex
// digits after it stays as it is: "100%" and "%zz" pass unchanged.
std::string FormDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at '&' and then at the first '=' only, before decoding, so escaped separators stay inside
// a value. "a=1&b&&a=2=3" leaves b empty, skips the empty pair and ends with a as "2=3": a later
// field overwrites an earlier one of the same name.
void ParseForm(std::string_view text, std::map<std::string, std::string>& into) {
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name = FormDecode(pair.substr(0, eq));
    into[name] = eq == std::string_view::npos ? std::string{} : FormDecode(pair.substr(eq + 1));
  }
}

// httplib keeps connection sockets to itself. To drop a connection (or all of
// them on Stop, rather than wait out keep-alive) we find server-side sockets
// by address and shut them down; httplib then fails its next read or write
// and closes the socket as usual. remotePort < 0 matches every connection.
int ShutdownConnections(int localPort, int remotePort) {
  // Every open descriptor of the process is listed here; "." and ".." drop out because they are
  // not numbers, and files drop out when getsockname fails.
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long number = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    int fd = static_cast<int>(number);
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    // Matching on the local port spares a client living in the same process: its end of the
    // connection has the server's port as the peer, not as the local port.
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != localPort) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;  // the listener
    if (remotePort >= 0 && ntohs(peer.sin_port) != remotePort) continue;
    // Only shut down, not closed: httplib still owns the descriptor, and closing it here would let
    // its number be reused before httplib closes it again.
    if (::shutdown(fd, SHUT_RDWR) == 0) ++count;
    if (remotePort >= 0) break;
  }
  closedir(dir);
  return count;
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  // The map orders names case-sensitively, so a find would miss "content-type" when the client
  // sent "Content-Type"; hence the scan.
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

std::string Request::FormValue(std::string_view name) const {
  auto it = form.find(std::string(name));
  return it == form.end() ? std::string{} : it->second;
}

struct Simulator::Impl {
  struct PrefixRoute {
    std::string method;
    std::string prefix;
    Handler handler;
  };

  httplib::Server server;
  std::thread thread;
  std::atomic<int> port{0};

  // Guards all the members below, and is the mutex that waits on `wake` release while they sleep.
  // It is not recursive, so handlers and callbacks are run without it and may call back into the
  // simulator.
  mutable std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<PrefixRoute> prefixRoutes;
  std::map<std::string, Fault> faults;
  std::vector<Request> requests;

  // Takes the lock itself, so it must not be called with the mutex held; the filler providers poll
  // it between blocks.
  bool Stopping() const {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Used for the stored request and again for the log callback. If a header is sent twice under
  // the same spelling, emplace keeps the first.
  static Request Convert(const httplib::Request& in) {
    Request out;
    out.method = in.method;
    out.path = in.path;
    out.target = in.target;
    out.body = in.body;
    out.peerPort = in.remote_port;
    for (const auto& [name, value] : in.headers) {
      // httplib files the peer's address among the headers; it was not sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      out.headers.emplace(name, value);
    }
    // The query is cut from the raw target and parsed before the body, so a body field replaces a
    // query field of the same name.
    if (auto q = in.target.find('?'); q != std::string::npos) {
      out.query = in.target.substr(q + 1);
      ParseForm(out.query, out.form);
    }
    if (StartsWithIgnoreCase(in.get_header_value("Content-Type"), "application/x-www-form-urlencoded"))
      ParseForm(in.body, out.form);
    return out;
  }

  // With key "/files", "/files/a.zip" matches because the character after the key is '/', while
  // "/filesystem" does not. A key ending in '/' has its boundary already. When the key is longer
  // than the path, compare is non-zero, so the index below stays in range.
  static bool FaultCovers(const std::string& key, const std::string& path) {
    if (key == path) return true;
    if (key.empty() || path.compare(0, key.size(), key) != 0) return false;
    return key.back() == '/' || path[key.size()] == '/';
  }

  // Picks the fault for this path and uses up one of its times.
  std::optional<Fault> TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    auto best = faults.end();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (FaultCovers(it->first, path) && (best == faults.end() || it->first.size() > best->first.size())) best = it;
    }
    if (best == faults.end()) return std::nullopt;
    Fault fault = best->second;
    // A positive count goes down and the fault is removed at zero; a negative one is never
    // touched. The count belongs to the key, so all paths under a prefix draw on the same one. The
    // copy above is needed because the erase destroys the entry.
    if (best->second.times > 0 && --best->second.times == 0) faults.erase(best);
    return fault;
  }

  // Returns a copy, so the handler runs outside the lock and stays valid if its route is replaced
  // meanwhile. Unlike faults, prefixes here are plain text with no '/' boundary: "/a" also matches
  // "/ab".
  Handler FindHandler(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex);
    if (auto it = routes.find({method, path}); it != routes.end()) return it->second;
    const PrefixRoute* best = nullptr;
    for (const auto& route : prefixRoutes) {
      if (route.method == method && path.compare(0, route.prefix.size(), route.prefix) == 0 &&
          (best == nullptr || route.prefix.size() > best->prefix.size()))
        best = &route;
    }
    return best != nullptr ? best->handler : Handler{};
  }

  Response Dispatch(const Request& request) const {
    // HEAD is served by the GET route; httplib leaves out the body.
    Handler handler = FindHandler(request.method == "HEAD" ? "GET" : request.method, request.path);
    if (!handler) return Response{404, "Not found", "text/plain; charset=utf-8"};
    try {
      return handler(request);
    } catch (const std::exception& e) {
      return Response{500, std::string("Handler failed: ") + e.what(), "text/plain; charset=utf-8"};
    } catch (...) {
      return Response{500, "Handler failed", "text/plain; charset=utf-8"};
    }
  }

  // The order of the steps decides which fault wins when several are set: the delay combines with
  // all others, then come drop, redirect, endless, oversize, and last the changes to an ordinary
  // body.
  void Serve(const httplib::Request& in, httplib::Response& out) {
    Request request = Convert(in);
    {
      std::lock_guard lock(mutex);
      // Stored before any delay, so a caller can see a request that is still being held.
      requests.push_back(request);
    }
    std::optional<Fault> fault = TakeFault(request.path);

    if (fault && fault->delayMs > 0) {
      std::unique_lock lock(mutex);
      wake.wait_for(lock, std::chrono::milliseconds(fault->delayMs), [this] { return stopping; });
    }

    if (fault && fault->dropConnection) {
      ShutdownConnections(in.local_port, in.remote_port);
      // Should the socket not be found, headers may go out but the body never does.
      out.set_content_provider(1, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    // httplib cuts the answer to the asked range after the handler; without
    // ranges it sends the whole body with 200.
    if (fault && fault->noRanges) const_cast<httplib::Request&>(in).ranges.clear();

    if (fault && !fault->redirectTo.empty()) {
      // A status of 302 is kept, while 0 or 500 becomes 307.
      out.status = fault->status >= 300 && fault->status < 400 ? fault->status : 307;
      out.set_header("Location", fault->redirectTo);
      out.set_content("redirect", "text/plain");
      return;
    }
    if (fault && fault->endless) {
      out.status = 200;
      // The sink is never told that the body is done, so blocks keep coming until the client
      // leaves, a write fails or the server stops.
      out.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        static const std::string filler(64 * 1024, 'e');
        if (Stopping()) return false;
        return sink.write(filler.data(), filler.size());
      });
      return;
    }
    if (fault && fault->oversize > 0) {
      out.status = 200;
      out.set_content_provider(static_cast<size_t>(fault->oversize), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 static const std::string filler(64 * 1024, 'o');
                                 (void)offset;
                                 if (Stopping()) return false;
                                 return sink.write(filler.data(), std::min(length, filler.size()));
                               });
      return;
    }

    // An injected status goes before an injected body, and with either of them the route's handler
    // does not run.
    Response response = fault && fault->status != 0 ? Response{fault->status, "injected", "text/plain; charset=utf-8"}
                        : fault && fault->body      ? Response{200, *fault->body}
                                                    : Dispatch(request);
    out.status = response.status;
    // httplib cuts the body to the range but keeps the status it is given;
    // an error answer is never cut.
    if (out.status == 200 && !in.ranges.empty()) out.status = 206;
    if (out.status != 206) const_cast<httplib::Request&>(in).ranges.clear();
    // A limit at or beyond the body's size cuts nothing, and the answer goes on to the pacing
    // below. For a 10-byte body and a limit of 4, the header announces 10 bytes but 4 are sent.
    if (fault && fault->truncateTo >= 0 && static_cast<size_t>(fault->truncateTo) < response.body.size()) {
      auto body = std::make_shared<std::string>(std::move(response.body));
      size_t keep = static_cast<size_t>(fault->truncateTo);
      out.set_content_provider(body->size(), response.contentType,
                               [body, keep](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset < keep) sink.write(body->data() + offset, keep - offset);
                                 return false;  // ends the response early and closes the connection
                               });
      return;
    }
    if (fault && (fault->bytesPerSecond > 0 || fault->stallAfter >= 0)) {
      // The provider runs after this function has returned and is called once per piece, so the
      // body and the resumed flag live in shared pointers rather than on this stack.
      auto body = std::make_shared<std::string>(std::move(response.body));
      const int rate = fault->bytesPerSecond;
      // Without a stall the mark is the body's size, which no offset reaches.
      const size_t stallAt = fault->stallAfter >= 0 ? static_cast<size_t>(fault->stallAfter) : body->size();
      auto atStall = std::make_shared<std::function<void()>>(fault->atStall);
      auto resumed = std::make_shared<bool>(false);
      out.set_content_provider(
          body->size(), response.contentType,
          [this, body, rate, stallAt, atStall, resumed](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= stallAt && !*resumed) {
              if (!*atStall) {
                // Silent, but the connection stays open.
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping; });
                return false;
              }
              (*atStall)();
              *resumed = true;
            }
            // Stops the piece exactly at the mark so that the next call begins there: with a stall
            // after 40 of 100 bytes, the first call sends at most 40 and the call at offset 40
            // stalls.
            size_t n = *resumed ? length : std::min(length, stallAt - offset);
            if (rate > 0) {
              // Twenty slices a second.
              n = std::min(n, std::max<size_t>(1, static_cast<size_t>(rate) / 20));
              std::unique_lock lock(mutex);
              if (wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping; })) return false;
            }
            return sink.write(body->data() + offset, n);
          });
      return;
    }
    out.set_content(response.body, response.contentType);
  }
};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  impl_->server.set_keep_alive_max_count(kKeepAliveRequests);
  impl_->server.set_keep_alive_timeout(kKeepAliveSeconds);
  // httplib's default adds SO_REUSEPORT, which would let a second server
  // share a port that is already taken. Accepted connections inherit
  // TCP_NODELAY: httplib writes an answer's head and body apart, and on a
  // kept connection Nagle would hold the body for the client's delayed ACK.
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  // Every method shares this function and httplib's own patterns match everything, so the choice
  // of route is made per request in our tables; that is what lets routes change while the server
  // runs.
  auto serve = [impl = impl_.get()](const httplib::Request& in, httplib::Response& out) { impl->Serve(in, out); };
  impl_->server.Get(".*", serve);
  impl_->server.Post(".*", serve);
  impl_->server.Put(".*", serve);
  impl_->server.Patch(".*", serve);
  impl_->server.Delete(".*", serve);
  impl_->server.Options(".*", serve);
  // An ordinary table entry, so it can be replaced or given a fault like any other route.
  Route("GET", "/health", [](const Request&) { return Response{200, "ok", "text/plain; charset=utf-8"}; });
}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(int port) {
  if (impl_->thread.joinable()) return false;
  // Both ways of binding are brought to one result: the port in use, or a value not above 0 on
  // failure.
  int bound = port == 0 ? impl_->server.bind_to_any_port(kHost) : (impl_->server.bind_to_port(kHost, port) ? port : -1);
  if (bound <= 0) return false;
  impl_->port = bound;
  {
    std::lock_guard lock(impl_->mutex);
    // An earlier Stop leaves the flag set; it must be cleared before the thread starts, or delays
    // and stalls would end at once.
    impl_->stopping = false;
  }
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // stop() is a no-op until the loop runs, so Stop() right after Start() must not race it.
  for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->server.is_running();
}

// The flag is set under the lock so that no waiter can check it and then miss the wake-up. The
// join waits for the workers, so idle kept connections are shut down first instead of running out
// their limit. A handler or atStall callback that blocks is not woken by this and has to return by
// itself.
void Simulator::Stop() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->server.stop();
  ShutdownConnections(impl_->port, -1);
  impl_->thread.join();
}

int Simulator::Port() const { return impl_->port; }

std::string Simulator::BaseUrl() const { return std::string("http://") + kHost + ":" + std::to_string(impl_->port); }

void Simulator::Route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void Simulator::RoutePrefix(std::string method, std::string prefix, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  auto& list = impl_->prefixRoutes;
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const Impl::PrefixRoute& r) { return r.method == method && r.prefix == prefix; });
  // Replacing in place keeps each method and prefix pair unique, so the longest match in
  // FindHandler has no ties.
  if (same != list.end()) {
    same->handler = std::move(handler);
  } else {
    list.push_back({std::move(method), std::move(prefix), std::move(handler)});
  }
}

void Simulator::SetFault(const std::string& path, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  // A count of 0 removes the fault for exactly this key; any other value replaces the entry,
  // including what was left of its count.
  if (fault.times == 0) {
    impl_->faults.erase(path);
  } else {
    impl_->faults[path] = fault;
  }
}

void Simulator::ClearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void Simulator::SetRequestLog(std::function<void(const Request&, int status)> log) {
  if (!log) {
    impl_->server.set_logger(nullptr);
    return;
  }
  // The callback gets its own conversion of the request and runs without the simulator's mutex, so
  // it may call Requests().
  impl_->server.set_logger([log = std::move(log)](const httplib::Request& in, const httplib::Response& out) {
    log(Impl::Convert(in), out.status);
  });
}

std::vector<Request> Simulator::Requests() const {
  // The copy is made under the lock, as workers may be appending at the same time.
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void Simulator::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

}  // namespace backend
