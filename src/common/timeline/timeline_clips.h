#pragma once
// The built-in clip kinds. User-data values name blackboard entries:
//   Animation      on start: "Animator" (Engine::Handle<Engine::Animator>) plays state "Animation";
//                  independently "Animators" (std::vector<Engine::Handle<Engine::Animator>>) has every
//                  live animator play it.
//   Audio          "Audio" (Engine::Handle<Engine::AudioSource>) plays on start, stops on end.
//   ParticleSystem "PatticleSystem" (Engine::Handle<Engine::ParticleSystem>) the same.
//   EntityEvent    on start, for "Entity" (std::shared_ptr<Tarsk::Entity>): with "SelfEvent" raises a
//                  TlSelfEvent, then with "Event" a TlEvent from the scene's pool, each with input
//                  "BlackBoard" (TimelineBlackboard*, the player's live map), "ClipData"
//                  (const TimelineUserData*) and "Msg" (std::string); after each, output is copied
//                  into the blackboard. A pooled TlEvent's output is cleared before it is raised.
// An entry missing or of another kind is skipped.
#include "common/timeline/timeline.h"
#include "entity/event/event.h"

namespace Tarsk {

using TimelineObjectMap = Platform::OrderedMap<std::string, std::any>;

class TlSelfEvent : public SelfEvent {
 public:
  TimelineObjectMap input;
  TimelineObjectMap output;
};

class TlEvent : public Event {
 public:
  TimelineObjectMap input;
  TimelineObjectMap output;
};

class TlClipEmpty : public TimelineClip {
 public:
  using TimelineClip::TimelineClip;
  void OnStart(TimelinePlayer&) override {}
  void OnEnd(TimelinePlayer&) override {}
  void OnUpdate(TimelinePlayer&, float) override {}
};

class TlClipAnimation : public TlClipEmpty {
 public:
  using TlClipEmpty::TlClipEmpty;
  void OnStart(TimelinePlayer& player) override;
};

class TlClipAudio : public TlClipEmpty {
 public:
  using TlClipEmpty::TlClipEmpty;
  void OnStart(TimelinePlayer& player) override;
  void OnEnd(TimelinePlayer& player) override;
};

class TlClipParticleSystem : public TlClipEmpty {
 public:
  using TlClipEmpty::TlClipEmpty;
  void OnStart(TimelinePlayer& player) override;
  void OnEnd(TimelinePlayer& player) override;
};

class TlClipEntityEvent : public TlClipEmpty {
 public:
  using TlClipEmpty::TlClipEmpty;
  void OnStart(TimelinePlayer& player) override;
};

}  // namespace Tarsk
