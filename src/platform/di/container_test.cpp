/*
 * Checks the container's construction, injection and disposal order by having small services write
 * their constructor and hook calls into a shared trace. The fixture points g_trace at a fresh
 * vector for each test, and the tests compare that vector with the expected sequence. Other cases
 * cover shared instances, missing registrations, constructor cycles, and failures in Dispose and
 * in an entry point's constructor.
 */
#include "platform/di/container.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/log.h"

namespace {

using Platform::DI::ContainerBuilder;
using Platform::DI::Resolver;
using Platform::DI::ResolveError;

// Null outside a running ContainerTest, and Trace does not check it, so traced types may be
// created and disposed only within a test body.
std::vector<std::string>* g_trace = nullptr;
void Trace(const std::string& s) { g_trace->push_back(s); }

class IGreeter {
 public:
  virtual ~IGreeter() = default;
  virtual std::string Greet() = 0;
};

struct Timer {  // a Dispose() member is enough, no interface needed
  Timer() { Trace("Timer()"); }
  void Dispose() { Trace("Timer.Dispose"); }
};
struct Sound : Platform::IDisposable {
  Sound() { Trace("Sound()"); }
  void Dispose() override { Trace("Sound.Dispose"); }
};
struct Greeter : IGreeter, Platform::IDisposable {
  Greeter() { Trace("Greeter()"); }
  std::string Greet() override { return "hi"; }
  void Dispose() override { Trace("Greeter.Dispose"); }
};

struct Unregistered {};

struct Entry : Platform::IStartable, Platform::ITickable, Platform::IDisposable {
  explicit Entry(Resolver& r) : resolver(&r) { Trace("Entry()"); }
  void InjectProperties(Resolver& r) {
    Trace("Entry.Inject");
    Platform::DI::Inject(r, timer, sound, missing);
  }
  void Start() override {
    Trace("Entry.Start");
    // Resolved here rather than injected, so Greeter is first constructed during Start and comes
    // last in the construction order.
    greeter = resolver->Resolve<IGreeter>();
  }
  void Tick() override { Trace("Entry.Tick"); }
  void Dispose() override { Trace("Entry.Dispose"); }
  Resolver* resolver;
  std::shared_ptr<Timer> timer;
  std::shared_ptr<Sound> sound;
  std::shared_ptr<Unregistered> missing;  // not registered: stays empty
  std::shared_ptr<IGreeter> greeter;
};

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }
  std::vector<std::string> trace;
};

TEST_F(ContainerTest, EntryPointIsBuiltFirstThenInjectedStartedTickedAndDisposedInConstructionOrder) {
  ContainerBuilder b;
  b.Register<Sound>();
  b.Register<Timer>();
  b.Register<Greeter>().As<IGreeter>();
  b.RegisterEntryPoint<Entry>();
  auto c = b.Build();
  // Entry's constructor resolves nothing, so its injection pulls the services in the order of
  // Inject's arguments: Timer before Sound, although Sound was registered first. Greeter is absent
  // because nothing has asked for it yet.
  EXPECT_EQ(trace, (std::vector<std::string>{"Entry()", "Entry.Inject", "Timer()", "Sound()"}));
  auto entry = c->Resolve<Entry>();
  EXPECT_EQ(entry->timer, c->Resolve<Timer>());
  EXPECT_EQ(entry->missing, nullptr);

  c->Start();
  c->Start();  // once only
  c->Tick();
  c->Tick();
  EXPECT_EQ(entry->greeter->Greet(), "hi");
  trace.clear();
  c->Dispose();
  c->Dispose();
  EXPECT_EQ(trace, (std::vector<std::string>{"Entry.Dispose", "Timer.Dispose", "Sound.Dispose", "Greeter.Dispose"}));
  EXPECT_THROW(c->Resolve<Timer>(), ResolveError);
}

TEST_F(ContainerTest, InterfaceAndOwnTypeGiveTheSameSingleInstance) {
  ContainerBuilder b;
  b.Register<Greeter>().As<IGreeter>();
  auto c = b.Build();
  auto a = c->Resolve<IGreeter>();
  auto g = c->Resolve<Greeter>();
  // The two pointers have different static types; the upcast makes them comparable as the address
  // of the same IGreeter base.
  EXPECT_EQ(a.get(), static_cast<IGreeter*>(g.get()));
  EXPECT_EQ(trace, (std::vector<std::string>{"Greeter()"}));
}

TEST_F(ContainerTest, MissingRegistrationIsAClearErrorAndTryResolveIsEmpty) {
  ContainerBuilder b;
  auto c = b.Build();
  EXPECT_EQ(c->TryResolve<Timer>(), nullptr);
  try {
    c->Resolve<Timer>();
    FAIL();
  } catch (const ResolveError& e) {
    EXPECT_NE(std::string(e.what()).find("Timer"), std::string::npos);
  }
}

struct CycleB;
struct CycleA {
  explicit CycleA(Resolver& r) { r.Resolve<CycleB>(); }
};
struct CycleB {
  explicit CycleB(Resolver& r) { r.Resolve<CycleA>(); }
};

TEST_F(ContainerTest, ConstructorCycleIsAnErrorNotARecursion) {
  ContainerBuilder b;
  b.Register<CycleA>();
  b.Register<CycleB>();
  auto c = b.Build();
  // CycleA is marked constructing, its constructor asks for CycleB, and that one asks for CycleA
  // again, which has no instance yet but is still marked, so the third resolve throws.
  EXPECT_THROW(c->Resolve<CycleA>(), ResolveError);
}

struct Throwing : Platform::IDisposable {
  void Dispose() override { throw std::runtime_error("boom"); }
};

TEST_F(ContainerTest, AFailingDisposeIsLoggedAndTheRestAreStillDisposed) {
  Engine::LogCapture log;
  ContainerBuilder b;
  b.Register<Throwing>();
  b.Register<Timer>();
  auto c = b.Build();
  // Resolved before Timer so that its failing Dispose runs first; otherwise Timer.Dispose would
  // not show that the loop goes on.
  c->Resolve<Throwing>();
  c->Resolve<Timer>();
  trace.clear();
  c.reset();  // the destructor disposes
  EXPECT_EQ(trace, (std::vector<std::string>{"Timer.Dispose"}));
  EXPECT_TRUE(log.Contains("boom"));
}

struct Failing {
  Failing() { throw std::runtime_error("ctor"); }
};

TEST_F(ContainerTest, FailingEntryPointConstructionDisposesWhatWasBuilt) {
  ContainerBuilder b;
  b.Register<Timer>();
  b.RegisterEntryPoint<Entry>();
  b.RegisterEntryPoint<Failing>();
  EXPECT_THROW(b.Build(), std::runtime_error);
  // Entry was built and its injection made Timer before Failing threw. Unwinding out of Build
  // destroys the container, which disposes Entry and then Timer, so Timer's line is the last one.
  EXPECT_EQ(trace.back(), "Timer.Dispose");
}

TEST_F(ContainerTest, RegisteredInstanceAndFactory) {
  auto t = std::make_shared<Timer>();
  ContainerBuilder b;
  b.RegisterInstance(t);
  b.Register<Greeter>([](Resolver&) { return std::make_shared<Greeter>(); }).As<IGreeter>();
  auto c = b.Build();
  EXPECT_EQ(c->Resolve<Timer>(), t);
  EXPECT_EQ(c->Resolve<IGreeter>()->Greet(), "hi");
  // Looks up the registration without constructing anything.
  EXPECT_TRUE(c->IsRegistered<IGreeter>());
  EXPECT_FALSE(c->IsRegistered<Sound>());
}

}  // namespace
