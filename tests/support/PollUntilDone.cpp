#include <tests/support/PollUntilDone.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace testsupport {

bool PollUntilDone(platform::HttpClient& client, const std::vector<std::shared_ptr<platform::HttpTransfer>>& transfers,
                   int maxMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  auto allDone = [&] { return std::all_of(transfers.begin(), transfers.end(), [](const auto& t) { return t->Done(); }); };
  while (true) {
    client.Poll();
    if (allDone()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

platform::HttpResponse Fetch(platform::HttpClient& client, platform::HttpRequest request, int maxMs) {
  auto transfer = client.Start(std::move(request));
  PollUntilDone(client, {transfer}, maxMs);
  return transfer->Response();
}

}  // namespace testsupport
