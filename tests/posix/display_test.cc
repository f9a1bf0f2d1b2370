// Whether the POSIX backend finds a display: an X or a Wayland one, named
// in the environment; an empty name is none.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "test_support.h"

namespace qv::testing {
namespace {

TEST(PosixDisplay, AnXOrWaylandDisplayNamedInTheEnvironment) {
  const struct {
    std::optional<std::string> display, wayland;
    bool available;
  } cases[] = {
      {std::nullopt, std::nullopt, false}, {":1", std::nullopt, true},      {std::nullopt, "wayland-0", true},
      {"", "", false},                     {"", "wayland-0", true},
  };
  const auto platform = platform::MakeSystemPlatform();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display.value_or("(unset)") + " / " + c.wayland.value_or("(unset)"));
    EnvironmentGuard environment;
    environment.Set("DISPLAY", c.display);
    environment.Set("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(platform->DisplayAvailable(), c.available);
  }
}

}  // namespace
}  // namespace qv::testing
