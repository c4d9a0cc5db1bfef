/*
 * Runs a demo to its end inside the constructor and keeps its result, the timeline it printed and
 * its log, replacing any output stream and logger set in the options.
 */
#pragma once
// A demo run with its timeline and log captured, for the demo's tests.

#include <app/demo/DemoCommand.h>

#include <platform/log/Logger.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct CapturedDemo {
  app::DemoResult result;
  std::string timeline;
  std::shared_ptr<platform::CaptureSink> log = std::make_shared<platform::CaptureSink>();

  explicit CapturedDemo(app::DemoOptions options) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    options.out = out;
    options.logger = std::make_shared<platform::Logger>();
    options.logger->AddSink(log);
    result = app::RunDemo(options);
    // The text and its size are only final once the stream is closed, so the copy comes after.
    std::fclose(out);
    timeline.assign(buffer, size);
    std::free(buffer);
  }

  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const auto& call : result.calls) methods.push_back(call.method);
    return methods;
  }
};

}  // namespace testsupport
