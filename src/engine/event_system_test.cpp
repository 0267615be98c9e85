// Raycasts, pointer routing and destruction while events are dispatched.
#include "engine/event_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/screen.h"
#include "engine/ui_widgets.h"
#include "testing/engine_fixture.h"

namespace {

using Engine::EventKind;
using Engine::GameObject;
using Engine::PointerEventData;
using Engine::RectTransform;
using Engine::Vector2;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kRect = GameObject::TransformKind::Rect;
// Shared log that the handlers below append to in call order. Tests compare it whole, so a test
// with several phases clears it between them.
std::vector<std::string> g_events;

// Logs each pointer event as "<object name>.<event>", for example "Button.Down", then runs the
// test's optional action. Two of them on one object write the same string twice, which is how the
// destruction test counts calls.
class Handler : public Engine::Behaviour,
                public Engine::IPointerDownHandler,
                public Engine::IPointerUpHandler,
                public Engine::IPointerClickHandler {
 public:
  // Left empty it is skipped. It receives the event kind, so one lambda can act on the down event
  // and let the up and click events pass.
  std::function<void(EventKind)> action;
  void OnPointerDown(PointerEventData&) override { Note(EventKind::PointerDown, "Down"); }
  void OnPointerUp(PointerEventData&) override { Note(EventKind::PointerUp, "Up"); }
  void OnPointerClick(PointerEventData&) override { Note(EventKind::PointerClick, "Click"); }

 private:
  void Note(EventKind k, const char* what) {
    // Logged before the action runs, because the action may destroy this object, and a component
    // without its object reports an empty name.
    g_events.push_back(Name() + "." + what);
    if (action) action(k);
  }
};

// Logs drag events without the object's name: the position at the beginning, the delta for each
// step. That lets the drag test check both values as text.
class Dragger : public Engine::Behaviour,
                public Engine::IBeginDragHandler,
                public Engine::IDragHandler,
                public Engine::IEndDragHandler {
 public:
  void OnBeginDrag(PointerEventData& d) override { g_events.push_back("Begin@" + Engine::ToString(d.position)); }
  void OnDrag(PointerEventData& d) override { g_events.push_back("Drag" + Engine::ToString(d.delta)); }
  void OnEndDrag(PointerEventData&) override { g_events.push_back("End"); }
};

// Lets a test decide by lambda whether a screen point counts. The function has to be set before
// the first raycast reaches the filter, since calling an empty std::function throws
// std::bad_function_call.
class Filter : public Engine::Behaviour, public Engine::ICanvasRaycastFilter {
 public:
  std::function<bool(Vector2)> valid;
  bool IsRaycastLocationValid(Vector2 sp, Engine::Camera*) override { return valid(sp); }
};

// Common layout, centred on a 1080 x 1920 screen. Back covers the screen; Button covers x 440 to
// 640 and y 910 to 1010; Label, a child of Button, covers x 490 to 590 and y 935 to 985. Only
// Button carries a handler, so events that hit Label have to bubble up.
class EventSystemTest : public Testing::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_events.clear();
    Engine::Screen::SetSize(1080, 1920);
    // Hits dereferences EventSystem::Current() without a check, so this object has to exist before
    // a test asks for hits.
    GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    canvas = MakeCanvas("Canvas", 0);
    back = MakeImage("Back", canvas, {540, 960}, {1080, 1920});
    button = MakeImage("Button", canvas, {540, 960}, {200, 100});
    label = MakeImage("Label", button, {540, 960}, {100, 50});
    handler = button->AddComponent<Handler>();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    // Cleared after the base teardown, so strings logged while it runs do not stay behind.
    g_events.clear();
  }
  // Makes a scene root. The raycaster is what brings the images below it into the hits: the
  // destruction test removes one and its image disappears from the results.
  static GameObject* MakeCanvas(const char* name, int order) {
    auto* go = GameObject::Create(name, nullptr, kRect);
    go->AddComponent<Engine::Canvas>()->SetSortingOrder(order);
    go->AddComponent<Engine::GraphicRaycaster>();
    return go;
  }
  // An image whose centre sits at the screen point (under an overlay canvas at the screen).
  static GameObject* MakeImage(const char* name, GameObject* parent, Vector2 centre, Vector2 size) {
    auto* go = GameObject::Create(name, parent, kRect);
    go->AddComponent<Engine::Image>();
    auto* rt = static_cast<RectTransform*>(go->GetTransform());
    rt->SetSizeDelta(size);
    // The position is absolute, not relative to the parent: Label is given the same {540, 960} as
    // its parent Button and ends up centred on it.
    rt->SetPosition({centre.x, centre.y, 0});
    return go;
  }
  // Casts through every raycaster and reduces the results to object names, keeping their order, so
  // a test can state the expected stack from front to back.
  static std::vector<std::string> Hits(Vector2 p) {
    PointerEventData d;
    d.position = p;
    std::vector<Engine::RaycastResult> results;
    Engine::EventSystem::Current()->RaycastAll(d, results);
    std::vector<std::string> names;
    for (auto& r : results) names.push_back(r.gameObject->Name());
    return names;
  }
  GameObject *canvas, *back, *button, *label;
  Handler* handler;
  // Held by value in the fixture, so each test starts with a fresh driver and no press left over
  // from another test.
  Engine::PointerDriver pointer;
};

// Works on one layout and changes one condition at a time, undoing it before the next step, so
// each expectation shows the effect of a single setting.
TEST_F(EventSystemTest, RaycastAllOrdersHitsTopmostFirstAndHonoursTargetsGroupsAndFilters) {
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Label", "Button", "Back"));
  EXPECT_THAT(Hits({445, 915}), ElementsAre("Button", "Back"));  // inside the button, outside the label
  EXPECT_THAT(Hits({10, 10}), ElementsAre("Back"));
  // Back's left edge lies at 540 - 1080 / 2 = 0, so x = -1 is outside everything.
  EXPECT_THAT(Hits({-1, 10}), IsEmpty());

  label->GetComponent<Engine::Image>()->SetRaycastTarget(false);
  // Taking Label out as a target does not block the point: the graphics behind it are still hit.
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Button", "Back"));
  label->GetComponent<Engine::Image>()->SetRaycastTarget(true);

  auto* filter = button->AddComponent<Filter>();
  filter->valid = [](Vector2 p) { return p.x >= 540; };  // the left half lets touches through
  // The filter sits on Button but rules over its child too. At x = 500 both Button and Label
  // contain the point, yet both drop out and only Back remains.
  EXPECT_THAT(Hits({500, 960}), ElementsAre("Back"));
  EXPECT_THAT(Hits({560, 960}), ElementsAre("Label", "Button", "Back"));
  // The lambda would still refuse x = 500, so the full stack below shows that a disabled filter is
  // not consulted.
  filter->SetEnabled(false);
  EXPECT_THAT(Hits({500, 960}), ElementsAre("Label", "Button", "Back"));

  auto* group = button->AddComponent<Engine::CanvasGroup>();
  // Like the filter, a group on Button covers the objects under it, so Label goes as well.
  group->SetBlocksRaycasts(false);
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Back"));
  group->SetBlocksRaycasts(true);

  // A reversed (turned away) graphic is not hit; an inactive one neither.
  button->GetTransform()->SetLocalEulerAngles({0, 180, 0});
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Back"));  // the label turns with it
  button->GetTransform()->SetLocalEulerAngles({});
  label->SetActive(false);
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Button", "Back"));
  label->SetActive(true);

  // Canvases: higher sorting order first; an overlay before a camera canvas.
  auto* top = MakeCanvas("Top", 5);
  // Spans x 515 to 565 and y 935 to 985, inside Label's area. It comes first because its canvas
  // sorts at 5 against 0.
  MakeImage("Popup", top, {540, 960}, {50, 50});
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Popup", "Label", "Button", "Back"));
  auto* camgo = GameObject::Create("Cam");
  auto* cam = camgo->AddComponent<Engine::Camera>();
  camgo->GetTransform()->SetPosition({0, 0, -10});
  auto* c = top->GetComponent<Engine::Canvas>();
  c->SetWorldCamera(cam);
  c->SetRenderMode(Engine::Canvas::RenderMode::ScreenSpaceCamera);
  // Popup falls from first to last although its sorting order is still 5: the overlay canvas goes
  // ahead of the camera canvas whatever the orders say.
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Label", "Button", "Back", "Popup"));
  // Ten pixels off centre on both axes is still inside Popup's 50 x 50 area, while x = 510 in the
  // next check is left of its edge at 515 but still inside Label. The image keeps its pixel size
  // under the camera.
  EXPECT_THAT(Hits({530, 950}), ElementsAre("Label", "Button", "Back", "Popup"));
  EXPECT_THAT(Hits({510, 960}), ElementsAre("Label", "Button", "Back"));
}

// Runs whole gestures and compares the complete log, so an extra event fails the test just as a
// missing one does.
TEST_F(EventSystemTest, PointerDriverRoutesDownUpClickAndDrag) {
  struct Case {
    Vector2 press, release;
    std::vector<std::string> want;
  };
  // A click needs the press and the release to lead to the same handler, not to the same point or
  // graphic. (600, 980) is past Label's edge at 590 but still on Button, so the second case
  // presses on the child and releases on the parent.
  const Case cases[] = {
      {{540, 960}, {540, 960}, {"Button.Down", "Button.Up", "Button.Click"}},  // bubbled up from the label
      {{540, 960}, {600, 980}, {"Button.Down", "Button.Up", "Button.Click"}},  // released over the same handler
      {{540, 960}, {10, 10}, {"Button.Down", "Button.Up"}},                    // released elsewhere: no click
      {{10, 10}, {540, 960}, {}},                                              // pressed on nothing that handles
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Engine::ToString(c.press) + " -> " + Engine::ToString(c.release));
    // The cases share one fixture, so without this the second case would also see the first one's
    // events.
    g_events.clear();
    pointer.Press(c.press);
    pointer.Release(c.release);
    EXPECT_EQ(g_events, c.want);
  }
  // Drag: begins once past the threshold; a drag is no click.
  button->AddComponent<Dragger>();
  g_events.clear();
  pointer.Press({540, 960});
  // Five pixels from the press stays under the drag threshold, so nothing but the down event is
  // logged.
  pointer.Move({545, 960});
  EXPECT_THAT(g_events, ElementsAre("Button.Down"));
  // Twenty pixels from the press starts the drag. The first delta is 560 - 545 = 15, measured from
  // the last move and not from the press; the next move gives (580 - 560, 970 - 960) = (20, 10).
  pointer.Move({560, 960});
  pointer.Move({580, 970});
  pointer.Release({580, 970});
  // (580, 970) is still over Button, so the missing click comes from the drag and not from where
  // the pointer was released. The up event precedes the end of the drag.
  EXPECT_THAT(g_events, ElementsAre("Button.Down", "Begin@(560.00, 960.00)", "Drag(15.00, 0.00)",
                                    "Drag(20.00, 10.00)", "Button.Up", "End"));
  EXPECT_EQ(Engine::Input::MousePosition(), (Vector2{580, 970}));
  // Events sent directly: bubbling finds the nearest handler above.
  PointerEventData d;
  g_events.clear();
  // Label has no click handler, so the walk goes up and returns Button, the object that handled
  // the event.
  EXPECT_EQ(Engine::ExecuteEvents::ExecuteHierarchy(label, d, EventKind::PointerClick), button);
  // Execute looks at the given object alone and reports false, where ExecuteHierarchy would have
  // climbed to Button.
  EXPECT_FALSE(Engine::ExecuteEvents::Execute(label, d, EventKind::PointerClick));
  EXPECT_EQ(Engine::ExecuteEvents::GetEventHandler(back, EventKind::PointerClick), nullptr);
  // One entry proves that the two failed lookups called no handler.
  EXPECT_THAT(g_events, ElementsAre("Button.Click"));
}

// The filter changes the layout in the middle of a raycast. The expected hits hold only if the
// raycaster reads a graphic's position after the filter has run, and not from values taken at the
// start.
TEST_F(EventSystemTest, GraphicsAfterAFilterThatMovesThemAreTestedWhereTheyNowAre) {
  auto* moved_in = MakeImage("In", canvas, {100, 100}, {50, 50});
  auto* moved_out = MakeImage("Out", canvas, {540, 960}, {50, 50});
  // Swaps the two images: In comes from (100, 100) to the tested point and Out leaves it. Both
  // positions are absolute, so a repeated call changes nothing more.
  button->AddComponent<Filter>()->valid = [&](Vector2) {
    moved_in->GetTransform()->SetPosition({540, 960, 0});
    moved_out->GetTransform()->SetPosition({100, 100, 0});
    return true;
  };
  EXPECT_THAT(Hits({540, 960}), ElementsAre("In", "Label", "Button", "Back"));
}

// Four ways of losing an object during dispatch: a deferred destroy, an immediate one, the removal
// of a neighbouring component, and a filter that removes a raycaster or its canvas. In each case
// the dispatcher must not call or report what is gone.
TEST_F(EventSystemTest, ObjectsDestroyedWhileEventsAreDispatchedGetNoMore) {
  // Destroyed by its own down handler: no up or click this frame, and nothing is hit next frame.
  handler->action = [&](EventKind k) {
    // Destroy just marks the object, which exists until the end of the frame. The up and click
    // events must be withheld because of the mark alone.
    if (k == EventKind::PointerDown) Engine::Destroy(button);
  };
  pointer.Click({540, 960});
  EXPECT_THAT(g_events, ElementsAre("Button.Down"));
  // The end of this frame carries out the destruction, and Label goes with its parent, which
  // leaves Back.
  Frame();
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Back"));

  // Destroyed at once by its own click handler, while a second handler on it waits its turn.
  g_events.clear();
  auto* b2 = MakeImage("B2", canvas, {100, 100}, {50, 50});
  auto* h1 = b2->AddComponent<Handler>();
  b2->AddComponent<Handler>();
  h1->action = [&](EventKind k) {
    // Removes the object while its click is still being dispatched, so the second handler's turn
    // comes when its object no longer exists.
    if (k == EventKind::PointerClick) Engine::DestroyImmediate(b2);
  };
  pointer.Click({100, 100});
  // Down and up reach both handlers. The click reaches h1 alone, because h1 destroys the object
  // before the second handler's turn.
  EXPECT_THAT(g_events, ElementsAre("B2.Down", "B2.Down", "B2.Up", "B2.Up", "B2.Click"));

  // A handler removing the next handler of the same object; a filter removing a raycaster.
  g_events.clear();
  auto* b3 = MakeImage("B3", canvas, {300, 300}, {50, 50});
  auto* first = b3->AddComponent<Handler>();
  auto* second = b3->AddComponent<Handler>();
  first->action = [&](EventKind k) {
    // Removes one component and leaves the object and the first handler in place, so the later up
    // and click events still arrive, once each.
    if (k == EventKind::PointerDown) Engine::DestroyImmediate(second);
  };
  auto* other = MakeCanvas("Other", -1);
  MakeImage("Under", other, {300, 300}, {50, 50});
  auto* filter = b3->AddComponent<Filter>();
  filter->valid = [&](Vector2) {
    // The filter is asked again on later raycasts, when this raycaster is already gone;
    // DestroyImmediate does nothing when given a null pointer.
    Engine::DestroyImmediate(other->GetComponent<Engine::GraphicRaycaster>());
    return true;
  };
  pointer.Click({300, 300});
  EXPECT_THAT(g_events, ElementsAre("B3.Down", "B3.Up", "B3.Click"));
  // Under still exists at this point, but without its canvas's raycaster it cannot be hit.
  EXPECT_THAT(Hits({300, 300}), ElementsAre("B3", "Back"));
  // A filter destroying its own raycaster's canvas ends that raycast cleanly.
  filter->valid = [&](Vector2) {
    Engine::DestroyImmediate(canvas);
    return true;
  };
  // The filter answers true for B3, yet B3 must not be reported, since it was destroyed along with
  // the canvas.
  EXPECT_THAT(Hits({300, 300}), IsEmpty());
}

// Checks links parsed from markup and then hit areas set by hand, so the expected hits depend on
// no font or text layout.
TEST_F(EventSystemTest, RichTextLinksAreFoundUnderAScreenPoint) {
  auto* go = GameObject::Create("Rich", canvas, kRect);
  auto* text = go->AddComponent<Engine::RichText>();
  static_cast<RectTransform*>(go->GetTransform())->SetPosition({540, 960, 0});
  text->SetText(R"(Read <link="terms">the terms</link> and <link=faq>FAQ</link> <link="open">x)");
  // The third link has no closing tag and is not counted. ASSERT stops the test here, because the
  // checks below index the list.
  ASSERT_EQ(text->Links().size(), 2u);
  EXPECT_EQ(text->Links()[0].id, "terms");
  EXPECT_EQ(text->Links()[0].text, "the terms");
  EXPECT_EQ(text->Links()[1].id, "faq");
  // Areas are x, y, width and height relative to the text at (540, 960). The first covers x 440 to
  // 520 and y 960 to 980, the second x 340 to 390 and y 940 to 960. One link may own several
  // areas, as when it wraps over lines.
  text->SetLinkHitAreas(0, {{-100, 0, 80, 20}, {-200, -20, 50, 20}});
  text->SetLinkHitAreas(1, {{0, 0, 40, 20}});
  EXPECT_THROW(text->SetLinkHitAreas(2, {}), std::out_of_range);
  struct Case {
    Vector2 screen;
    int link;
  };
  // The fourth point lies exactly on the right edge of link 1's area, 540 + 40 = 580, and misses,
  // so that edge is exclusive.
  for (Case c : {Case{{450, 970}, 0}, Case{{345, 945}, 0}, Case{{550, 965}, 1}, Case{{540 + 40, 965}, -1},
                 Case{{100, 100}, -1}}) {
    SCOPED_TRACE(Engine::ToString(c.screen));
    EXPECT_EQ(text->FindIntersectingLink(c.screen, nullptr), c.link);
  }
  // World-space text seen through a perspective camera.
  auto* world = GameObject::Create("WorldText");
  auto* wt = world->AddComponent<Engine::RichText>();
  wt->SetText(R"(<link="door">Door</link>)");
  // A square of 2 x 2 world units centred on the text, which is then placed 10 units away along z,
  // so the centre of the screen looks straight at it.
  wt->SetLinkHitAreas(0, {{-1, -1, 2, 2}});
  world->GetTransform()->SetPosition({0, 0, 10});
  auto* camgo = GameObject::Create("Cam");
  auto* cam = camgo->AddComponent<Engine::Camera>();
  EXPECT_EQ(wt->FindIntersectingLink({540, 960}, cam), 0);
  // x = 1.5 is beyond the area's edge at 1. Projecting it through the same camera gives a screen
  // point that misses without the test assuming a field of view.
  Engine::Vector3 off = cam->WorldToScreenPoint({1.5f, 0, 10});
  EXPECT_EQ(wt->FindIntersectingLink({off.x, off.y}, cam), -1);
  world->GetTransform()->SetLocalEulerAngles({0, 90, 0});  // seen edge-on: nothing to hit
  EXPECT_EQ(wt->FindIntersectingLink({540, 960}, cam), -1);
}

}  // namespace

namespace {

// Mixes two canvases with physics hits, then drives a world object with the pointer and checks
// what Input reports meanwhile.
TEST_F(EventSystemTest, WorldHitsFollowTheUIHitsNearestFirstAndThePointerDriverSetsInput) {
  auto* camgo = GameObject::Create("Cam");
  auto* cam = camgo->AddComponent<Engine::Camera>();
  camgo->GetTransform()->SetPosition({0, 0, -10});
  auto* physics = camgo->AddComponent<Engine::PhysicsRaycaster>();  // enabled before the camera canvas below
  auto box = [](const char* name, float z) {
    auto* go = GameObject::Create(name);
    go->GetTransform()->SetPosition({0, 0, z});
    go->AddComponent<Engine::BoxCollider>();
    return go;
  };
  // Far is made before Near, so finding Near first in the results shows an order by distance and
  // not by creation.
  box("Far", 15);
  auto* near = box("Near", 5);
  box("Beyond", 2000);  // past the far plane
  auto* late = MakeCanvas("Late", -1);
  MakeImage("LateImage", late, {540, 960}, {50, 50});
  late->GetComponent<Engine::Canvas>()->SetWorldCamera(cam);
  late->GetComponent<Engine::Canvas>()->SetRenderMode(Engine::Canvas::RenderMode::ScreenSpaceCamera);
  // LateImage stands before Near although the physics raycaster was enabled earlier: UI hits
  // precede world hits.
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Label", "Button", "Back", "LateImage", "Near", "Far"));

  PointerEventData d;
  d.position = {540, 960};
  std::vector<Engine::RaycastResult> results;
  Engine::EventSystem::Current()->RaycastAll(d, results);
  ASSERT_EQ(results.size(), 6u);
  // Index 4 is Near, after the three overlay graphics and LateImage.
  EXPECT_TRUE(results[4].world);
  EXPECT_EQ(results[4].module, physics);
  // The box is centred at z = 5 and its face is hit at 5 - 0.5 = 4.5. From the camera at z = -10
  // that is 14.5 units.
  EXPECT_NEAR(results[4].worldPosition.z, 4.5f, 1e-4);
  EXPECT_NEAR(results[4].distance, 14.5f - cam->NearClipPlane(), 1e-4);  // from the near plane

  // Lets through layer 3 alone. Neither box is on it yet, so the world hits vanish until Near is
  // moved there.
  physics->SetEventMask(1 << 3);
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Label", "Button", "Back", "LateImage"));
  near->SetLayer(3);
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Label", "Button", "Back", "LateImage", "Near"));
  // -1 has every bit set, which lets all layers through again.
  physics->SetEventMask(-1);
  cam->SetEnabled(false);  // no camera: no world hits
  EXPECT_THAT(Hits({540, 960}), ElementsAre("Label", "Button", "Back", "LateImage"));
  cam->SetEnabled(true);

  // Through the pointer driver, with the UI out of the way: a world handler gets the events, and
  // Input holds one touch from press to release.
  canvas->SetActive(false);
  late->SetActive(false);
  near->AddComponent<Handler>();
  g_events.clear();
  pointer.Press({540, 960});
  EXPECT_EQ(Engine::Input::TouchCount(), 1);
  EXPECT_EQ(Engine::Input::GetTouch(0).position, (Vector2{540, 960}));
  // One pixel of movement is too little for a drag, so the click still follows below.
  pointer.Move({541, 961});
  EXPECT_EQ(Engine::Input::GetTouch(0).position, (Vector2{541, 961}));
  EXPECT_TRUE(Engine::Input::MouseButton());
  pointer.Release({541, 961});
  EXPECT_EQ(Engine::Input::TouchCount(), 0);
  EXPECT_FALSE(Engine::Input::MouseButton());
  // The position outlives the touch: the count is back to 0 but the mouse stays where it was
  // released.
  EXPECT_EQ(Engine::Input::MousePosition(), (Vector2{541, 961}));
  EXPECT_THAT(g_events, ElementsAre("Near.Down", "Near.Up", "Near.Click"));
  EXPECT_THROW(Engine::Input::GetTouch(0), std::out_of_range);

  Engine::Input::SetTouches({{1, 2}, {3, 4}});
  EXPECT_EQ(Engine::Input::TouchCount(), 2);
  // Touches set by hand get finger ids here that match their place in the list.
  EXPECT_EQ(Engine::Input::GetTouch(1).fingerId, 1);
  EXPECT_EQ(Engine::Input::GetTouch(1).position, (Vector2{3, 4}));
  EXPECT_THROW(Engine::Input::GetTouch(-1), std::out_of_range);
}

}  // namespace
