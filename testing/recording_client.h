#pragma once
// RecordingClient: an IClient for transport tests. It records every push a transport hands over
// (container or entity dispatch, with all its values), serves a Config that tests may change at
// any time, and can be told to throw from the container dispatch. Nothing else does anything:
// factories and proxies are none.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "rpc/config.h"
#include "rpc/i_client.h"

namespace Testing {

class RecordingClient : public Tarsk::IClient {
 public:
  struct Push {
    std::string kind;  // "container" or "entity"
    std::string container_type, container_id;
    std::int64_t entity_id = 0;
    std::string component_name, method_name;
    std::optional<std::vector<std::uint8_t>> data;
    bool operator==(const Push&) const = default;
  };
  std::shared_ptr<Tarsk::Config> config = std::make_shared<Tarsk::Config>();
  std::vector<Push> pushes;
  bool throw_on_push = false;  // the container dispatch records, then throws
  int closes = 0;

  std::shared_ptr<Tarsk::Config> GetConfig() const override { return config; }
  void SetConfig(std::shared_ptr<Tarsk::Config> c) override { config = std::move(c); }
  Tarsk::MapSceneType& GetMapScene() override { return scenes_; }
  void SetMapScene(Tarsk::MapSceneType m) override { scenes_ = std::move(m); }
  void Close() override { ++closes; }
  std::shared_ptr<Tarsk::ComponentStateFactory> GetEntityStateFactory(const std::string&) override { return {}; }
  std::shared_ptr<Tarsk::ComponentStateFactory> GetEntityStateFactory2(const std::string&) override { return {}; }
  std::shared_ptr<Tarsk::ComponentFactory> GetComponentFactory(const std::string&) override { return {}; }
  void DispatchContainerObserverRpc(const std::string& container_type, const std::string& method_name,
                                    const std::optional<std::vector<std::uint8_t>>& method_data) override {
    pushes.push_back({"container", container_type, "", 0, "", method_name, method_data});
    if (throw_on_push) throw std::runtime_error("observer failed");
  }
  void DispatchEntityObserverRpc(const std::string& container_type, const std::string& container_id,
                                 std::int64_t entity_id, const std::string& component_name,
                                 const std::string& method_name,
                                 const std::optional<std::vector<std::uint8_t>>& method_data) override {
    pushes.push_back({"entity", container_type, container_id, entity_id, component_name, method_name, method_data});
  }

 protected:
  std::shared_ptr<Tarsk::IContainerRpc> GetContainerRpcByType(const std::type_info&, const std::string&) override { return {}; }
  std::shared_ptr<Tarsk::IComponentRpc> GetEntityRpcByType(const std::type_info&, const std::string&, const std::string&,
                                           std::int64_t, const std::string&) override {
    return {};
  }

 private:
  Tarsk::MapSceneType scenes_;
};

}  // namespace Testing
