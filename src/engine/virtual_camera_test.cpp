/*
 * Runs one scenario in which the camera and confiner hold what they are given, refuse bad lens
 * sizes, are cloned with their rig and read destroyed targets as null. The steps build on each
 * other: the size 12 set midway is what the clone must carry, and the destruction comes last
 * because it empties the handles.
 */
#include "engine/virtual_camera.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/log.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::GameObject;

class VirtualCameraTest : public Testing::EngineFixture {};

TEST_F(VirtualCameraTest, HoldsTargetsLensAndVolumeAndForgetsWhatIsDestroyed) {
  auto* rig = GameObject::Create("CM vcam");
  auto* vcam = rig->AddComponent<Engine::VirtualFollowCamera>();
  auto* confiner = rig->AddComponent<Engine::VirtualCameraConfiner>();
  auto* player = GameObject::Create("Player")->GetTransform();
  auto* left = GameObject::Create("Left")->AddComponent<Engine::BoxCollider>();
  vcam->SetFollow(player);
  vcam->SetLookAt(player);
  confiner->SetBoundingVolume(left);
  const Engine::Vector3 before = rig->GetTransform()->Position();
  Frames(3);
  EXPECT_EQ(vcam->Follow(), player);
  EXPECT_EQ(vcam->LookAt(), player);
  EXPECT_EQ(confiner->BoundingVolume(), left);
  EXPECT_EQ(rig->GetTransform()->Position(), before);  // state only: nothing moves

  Engine::LogCapture log;
  vcam->SetLensOrthographicSize(12);
  // Zero, negative, infinite and NaN give one error each, hence the count of 4 below, and 12
  // stays.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    vcam->SetLensOrthographicSize(bad);
  EXPECT_EQ(vcam->LensOrthographicSize(), 12.0f);
  EXPECT_EQ(log.Count(Engine::LogType::Error), 4u);
  EXPECT_TRUE(log.Contains("VirtualFollowCamera: refused the orthographic size -1 of 'CM vcam'"));

  // A copy of the rig points at the same scene objects; destroyed ones read as absent.
  auto* copy = GameObject::Instantiate(*rig);
  // player and left lie outside the rig, so the clone must keep pointing at the originals.
  EXPECT_EQ(copy->GetComponent<Engine::VirtualFollowCamera>()->Follow(), player);
  EXPECT_EQ(copy->GetComponent<Engine::VirtualCameraConfiner>()->BoundingVolume(), left);
  EXPECT_EQ(copy->GetComponent<Engine::VirtualFollowCamera>()->LensOrthographicSize(), 12.0f);
  // Destroying the owning object must also empty the handles to its Transform and its collider.
  Engine::DestroyImmediate(player->GetGameObject());
  Engine::DestroyImmediate(left->GetGameObject());
  EXPECT_EQ(vcam->Follow(), nullptr);
  EXPECT_EQ(vcam->LookAt(), nullptr);
  EXPECT_EQ(confiner->BoundingVolume(), nullptr);
}

}  // namespace
