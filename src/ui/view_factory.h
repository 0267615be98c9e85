#pragma once
// ViewFactory: how the view manager makes the views of one class. GetName is the key under which
// the factory is registered (ViewMgr::RegViewFactory); GetComponentName keys the live views, names
// the template ("Assets/Arts/Ui/" + it) and the view's root object; GetLayerName names the UI
// layer that receives the root. Open and close sounds play only for a factory that overrides
// DisableOpenAndCloseAudio with false.
//
// ViewFactory<> is the abstract factory; ViewFactory<T> the factory of a view class T: GetName is
// T's simple class name, the component name is GetName() with every "View" removed in one
// left-to-right pass (ShopView -> Shop), and CreateView makes a new T. The logic derives from it
// to name the layer.
#include <memory>
#include <string>
#include <string_view>

#include "engine/simple_name.h"

namespace Tarsk {

class View;

template <class T = void>
class ViewFactory;

template <>
class ViewFactory<void> {
 public:
  virtual ~ViewFactory() = default;
  virtual std::string GetName() = 0;
  virtual bool IsMultiInstance() { return false; }
  virtual bool DisableOpenAndCloseAudio() { return true; }
  virtual std::string GetComponentName() = 0;
  virtual std::string GetLayerName() = 0;
  // A new view, not yet created.
  virtual std::shared_ptr<View> CreateView() = 0;
};

// text with every occurrence of "View" removed in one pass from the left (the joins are not
// searched again: "VViewiew" gives "View").
std::string RemoveViewWord(std::string_view text);

template <class T>
class ViewFactory : public ViewFactory<> {
 public:
  std::string GetName() override { return Engine::SimpleName<T>(); }
  std::string GetComponentName() override { return RemoveViewWord(GetName()); }
  std::shared_ptr<View> CreateView() override { return std::make_shared<T>(); }
};

}  // namespace Tarsk
