// SPDX-License-Identifier: MIT
// The library linked into this program, offered through a descriptor of its
// own so that it is driven exactly like a loaded plug-in.
#pragma once

#include <cstdint>

#include "host/plugin_host/module_source.h"

namespace km::host {

// A QueryModule-style function whose descriptor is the in-process library's,
// except that init starts the scene as VisualInit does when the clock reads
// `seed` seconds. One seed per program: a later call replaces it.
QueryFunction BuiltInQuery(std::uint32_t seed);

}  // namespace km::host
