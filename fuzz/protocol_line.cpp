// One line of the host protocol, parsed and dispatched to a runtime.

#include <fuzz/FuzzSupport.h>

#include <app/host/InboundDispatcher.h>
#include <app/protocol/HostProtocol.h>

// Parses the line and formats a message it holds as a host call, then dispatches the same raw line
// and runs one frame.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::Text(data, size);
  app::ParseOutcome outcome = app::ParseInboundLine(line);
  if (outcome.line) {
    if (const auto* message = std::get_if<app::InboundMessage>(&*outcome.line))
      (void)app::FormatHostCall(message->method, {message->object, app::ArgText(message->arg)});
  }
  // Static, so the dispatcher and its runtime carry their state from one input to the next.
  static app::InboundDispatcher dispatcher(fuzz::QuietRuntime());
  dispatcher.Dispatch(line);
  fuzz::QuietRuntime().Tick(1.0 / 60.0);
  return 0;
}
