#pragma once
// Observers of palette assets. An asset keeps its observers in a list it shares with the handles
// it gives out, so a handle may outlive the asset. Subscribe appends (the same observer twice is
// listed twice); disposing a handle removes the first listing of its observer, once: later
// disposals, and the handle's destruction after one, do nothing. A handle destroyed undisposed
// disposes itself.
//
// Notification walks a snapshot of the list, so observers may subscribe or unsubscribe while
// they are called; one that is no longer listed when its turn comes is skipped (its object may
// be gone). The asset stays alive until its notification returns. When the asset is destroyed,
// every observer hears OnCompleted (over a snapshot) and the list is emptied. Main thread only.
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "engine/asset_object.h"

namespace Tarsk::Tilemap3D {

template <class T>
class IObserver {
 public:
  virtual ~IObserver() = default;
  virtual void OnNext(T& value) = 0;
  virtual void OnError(const std::exception& error) = 0;
  virtual void OnCompleted() = 0;
};

template <class T>
using ObserverList = std::vector<IObserver<T>*>;

template <class T>
class Unsubscriber {
 public:
  Unsubscriber(std::shared_ptr<ObserverList<T>> observers, IObserver<T>* observer)
      : observers_(std::move(observers)), observer_(observer) {}
  ~Unsubscriber() { Dispose(); }
  Unsubscriber(const Unsubscriber&) = delete;
  Unsubscriber& operator=(const Unsubscriber&) = delete;

  void Dispose() {
    if (disposed_) return;
    disposed_ = true;
    auto it = std::find(observers_->begin(), observers_->end(), observer_);
    if (it != observers_->end()) observers_->erase(it);
  }
  bool Disposed() const { return disposed_; }

 private:
  std::shared_ptr<ObserverList<T>> observers_;
  IObserver<T>* observer_;
  bool disposed_ = false;
};

// An asset that T's observers watch (T derives from ObservableAsset<T>).
template <class T>
class ObservableAsset : public Engine::AssetObject {
 public:
  // observer must stay valid until the handle is disposed or destroyed.
  std::unique_ptr<Unsubscriber<T>> Subscribe(IObserver<T>* observer) {
    observers->push_back(observer);
    return std::make_unique<Unsubscriber<T>>(observers, observer);
  }
  const ObserverList<T>& Observers() const { return *observers; }

 protected:
  ObservableAsset() = default;
  ObservableAsset(const ObservableAsset& other) : Engine::AssetObject(other) {}

  void Notify() {
    const auto keep = weak_from_this().lock();  // alive until the notification returns
    const std::shared_ptr<ObserverList<T>> list = observers;
    const ObserverList<T> snapshot = *list;
    for (IObserver<T>* o : snapshot)
      if (Listed(*list, o)) o->OnNext(static_cast<T&>(*this));
  }
  void OnDestroy() override {
    const std::shared_ptr<ObserverList<T>> list = observers;
    const ObserverList<T> snapshot = *list;
    for (IObserver<T>* o : snapshot)
      if (Listed(*list, o)) o->OnCompleted();
    list->clear();
  }

  std::shared_ptr<ObserverList<T>> observers = std::make_shared<ObserverList<T>>();

 private:
  static bool Listed(const ObserverList<T>& list, const IObserver<T>* o) {
    return std::find(list.begin(), list.end(), o) != list.end();
  }
};

}  // namespace Tarsk::Tilemap3D
