// Service messages checked against independent tools: protoc (--decode_raw, --encode,
// --decode with a mirror .proto) and python3's json module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/serializer/serializer.h"
#include "rpc/i_rpcer.h"
#include "rpc/module/ccenter/ccenter_types.h"
#include "rpc/module/customer_svc/customer_svc_types.h"
#include "rpc/module/gateway/b_gateway_auth.h"
#include "rpc/module/gateway/b_gateway_auth_no.h"
#include "rpc/module/im/b_im_type.h"
#include "rpc/module/paycenter/b_pay_charge.h"
#include "rpc/module/paycenter/b_pay_exchange.h"
#include "rpc/module/paycenter/v_coin.h"
#include "rpc/module/ucenter/b_account_change_gender.h"
#include "rpc/module/ucenter/b_account_facebook.h"
#include "rpc/module/ucenter/b_account_google.h"
#include "rpc/module/ucenter/b_account_login.h"
#include "rpc/module/ucenter/b_account_phone_verification_code.h"
#include "rpc/module/ucenter/b_account_quenza.h"
#include "rpc/module/ucenter/b_account_register.h"
#include "rpc/module/ucenter/b_account_reset_password.h"
#include "rpc/module/ucenter/b_account_taptap.h"
#include "rpc/module/ucenter/b_account_upload_profile_image.h"
#include "rpc/module/ucenter/b_account_wechat1.h"
#include "rpc/module/ucenter/b_client_info.h"
#include "rpc/module/ucenter/b_guest_access.h"
#include "rpc/module/ucenter/b_id_card.h"
#include "rpc/module/ucenter/b_org.h"
#include "rpc/module/ucenter/b_pay.h"
#include "rpc/serialize_obj.h"
#include "testing/run_tool.h"

namespace {

using Platform::Bytes;
using Platform::DateTime;
using Platform::ProtoDecode;
using Platform::ProtoEncode;
namespace UC = Tarsk::UCenter;
namespace PC = Tarsk::PayCenter;

// args chooses the direction and the message: --decode turns bytes into text, --encode turns text
// into bytes. The mirror .proto is looked up in the testdata directory of the source tree.
std::string Protoc(const std::string& args, const std::string& input) {
  return Testing::RunTool(std::string("protoc -I") + TARSK_SOURCE_DIR + "/src/rpc/testdata " + args +
                     " service_messages.proto",
                 input);
}

// Str and Byt copy by range, so zero bytes inside a message survive the trip to and from the
// tools.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes Byt(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Two lowercase digits per byte with a leading zero, so 8 becomes 08; buf has room for them and
// the terminator.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (auto c : b) std::snprintf(buf, sizeof buf, "%02x", c), s += buf;
  return s;
}

// Sets all fifteen members to values that are written on the wire, so a wrong field number or type
// in any of them shows up against kFullLoginText.
UC::AccountLoginResponse FullLogin() {
  UC::AccountLoginResponse r;
  r.ErrorCode = UC::UCenterErrorCode::NoError;
  r.AccountId = "acc-1";
  r.AccountName = "name";
  r.AccountType = UC::AccountType::Guest;
  r.AccountStatus = UC::AccountStatus::Disabled;
  r.Name = "Display";
  r.ProfileImage = "img";
  r.ProfileThumbnail = "thumb";
  r.Gender = Tarsk::GenderType::FemaleFromMale;
  r.Identity = "id";
  r.PhoneCode = "86";
  r.PhoneNumber = "123";
  r.Email = "a@b.c";
  r.Token = "tok";
  // A time on a whole minute but not on a whole hour, which makes the encoder choose the minute
  // scale.
  r.LastLoginDateTime = DateTime(2024, 1, 2, 13, 5, 0);
  return r;
}

// Serves both as the expected output of --decode and as the input of --encode, so it has to keep
// protoc's own field order and indentation. The date is in minutes: 19724 days * 1440 + 13 * 60 +
// 5 = 28403345, with scale 2.
const char kFullLoginText[] =
    "ErrorCode: UCenter_UCenterErrorCode_NoError\n"
    "AccountId: \"acc-1\"\n"
    "AccountName: \"name\"\n"
    "AccountType: UCenter_AccountType_Guest\n"
    "AccountStatus: UCenter_AccountStatus_Disabled\n"
    "Name: \"Display\"\n"
    "ProfileImage: \"img\"\n"
    "ProfileThumbnail: \"thumb\"\n"
    "Gender: GenderType_FemaleFromMale\n"
    "Identity: \"id\"\n"
    "PhoneCode: \"86\"\n"
    "PhoneNumber: \"123\"\n"
    "Email: \"a@b.c\"\n"
    "Token: \"tok\"\n"
    "LastLoginDateTime {\n"
    "  value: 28403345\n"
    "  scale: 2\n"
    "}\n";

TEST(ServiceMessagesTest, AccountReplyMatchesProtocBothWays) {
  const Bytes ours = ProtoEncode(FullLogin());
  EXPECT_EQ(Protoc("--decode=tarsk_test.UCenter_AccountLoginResponse", Str(ours)), kFullLoginText);
  const Bytes theirs = Byt(Protoc("--encode=tarsk_test.UCenter_AccountLoginResponse", kFullLoginText));
  // Equal bytes require the same field order as protoc, not just the same content.
  EXPECT_EQ(theirs, ours);
  const auto back = ProtoDecode<UC::AccountLoginResponse>(theirs);
  // Comparing the JSON texts covers all members at once without needing an equality operator on
  // the record.
  EXPECT_EQ(Platform::JsonEncode(back), Platform::JsonEncode(FullLogin()));
  // The five account replies share the layout: the bytes of one decode as another.
  const auto reg = ProtoDecode<UC::AccountRegisterResponse>(ours);
  // A member with another number or type in the second record would be dropped or altered, and the
  // bytes would differ.
  EXPECT_EQ(ProtoEncode(reg), ours);
}

TEST(ServiceMessagesTest, DateTimeDaysAndSecondsFormsReadByProtoc) {
  UC::ClientInfo c;
  c.LastLoginDateTime = DateTime(2024, 1, 2);
  // Without a schema protoc shows the raw varint, and zigzag doubles a positive number: 19724 * 2
  // = 39448. The scale is missing because days are its default.
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", Str(ProtoEncode(c))), "1 {\n  1: 39448\n}\n");  // zigzag 19724 days
  EXPECT_EQ(Protoc("--decode=tarsk_test.UCenter_ClientInfo", Str(ProtoEncode(c))),
            "LastLoginDateTime {\n  value: 19724\n}\n");
  // One second past midnight fits neither days nor minutes, so seconds are used: 19724 * 86400 + 1
  // = 1704153601, with scale 3.
  c.LastLoginDateTime = DateTime(2024, 1, 2, 0, 0, 1);
  EXPECT_EQ(Protoc("--decode=tarsk_test.UCenter_ClientInfo", Str(ProtoEncode(c))),
            "LastLoginDateTime {\n  value: 1704153601\n  scale: 3\n}\n");
  // The two ends of the range are markers under scale 15, not counts of time: 1 for the maximum
  // and -1 for the minimum.
  c.LastLoginDateTime = DateTime::MaxValue();
  EXPECT_EQ(Protoc("--decode=tarsk_test.UCenter_ClientInfo", Str(ProtoEncode(c))),
            "LastLoginDateTime {\n  value: 1\n  scale: 15\n}\n");
  // protoc makes these bytes, so the reader is tested apart from our writer. The address after the
  // date shows that reading goes on correctly past the nested record.
  const Bytes min = Byt(Protoc("--encode=tarsk_test.UCenter_ClientInfo",
                               "LastLoginDateTime { value: -1 scale: 15 } LastLoginClientIp: \"ip\""));
  const auto m = ProtoDecode<UC::ClientInfo>(min);
  EXPECT_EQ(m.LastLoginDateTime, DateTime::MinValue());
  EXPECT_EQ(m.LastLoginClientIp, "ip");
}

TEST(ServiceMessagesTest, ReplyWithoutFieldOneIsError) {
  const Bytes b = Byt(Protoc("--encode=tarsk_test.UCenter_GuestAccessResponse", "Token: \"t\""));
  const auto r = ProtoDecode<UC::GuestAccessResponse>(b);
  // A reply that lacks its code has to read as a failure, although the rest of it decodes
  // normally.
  EXPECT_EQ(r.ErrorCode, UC::UCenterErrorCode::Error);
  EXPECT_EQ(r.Token, "t");
  // An empty payload is the extreme case: no field at all, and still Error rather than success.
  EXPECT_EQ(ProtoDecode<PC::PayChargeInfo>(Bytes{}).ErrorCode, PC::PayErrorCode::Error);
  // A bare error-code reply travels as field 1.
  EXPECT_EQ(ProtoDecode<UC::UCenterErrorCode>(ProtoEncode(UC::UCenterErrorCode::PayIAPNetError)),
            UC::UCenterErrorCode::PayIAPNetError);
}

TEST(ServiceMessagesTest, UnsetRequestsEncodeEmptyAndDecodeToFresh) {
  // Members at their defaults write no field, so a fresh record takes zero bytes.
  EXPECT_TRUE(ProtoEncode(UC::AccountRegisterRequestInfo{}).empty());
  EXPECT_TRUE(ProtoEncode(UC::AccountLoginResponse{}).empty());
  EXPECT_TRUE(ProtoEncode(Tarsk::Gateway::ClientAuthResponse{}).empty());
  const auto fresh = ProtoDecode<UC::AccountRegisterRequestInfo>(Bytes{});
  EXPECT_EQ(Platform::JsonEncode(fresh), Platform::JsonEncode(UC::AccountRegisterRequestInfo{}));
  // An absent nested record stays a null pointer instead of becoming an empty object, so readers
  // must test it before use.
  EXPECT_EQ(fresh.Device, nullptr);
}

TEST(ServiceMessagesTest, NegativeErrorCodeIsATenByteVarint) {
  UC::IdCardResponse r;
  r.error_code = -7;
  const Bytes b = ProtoEncode(r);
  // One tag byte plus ten for the value: a negative int32 is sign-extended to 64 bits, and at
  // seven bits per byte that needs ten bytes.
  EXPECT_EQ(b.size(), 11u);
  // The same bits read as unsigned give 2^64 - 7.
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", Str(b)), "2: 18446744073709551609\n");
  EXPECT_EQ(Protoc("--decode=tarsk_test.UCenter_IdCardResponse", Str(b)), "error_code: -7\n");
  EXPECT_EQ(ProtoDecode<UC::IdCardResponse>(b).error_code, -7);
}

TEST(ServiceMessagesTest, NestedRecordsAndListsThroughProtoc) {
  // The text is compared with protoc's output again below, so its line breaks and two-space
  // indentation matter.
  const char text[] =
      "ErrorCode: UCenter_UCenterErrorCode_NoError\n"
      "result {\n  realName: \"R\"\n  details {\n    addrCode: \"A\"\n    sex: 1\n    length: 18\n  }\n}\n";
  const auto r = ProtoDecode<UC::IdCardResponse>(Byt(Protoc("--encode=tarsk_test.UCenter_IdCardResponse", text)));
  // Stops here on a null pointer, since the next line goes through both.
  ASSERT_TRUE(r.result && r.result->details);
  EXPECT_EQ(r.result->details->length, 18);
  EXPECT_EQ(Protoc("--decode=tarsk_test.UCenter_IdCardResponse", Str(ProtoEncode(r))), text);

  PC::GetUnFinishChargeListResponse list;
  for (int i = 0; i < 3; ++i) {
    PC::PayChargeInfo c;
    c.ChargeId = "c" + std::to_string(i);
    // Above 2147483647, so an amount squeezed into 32 bits anywhere on the way would come back
    // wrong.
    c.Amount = 3'000'000'000LL + i;
    list.UnFinishChargeList.push_back(c);
  }
  const auto d = ProtoDecode<PC::GetUnFinishChargeListResponse>(ProtoEncode(list));
  ASSERT_EQ(d.UnFinishChargeList.size(), 3u);
  EXPECT_EQ(d.UnFinishChargeList[2].ChargeId, "c2");
  EXPECT_EQ(d.UnFinishChargeList[2].Amount, 3'000'000'002LL);
  // The first entry takes exactly 61 characters: 21 for the opening line, 17 for ChargeId, 21 for
  // Amount and 2 for the closing brace.
  EXPECT_EQ(Protoc("--decode=tarsk_test.PayCenter_GetUnFinishChargeListResponse", Str(ProtoEncode(list))).substr(0, 61),
            "UnFinishChargeList {\n  ChargeId: \"c0\"\n  Amount: 3000000000\n}\n");
  EXPECT_TRUE(ProtoEncode(PC::GetUnFinishChargeListResponse{}).empty());

  PC::PayChargeDetail big;
  // 2^31 is the first value that a signed 32-bit field cannot hold.
  big.Amount = 2'147'483'648LL;
  EXPECT_EQ(Protoc("--decode=tarsk_test.PayCenter_PayChargeDetail", Str(ProtoEncode(big))), "Amount: 2147483648\n");

  PC::VCoinMyInfoItem v;
  // 0.125 is a power of two, so it is exact in binary and prints without rounding.
  v.FeeRate = 0.125;
  EXPECT_EQ(Protoc("--decode=tarsk_test.PayCenter_VCoinMyInfoItem", Str(ProtoEncode(v))), "FeeRate: 0.125\n");
}

TEST(ServiceMessagesTest, GatewayExtraDataMapEntries) {
  Tarsk::Gateway::ClientAuthRequest r;
  r.acc_id = "a";
  // An empty map writes nothing; field 10 appears once there are entries.
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", Str(ProtoEncode(r))), "1: \"a\"\n");
  // k2 goes in before k1 on purpose: the map must keep insertion order, on the wire and after
  // decoding, where sorting would put k1 first.
  r.map_extra_data.InsertOrAssign("k2", "v2");
  // The empty value is still written inside its entry, unlike an unset member of a record.
  r.map_extra_data.InsertOrAssign("k1", "");
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", Str(ProtoEncode(r))),
            "1: \"a\"\n10 {\n  1: \"k2\"\n  2: \"v2\"\n}\n10 {\n  1: \"k1\"\n  2: \"\"\n}\n");
  const auto back = ProtoDecode<Tarsk::Gateway::ClientAuthRequest>(ProtoEncode(r));
  EXPECT_EQ(back.map_extra_data, r.map_extra_data);
  EXPECT_EQ(back.map_extra_data.begin()->first, "k2");
  const auto theirs = ProtoDecode<Tarsk::Gateway::ClientAuthNoRequest>(Byt(Protoc(
      "--encode=tarsk_test.Gateway_ClientAuthNoRequest", "map_extra_data { key: \"x\" value: \"1\" }")));
  EXPECT_EQ(theirs.map_extra_data.at("x"), "1");
  // Checked at compile time: the enum is two bytes wide, which its end value of 300 needs, as one
  // byte stops at 255.
  static_assert(sizeof(Tarsk::CustomerSvc::CustomerSvcMethodType) == 2);
  EXPECT_EQ(static_cast<int>(Tarsk::CustomerSvc::CustomerSvcMethodType::CustomerSvcEnd), 300);
}

TEST(ServiceMessagesTest, JsonOnlyRecordsTravelOnlyAsJson) {
  UC::TaptapProfileResponse r;
  r.Data = std::make_shared<UC::TaptapProfileData>();
  r.Data->Avatar = "av";
  // A name outside ASCII has to reach Python and come back unchanged.
  r.Data->Name = "名";
  r.Now = -3;
  r.Success = true;
  const std::string json = Platform::JsonEncode(r);
  // Python keeps the keys in the order of the text, so the printed lists check member order too.
  // The unset Gender is written as null, which prints as None.
  EXPECT_EQ(Testing::RunTool("/usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
                    "print(list(d), list(d[\"Data\"]), d[\"Data\"][\"Name\"], d[\"Data\"][\"Gender\"], d[\"Now\"], d[\"Success\"])'",
                    json),
            "['Data', 'Now', 'Success'] ['Avatar', 'Gender', 'Name', 'Openid', 'Unionid'] 名 None -3 True\n");
  const auto back = Platform::JsonDecode<UC::TaptapProfileResponse>(json);
  EXPECT_EQ(back.Data->Name, "名");
  EXPECT_EQ(back.Now, -3);
  // The refusal depends on the type, not on its content: empty input and a default record are
  // refused as well.
  EXPECT_THROW(ProtoEncode(r), Platform::SerializerError);
  EXPECT_THROW(ProtoDecode<UC::TaptapProfileData>(Bytes{}), Platform::SerializerError);
  EXPECT_THROW(ProtoEncode(PC::PayExchangeCreateRequest{}), Platform::SerializerError);
  // The exchange call's envelope: refused under Protobuf, carried under JSON.
  auto req = std::make_shared<PC::PayExchangeCreateRequest>();
  req->Amount = 5;
  const Tarsk::SerializeObj<std::shared_ptr<PC::PayExchangeCreateRequest>, std::string> so(req, "1.2.3.4");
  // One JSON-only argument is enough to make the whole envelope fail under Protocol Buffers.
  EXPECT_THROW(so.ToPayload(Tarsk::SerializerType::Protobuf), Platform::SerializerError);
  const auto payload = so.ToPayload(Tarsk::SerializerType::Json);
  ASSERT_TRUE(payload);
  // The first 22 characters end at the n of null: the unset AccountId is written out in JSON,
  // where Protocol Buffers would skip it.
  EXPECT_EQ(Str(*payload).substr(0, 22), R"({"obj1":{"AccountId":n)");
}

TEST(ServiceMessagesTest, JsonFormOfAccountReply) {
  const std::string json = Platform::JsonEncode(FullLogin());
  // Enums travel as numbers, here 1 and 4, and the date as month/day/year, so 01/02/2024 is the
  // second of January.
  EXPECT_EQ(Testing::RunTool("/usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); "
                    "print(\",\".join(d)); print(d[\"ErrorCode\"], d[\"Gender\"], d[\"LastLoginDateTime\"])'",
                    json),
            "ErrorCode,AccountId,AccountName,AccountType,AccountStatus,Name,ProfileImage,ProfileThumbnail,Gender,"
            "Identity,PhoneCode,PhoneNumber,Email,Token,LastLoginDateTime\n1 4 01/02/2024 13:05:00\n");
  const auto back = Platform::JsonDecode<UC::AccountLoginResponse>(json);
  // Encoding both sides as Protocol Buffers shows that the trip through JSON lost no member.
  EXPECT_EQ(ProtoEncode(back), ProtoEncode(FullLogin()));
}

TEST(ServiceMessagesTest, EnvelopeEncodings) {
  auto info = std::make_shared<UC::GuestAccessInfo>();
  info->AppId = "app";
  info->Device = std::make_shared<UC::DeviceInfo>();
  info->Device->Id = "dev";
  // The literal is typed so that the third argument is deduced as std::int32_t; the any_cast below
  // depends on that exact type.
  const auto so = Tarsk::MakeSerializeObj(info, std::optional<std::string>("1.2.3.4"), std::int32_t{-1});
  const Bytes pb = *so.ToPayload(Tarsk::SerializerType::Protobuf);
  // Argument k is field k of the mirror message, so protoc reads the envelope like an ordinary
  // record.
  EXPECT_EQ(Protoc("--decode=tarsk_test.Envelope3", Str(pb)),
            "obj1 {\n  AppId: \"app\"\n  Device {\n    Id: \"dev\"\n  }\n}\nobj2: \"1.2.3.4\"\nobj3: -1\n");
  const auto json = Str(*so.ToPayload(Tarsk::SerializerType::Json));
  EXPECT_EQ(Testing::RunTool("/usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(list(d), d[\"obj1\"][\"Device\"][\"Id\"], d[\"obj3\"])'",
                    json),
            "['obj1', 'obj2', 'obj3'] dev -1\n");
  // 7 matches no case in EncodeEnvelope, which then returns no payload instead of throwing.
  EXPECT_FALSE(so.ToPayload(static_cast<Tarsk::SerializerType>(7)).has_value());
  EXPECT_FALSE(Tarsk::SerializeObj<>().ToPayload(Tarsk::SerializerType::Json).has_value());
  EXPECT_FALSE(Tarsk::SerializeObj<>().ToObjectArray().has_value());
  const auto arr = *so.ToObjectArray();
  ASSERT_EQ(arr.size(), 3u);
  // any_cast needs the stored type exactly; another integer type would throw bad_any_cast.
  EXPECT_EQ(std::any_cast<std::int32_t>(arr[2]), -1);
  // An absent argument writes no field but keeps the others' numbers.
  const auto gap = Tarsk::MakeSerializeObj(std::shared_ptr<UC::GuestAccessInfo>(), std::optional<std::string>("x"));
  EXPECT_EQ(Testing::RunTool("protoc --decode_raw", Str(*gap.ToPayload(Tarsk::SerializerType::Protobuf))), "2: \"x\"\n");
  // Nine arguments are obj1..obj9.
  const auto nine = Tarsk::MakeSerializeObj(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(Str(*nine.ToPayload(Tarsk::SerializerType::Json)),
            R"({"obj1":1,"obj2":2,"obj3":3,"obj4":4,"obj5":5,"obj6":6,"obj7":7,"obj8":8,"obj9":9})");
  // Each pair is a tag and a value: field k has tag k * 8 for a varint, so field 1 gives 08 01 and
  // field 9 gives 48 09 (72 is hex 48).
  EXPECT_EQ(Hex(*nine.ToPayload(Tarsk::SerializerType::Protobuf)), "080110021803200428053006380740084809");
}

TEST(ServiceMessagesTest, RepliesDecodeByTheirSerializer) {
  // A default reply has no value, which decodes to a null pointer here rather than to an error.
  Tarsk::RpcReply none;
  EXPECT_EQ(Tarsk::DecodeRpcReply<std::shared_ptr<UC::GuestAccessResponse>>(none), nullptr);
  UC::GuestAccessResponse ok;
  ok.ErrorCode = UC::UCenterErrorCode::NoError;
  // The reply carries the name of its encoding, and the decoder follows that instead of guessing
  // from the bytes.
  Tarsk::RpcReply pb{true, Tarsk::SerializerType::Protobuf, ProtoEncode(ok)};
  EXPECT_EQ(Tarsk::DecodeRpcReply<std::shared_ptr<UC::GuestAccessResponse>>(pb)->ErrorCode, UC::UCenterErrorCode::NoError);
  // Under JSON a bare error code is a plain number, with no record around it.
  Tarsk::RpcReply js{true, Tarsk::SerializerType::Json, Byt("401001")};
  EXPECT_EQ(Tarsk::DecodeRpcReply<UC::UCenterErrorCode>(js), UC::UCenterErrorCode::AccountPasswordUnauthorized);
  // A string result keeps its JSON quotes on the wire and loses them in decoding.
  Tarsk::RpcReply text{true, Tarsk::SerializerType::Json, Byt("\"guid\"")};
  EXPECT_EQ(Tarsk::DecodeRpcReply<std::string>(text), "guid");
}

}  // namespace
