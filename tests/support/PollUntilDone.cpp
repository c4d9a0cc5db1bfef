/*
 * Both helpers for transfers rest on PollUntil, which alternates polling the client, testing the
 * condition and waiting up to 10 ms for activity.
 */
#include <tests/support/PollUntilDone.h>

#include <algorithm>
#include <chrono>

namespace testsupport {

bool PollUntil(platform::HttpClient& client, const std::function<bool()>& done, int maxMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    client.Poll();
    // Tested before the deadline, so a condition met by the last poll still counts, and even maxMs
    // 0 gets one poll.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    client.WaitForActivity(10);
  }
}

bool PollUntilDone(platform::HttpClient& client, const std::vector<std::shared_ptr<platform::HttpTransfer>>& transfers,
                   int maxMs) {
  return PollUntil(
      client, [&] { return std::all_of(transfers.begin(), transfers.end(), [](const auto& t) { return t->Done(); }); },
      maxMs);
}

platform::HttpResponse Fetch(platform::HttpClient& client, platform::HttpRequest request, int maxMs) {
  auto transfer = client.Start(std::move(request));
  PollUntilDone(client, {transfer}, maxMs);
  return transfer->Response();
}

}  // namespace testsupport
