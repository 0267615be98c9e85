/*
 * Performs one guest access call against the account service over a configured carrier and reduces
 * the outcome to one result line. Start reads the carrier, builds the engine and lets Begin choose
 * a transport, whose callbacks do no more than set flags. Each Update then drives the engine,
 * sends the request once connected and polls for the answer and the push. The push arrives
 * separately, through an observer the engine creates from the module record, so DescribeRemote
 * must have filled that record before Start. Exceptions on either path end in Finish, and a
 * non-empty result_ stops all further work.
 */
#include "sample_remote.h"

#include <exception>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "rpc/facade/client_engine.h"
#include "rpc/facade/framework_module.h"
#include "rpc/facade/module/ucenter/i_container_stateless_ucenter.h"

namespace SampleLogic {

namespace UC = Tarsk::UCenter;

// The account pushes: the facade makes one observer for container type "UCenter"; its invoke
// helper decodes each push and hands it to the observer, where the round reads it.
class IAccountPushes : public Tarsk::IContainerRpcObserver {};
// The string "UCenter" ties three places together: this attribute, the one on the invoke helper
// and the lookup in PushText. Change them together.
TARSK_DECLARE(IAccountPushes, Tarsk::ContainerRpcObserverAttribute("UCenter"))

class AccountPushes final : public IAccountPushes {
 public:
  // The engine is not needed here, but the parameter has to match the Factory signature declared
  // in DescribeRemote.
  explicit AccountPushes(Tarsk::ClientEngine*) {}
  // The outer optional tells "no push yet" from a push that decoded to a null record, which
  // Describe prints as "(no record)".
  std::optional<std::shared_ptr<UC::GuestAccessResponse>> GuestAccess;
};

struct AccountPushInvokers {
  static Platform::Task<> OnGuestAccess(std::int32_t serializer, std::shared_ptr<Tarsk::IContainerRpcObserver> observer,
                                        const std::optional<Platform::Bytes>& data) {
    // The helper receives the general observer interface. An observer of another type is ignored
    // and the task still completes; a later push overwrites an earlier one.
    auto pushes = std::dynamic_pointer_cast<AccountPushes>(observer);
    if (pushes)
      pushes->GuestAccess =
          Tarsk::DecodeRpcReply<std::shared_ptr<UC::GuestAccessResponse>>(static_cast<Tarsk::SerializerType>(serializer), data);
    return Platform::Task<>::CompletedTask();
  }
};
TARSK_DECLARE(AccountPushInvokers, Tarsk::RegisterContainerRpcObserverInvokeHelperAttribute("UCenter"))

void DescribeRemote(Platform::ModuleBuilder& module) {
  Tarsk::DeclareInterface<IAccountPushes>(module, "SampleLogic.IAccountPushes").Implements<Tarsk::IContainerRpcObserver>();
  Tarsk::DeclareType<AccountPushes>(module, "SampleLogic.AccountPushes")
      .Implements<IAccountPushes>()
      .Implements<Tarsk::IContainerRpcObserver>()
      .Factory<Tarsk::ClientEngine*>();
  Tarsk::DeclareType<AccountPushInvokers>(module, "SampleLogic.AccountPushInvokers")
      .Operation("OnGuestAccess", &AccountPushInvokers::OnGuestAccess);
}

namespace {

void Log(const std::string& text) { Engine::Debug::Log("SampleLogic: " + text); }

const std::vector<std::string> kServices = {"Tarsk.UCenter"};

// NoError is printed by name, other codes as their number. With NoError, account "a1" and no token
// the text is "ErrorCode=NoError AccountId=a1 Token=(absent)".
std::string Describe(const std::shared_ptr<UC::GuestAccessResponse>& r) {
  if (!r) return "(no record)";
  const std::string code =
      r->ErrorCode == UC::UCenterErrorCode::NoError ? "NoError" : std::to_string(static_cast<int>(r->ErrorCode));
  return "ErrorCode=" + code + " AccountId=" + r->AccountId.value_or("(absent)") + " Token=" + r->Token.value_or("(absent)");
}

// Accepts decimal digits only, so signs and spaces are refused. At most five characters keep the
// value at 99999 or below, which cannot overflow an int before the range check: "70000" is parsed
// and then refused, "0" is refused, "0080" gives 80.
std::optional<int> Port(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 5) return std::nullopt;
  int port = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  return port > 0 && port < 65536 ? std::optional<int>(port) : std::nullopt;
}

}  // namespace

std::unique_ptr<RemoteRound> RemoteRound::Start(const Tarsk::CreateParamMap& create_params, const CfgLookup& cfg,
                                                std::shared_ptr<const Platform::ModuleRecord> module) {
  // An empty lookup function counts as no carrier; calling it would throw.
  const std::optional<std::string> carrier = cfg ? cfg("RpcCarrier") : std::nullopt;
  if (!carrier || carrier->empty()) return nullptr;
  // The constructor is private, so make_unique cannot be used here.
  std::unique_ptr<RemoteRound> round(new RemoteRound());
  // The gateway's host: "gatewayuri" without its port.
  const std::optional<std::string>* gateway = Tarsk::FindCreateParam(create_params, "gatewayuri");
  // A missing parameter and one present without a value both give an empty host, which becomes the
  // loopback address below.
  std::string host = gateway && *gateway ? **gateway : std::string();
  // Cuts at the last colon: "host:9000" becomes "host", and text without a colon stays whole.
  if (const auto colon = host.rfind(':'); colon != std::string::npos) host.resize(colon);
  // From here on a failure is kept in the returned round, so the caller reads it from Result() and
  // does not get a null pointer.
  try {
    std::vector<Platform::Module> modules{
        Platform::Module(std::shared_ptr<const Platform::ModuleRecord>(Tarsk::DescribeTarskFramework())),
        Platform::Module(std::move(module))};
    // Stored before Begin runs, because Begin works through engine_.
    round->engine_ = std::make_unique<Tarsk::ClientEngine>(nullptr, std::move(modules), std::make_shared<Tarsk::Config>());
    round->Begin(*carrier, host.empty() ? "127.0.0.1" : host, cfg);
  } catch (const std::exception& e) {
    round->Finish(std::string("failed: ") + e.what());
  }
  return round;
}

// The facade first: its transports' callbacks name this round.
RemoteRound::~RemoteRound() { engine_.reset(); }

void RemoteRound::Begin(const std::string& carrier, const std::string& host, const CfgLookup& cfg) {
  carrier_ = carrier;
  // Shared by the three socket carriers. The callbacks are set before Connect so that an event
  // raised during it is not lost. They capture this, which stays valid because the round lives on
  // the heap and cannot be copied.
  auto socket = [this](auto* transport) {
    transport->ActionSocketConnected = [this] { connected_ = true; };
    transport->ActionSocketError = [this] { socket_failure_ = carrier_ + " reported a socket error"; };
    transport->ActionSocketClosed = [this] { socket_failure_ = carrier_ + " was closed"; };
    transport->Connect();
  };
  // A missing or invalid port throws, and Start turns that into the round's failure text.
  auto port = [&](const char* key) {
    const std::optional<int> p = Port(cfg(key));
    if (!p) throw std::runtime_error(std::string("the configuration centre has no port ") + key);
    return *p;
  };
  if (carrier == Tarsk::ClientEngine::TcpClientKey) {
    const int p = port("RpcTcpPort");
    Log("remote: TcpClient to " + host + ":" + std::to_string(p));
    engine_->UseRpcTcpClient(kServices, host, p);
    socket(engine_->RpcTcpClient());
  } else if (carrier == Tarsk::ClientEngine::KcpClientKey) {
    const int p = port("RpcKcpPort");
    Log("remote: KcpClient to " + host + ":" + std::to_string(p));
    engine_->UseRpcKcpClient(kServices, host, p);
    socket(engine_->RpcKcpClient());
  } else if (carrier == Tarsk::ClientEngine::WebSocketClientKey) {
    const std::string url = cfg("RpcWsUrl").value_or("");
    if (url.empty()) throw std::runtime_error("the configuration centre has no RpcWsUrl");
    Log("remote: WebSocketClient to " + url);
    engine_->UseRpcWebSocketClient(kServices, url);
    socket(engine_->RpcWebSocketClient());
  } else if (carrier == Tarsk::ClientEngine::HttpClientKey) {
    const std::string url = cfg("RpcHttpUrl").value_or("");
    if (url.empty()) throw std::runtime_error("the configuration centre has no RpcHttpUrl");
    Log("remote: HttpClient to " + url);
    engine_->UseRpcHttpClient(kServices, url);
    // HTTP has no connection event to wait for, so the first Update may send the request at once.
    connected_ = true;
    pushes_ = false;
  } else {
    throw std::runtime_error("the configuration centre names the unknown carrier \"" + carrier + "\"");
  }
}

// Starts the request and keeps its task in call_, which Update polls; nothing blocks here.
void RemoteRound::Call() {
  auto info = std::make_shared<UC::GuestAccessInfo>();
  info->AppId = "sample";
  info->Device = std::make_shared<UC::DeviceInfo>();
  info->Device->Id = "sample-device";
  info->Device->Type = "Desktop";
  auto ucenter = engine_->GetContainerRpc<UC::IContainerStatelessUCenter>();
  if (!ucenter) throw std::runtime_error("no caller factory for IContainerStatelessUCenter");
  call_ = ucenter->GuestAccessRequest(std::move(info), "127.0.0.1");
}

// An empty string means "nothing yet". A missing or unexpected observer looks the same, so such a
// round runs on until its time limit.
std::string RemoteRound::PushText() const {
  const auto info = engine_->MapContainerObserverRpcInvoker().find("UCenter");
  if (info == engine_->MapContainerObserverRpcInvoker().end()) return {};
  const auto* pushes = dynamic_cast<const AccountPushes*>(info->second.Instance.get());
  if (!pushes || !pushes->GuestAccess) return {};
  return "push UCenter.OnGuestAccess " + Describe(*pushes->GuestAccess);
}

void RemoteRound::Finish(std::string result) {
  result_ = std::move(result);
  Log("remote: " + result_);
}

void RemoteRound::Update(float seconds) {
  if (!result_.empty() || !engine_) return;
  // With frames of 0.5 s, twenty add up to exactly 10000 ms, which is not over the limit; the
  // twenty-first ends the round.
  waited_ms_ += seconds * 1000;
  try {
    engine_->Update(seconds * 1000);
    // A filled call_ keeps the request from being sent twice.
    if (connected_ && !call_) Call();
    // The answer is taken once; later frames find answer_ set and wait only for the push.
    if (call_ && call_->IsCompleted() && answer_.empty()) {
      // Rethrowing sends a failed call through the same catch as the other errors.
      if (call_->IsFaulted()) std::rethrow_exception(call_->Exception());
      answer_ = "answer GuestAccessRequest " + Describe(call_->Result());
    }
    const std::string push = pushes_ ? PushText() : "no push (HTTP carries none)";
    // Checked before the socket failure and the time limit, so a round that completes in the frame
    // its socket closes still succeeds.
    if (!answer_.empty() && !push.empty()) {
      Finish(answer_ + "; " + push);
    } else if (socket_failure_) {
      Finish("failed: " + *socket_failure_ + (answer_.empty() ? "" : " after the answer"));
    } else if (waited_ms_ > kRoundLimitMs) {
      Finish("failed: " + std::string(answer_.empty() ? "no answer" : "no push") + " within " +
             std::to_string(static_cast<int>(kRoundLimitMs)) + " ms");
    }
  } catch (const std::exception& e) {
    Finish(std::string("failed: ") + e.what());
  }
  // Runs in the frame that ended the round; later Updates return at the top and do not repeat it.
  if (!result_.empty()) engine_->Close();
}

}  // namespace SampleLogic
