/*
 * Runs httplib's request handling on connections whose number, waiting times and request sizes are
 * bounded. An accepted socket goes to the head thread, which polls the waiting connections until
 * one holds a complete request head. Dispatch then puts it in the quick, stream or slow lane, a
 * worker answers one request in Serve, and the connection is closed or goes back to the head
 * thread. A connection has one owner at a time; the lists and counts that threads share are
 * guarded by mutex_, and wakeFd_ gets the head thread out of its poll.
 */
#include <app/preview/BoundedHttpServer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace app {

// Set only while a worker is inside process_request. That is how the static calls made by a
// handler find their connection; on other threads they do nothing or return false.
thread_local BoundedHttpServer::Connection* BoundedHttpServer::current_ = nullptr;

using Clock = std::chrono::steady_clock;

// One socket and what must survive between its requests. Bytes read beyond the end of a request
// stay in the buffer, so a request sent early is not lost.
struct BoundedHttpServer::Connection {
  int fd = -1;
  std::string buffer;  // read ahead and not yet taken, from `taken` on
  std::size_t taken = 0;
  Clock::time_point deadline;  // for the complete head of its next request
  std::uint64_t since = 0;     // the lowest has waited longest
  int requests = 0;
  bool closeAfter = false;
  bool onStreamThread = false;

  std::size_t Available() const { return buffer.size() - taken; }
  std::string_view Pending() const { return std::string_view(buffer).substr(taken); }
  // Moves an index instead of shifting the bytes. With 10 bytes buffered, Take(4) leaves 6
  // available, and Take(6) then empties the buffer and resets the index.
  void Take(std::size_t n) {
    taken += n;
    if (taken == buffer.size()) {
      buffer.clear();
      taken = 0;
    }
  }
};

namespace {

class InlineQueue : public httplib::TaskQueue {
 public:
  // The accepting thread only hands the socket over (process_and_close_socket).
  void enqueue(std::function<void()> fn) override { fn(); }
  // Nothing to wait for: a task has already finished when enqueue returns.
  void shutdown() override {}
};

// The lower bound matters, since poll takes a negative timeout as "wait for ever".
int Millis(Clock::duration d) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

// Best effort on a connection about to be closed: it must not block.
void SendAndForget(int fd, std::string_view answer) {
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Empty until the blank line that ends the head has arrived. For "GET / HTTP/1.1" and its blank
// line, the end is found at 14 and 18 bytes are returned.
std::string_view HeadOf(std::string_view pending) {
  auto end = pending.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string_view() : pending.substr(0, end + 4);
}

}  // namespace

// One request's view of its connection: the bytes read ahead first, then the
// socket, every wait bounded and the whole request's reads capped.
class BoundedHttpServer::ConnectionStream : public httplib::Stream {
 public:
  // The byte budget and the read deadline cover the whole request and start here, when a worker
  // takes it up, so time spent in a queue is not charged.
  ConnectionStream(Connection& c, const Limits& limits)
      : c_(c), limits_(limits), budget_(limits.maxRequestBytes), readDeadline_(Clock::now() + limits.requestWait) {}

  bool is_readable() const override { return c_.Available() > 0 || WaitFor(POLLIN, ReadWait()); }
  bool is_writable() const override { return WaitFor(POLLOUT, limits_.ioWait); }

  ssize_t read(char* ptr, size_t size) override {
    // A spent budget is an error rather than an end of data, so an oversized request is not taken
    // for a complete one.
    if (budget_ == 0) return -1;
    // The socket is read only once the buffer is empty, which keeps the bytes in the order they
    // came.
    if (c_.Available() == 0) {
      char chunk[16 * 1024];
      ssize_t n;
      // Tries to read before it waits, so data that is already there costs no poll.
      while ((n = ::recv(c_.fd, chunk, std::min(sizeof chunk, budget_), MSG_DONTWAIT)) < 0) {
        if (errno == EINTR) continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !WaitFor(POLLIN, ReadWait())) return -1;
      }
      if (n == 0) return 0;
      c_.buffer.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t n = std::min({size, c_.Available(), budget_});
    std::memcpy(ptr, c_.buffer.data() + c_.taken, n);
    c_.Take(n);
    budget_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(c_.fd, ptr + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The limit is per stall, not for the whole answer: a slow reader that keeps taking bytes
        // is not cut off.
        if (!WaitFor(POLLOUT, limits_.ioWait)) return -1;
      } else {
        return -1;
      }
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Name(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Name(::getsockname, ip, port); }
  socket_t socket() const override { return c_.fd; }

 private:
  std::chrono::milliseconds ReadWait() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(readDeadline_ - Clock::now());
    // The shorter of the two limits wins: with 2 s left and an ioWait of 5 s it waits 2 s. Past
    // the deadline the wait is 0, a mere look at the socket.
    return std::clamp(left, std::chrono::milliseconds(0), limits_.ioWait);
  }
  bool WaitFor(short events, std::chrono::milliseconds wait) const {
    pollfd p{c_.fd, events, 0};
    int r;
    while ((r = ::poll(&p, 1, static_cast<int>(wait.count()))) < 0 && errno == EINTR) {}
    // A hang-up or an error counts as ready, so that the next recv or send reports it.
    return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
  // Shared by the peer and the local address. Anything but an IPv4 address leaves the name empty
  // and the port at -1.
  template <class GetName>
  void Name(GetName get, std::string& ip, int& port) const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ip.clear();
    port = -1;
    if (get(c_.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) ip = text;
    port = ntohs(addr.sin_port);
  }

  Connection& c_;
  const Limits& limits_;
  std::size_t budget_;
  Clock::time_point readDeadline_;
};

BoundedHttpServer::BoundedHttpServer(Limits limits, std::string streamPath, std::string slowPath)
    : limits_(limits), streamPath_(std::move(streamPath)), slowPath_(std::move(slowPath)) {
  new_task_queue = [] { return new InlineQueue; };
  set_tcp_nodelay(true);
  // What httplib states in its Keep-Alive header.
  set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.headWait).count()));
  set_keep_alive_max_count(static_cast<std::size_t>(limits_.maxRequestsPerConnection));
  // Must exist before the head thread starts, because that thread polls it.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  headThread_ = std::thread([this] { ReadHeads(); });
  for (std::size_t i = 0; i < limits_.requestThreads; ++i) workers_.emplace_back([this] { Work(kQuick); });
  for (std::size_t i = 0; i < limits_.streamThreads; ++i) workers_.emplace_back([this] { Work(kStream); });
  for (std::size_t i = 0; i < limits_.slowThreads; ++i) workers_.emplace_back([this] { Work(kSlow); });
}

// The threads use this object's members, so they have to be joined before those are destroyed;
// stop() comes first to end the accepting.
BoundedHttpServer::~BoundedHttpServer() {
  stop();
  Shutdown();
}

int BoundedHttpServer::Bind(const std::string& host, int port) {
  // Port 0 lets the system choose, and the chosen port is what the caller gets back.
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // httplib's backlog of 5 overflows under a burst, and each connection past it waits a second to try again.
  if (bound > 0 && ::listen(svr_sock_, 128) != 0) return -1;
  return bound > 0 ? bound : -1;
}

void BoundedHttpServer::CloseAfterResponse() {
  if (current_) current_->closeAfter = true;
}

bool BoundedHttpServer::OnStreamThread() { return current_ && current_->onStreamThread; }

std::size_t BoundedHttpServer::openConnections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

// Takes the place of httplib's own serving: the socket is only queued, so the accepting thread is
// free again at once.
bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
  int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  {
    std::lock_guard lock(mutex_);
    // Once stopping, the head thread no longer collects sockets, so this one is closed here.
    if (stopping_) {
      ::close(sock);
      return true;
    }
    accepted_.push_back(sock);
  }
  Wake();
  return true;
}

// The eventfd adds up the writes, so several wakes before the next read end in a single round of
// the head thread.
void BoundedHttpServer::Wake() {
  std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void BoundedHttpServer::Admit(std::vector<std::unique_ptr<Connection>>& waiting, int fd) {
  bool full;
  {
    std::lock_guard lock(mutex_);
    full = open_ >= limits_.maxConnections;
    // A newcomer that will push out a waiting connection is counted before the other is closed: at
    // a limit of 100 the count goes to 101 and Close brings it back to 100.
    if (!full || !waiting.empty()) ++open_;
  }
  if (full && waiting.empty()) {
    // Every connection is being answered: the newcomer tries again later.
    SendAndForget(fd, "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    ::close(fd);
    return;
  }
  if (full) {
    // Among the waiting connections the lowest `since` goes. One that is being answered is not in
    // this list and so is not interrupted.
    auto oldest =
        std::min_element(waiting.begin(), waiting.end(), [](auto& a, auto& b) { return a->since < b->since; });
    Close(std::move(*oldest));
    waiting.erase(oldest);
  }
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  c->deadline = Clock::now() + limits_.headWait;
  {
    // Workers advance order_ as well, when they give a connection back.
    std::lock_guard lock(mutex_);
    c->since = ++order_;
  }
  waiting.push_back(std::move(c));
}

// The waiting list is local to this thread and needs no lock; other threads reach it through
// accepted_ and returned_.
void BoundedHttpServer::ReadHeads() {
  std::vector<std::unique_ptr<Connection>> waiting;
  std::vector<pollfd> polled;
  for (;;) {
    std::vector<int> accepted;
    std::vector<std::unique_ptr<Connection>> returned;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      accepted.swap(accepted_);
      returned.swap(returned_);
    }
    // Returned connections join first, so that Admit can choose among them when it needs room for
    // a newcomer.
    for (auto& c : returned) waiting.push_back(std::move(c));
    for (int fd : accepted) Admit(waiting, fd);

    const auto now = Clock::now();
    // The poll below ends at the nearest deadline, or after about a second if none is nearer.
    auto next = now + std::chrono::seconds(1);
    for (auto it = waiting.begin(); it != waiting.end();) {
      Connection& c = **it;
      // Empty lines before a request line are allowed and ignored.
      while (c.Available() > 0 && (c.buffer[c.taken] == '\r' || c.buffer[c.taken] == '\n')) c.Take(1);
      // Looked at before polling, because a returned connection may already hold its next request
      // and the socket would then show nothing new.
      if (!HeadOf(c.Pending()).empty()) {
        Dispatch(std::move(*it));
        it = waiting.erase(it);
      } else if (c.Available() > limits_.maxHeadBytes) {
        SendAndForget(c.fd,
                      "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        Close(std::move(*it));
        it = waiting.erase(it);
      } else if (c.deadline <= now) {
        // Closes both those that ran out of time and those marked below after a failed read.
        Close(std::move(*it));
        it = waiting.erase(it);
      } else {
        next = std::min(next, c.deadline);
        ++it;
      }
    }

    polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
    // Entry i belongs to waiting[i - 1], so the waiting list must not change until the reads below
    // are done.
    for (auto& c : waiting) polled.push_back(pollfd{c->fd, POLLIN, 0});
    // Millis rounds down: with 0.4 ms left it gives 0, and without the extra millisecond the loop
    // would spin until the deadline.
    if (::poll(polled.data(), polled.size(), Millis(next - Clock::now()) + 1) < 0 && errno != EINTR) break;
    if (polled[0].revents) {
      std::uint64_t count;
      (void)!::read(wakeFd_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < polled.size(); ++i) {
      if (!polled[i].revents) continue;
      Connection& c = *waiting[i - 1];
      char chunk[4096];
      ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        c.buffer.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        c.deadline = Clock::time_point::min();  // closed at the top of the loop
      }
    }
  }
  // Only what this thread still holds; Shutdown closes what is left in the shared lists.
  for (auto& c : waiting) Close(std::move(c));
}

void BoundedHttpServer::Dispatch(std::unique_ptr<Connection> c) {
  // Looks at the request line without taking it, since the worker has to read the whole head
  // again.
  std::string_view line = c->Pending().substr(0, c->Pending().find("\r\n"));
  bool stream = false, slow = false;
  if (line.starts_with("GET ")) {
    std::string_view target = line.substr(4);
    // The path must end right after the match: "/live" fits "/live?x" and "/live " but not
    // "/lively". The slow path is a plain prefix, and a stream goes before it.
    stream = target.starts_with(streamPath_) && target.size() > streamPath_.size() &&
             (target[streamPath_.size()] == '?' || target[streamPath_.size()] == ' ');
    slow = !slowPath_.empty() && target.starts_with(slowPath_);
  }
  Lane lane;
  {
    std::lock_guard lock(mutex_);
    // A stream beyond the stream threads is refused on a quick thread.
    c->onStreamThread = stream && streamsBusy_ < limits_.streamThreads;
    lane = c->onStreamThread ? kStream : slow ? kSlow : kQuick;
    // Counted on queuing, not on starting, so queued and running streams together stay within the
    // stream threads.
    if (lane == kStream) ++streamsBusy_;
    queues_[lane].push_back(std::move(c));
  }
  ready_[lane].notify_one();
}

void BoundedHttpServer::Work(Lane lane) {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(mutex_);
      ready_[lane].wait(lock, [&] { return stopping_ || !queues_[lane].empty(); });
      // Connections still in the queue are left for Shutdown to close.
      if (stopping_) return;
      c = std::move(queues_[lane].front());
      queues_[lane].pop_front();
      // Under the same lock as the check of stopping_: either this worker sees the stop, or
      // Shutdown finds the descriptor and ends its blocked reads.
      serving_.insert(c->fd);
    }
    Serve(std::move(c), lane);
  }
}

// Answers a single request and then gives the connection up, so an idle keep-alive client does not
// hold a worker.
void BoundedHttpServer::Serve(std::unique_ptr<Connection> c, Lane lane) {
  bool closed = false;
  bool ok = false;
  {
    ConnectionStream stream(*c, limits_);
    c->closeAfter = false;
    // Counted before the comparison: with a limit of 100 the hundredth request is told that it is
    // the last.
    const bool last = ++c->requests >= limits_.maxRequestsPerConnection;
    current_ = c.get();
    try {
      ok = process_request(stream, last, closed, nullptr);
    } catch (...) {
      ok = false;
    }
    current_ = nullptr;
    // A failed request may have left part of itself unread, which would be taken for the next
    // request if the connection stayed open.
    closed = closed || last || c->closeAfter || !ok;
  }
  std::unique_lock lock(mutex_);
  if (lane == kStream) --streamsBusy_;
  // Removed before the close, because the system may give the same number to a new socket, which
  // Shutdown would then hit.
  serving_.erase(c->fd);
  if (closed || stopping_) {
    // Close locks the mutex itself, so it has to be free by then.
    lock.unlock();
    Close(std::move(c));
    return;
  }
  c->onStreamThread = false;
  c->deadline = Clock::now() + limits_.headWait;
  // A fresh number puts the connection behind those that have waited longer when room is needed.
  c->since = ++order_;
  returned_.push_back(std::move(c));
  lock.unlock();
  // The head thread may be in a poll that does not include this socket yet.
  Wake();
}

void BoundedHttpServer::Close(std::unique_ptr<Connection> c) {
  ::close(c->fd);
  std::lock_guard lock(mutex_);
  --open_;
}

// Later calls return at once. It must not run on the head thread or a worker, since it joins them.
void BoundedHttpServer::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return;
    shutDown_ = true;
    // Set under the mutex, so a worker cannot miss it between its check and its sleep.
    stopping_ = true;
    // Blocked reads and writes of the requests being answered end now.
    for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
  }
  Wake();
  for (auto& ready : ready_) ready.notify_all();
  if (headThread_.joinable()) headThread_.join();
  // With all threads joined, no connection can be added to the lists that are emptied next.
  for (auto& t : workers_) t.join();
  std::vector<std::unique_ptr<Connection>> left;
  {
    std::lock_guard lock(mutex_);
    for (auto& queue : queues_) {
      // Only collected here and closed after the lock is released, because Close takes it again.
      for (auto& c : queue) left.push_back(std::move(c));
      queue.clear();
    }
    for (auto& c : returned_) left.push_back(std::move(c));
    // These were not admitted yet and so are not in open_; going through Close would make the
    // count wrong.
    for (int fd : accepted_) ::close(fd);
    returned_.clear();
    accepted_.clear();
  }
  for (auto& c : left) Close(std::move(c));
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
}

}  // namespace app
