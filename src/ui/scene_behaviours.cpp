/*
 * Small per-frame and start-up behaviours that size, remove, hide or keep their own object, or
 * shift an anchor.
 */
#include "ui/scene_behaviours.h"

#include <algorithm>

#include "engine/ui_widgets.h"

namespace Tarsk {

void AdjustSize::Update() {
  auto* own = dynamic_cast<Engine::RectTransform*>(GetTransform());
  const Engine::RectTransform* a = targtTran1.Get();
  const Engine::RectTransform* b = targtTran2.Get();
  if (!own || (!a && !b)) return;
  // A missing target takes the other's width, so one is enough.
  const float wa = a ? a->GetRect().width : b->GetRect().width;
  const float wb = b ? b->GetRect().width : wa;
  own->SetSizeWithCurrentAnchors(Engine::RectTransform::Axis::Horizontal, std::max(wa, wb));
}

void ParticleAutoDestroy::Start() {
  ParticleSystems.clear();
  for (auto* ps : GetGameObject()->GetComponentsInChildren<Engine::ParticleSystem>(false)) ParticleSystems.emplace_back(ps);
}

void ParticleAutoDestroy::Update() {
  // Systems already gone count as stopped, so an empty list finishes on the first update.
  for (const auto& h : ParticleSystems)
    if (const Engine::ParticleSystem* ps = h.Get(); ps && !ps->IsStopped()) return;
  OnAllStopped();
}

void ParticleAutoDestroy::OnAllStopped() { Engine::Destroy(GetGameObject()); }

void ParticleAutoInactive::OnAllStopped() { GetGameObject()->SetActive(false); }

void DontDestroy::Start() { Engine::DontDestroyOnLoad(GetGameObject()); }

void TestNotch::Update() {
  Engine::RectTransform* rt = RectTransform.Get();
  if (!rt) return;
  // The width is a share of 1080 units: 54 gives an anchor of 0.05. The y anchor is kept.
  rt->SetAnchorMin({float(notchWidth) / 1080.0f, rt->AnchorMin().y});
  Engine::Canvas::ForceUpdateCanvases();
}

}  // namespace Tarsk
