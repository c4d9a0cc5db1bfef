#pragma once
// Where the engine is put together: the one unit above the facility folders,
// and the only one that knows them all. It registers the engine's own
// components by their scene type names and installs every facility's system
// (FrameSystem hooks run in the order installed), so that Engine::System<T>
// finds each of them from the first frame on. Whatever makes an engine (the
// runtime, the tests' harnesses, the programs, the benchmarks) makes it here;
// an Engine made directly is the core alone: objects, components, scenes,
// the frame, messages and routines, and no facility.

#include <engine/core/Engine.h>

#include <memory>

namespace engine {

std::unique_ptr<Engine> MakeEngine(EngineOptions options);

}  // namespace engine
