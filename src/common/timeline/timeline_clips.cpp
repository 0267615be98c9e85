/*
 * Carries clip starts and ends over to engine objects and entity events. The lookup has two steps:
 * the clip's user data gives a name, and the player's blackboard gives the object under that name,
 * so one shared clip can drive different objects in different players. Nothing found is remembered
 * between hooks; an entry replaced while a clip runs is therefore the one that gets stopped at its
 * end.
 */
#include "common/timeline/timeline_clips.h"

#include "common/utils/dictionary_extensions.h"
#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/particle_system.h"
#include "entity/entity.h"
#include "entity/scene.h"

namespace Tarsk {

namespace {

// The blackboard entry named by the user data's value under key, as a T; null when either is
// missing or the entry is another kind.
template <class T>
const T* Entry(TimelinePlayer& player, const TimelineUserData& ud, const std::string& key) {
  auto name = ud.find(key);
  if (name == ud.end()) return nullptr;
  auto& bb = player.Blackboard();
  auto it = bb.find(name->second);
  // The pointer form of any_cast gives null on a mismatch instead of throwing. The stored type
  // must be exactly T, so a raw pointer stored where a handle is expected is skipped.
  return it == bb.end() ? nullptr : std::any_cast<T>(&it->second);
}

template <class T, class F>
void WithObject(TimelinePlayer& player, const TimelineUserData& ud, const std::string& key, F&& f) {
  // The handle can be present while its object is not, hence the second test.
  if (auto* h = Entry<Engine::Handle<T>>(player, ud, key))
    if (T* obj = h->Get()) f(*obj);
}

void CopyOutput(TimelinePlayer& player, const TimelineObjectMap& output) {
  for (const auto& [k, v] : output) player.SetBlackboard(k, v);
}

}  // namespace

void TlClipAnimation::OnStart(TimelinePlayer& player) {
  const TimelineUserData& ud = Data().UserData;
  auto anim = ud.find("Animation");
  if (anim == ud.end()) return;
  const std::string& state = anim->second;
  WithObject<Engine::Animator>(player, ud, "Animator", [&](Engine::Animator& a) { a.Play(state); });
  if (auto* list = Entry<std::vector<Engine::Handle<Engine::Animator>>>(player, ud, "Animators"))
    for (const auto& h : *list)
      if (Engine::Animator* a = h.Get()) a->Play(state);
}

void TlClipAudio::OnStart(TimelinePlayer& player) {
  WithObject<Engine::AudioSource>(player, Data().UserData, "Audio", [](Engine::AudioSource& s) { s.Play(); });
}

void TlClipAudio::OnEnd(TimelinePlayer& player) {
  WithObject<Engine::AudioSource>(player, Data().UserData, "Audio", [](Engine::AudioSource& s) { s.Stop(); });
}

void TlClipParticleSystem::OnStart(TimelinePlayer& player) {
  WithObject<Engine::ParticleSystem>(player, Data().UserData, "PatticleSystem",
                                     [](Engine::ParticleSystem& p) { p.Play(); });
}

void TlClipParticleSystem::OnEnd(TimelinePlayer& player) {
  WithObject<Engine::ParticleSystem>(player, Data().UserData, "PatticleSystem",
                                     [](Engine::ParticleSystem& p) { p.Stop(); });
}

void TlClipEntityEvent::OnStart(TimelinePlayer& player) {
  const TimelineUserData& ud = Data().UserData;
  auto key = ud.find("Entity");
  if (key == ud.end()) return;
  std::shared_ptr<Entity> et;
  if (!DictionaryExtensions::TryGetValue2(&player.Blackboard(), key->second, et)) return;
  // The blackboard and user data go in as pointers, so what a handler writes to the blackboard is
  // visible at once, before the output is copied.
  auto input = [&](const std::string& msg) {
    return TimelineObjectMap{{"BlackBoard", &player.Blackboard()}, {"ClipData", &ud}, {"Msg", msg}};
  };
  // The self event's output is merged before the second event is raised, so listeners of that one
  // can already read it, and its own output wins on equal keys.
  if (auto msg = ud.find("SelfEvent"); msg != ud.end()) {
    std::shared_ptr<TlSelfEvent> ev = et->GenSelfEvent<TlSelfEvent>();
    ev->input = input(msg->second);
    ev->Broadcast();
    CopyOutput(player, ev->output);
  }
  if (auto msg = ud.find("Event"); msg != ud.end()) {
    TlEvent& ev = et->GenEvent<TlEvent>();
    ev.output.clear();  // a pooled event still holds its earlier output
    ev.input = input(msg->second);
    ev.Broadcast();
    CopyOutput(player, ev.output);
    ev.input.clear();  // no pointer into this player stays in the pool
  }
}

}  // namespace Tarsk
