/*
 * Answers from counts shared by the whole process, so jobs started for another engine make this
 * one busy too.
 */
#include <engine/task/JobSystem.h>

#include <engine/task/BackgroundJob.h>

namespace engine {

void JobSystem::Install(Engine& engine) { engine.AddSystem(std::make_shared<JobSystem>()); }

bool JobSystem::Busy() const { return BackgroundJobsRunning() > 0; }

void JobSystem::WaitForWork(long timeoutMs) { WaitForBackgroundWork(timeoutMs); }

}  // namespace engine
