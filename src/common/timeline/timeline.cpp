/*
 * Turns plain timeline records into clip objects through a table of factories, then plays them. A
 * player looks the whole timeline over once, in its constructor, and keeps the first problem it
 * finds as text, which Check later throws. Play has to come before Update, because it resets the
 * cursors and starts the first clips. The cursors sit in the player, at the same position as their
 * track in the timeline, so players sharing a timeline do not disturb each other's place.
 */
#include "common/timeline/timeline.h"

#include <iostream>
#include <map>
#include <stdexcept>

#include "common/timeline/timeline_clips.h"

namespace Tarsk {

namespace {

template <class C>
std::shared_ptr<TimelineClip> Make(const TimelineClipData& d) {
  return std::make_shared<C>(d);
}

std::map<std::string, TimelineFactory::Factory>& Registry() {
  // Filled on first use from this table, never by static initialisers.
  static std::map<std::string, TimelineFactory::Factory> registry{
      {"Empty", Make<TlClipEmpty>},
      {"Animation", Make<TlClipAnimation>},
      {"Audio", Make<TlClipAudio>},
      {"EntityEvent", Make<TlClipEntityEvent>},
      {"ParticleSystem", Make<TlClipParticleSystem>},
  };
  return registry;
}

}  // namespace

void TimelineFactory::Register(const std::string& key, Factory factory) { Registry()[key] = std::move(factory); }

std::shared_ptr<TimelineClip> TimelineFactory::CreateClip(const TimelineClipData& i) {
  auto& registry = Registry();
  auto it = registry.find(i.ClipType);
  // An entry holding an empty function counts as unregistered, since calling it would throw
  // std::bad_function_call.
  if (it == registry.end() || !it->second) return nullptr;
  return it->second(i);
}

TimelineTrack::TimelineTrack(const TimelineTrackData& data) : index_(data.Index) {
  if (!data.ListClipData) return;
  for (const TimelineClipData& clip : *data.ListClipData) {
    // A null clip is stored as well, so position i in clips_ and types_ stands for the same record
    // and the player can name the unknown type.
    clips_.push_back(TimelineFactory::CreateClip(clip));
    types_.push_back(clip.ClipType);
  }
}

Timeline::Timeline(const TimelineData* data) {
  if (!data || !data->ListTrackData) return;
  for (const TimelineTrackData& track : *data->ListTrackData) tracks_.emplace_back(track);
}

TimelinePlayer::TimelinePlayer(std::shared_ptr<const Timeline> timeline) : timeline_(std::move(timeline)) {
  if (!timeline_) throw std::invalid_argument("TimelinePlayer: absent timeline");
  const auto& tracks = timeline_->ListTrack();
  tracks_.resize(tracks.size());
  for (std::size_t k = 0; k < tracks.size() && error_.empty(); ++k) {
    const auto& clips = tracks[k].ListClip();
    std::string where = "timeline track " + std::to_string(k) + " (index " + std::to_string(tracks[k].Index()) + ")";
    if (clips.empty()) error_ = where + " has no clips";
    for (std::size_t i = 0; i < clips.size() && error_.empty(); ++i)
      if (!clips[i]) error_ = where + ": clip type \"" + tracks[k].ClipTypes()[i] + "\" is not registered";
  }
}

void TimelinePlayer::Check() const {
  if (!error_.empty()) throw std::logic_error(error_);
}

void TimelinePlayer::Play() {
  Check();
  CurrentPos = 0;
  const auto& tracks = timeline_->ListTrack();
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    tracks_[k] = TrackData{};
    // front() is valid here because Check has ruled out tracks without clips.
    tracks[k].ListClip().front()->OnStart(*this);
    tracks_[k].ClipTime = 0;
  }
  std::cout << "Timeline Start" << std::endl;
}

bool TimelinePlayer::StepTrack(const TimelineTrack& track, TrackData& c, float tm) {
  const auto& clips = track.ListClip();
  if (c.ClipIndex >= 0 && static_cast<std::size_t>(c.ClipIndex) < clips.size()) {
    TimelineClip& clip = *clips[static_cast<std::size_t>(c.ClipIndex)];
    clip.OnUpdate(*this, tm);
    if (c.ClipTime > clip.Data().ClipLength) {
      clip.OnEnd(*this);
      // After the last clip the index equals the number of clips, so the guard above skips the
      // hooks from then on and the track keeps reporting finished. A clip of length 1.0 stepped by
      // 0.4 gets here at 1.2, and the next one starts at 0, not 0.2.
      ++c.ClipIndex;
      if (static_cast<std::size_t>(c.ClipIndex) < clips.size()) {
        clips[static_cast<std::size_t>(c.ClipIndex)]->OnStart(*this);
        c.ClipTime = 0;
      }
    }
  }
  return c.ClipIndex < 0 || static_cast<std::size_t>(c.ClipIndex) >= clips.size();
}

bool TimelinePlayer::Update(float tm) {
  Check();
  CurrentPos += tm;
  const auto& tracks = timeline_->ListTrack();
  // One flag per track, however many tracks there are.
  bool all_finished = true;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    tracks_[k].ClipTime += tm;
    if (!StepTrack(tracks[k], tracks_[k], tm)) all_finished = false;
  }
  return all_finished;
}

void TimelinePlayer::Cancel() { std::cout << "Timeline Cancel" << std::endl; }

}  // namespace Tarsk
