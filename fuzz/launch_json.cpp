// The launch JSON of Model_url and the checks of the values that name the
// token header.

#include <fuzz/FuzzSupport.h>

#include <runtime/bootstrap/LaunchRecords.h>
#include <runtime/common/Present.h>
#include <runtime/common/TokenHeader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto launch = runtime::ParseAppjson(fuzz::Text(data, size), &error);
  if (!launch) return 0;
  if (runtime::IsPresent(launch->tokenLabel)) (void)runtime::IsUsableTokenLabel(*launch->tokenLabel);
  if (runtime::IsPresent(launch->token)) (void)runtime::IsUsableToken(*launch->token);
  (void)runtime::IsPresent(launch->roomId);
  return 0;
}
