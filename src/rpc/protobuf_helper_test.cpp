/*
 * Checks the forms of ProtobufHelper that take a type record at run time instead of a template
 * argument. The fixture builds one module record with three message types; the tests look a type
 * up by name, decode bytes made by ToBytes and read the result through an untyped shared pointer.
 * One test decodes a whole buffer, a slice and a stream, the other checks which kind of error each
 * bad input raises.
 */
#include "rpc/protobuf_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/module/module_record.h"
#include "platform/serializer/serializer.h"

namespace {

using Platform::Bytes;
using Tarsk::ProtobufHelper;

struct Greeting {
  std::optional<std::string> Text;
  std::int32_t Count = 0;
};
BOOST_DESCRIBE_STRUCT(Greeting, (), (Text, Count))

struct JsonOnlyNote {
  static constexpr bool JsonOnly = true;
  std::optional<std::string> Text;
};
BOOST_DESCRIBE_STRUCT(JsonOnlyNote, (), (Text))

struct Plain {
  std::int32_t X = 0;
};

class ProtobufHelperTest : public ::testing::Test {
 protected:
  ProtobufHelperTest() {
    Platform::ModuleBuilder b("Messages");
    ProtobufHelper::AddContract(b.Type<Greeting>("Messages.Greeting"));
    ProtobufHelper::AddContract(b.Type<JsonOnlyNote>("Messages.JsonOnlyNote"));
    // Registered without a contract, so the lookup by name succeeds and the error comes from
    // decoding.
    b.Type<Plain>("Messages.Plain");
    record_ = b.Build();
  }
  const Platform::TypeRecord& Type(const char* name) const { return *record_->FindType(name); }
  // The cast is unchecked: p must hold a Greeting, and the reference is valid only while a
  // shared_ptr keeps that object alive.
  static const Greeting& AsGreeting(const std::shared_ptr<void>& p) { return *static_cast<const Greeting*>(p.get()); }
  std::unique_ptr<Platform::ModuleRecord> record_;
};

TEST_F(ProtobufHelperTest, RunTimeTypesDecodeLikeCompileTimeOnes) {
  const Bytes bytes = ProtobufHelper::ToBytes(Greeting{std::string("hi"), 3});
  const Platform::TypeRecord& type = Type("Messages.Greeting");
  const std::shared_ptr<void> whole = ProtobufHelper::FromBytes(type, bytes);
  ASSERT_NE(type.CastTo(whole, Platform::TypeTag<Greeting>()), nullptr);
  EXPECT_EQ(AsGreeting(whole).Text, "hi");
  EXPECT_EQ(AsGreeting(whole).Count, 3);
  // A message in the middle of a larger buffer, and one read from a stream's position.
  Bytes framed{9, 9};
  framed.insert(framed.end(), bytes.begin(), bytes.end());
  framed.push_back(9);
  EXPECT_EQ(AsGreeting(ProtobufHelper::FromBytes(type, framed, 2, bytes.size())).Count, 3);
  std::size_t position = 2;
  // The trailing 9 is left off because FromStream gets no length: the message runs from position 2
  // to the end.
  const Bytes stream(framed.begin(), framed.end() - 1);
  EXPECT_EQ(AsGreeting(ProtobufHelper::FromStream(type, stream, position)).Text, "hi");
  EXPECT_EQ(position, stream.size());
  EXPECT_EQ(AsGreeting(ProtobufHelper::FromBytes(type, Bytes{})).Count, 0);  // the empty message
}

TEST_F(ProtobufHelperTest, RunTimeFormsReportTheirErrors) {
  const Platform::TypeRecord& type = Type("Messages.Greeting");
  const Bytes bytes = ProtobufHelper::ToBytes(Greeting{std::string("hi"), 3});
  struct Case {
    std::string name;
    std::function<void()> call;
    bool decode_error;  // else a SerializerError that is not a DecodeError
  };
  // The range case starts at 1 with the full length, so it ends one byte past the buffer. The
  // JSON-only case passes empty bytes, which decode well for Greeting, so its error must come from
  // the type.
  const std::vector<Case> cases = {
      {"malformed bytes", [&] { ProtobufHelper::FromBytes(type, Bytes{0x0a, 0x05, 'h'}); }, true},
      {"a range past the end", [&] { ProtobufHelper::FromBytes(type, bytes, 1, bytes.size()); }, true},
      {"an index past the end", [&] { ProtobufHelper::FromBytes(type, bytes, bytes.size() + 1, 0); }, true},
      {"a type without contract", [&] { ProtobufHelper::FromBytes(Type("Messages.Plain"), bytes); }, false},
      {"a JSON-only type", [&] { ProtobufHelper::FromBytes(Type("Messages.JsonOnlyNote"), Bytes{}); }, false},
  };
  for (const Case& c : cases) {
    // DecodeError is caught first because it is also a SerializerError; in the other order the
    // second handler would take both.
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Platform::DecodeError&) {
      EXPECT_TRUE(c.decode_error) << c.name;
    } catch (const Platform::SerializerError& e) {
      EXPECT_FALSE(c.decode_error) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
