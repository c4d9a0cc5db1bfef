#pragma once
// Drives an HttpClient until something happens, for platform-level tests
// that have no engine frame loop. Between polls it waits for socket activity
// rather than sleeping; the ceilings only keep a broken run from hanging.

#include <platform/http/HttpClient.h>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

// Polls until `done` holds; false when it still does not after maxMs.
bool PollUntil(platform::HttpClient& client, const std::function<bool()>& done, int maxMs = 30000);

// True when every transfer finished in time.
bool PollUntilDone(platform::HttpClient& client, const std::vector<std::shared_ptr<platform::HttpTransfer>>& transfers,
                   int maxMs = 30000);

// Starts one request and waits for it.
platform::HttpResponse Fetch(platform::HttpClient& client, platform::HttpRequest request, int maxMs = 30000);

}  // namespace testsupport
