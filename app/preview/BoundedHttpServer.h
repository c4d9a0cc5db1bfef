#pragma once
// cpp-httplib's server with the bounds a server on a person's machine needs
// against any local page or program that can reach its port. httplib gives
// each connection a pool thread for its whole life, reads a request head with
// no overall deadline or size, and holds back small answers on kept-alive
// connections for the peer's delayed acknowledgement. Here instead:
//
// - at most `maxConnections` are open; a new one beyond that closes the one
//   that has waited longest for a request, so idle or slow peers cannot keep
//   anyone else out nor use up the process's descriptors;
// - one thread of our own reads every request head, which must be complete
//   within `headWait` and `maxHeadBytes`; only a complete head takes a thread;
// - requests run on `requestThreads` threads, one request at a time: between
//   requests a kept-alive connection waits on the head thread again;
// - requests for the stream path run on `streamThreads` threads of their own,
//   so open streams never hold the request threads; a handler learns with
//   OnStreamThread() whether it may stream;
// - requests below the slow path (work that takes long, such as encoding a
//   picture) wait for `slowThreads` threads of their own, so they never hold
//   back the quick requests;
// - every read of one request is capped at `maxRequestBytes` and
//   `requestWait`, whatever its transfer encoding;
// - answers go out at once (TCP_NODELAY), and Shutdown() cuts every
//   connection, so no peer holds back a stop.
//
// Routes, handlers and the pre-routing handler are httplib's. Bind(), then
// listen_after_bind() on a thread; after stop() and the end of that thread,
// Shutdown() (or the destructor) ends the rest.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace app {

class BoundedHttpServer : public httplib::Server {
 public:
  struct Limits {
    std::size_t maxConnections = 64;
    std::size_t requestThreads = 6;
    std::size_t streamThreads = 8;
    std::size_t slowThreads = 3;
    std::size_t maxHeadBytes = 16 * 1024;
    std::size_t maxRequestBytes = 9 * 1024 * 1024;
    std::chrono::milliseconds headWait{5000};      // for the whole head, from the start of the wait
    std::chrono::milliseconds requestWait{30000};  // for everything one request reads
    std::chrono::milliseconds ioWait{5000};        // for any one read or write to progress
    int maxRequestsPerConnection = 1000;
  };

  BoundedHttpServer(Limits limits, std::string streamPath, std::string slowPath);
  ~BoundedHttpServer() override;
  BoundedHttpServer(const BoundedHttpServer&) = delete;
  BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

  // Listens on host:port (0: a free port) with a backlog that a burst of
  // connections does not overflow; the port, or -1.
  int Bind(const std::string& host, int port);
  void Shutdown();

  // For a handler, about the request it answers (on its own thread).
  static void CloseAfterResponse();  // the rest of the connection is not read
  static bool OnStreamThread();      // false when every stream thread was taken

  std::size_t openConnections() const;

 private:
  struct Connection;
  class ConnectionStream;
  enum Lane { kQuick, kStream, kSlow, kLanes };

  bool process_and_close_socket(socket_t sock) override;

  static thread_local Connection* current_;  // of the request this thread answers

  void ReadHeads();
  void Work(Lane lane);
  void Serve(std::unique_ptr<Connection> c, Lane lane);
  void Admit(std::vector<std::unique_ptr<Connection>>& waiting, int fd);
  // A connection whose head is complete goes to a thread.
  void Dispatch(std::unique_ptr<Connection> c);
  void Close(std::unique_ptr<Connection> c);
  void Wake();

  const Limits limits_;
  const std::string streamPath_;
  const std::string slowPath_;
  int wakeFd_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable ready_[kLanes];
  bool stopping_ = false;
  std::size_t open_ = 0;
  std::size_t streamsBusy_ = 0;  // taken or queued for a stream thread
  std::uint64_t order_ = 0;
  std::vector<int> accepted_;                          // for the head thread to admit
  std::vector<std::unique_ptr<Connection>> returned_;  // kept alive, back to the head thread
  std::deque<std::unique_ptr<Connection>> queues_[kLanes];
  std::set<int> serving_;  // cut at shutdown

  std::thread headThread_;
  std::vector<std::thread> workers_;
  bool shutDown_ = false;
};

}  // namespace app
