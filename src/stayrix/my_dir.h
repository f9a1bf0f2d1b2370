// MyDir, CommonModule's file lookup, lives here because the kit looks up its
// own settings file with it at start; CommonModule::MyDir hands over to it.
// Its trace frame keeps CommonModule's labels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "runtime/text.h"
#include "stayrix/kit.h"

namespace qv::stayrix {

// The first name matching the path or pattern `Filename` with the attribute
// mask (normal files when absent), without its folder; "" when nothing
// matches, the name is blank, or anything fails. Never raises.
std::string MyDir(Kit& kit, platform::Platform& platform, const Text& Filename,
                  std::optional<int32_t> FileAttributes = std::nullopt);

}  // namespace qv::stayrix
