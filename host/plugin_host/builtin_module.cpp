// SPDX-License-Identifier: MIT
#include "host/plugin_host/builtin_module.h"

#include "scene/scene.h"

namespace km::host {
namespace {

std::uint32_t builtInSeed = 0;
km::ModuleDescriptor builtInDescriptor{};

std::int32_t SeededInit() { return km::VisualInitWithSeed(builtInSeed); }

km::ModuleDescriptor* QueryBuiltIn() { return &builtInDescriptor; }

}  // namespace

QueryFunction BuiltInQuery(std::uint32_t seed) {
  builtInSeed = seed;
  // Everything but init is the in-process library's own descriptor.
  builtInDescriptor = *::QueryModule();
  builtInDescriptor.init = &SeededInit;
  return &QueryBuiltIn;
}

}  // namespace km::host
