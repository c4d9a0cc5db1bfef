#include <gtest/gtest.h>

#include <tests/support/EngineHarness.h>

#include <engine/core/Engine.h>
#include <engine/core/SceneManager.h>
#include <engine/render/ParticleSystem.h>

using namespace engine;

namespace {

// 0.1 s frames; a second of emission at 10 per second makes 10 particles.
class ParticleSystemTest : public ::testing::Test {
 protected:
  ParticleSystem* Load(const std::string& settings) {
    h.WriteScene("Fx",
                 R"({"objects": [{"name": "Fx", "components": [{"type": "ParticleSystem", )" + settings + "}]}]}");
    if (!h.engine().scenes().LoadScene("Fx")) return nullptr;
    return h.engine().Find("Fx")->GetComponent<ParticleSystem>();
  }
  testsupport::EngineHarness h;
};

TEST_F(ParticleSystemTest, NeverHoldsMoreThanMaxParticles) {
  ParticleSystem* ps = Load(R"("maxParticles": 5, "playOnAwake": false, "rate": 100, "burst": 3)");
  ASSERT_NE(ps, nullptr);
  ps->Emit(3);
  EXPECT_EQ(ps->particleCount(), 3);
  ps->Emit(10);
  EXPECT_EQ(ps->particleCount(), 5);
  ps->Play();  // its burst and its rate find no room
  h.driver().Frames(3);
  EXPECT_EQ(ps->particleCount(), 5);
  std::vector<Particle> many(8, Particle{{0, 0, 0}, {0, 0, 0}, 1, 1});
  ps->SetParticles(many, 8);
  EXPECT_EQ(ps->particleCount(), 5);
  ps->SetParticles(many, 100);  // never past the list it is given either
  EXPECT_EQ(ps->particleCount(), 5);
  ps->Clear();
  ps->Emit(-1);
  EXPECT_EQ(ps->particleCount(), 0);

  ParticleSystem defaults;
  EXPECT_EQ(defaults.maxParticles, 1000);
}

TEST_F(ParticleSystemTest, StopEndsTheEmissionAndLiveParticlesGoOnOnGameTime) {
  ParticleSystem* ps = Load(R"("playOnAwake": false, "rate": 10, "burst": 2, "startLifetime": 1)");
  ASSERT_NE(ps, nullptr);
  h.driver().Frames(3);
  EXPECT_EQ(ps->particleCount(), 0);
  ps->Play();
  EXPECT_EQ(ps->particleCount(), 2);  // the burst at once
  h.driver().Frames(5);
  EXPECT_EQ(ps->particleCount(), 7);
  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  h.engine().SetTimeScale(0);
  h.driver().Frames(20);
  EXPECT_EQ(ps->particleCount(), 7);  // held
  h.engine().SetTimeScale(1);
  h.driver().Frames(5);
  EXPECT_EQ(ps->particleCount(), 5);  // no new ones; the burst pair lived its second
  EXPECT_TRUE(ps->IsAlive());
  h.driver().Frames(5);
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleSystemTest, AFiniteRunEndsAfterItsDurationAndPlayStartsANewOne) {
  ParticleSystem* ps = Load(R"("looping": false, "duration": 1, "rate": 10, "startLifetime": 10, "burst": 1)");
  ASSERT_NE(ps, nullptr);  // plays on awake
  EXPECT_TRUE(ps->isPlaying());
  h.driver().Frames(15);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 11);
  ps->Play();
  EXPECT_EQ(ps->particleCount(), 12);
  ps->Play();  // while a run emits, Play changes nothing
  EXPECT_EQ(ps->particleCount(), 12);
}

TEST_F(ParticleSystemTest, ParticlesReadBackAndWrittenBackMoveOn) {
  // The firework step: emit one, read the live ones, redirect the last.
  ParticleSystem* ps = Load(R"("playOnAwake": false, "startSpeed": 2, "startLifetime": 4)");
  ASSERT_NE(ps, nullptr);
  ps->Emit(2);
  std::vector<Particle> buffer(ps->maxParticles);
  int n = ps->GetParticles(buffer);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(buffer[1].velocity, Vec3(0, 0, 2));
  EXPECT_FLOAT_EQ(buffer[1].remainingLifetime, 4);
  buffer[n - 1].remainingLifetime = 2;
  buffer[n - 1].velocity = Vec3(3, buffer[n - 1].velocity.y, buffer[n - 1].velocity.z);
  ps->SetParticles(buffer, n);
  h.driver().Frame();
  std::vector<Particle> small(1);
  EXPECT_EQ(ps->GetParticles(small), 1);  // no more than the buffer holds
  ASSERT_EQ(ps->GetParticles(buffer), 2);
  EXPECT_NEAR(buffer[1].remainingLifetime, 1.9f, 1e-5f);
  EXPECT_NEAR(buffer[1].position.x, 0.3f, 1e-5f);
  EXPECT_NEAR(buffer[1].position.z, 0.2f, 1e-5f);
  EXPECT_NEAR(buffer[0].remainingLifetime, 3.9f, 1e-5f);
}

}  // namespace
