#pragma once
// ShopUITreasure: one item of the shop's treasure list. UpdateChestUI shows a chest's price or
// "免费", and for the first item with time left the video button and the countdown
// ("接下来在: \n <color=\"yellow\" >" + formatTime(LeftSecond1)); the potion updates only set the
// price text. Missing widgets are skipped.
#include <cstdint>
#include <string>

#include "engine/game_object.h"
#include "engine/ui_widgets.h"

namespace Tarsk {

struct ItemShopData {
  std::int32_t Id = 0;
  std::int32_t Price = 0;
  std::int32_t FreeSecond1 = 0;
  std::int32_t LeftSecond1 = 0;
  std::int32_t Index = 0;
};

class ShopUITreasure : public Engine::Behaviour {
 public:
  static constexpr std::int32_t FREE_TIME = 14400;  // not read

  Engine::Handle<Engine::RichText> txt_title, txt_price, txt_des;
  Engine::Handle<Engine::Image> img_icon, img_priceIcon;
  Engine::Handle<Engine::Button> btn_video;
  ItemShopData itemData;

  void UpdateChestUI(const ItemShopData& item);
  void UpdateTimePotionUI(const ItemShopData& item) { UpdatePrice(item); }
  void UpdateUniPotionUI(const ItemShopData& item) { UpdatePrice(item); }
  void UpdateDiamondPotionUI(const ItemShopData& item) { UpdatePrice(item); }
  const ItemShopData& GetItemShopData() const { return itemData; }
  void onVideoClick() {}

  // "{hours}小时{minutes}分" of a duration in seconds.
  static std::string formatTime(std::int32_t duration);

 private:
  void UpdatePrice(const ItemShopData& item);
};

}  // namespace Tarsk
