#include "scene/state.h"

namespace km {

std::int32_t VisualRender(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t) { return 1; }

}  // namespace km
