/*
 * Fires particle patterns from repeating timers and stops them by a volley count. Start collects
 * the tagged particle systems, whose order decides which pattern each serves. The timers call Shot
 * through one small method per pattern, and Update compares the volleys fired with those wanted.
 * FireworkCount must therefore set a count above 0 before the first Update that follows
 * PlayFirework.
 */
#include <runtime/camera/FireFirework.h>

#include <runtime/common/EventWord.h>

#include <engine/core/Engine.h>

#include <fmt/format.h>

namespace runtime {

namespace {
constexpr char kFireworkTag[] = "firework";
constexpr int kPatterns = 3;
// Indexed by pattern - 1, so pattern 2 goes to x = -6.
constexpr float kChildX[kPatterns] = {-8, -6, -4};
constexpr float kFirstShotSeconds = 1;
constexpr float kLastParticleLifetime = 2;
constexpr float kLastParticleSpeedX = 3;
}  // namespace

void FireFirework::Start() {
  std::vector<engine::GameObject*> tagged = engine().FindGameObjectsWithTag(kFireworkTag);
  Log(std::to_string(tagged.size()));
  missing_.Check(*this, tagged.size() >= kPatterns, "three objects tagged \"firework\"",
                 "the patterns without one fire nothing");
  firework.clear();
  for (engine::GameObject* o : tagged) {
    auto* system = o->GetComponent<engine::ParticleSystem>();
    if (system) system->Stop();  // nothing until a pattern fires it
    missing_.Check(*this, system != nullptr, fmt::format("particle system on '{}'", o->name()),
                   "its pattern fires nothing");
    // A missing system is stored as null and not skipped, so that later systems keep their pattern
    // numbers.
    firework.emplace_back(system);
  }
  if (particleBuffer.empty() && !firework.empty() && firework[0])
    particleBuffer.resize(static_cast<size_t>(std::max(0, firework[0]->maxParticles)));
}

void FireFirework::Update() {
  // With both numbers at 0 this holds in each frame, so timers started without a count are
  // cancelled before their first shot.
  if (volleysFired >= volleysWanted) {
    CancelInvoke();
    // The next run counts from zero again.
    volleysFired = 0;
  }
}

void FireFirework::PlayFireStart(const std::string& type) {
  const EventWord word = ParseEventWord(type);
  if (word != EventWord::Play && word != EventWord::Stop) return;
  Log("烟花动画" + type);
  gameObject().SetActive(word == EventWord::Play);
}

void FireFirework::PlayFirework(float time) {
  // The negated test refuses NaN as well as zero and negative periods.
  if (!(time > 0)) {
    LogError(fmt::format("PlayFirework needs a period above 0 seconds, got {}; no fireworks start.", time));
    return;
  }
  InvokeRepeating(&FireFirework::Firework_1, kFirstShotSeconds, time);
  InvokeRepeating(&FireFirework::Firework_2, kFirstShotSeconds, time);
  InvokeRepeating(&FireFirework::Firework_3, kFirstShotSeconds, time);
}

// Volleys rise in whole steps, so a count of 2.5 is reached at the third.
void FireFirework::FireworkCount(float count) { volleysWanted = count; }

void FireFirework::Firework_1() { Shot(1); }
void FireFirework::Firework_2() { Shot(2); }
void FireFirework::Firework_3() { Shot(3); }

void FireFirework::Shot(int pattern) {
  // Counted before anything can fail, so the timers still end when the child or particle system is
  // missing. Patterns 2 and 3 do not count, or one round would add three.
  if (pattern == 1) volleysFired += 1;
  std::string childName = fmt::format("Firework_{}", pattern);
  engine::Transform* child = transform().Find(childName);
  // A missing child costs the move alone; the shot goes on.
  if (missing_.Check(*this, child != nullptr, "child '" + childName + "'", "that firework is not moved")) {
    engine::Vec3 p = child->position();
    child->SetPosition({kChildX[pattern - 1], p.y, p.z});
  }
  if (pattern == 1)
    Log(fmt::format("烟花效果次数{}", volleysFired));
  else
    Log(VectorText(transform().position()));

  size_t index = static_cast<size_t>(pattern - 1);
  // Null covers both cases: fewer systems than patterns, and a system that is missing or gone.
  engine::ParticleSystem* system = index < firework.size() ? firework[index].get() : nullptr;
  if (!missing_.Check(*this, system != nullptr, fmt::format("firework {} particle system", pattern),
                      "that pattern fires nothing"))
    return;
  // Emitted before the read, so that the new particle can be among those read back.
  system->Emit(1);
  // Each system is read in full into the shared buffer, so none of its
  // particles are lost when they are written back.
  if (particleBuffer.size() < static_cast<size_t>(std::max(0, system->maxParticles)))
    particleBuffer.resize(static_cast<size_t>(system->maxParticles));
  int n = system->GetParticles(particleBuffer);
  // With no particles, n - 1 below would index outside the buffer.
  if (n == 0) return;
  engine::Particle& last = particleBuffer[static_cast<size_t>(n - 1)];
  last.remainingLifetime = kLastParticleLifetime;
  // Sideways speed is replaced; the other two components keep what the system gave them.
  last.velocity = {kLastParticleSpeedX, last.velocity.y, last.velocity.z};
  system->SetParticles(particleBuffer, n);
}

void FireFirework::Bind(engine::Handlers<FireFirework>& h) {
  h.Add("PlayFireStart", &FireFirework::PlayFireStart);
  h.Add("PlayFirework", &FireFirework::PlayFirework);
  h.Add("FireworkCount", &FireFirework::FireworkCount);
  h.Add("Firework_1", &FireFirework::Firework_1);
  h.Add("Firework_2", &FireFirework::Firework_2);
  h.Add("Firework_3", &FireFirework::Firework_3);
}

}  // namespace runtime
