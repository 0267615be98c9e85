/*
 * Fills the widgets of one shop entry from its data. The price step runs first and keeps a copy of
 * the entry; the chest step then sets visibility and may replace the price text.
 */
#include "ui/components/shop_ui_treasure.h"

namespace Tarsk {

namespace {

template <class T>
void Show(const Engine::Handle<T>& widget, bool on) {
  if (T* w = widget.Get()) w->GetGameObject()->SetActive(on);
}

void SetText(const Engine::Handle<Engine::RichText>& text, std::string value) {
  if (Engine::RichText* t = text.Get()) t->SetText(std::move(value));
}

}  // namespace

std::string ShopUITreasure::formatTime(std::int32_t duration) {
  // Leftover seconds are dropped, not rounded: 5430 gives 1 hour and 1830 / 60 = 30 minutes.
  return std::to_string(duration / 3600) + "小时" + std::to_string(duration % 3600 / 60) + "分";
}

void ShopUITreasure::UpdatePrice(const ItemShopData& item) {
  itemData = item;
  SetText(txt_price, std::to_string(item.Price));
}

void ShopUITreasure::UpdateChestUI(const ItemShopData& item) {
  UpdatePrice(item);
  Show(txt_des, item.Price == 0);
  Show(img_priceIcon, item.Price != 0);
  if (item.Index == 0) {
    if (item.Price == 0) SetText(txt_price, "免费");
    if (item.LeftSecond1 > 0) {
      Show(btn_video, true);
      SetText(txt_des, "接下来在: \n <color=\"yellow\" >" + formatTime(item.LeftSecond1));
      // Returning here keeps the reset below from wiping the countdown and hiding the button.
      return;
    }
  }
  SetText(txt_des, "");
  Show(btn_video, false);
}

}  // namespace Tarsk
