// The comment list answer.

#include <fuzz/FuzzSupport.h>

#include <runtime/audience/CommentRecords.h>

// Parses the input and adds up the content sizes, which reads the content of every listed comment;
// a missing content counts as 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto answer = runtime::ParseContentA(fuzz::Text(data, size), &error);
  if (answer && answer->data && answer->data->list) {
    std::size_t shown = 0;
    for (const auto& comment : *answer->data->list) shown += comment.content ? comment.content->size() : 0;
    (void)shown;
  }
  return 0;
}
