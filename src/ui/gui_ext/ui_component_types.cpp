/*
 * Ties component classes to text names, and their members to text keys, in the engine's component
 * registry. Each statement registers one class and then chains a Field call for each member to be
 * carried, pairing a key with a pointer to that member. Classes without Field calls are known by
 * name only. The function keeps no state of its own; its whole effect is on the registry.
 */
#include "ui/gui_ext/ui_component_types.h"

#include "engine/serialization.h"
#include "ui/components/calcul_title.h"
#include "ui/components/card_widgets.h"
#include "ui/components/item_color_state.h"
#include "ui/components/shop_ui_treasure.h"
#include "ui/gui_ext/gui_component.h"
#include "ui/gui_ext/gui_raw_image_ani.h"
#include "ui/gui_ext/gui_texture_loader.h"
#include "ui/gui_ext/gui_tint.h"
#include "ui/gui_ext/gui_view.h"
#include "ui/gui_ext/reference_collector.h"
#include "ui/gui_ext/ui_hyper_link.h"
#include "ui/scene_behaviours.h"

namespace Tarsk {

// The compiler checks the member pointers but not the strings beside them. When a member is
// renamed in C++, its string should stay as it is, or data stored under the old key no longer
// finds it.
void RegisterUiComponentTypes() {
  using Engine::ComponentTypes;
  // The member's type is taken from the pointer, so no type is spelled out here.
  ComponentTypes::Register<GuiView>("GuiView").Field("Objs", &GuiView::Objs);
  ComponentTypes::Register<GuiComponent>("GuiComponent").Field("ScriptObjName", &GuiComponent::ScriptObjName);
  ComponentTypes::Register<GuiRawImageAni>("GuiRawImageAni")
      .Field("XCount", &GuiRawImageAni::XCount)
      .Field("YCount", &GuiRawImageAni::YCount)
      .Field("TimeSpan", &GuiRawImageAni::TimeSpan)
      .Field("OffsetX", &GuiRawImageAni::OffsetX)
      .Field("OffsetY", &GuiRawImageAni::OffsetY);
  // No fields are declared for this class or the next two, so a value added to one of them is not
  // carried until it gets a Field call.
  ComponentTypes::Register<GuiTextureLoader>("GuiTextureLoader");
  ComponentTypes::Register<GuiTint>("GuiTint");
  ComponentTypes::Register<UiHyperLink>("UiHyperLink");
  ComponentTypes::Register<ReferenceCollector>("ReferenceCollector").Field("data", &ReferenceCollector::data);
  // Widgets and field holders.
  ComponentTypes::Register<CardClickWidget>("CardClickWidget")
      .Field("txtTitle", &CardClickWidget::txtTitle)
      .Field("txtLv", &CardClickWidget::txtLv)
      .Field("txtGold", &CardClickWidget::txtGold)
      .Field("txtPro", &CardClickWidget::txtPro)
      .Field("imgIcon", &CardClickWidget::imgIcon)
      .Field("sliderPro", &CardClickWidget::sliderPro);
  ComponentTypes::Register<CardLockWidget>("CardLockWidget")
      .Field("txtTitle", &CardLockWidget::txtTitle)
      .Field("txtName", &CardLockWidget::txtName)
      .Field("txtDes", &CardLockWidget::txtDes)
      .Field("imgIcon", &CardLockWidget::imgIcon);
  ComponentTypes::Register<CardNotFoundWidget>("CardNotFoundWidget")
      .Field("txtTitle", &CardNotFoundWidget::txtTitle)
      .Field("txtState", &CardNotFoundWidget::txtState)
      .Field("txtGold", &CardNotFoundWidget::txtGold)
      .Field("imgIcon", &CardNotFoundWidget::imgIcon);
  ComponentTypes::Register<ShopUITreasure>("ShopUITreasure")
      .Field("txt_title", &ShopUITreasure::txt_title)
      .Field("txt_price", &ShopUITreasure::txt_price)
      .Field("txt_des", &ShopUITreasure::txt_des)
      .Field("img_icon", &ShopUITreasure::img_icon)
      .Field("img_priceIcon", &ShopUITreasure::img_priceIcon)
      .Field("btn_video", &ShopUITreasure::btn_video);
  ComponentTypes::Register<ItemColorState>("ItemColorState")
      .Field("colorItems", &ItemColorState::colorItems)
      .Field("normalColor", &ItemColorState::normalColor)
      .Field("activeColor", &ItemColorState::activeColor);
  // defaultText and defaulTxt are two separate members with nearly the same name; swapping their
  // keys would still compile if their types agree.
  ComponentTypes::Register<CalculTitle>("CalculTitle")
      .Field("listText", &CalculTitle::listText)
      .Field("targetText", &CalculTitle::targetText)
      .Field("cmpDistance", &CalculTitle::cmpDistance)
      .Field("defaultText", &CalculTitle::defaultText)
      .Field("defaulTxt", &CalculTitle::defaulTxt);
  // Scene behaviours.
  ComponentTypes::Register<AdjustSize>("AdjustSize")
      .Field("targtTran1", &AdjustSize::targtTran1)
      .Field("targtTran2", &AdjustSize::targtTran2);
  ComponentTypes::Register<ParticleAutoDestroy>("ParticleAutoDestroy");
  ComponentTypes::Register<ParticleAutoInactive>("ParticleAutoInactive");
  ComponentTypes::Register<DontDestroy>("DontDestroy");
  // The key "RectTransform" is the name of a member here, not of the engine class; the TestNotch::
  // qualifier selects the member.
  ComponentTypes::Register<TestNotch>("TestNotch")
      .Field("RectTransform", &TestNotch::RectTransform)
      .Field("notchWidth", &TestNotch::notchWidth);
}

}  // namespace Tarsk
