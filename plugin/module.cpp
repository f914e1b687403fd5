// SPDX-License-Identifier: MIT
#include "plugin/module.h"

#include "scene/scene.h"

namespace km {
namespace {

// The descriptor and its name string in one record, so that the name lies
// next to the descriptor in ordinary writable data. Constant-initialised: it
// holds its values from load on and no code runs to set it up.
struct ModuleData {
  ModuleDescriptor descriptor;
  char name[sizeof(ModuleName)];
};

constinit ModuleData moduleData = {
    {ModuleVersion, moduleData.name, ModuleKind, &VisualInit, &VisualRender, &VisualHookA,
     &VisualHookB},
    KALEIDOMIST_MODULE_NAME,
};

static_assert(sizeof(moduleData.name) == 17);

}  // namespace

std::int32_t VisualHookA() { return 1; }
std::int32_t VisualHookB() { return 1; }

}  // namespace km

extern "C" km::ModuleDescriptor* KALEIDOMIST_CDECL QueryModule() { return &km::moduleData.descriptor; }
