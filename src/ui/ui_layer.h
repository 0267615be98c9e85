#pragma once
// The UI layers a view can live on, the opening animations a view offers, and the plain record
// with which the logic describes a view (nothing in the view manager reads it).
#include <cstdint>
#include <string>

namespace Tarsk {

enum class UiLayer : std::int32_t { Background = 0, Main = 1, Popup1 = 2, Loading = 3, Popup2 = 4, Top = 5 };

enum class ShowAnimType : std::int32_t { PopupCenter = 0, PopupTop = 1, PopupLeft = 2 };

struct UiInfo {
  std::string PrefabName;
  std::string TypeName;
  UiLayer Layer = UiLayer::Main;
  std::uint8_t LayerChannel = 0;
  bool IsMultiInstance = false;
  bool EnableOpenAndCloseAudio = false;
};

}  // namespace Tarsk
