/*
 * Checks records from declaration to use: signature tags, lookups, binding, creation through
 * factories, lifetime, and the list of linked modules. Most record tests start from SampleRecord,
 * which declares one interface and one class with overlapping attributes, two factories and an
 * overloaded operation name. Wrapping that record in a Module gives the typed Bind and Create
 * calls, which must refuse whatever does not match the declared tags. Two pieces of state are
 * shared across tests, the g_updates counter and the LinkedModules list, and the tests using them
 * reset them first.
 */
#include <gtest/gtest.h>

#include "engine/log.h"
#include "platform/module/module.h"

namespace Incomplete {
// Declared but not defined, to show that a tag can be made for a pointer to an incomplete type.
class Thing;
}

namespace {

using Platform::BindError;
using Platform::BindFailure;
using Platform::Module;
using Platform::ModuleBuilder;
using Platform::Task;

struct IGreeter {
  virtual ~IGreeter() = default;
  virtual std::string Greet() const = 0;
};
struct IOther {
  virtual ~IOther() = default;
};
// The default constructor leaves who_ at "world" and the other replaces it, so a greeting tells
// which factory built the object.
struct Greeter : IGreeter {
  Greeter() = default;
  explicit Greeter(std::string who) : who_(std::move(who)) {}
  std::string Greet() const override { return "hello " + who_; }
  int Twice(int x) const { return 2 * x; }
  std::string who_ = "world";
};

struct KindAttribute : Platform::Attribute {
  explicit KindAttribute(std::string k) : kind(std::move(k)) {}
  std::string kind;
};
// Derives from another attribute class, so one lookup for KindAttribute has two candidates in the
// sample.
struct SpecialKindAttribute : KindAttribute {
  SpecialKindAttribute() : KindAttribute("special") {}
};
struct MarkerAttribute : Platform::Attribute {};

int g_updates = 0;
void Update(float s) { g_updates += static_cast<int>(s); }
void UpdateInt(int) {}

// Builds a new record on each call, so two results are equal in content but differ in address.
std::shared_ptr<const Platform::ModuleRecord> SampleRecord() {
  ModuleBuilder b("Script", "2.1.0");
  b.Interface<IGreeter>("Demo.IGreeter").Attribute<MarkerAttribute>();
  // Greeter is default constructible, so Type already adds the factory without arguments;
  // Factory<std::string>() below adds a second. Twice is a const member function and is therefore
  // recorded as int(const Greeter&, int).
  b.Type<Greeter>("Demo.Greeter")
      .Attribute<SpecialKindAttribute>()
      .Attribute<KindAttribute>("plain")
      .Attribute<Platform::NamedAttribute>("Note", std::vector<std::pair<std::string, std::string>>{{"k", "v"}})
      .Implements<IGreeter>()
      .Factory<std::string>()
      .Operation("Update", &Update)
      .Operation("UpdateInt", &UpdateInt)
      .Operation("Twice", &Greeter::Twice)
      .Operation("Lambda", [](const std::string& s) { return s + "!"; })
      .Operation<Task<>(int)>("Later", [](int) { return Task<>::CompletedTask(); })
      .Operation("Dup", [] {})
      .Operation("Dup", [](int) {});
  return b.Build();
}

TEST(SignatureTagTest, RendersStableTexts) {
  struct Case {
    std::string got, want;
  };
  // Texts are compared exactly, so any change in how a type is rendered shows up here. For
  // example, std::string becomes text, and a vector of string pairs becomes list<pair<text,text>>,
  // with const and & kept around it.
  const Case cases[] = {
      {Platform::SignatureTag<void(float)>(), "void(float32)"},
      {Platform::SignatureTag<void()>(), "void()"},
      {Platform::SignatureTag<Task<>(const std::vector<std::pair<std::string, std::string>>&)>(),
       "task<void>(const list<pair<text,text>>&)"},
      {Platform::SignatureTag<std::string(const std::string&)>(), "text(const text&)"},
      {Platform::SignatureTag<void(bool, std::int32_t, std::int64_t, double)>(), "void(bool,int32,int64,float64)"},
      {Platform::SignatureTag<void(IGreeter*, const char*)>(), "void((anonymous namespace)::IGreeter*,const char*)"},
      {Platform::SignatureTag<void(Incomplete::Thing*, const std::string&)>(), "void(Incomplete::Thing*,const text&)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_NE(Platform::TypeTag<int>(), Platform::TypeTag<float>());
  EXPECT_NE(Platform::TypeTag<std::string>(), Platform::TypeTag<const std::string&>());
}

TEST(ModuleRecordTest, TypesKeepDeclarationOrderAndAttributes) {
  Module m(SampleRecord());
  EXPECT_EQ(m.Name(), "Script");
  EXPECT_EQ(m.FullName(), "Script, Version=2.1.0");
  ASSERT_EQ(m.Record().Types().size(), 2u);
  EXPECT_EQ(m.Record().Types()[0].Name(), "Demo.IGreeter");
  EXPECT_TRUE(m.Record().Types()[0].IsInterface());
  const auto* t = m.FindType("Demo.Greeter");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->SimpleName(), "Demo.Greeter");  // no "::" in the given name
  ASSERT_EQ(t->Attributes().size(), 3u);
  // A lookup finds the first attribute of the class or derived from it.
  ASSERT_NE(t->FindAttribute<KindAttribute>(), nullptr);
  // SpecialKindAttribute was declared before the plain one and derives from KindAttribute, so it
  // is the first match.
  EXPECT_EQ(t->FindAttribute<KindAttribute>()->kind, "special");
  // The marker sits on the interface, and a type's lookup covers only its own attributes.
  EXPECT_EQ(t->FindAttribute<MarkerAttribute>(), nullptr);
  EXPECT_EQ(t->Attributes()[2]->KindName(), "Note");
  EXPECT_EQ(t->Attributes()[0]->KindName(), "SpecialKindAttribute");
  EXPECT_EQ(dynamic_cast<const Platform::NamedAttribute&>(*t->Attributes()[2]).Field("k"), "v");
  EXPECT_TRUE(t->Implements<IGreeter>());
  EXPECT_FALSE(t->Implements<IOther>());
  // Comparing addresses shows that the lookup returns the stored element and not a copy.
  EXPECT_EQ(m.Record().FindTypeById(Platform::TypeTag<IGreeter>()), &m.Record().Types()[0]);
  std::vector<std::string> names;
  for (const auto& op : t->Operations()) names.push_back(op.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Update", "UpdateInt", "Twice", "Lambda", "Later", "Dup", "Dup"}));
}

TEST(ModuleRecordTest, BindChecksNameCountAndSignature) {
  Module m(SampleRecord());
  const auto& t = *m.FindType("Demo.Greeter");
  // The counter is global, so it is reset here to make the expected 3 independent of earlier
  // calls.
  g_updates = 0;
  m.Bind<void(float)>(t, "Update")(3.0f);
  EXPECT_EQ(g_updates, 3);
  EXPECT_EQ(m.Bind<std::string(const std::string&)>(t, "Lambda")("hi"), "hi!");
  Greeter g;
  // The extra parentheses keep the comma in the template argument from splitting the macro's
  // arguments.
  EXPECT_EQ((m.Bind<int(const Greeter&, int)>(t, "Twice")(g, 21)), 42);
  EXPECT_TRUE(m.Bind<Task<>(int)>(t, "Later")(1).IsCompleted());

  struct Bad {
    std::function<void()> bind;
    BindFailure failure;
  };
  // Dup is ambiguous although one of its overloads is exactly void(), so the signature does not
  // pick between equal names. Nor is there any conversion: float does not bind to int, and
  // Greeter& does not bind to const Greeter&.
  const Bad bad[] = {
      {[&] { m.Bind<void(float)>(t, "Missing"); }, BindFailure::NotFound},
      {[&] { m.Bind<void()>(t, "Dup"); }, BindFailure::Ambiguous},
      {[&] { m.Bind<void(float)>(t, "UpdateInt"); }, BindFailure::SignatureMismatch},
      {[&] { m.Bind<void(double)>(t, "Update"); }, BindFailure::SignatureMismatch},
      {[&] { m.Bind<int(Greeter&, int)>(t, "Twice"); }, BindFailure::SignatureMismatch},
  };
  for (const auto& b : bad) {
    try {
      b.bind();
      ADD_FAILURE() << "bound";
    } catch (const BindError& e) {
      EXPECT_EQ(e.Failure(), b.failure) << e.what();
    }
  }
  // The table above already proves that this bind throws, so only the message is checked here.
  try {
    m.Bind<void(double)>(t, "Update");
  } catch (const BindError& e) {
    EXPECT_STREQ(e.what(), "operation Update is void(float32), not void(float64)");
  }
}

TEST(ModuleRecordTest, CreateThroughFactoriesAndInterfaces) {
  Module m(SampleRecord());
  const auto& t = *m.FindType("Demo.Greeter");
  EXPECT_TRUE(t.HasFactory<>());
  EXPECT_TRUE(t.HasFactory<std::string>());
  EXPECT_FALSE(t.HasFactory<int>());
  EXPECT_EQ(m.Create<IGreeter>(t)->Greet(), "hello world");
  // The argument is a std::string object, the exact parameter type the factory was declared with.
  EXPECT_EQ(m.Create<IGreeter>(t, std::string("you"))->Greet(), "hello you");
  EXPECT_EQ(m.Create<Greeter>(t)->who_, "world");
  // The object could be built, but Greeter declares no link to IOther.
  EXPECT_THROW(m.Create<IOther>(t), BindError);
  // Only the factories taking nothing and a std::string exist, so an int finds none.
  EXPECT_THROW(m.Create<IGreeter>(t, 5), BindError);
  // Interfaces have no factory.
  EXPECT_THROW(m.Create<IGreeter>(*m.FindType("Demo.IGreeter")), BindError);
}

TEST(ModuleRecordTest, BoundCallablesAndInstancesKeepTheRecordAlive) {
  std::weak_ptr<const Platform::ModuleRecord> watch;
  std::function<std::string(const std::string&)> fn;
  std::shared_ptr<IGreeter> obj;
  {
    auto rec = SampleRecord();
    // The weak pointer watches without owning, and rec is moved into m below, so past the block
    // only fn and obj can keep the record alive.
    watch = rec;
    Module m(std::move(rec));
    fn = m.Bind<std::string(const std::string&)>(*m.FindType("Demo.Greeter"), "Lambda");
    obj = m.Create<IGreeter>(*m.FindType("Demo.Greeter"));
  }
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(fn("x"), "x!");
  fn = nullptr;
  // The created object must hold the record by itself once the callable is gone.
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(obj->Greet(), "hello world");
  obj.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ModuleRecordTest, BuilderRefusesDuplicatesAndReuse) {
  ModuleBuilder b("M");
  b.Type<Greeter>("A");
  // First the same name with another type, then another name with the same C++ type. The second is
  // refused even though it is declared as an interface.
  EXPECT_THROW(b.Type<IOther>("A"), std::logic_error);
  EXPECT_THROW(b.Interface<Greeter>("B"), std::logic_error);
  auto r = b.Build();
  EXPECT_EQ(r->Types().front().Name(), "A");
  EXPECT_THROW(b.Build(), std::logic_error);
  // IOther was never added, so this throws because Build emptied the builder, not because of a
  // duplicate.
  EXPECT_THROW(b.Type<IOther>(), std::logic_error);
}

std::unique_ptr<Platform::ModuleRecord> ThrowingDescribe() { throw std::runtime_error("boom"); }

TEST(ModuleRecordTest, EntryTurnsExceptionsIntoErrorLine) {
  // The capture has to exist before the call so that the error line lands in it.
  Engine::LogCapture log;
  EXPECT_EQ(Platform::detail::RunModuleEntry(&ThrowingDescribe), nullptr);
  EXPECT_TRUE(log.Contains("module entry failed: boom"));
}

TEST(LinkedModulesTest, FindsFirstByName) {
  // The list is shared by the whole process, so it is cleared before the test and again at the
  // end.
  Platform::LinkedModules::Clear();
  EXPECT_FALSE(Platform::LinkedModules::Find("Script"));
  Module a(SampleRecord());
  Module b(SampleRecord());
  Platform::LinkedModules::Add(a);
  Platform::LinkedModules::Add(b);
  // Both modules are named "Script", so only the record's address tells which one was found. The
  // later one is still kept, as the size of 2 shows.
  EXPECT_EQ(&Platform::LinkedModules::Find("Script").Record(), &a.Record());
  EXPECT_EQ(Platform::LinkedModules::All().size(), 2u);
  EXPECT_THROW(Platform::LinkedModules::Add(Module()), std::invalid_argument);
  Platform::LinkedModules::Clear();
  EXPECT_FALSE(Platform::LinkedModules::Find("Script"));
}

}  // namespace
