#pragma once
// Timelines: parallel tracks of timed clips played against a blackboard of named objects.
// A TimelinePlayer plays one Timeline: Play starts the first clip of every track and writes
// "Timeline Start" to standard output; each Update(tm) steps every track (all of them, also after an
// unfinished one): the current clip gets OnUpdate and, once its time is strictly longer than its
// length, OnEnd, and the next clip starts from 0 (at most one clip ends per track per Update, its
// overrun is dropped). Update returns true when every track has played all its clips. Cancel only
// writes "Timeline Cancel". Clip hooks' exceptions reach the caller of Play or Update.
// A track without clips or a clip type that is not registered makes Play and Update throw
// std::logic_error naming the track and the clip type, before any hook runs.
// Clip kinds come from TimelineFactory, pre-filled on first use with "Empty", "Animation", "Audio",
// "EntityEvent" and "ParticleSystem"; Register adds or replaces a kind for timelines built later.
// Clips belong to their Timeline and are shared by its players. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/serializer/ordered_map.h"

namespace Tarsk {

using TimelineUserData = Platform::OrderedMap<std::string, std::string>;
// The player's blackboard: text key to any object, in insertion order.
using TimelineBlackboard = Platform::OrderedMap<std::string, std::any>;

struct TimelineClipData {
  std::string ClipType;
  float ClipLength = 0;
  TimelineUserData UserData;
};

struct TimelineTrackData {
  std::uint8_t Index = 0;
  std::optional<std::vector<TimelineClipData>> ListClipData;  // in play order
};

struct TimelineData {
  std::optional<std::vector<TimelineTrackData>> ListTrackData;
};

class TimelinePlayer;

class TimelineClip {
 public:
  explicit TimelineClip(TimelineClipData data) : data_(std::move(data)) {}
  virtual ~TimelineClip() = default;
  const TimelineClipData& Data() const { return data_; }
  virtual void OnStart(TimelinePlayer& player) = 0;
  virtual void OnEnd(TimelinePlayer& player) = 0;
  virtual void OnUpdate(TimelinePlayer& player, float tm) = 0;

 private:
  TimelineClipData data_;
};

class TimelineFactory {
 public:
  using Factory = std::function<std::shared_ptr<TimelineClip>(const TimelineClipData&)>;
  static void Register(const std::string& key, Factory factory);
  // The registered kind's clip, or null when the type is not registered.
  static std::shared_ptr<TimelineClip> CreateClip(const TimelineClipData& i);
};

class TimelineTrack {
 public:
  explicit TimelineTrack(const TimelineTrackData& data);
  std::int32_t Index() const { return index_; }
  // An entry is null when its clip type was not registered.
  const std::vector<std::shared_ptr<TimelineClip>>& ListClip() const { return clips_; }
  // The clip type of each entry, as recorded.
  const std::vector<std::string>& ClipTypes() const { return types_; }

 private:
  std::int32_t index_;
  std::vector<std::string> types_;
  std::vector<std::shared_ptr<TimelineClip>> clips_;
};

class Timeline {
 public:
  // An absent record or track list gives a timeline without tracks.
  explicit Timeline(const TimelineData* data);
  const std::vector<TimelineTrack>& ListTrack() const { return tracks_; }

 private:
  std::vector<TimelineTrack> tracks_;
};

struct TrackData {
  std::int32_t ClipIndex = 0;
  float ClipTime = 0;
};

class TimelinePlayer {
 public:
  explicit TimelinePlayer(std::shared_ptr<const Timeline> timeline);

  void SetBlackboard(const std::string& key, std::any value) { blackboard_.InsertOrAssign(key, std::move(value)); }
  void Play();
  bool Update(float tm);
  void Cancel();

  float CurrentPos = 0;
  const Timeline& GetTimeline() const { return *timeline_; }
  TimelineBlackboard& Blackboard() { return blackboard_; }
  const std::vector<TrackData>& TrackPlayers() const { return tracks_; }

 private:
  void Check() const;
  bool StepTrack(const TimelineTrack& track, TrackData& c, float tm);

  std::shared_ptr<const Timeline> timeline_;
  TimelineBlackboard blackboard_;
  std::vector<TrackData> tracks_;
  std::string error_;  // why the timeline cannot play, empty when it can
};

}  // namespace Tarsk
