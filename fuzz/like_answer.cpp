// The like-state answer.

#include <fuzz/FuzzSupport.h>

#include <runtime/audience/FabulousRecords.h>

// Parses the input and compares its count with 1; an answer without a count is taken as 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto answer = runtime::ParseFabulosA(fuzz::Text(data, size), &error);
  if (answer) (void)(answer->count.value_or(0) >= 1);
  return 0;
}
