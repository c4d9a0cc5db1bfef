#pragma once
// Drives an HttpClient until the given transfers end, for platform-level
// tests that have no engine frame loop. Bounded: gives up after maxMs.

#include <platform/http/HttpClient.h>

#include <memory>
#include <vector>

namespace testsupport {

// True when every transfer finished in time.
bool PollUntilDone(platform::HttpClient& client, const std::vector<std::shared_ptr<platform::HttpTransfer>>& transfers,
                   int maxMs = 5000);

// Starts one request and waits for it.
platform::HttpResponse Fetch(platform::HttpClient& client, platform::HttpRequest request, int maxMs = 5000);

}  // namespace testsupport
