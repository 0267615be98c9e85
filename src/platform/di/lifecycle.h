#pragma once
// The hooks the container calls: start once, tick every frame, dispose at the end.
namespace Platform {

class IStartable {
 public:
  virtual ~IStartable() = default;
  virtual void Start() = 0;
};

class ITickable {
 public:
  virtual ~ITickable() = default;
  virtual void Tick() = 0;
};

class IDisposable {
 public:
  virtual ~IDisposable() = default;
  virtual void Dispose() = 0;
};

}  // namespace Platform
