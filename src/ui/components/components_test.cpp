/*
 * Exercises the shop treasure, colour state and sticky title components, and the card field
 * holders. The shop and card objects are built from JSON templates, read after SetUp has
 * registered the component types; the others are put together by hand. Each test drives its
 * components by direct calls and reads the result back from the widgets. Objects are reused from
 * step to step, so a step also shows that leftovers of the one before are overwritten.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/template_reader.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"
#include "ui/components/calcul_title.h"
#include "ui/components/card_widgets.h"
#include "ui/components/item_color_state.h"
#include "ui/components/shop_ui_treasure.h"
#include "ui/gui_ext/ui_component_types.h"

namespace Tarsk {
namespace {

using Engine::GameObject;

class ComponentsTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    RegisterUiComponentTypes();
  }
};

// The fields refer by id to children that come later in the text. Video starts inactive, so its
// showing in the first case must come from UpdateChestUI.
const char* kTreasure = R"({"template": 1, "root": {"name": "Chest", "rect": true, "components": [
  {"type": "ShopUITreasure", "fields": {"txt_title": {"ref": "title"}, "txt_price": {"ref": "price"},
    "txt_des": {"ref": "des"}, "img_icon": {"ref": "icon"}, "img_priceIcon": {"ref": "picon"},
    "btn_video": {"ref": "video"}}}],
  "children": [
    {"name": "Title", "id": "title", "rect": true, "components": [{"type": "RichText"}]},
    {"name": "Price", "id": "price", "rect": true, "components": [{"type": "RichText"}]},
    {"name": "Des", "id": "des", "rect": true, "components": [{"type": "RichText"}]},
    {"name": "Icon", "id": "icon", "rect": true, "components": [{"type": "Image"}]},
    {"name": "PriceIcon", "id": "picon", "rect": true, "components": [{"type": "Image"}]},
    {"name": "Video", "id": "video", "rect": true, "active": false, "components": [{"type": "Button"}]}]}})";

TEST_F(ComponentsTest, ShopTreasureShowsPriceFreeAndCountdown) {
  auto tmpl = Engine::TemplateReader::Read(kTreasure);
  auto* chest = GameObject::Instantiate(*tmpl);
  auto* shop = chest->GetComponent<ShopUITreasure>();
  ASSERT_NE(shop->txt_des.Get(), nullptr);
  const std::string countdown = "接下来在: \n <color=\"yellow\" >1小时30分";
  struct Case {
    ItemShopData item;
    std::string price, des;
    bool des_shown, price_icon_shown, video_shown;
  };
  // Besides Id, the first and fourth items differ in the last value alone: at 0 the zero price
  // reads as free, with countdown and video; at 1 it reads "0" with neither. A price other than 0,
  // even -7, shows the price icon and hides the description.
  const Case cases[] = {
      {{1, 0, 0, 5400, 0}, "免费", countdown, true, false, true},
      {{2, 0, 0, 0, 0}, "免费", "", true, false, false},
      {{3, 120, 0, 5400, 0}, "120", countdown, false, true, true},
      {{4, 0, 0, 5400, 1}, "0", "", true, false, false},
      {{5, -7, 0, -1, 0}, "-7", "", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.Id);
    shop->UpdateChestUI(c.item);
    EXPECT_EQ(chest->FindChild("Price")->GetComponent<Engine::RichText>()->GetText(), c.price);
    // Text and visibility are separate: the third item's countdown is written although its object
    // is hidden.
    EXPECT_EQ(chest->FindChild("Des")->GetComponent<Engine::RichText>()->GetText(), c.des);
    EXPECT_EQ(chest->FindChild("Des")->ActiveSelf(), c.des_shown);
    EXPECT_EQ(chest->FindChild("PriceIcon")->ActiveSelf(), c.price_icon_shown);
    EXPECT_EQ(chest->FindChild("Video")->ActiveSelf(), c.video_shown);
    EXPECT_EQ(shop->GetItemShopData().Id, c.item.Id);
  }
  shop->UpdateDiamondPotionUI({9, 250, 0, 0, 3});
  EXPECT_EQ(chest->FindChild("Price")->GetComponent<Engine::RichText>()->GetText(), "250");
  EXPECT_EQ(shop->GetItemShopData().Index, 3);
  // Leftover seconds are dropped and hours do not roll into days: 90061 = 25 x 3600 + 61, so 25
  // and 1. Negative times round toward zero: -3700 is -1 hour and -100 seconds, hence -1 minute.
  for (auto [seconds, text] : std::vector<std::pair<int, std::string>>{
           {0, "0小时0分"}, {3599, "0小时59分"}, {90061, "25小时1分"}, {-3700, "-1小时-1分"}})
    EXPECT_EQ(ShopUITreasure::formatTime(seconds), text);
  // Field holders read from a template too.
  auto cards = Engine::TemplateReader::Read(R"({"template": 1, "root": {"name": "Card", "rect": true,
    "components": [{"type": "Slider", "id": "s"}, {"type": "CardClickWidget", "fields": {"sliderPro": {"ref": "s"}}},
      {"type": "CardLockWidget"}, {"type": "CardNotFoundWidget", "fields": {"txtGold": null}}]}})");
  // The id is on the component, not on an object, so the field holds the Slider itself.
  EXPECT_EQ(cards->GetComponent<CardClickWidget>()->sliderPro.Get(), cards->GetComponent<Engine::Slider>());
}

TEST_F(ComponentsTest, ItemColorStateTintsTheImagesOfItsItems) {
  auto* a = GameObject::Create("A", nullptr, GameObject::TransformKind::Rect);
  auto* b = GameObject::Create("B", nullptr, GameObject::TransformKind::Rect);
  auto* plain = GameObject::Create("Plain");
  auto* gone = GameObject::Create("Gone");
  a->AddComponent<Engine::Image>();
  b->AddComponent<Engine::Image>();
  auto* s = GameObject::Create("State")->AddComponent<ItemColorState>();
  // B comes last, so it is tinted only if the item without an Image and the destroyed one are
  // passed over without ending the walk.
  s->colorItems = {a, plain, gone, b};
  s->normalColor = {1, 1, 1, 1};
  s->activeColor = {1, 0.5f, 0, 1};
  Engine::DestroyImmediate(gone);
  // Starts with 1 so that 0 has to change the colour back; 2 and -1 count as active, like 1.
  for (auto [state, want] : std::vector<std::pair<int, Engine::Color>>{
           {1, s->activeColor}, {0, s->normalColor}, {2, s->activeColor}, {-1, s->activeColor}}) {
    s->ChangeState(static_cast<ColorStateEnum>(state));
    EXPECT_EQ(a->GetComponent<Engine::Image>()->GetColor(), want);
    EXPECT_EQ(b->GetComponent<Engine::Image>()->GetColor(), want);
  }
}

TEST_F(ComponentsTest, CalculTitleTakesTheLastTextAboveTheTarget) {
  auto* list = GameObject::Create("List");
  auto text_at = [&](const char* name, float y) {
    auto* go = GameObject::Create(name, list);
    go->GetTransform()->SetPosition({0, y, 0});
    auto* t = go->AddComponent<Engine::RichText>();
    t->SetText(name);
    return t;
  };
  auto* target = text_at("Target", 100);
  auto* title = GameObject::Create("Title")->AddComponent<CalculTitle>();
  title->targetText = target;
  title->cmpDistance = 10;
  title->defaulTxt = "Top";
  auto* near = text_at("Near", 110);     // exactly cmpDistance above: not more
  auto* first = text_at("First", 150);
  auto* hidden = text_at("Hidden", 300);
  hidden->GetGameObject()->SetActive(false);
  // Lower than First but later in the list: list order decides, not height.
  auto* second = text_at("Second", 111);
  auto* below = text_at("Below", 20);
  // Below and the null entry follow the match and must not displace it.
  title->listText = {near, first, hidden, second, below, nullptr};
  Frames(2);  // its own hooks never update the title
  EXPECT_EQ(target->GetText(), "Target");
  title->updateCurrentTitle();
  EXPECT_EQ(target->GetText(), "Second");
  // The target moves to 95 and Second to 106, still 11 apart; Near at 105 stays exactly 10 above.
  list->GetTransform()->SetPosition({0, -5, 0});  // world positions move together: same answer
  title->updateCurrentTitle();
  EXPECT_EQ(target->GetText(), "Second");
  // Puts Second under the target; once First is inactive too, nothing qualifies and the default
  // text is due.
  second->GetTransform()->SetPosition({0, 0, 0});
  first->GetGameObject()->SetActive(false);
  title->updateCurrentTitle();
  EXPECT_EQ(target->GetText(), "Top");
}

}  // namespace
}  // namespace Tarsk
