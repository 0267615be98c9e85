#pragma once
// Finding and loading the logic module for Client.LoadDll:
//  - hot update: the module image "Assets/Arts/S/Script.dll.bytes", its symbols
//    "Assets/Arts/S/Script.pdb.bytes" and its signature "Assets/Arts/S/Script.dll.bytes.sig"
//    (64 raw Ed25519 bytes over the image) come from the asset package, which hands out only
//    files matching its manifest; the image is checked and loaded by Platform::LoadModuleFromMemory.
//    Without a public key nothing is trusted. A refused or missing module logs "Assembly==null"
//    (error) and the load fails there with the reason (logged once, by the step that ran it).
//  - the metadata list "Assets/Arts/Aot/AotDllList.txt" (a JSON array of names) and its images
//    "Assets/Arts/Aot/<name>.bytes" are loaded; native modules need no supplementary metadata, so
//    the images are only checked to be present.
//  - runtime mode None: the linked module named "Script", logged as "ass_entry=" + its full name.
#include <functional>
#include <memory>
#include <string>

#include "platform/assets/asset_package.h"
#include "platform/module/module.h"
#include "platform/task/task.h"
#include "shell/main/assembles_wrapper.h"
#include "shell/main/client_cfg.h"
#include "shell/main/entry_contract.h"

namespace Tarsk {

inline constexpr const char* kScriptDllLocation = "Assets/Arts/S/Script.dll.bytes";
inline constexpr const char* kScriptPdbLocation = "Assets/Arts/S/Script.pdb.bytes";
inline constexpr const char* kScriptSigLocation = "Assets/Arts/S/Script.dll.bytes.sig";
inline constexpr const char* kAotListLocation = "Assets/Arts/Aot/AotDllList.txt";
inline constexpr const char* kAotFolder = "Assets/Arts/Aot/";
inline constexpr const char* kLinkedScriptName = "Script";

// Loads one asset of the package by location (fails with Platform::AssetLoadError).
using AssetLoader = std::function<Platform::Task<std::shared_ptr<const Platform::AssetData>>(std::string location)>;

// What Client.LoadDll reads from Client.
struct LoadDllContext {
  RuntimeMode Mode = RuntimeMode::None;
  AssetLoader Load;                 // the asset package (hot update only)
  std::string PublicKeyHex;         // ClientCfg4Runtime::GetModulePublicKey()
  std::string EntryClassName;       // ClientCfg4Runtime::EntryClassName
  CreateParamMap CreateParams;      // BuildCreateParams(...)
  // Stores the new wrapper in Client.AssemblesWrapper (before "Create" runs).
  std::function<void(std::shared_ptr<AssemblesWrapper>)> SetAssemblesWrapper;
};

class LogicLoader {
 public:
  // Client.LoadDll: hot update loads and checks the module, then the metadata list, then binds
  // and creates; mode None binds and creates the linked "Script"; other modes do nothing. The
  // task completes when the logic's "Create" has, and fails where the load stopped.
  static Platform::Task<> LoadDll(LoadDllContext ctx);
  // Client.LoadAssembles: a new wrapper, stored, then created from module. The task holds the
  // wrapper (and so the module's code) until "Create" has completed.
  static Platform::Task<> LoadAssembles(LoadDllContext ctx, Platform::Module module);
  // The module of the asset package, verified against public_key_hex.
  static Platform::Task<Platform::Module> LoadHotUpdateModule(AssetLoader load, std::string public_key_hex);
  // Loads the metadata list and every image it names, all at once, awaited in list order.
  static Platform::Task<> LoadAot(AssetLoader load);
  // The linked module named "Script", absent when there is none.
  static Platform::Module FindLinkedScript();
  // The creation parameters handed to "Create", in their fixed order; "gatewayuri" is absent
  // without a gateway, the test-mode texts when the user record has none.
  static CreateParamMap BuildCreateParams(const std::optional<std::string>& gateway_url,
                                          const ClientCfg4Runtime& runtime, const ClientCfg4User* user);
};

}  // namespace Tarsk
