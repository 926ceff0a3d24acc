// Where the state and the devices are, from the environment: a variable that
// names no absolute path is ignored, as the XDG rules ignore one, and the
// next place is taken, so the state never follows the working folder.
#include "locations.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "test_support.h"

namespace {

using lumivarden::host::LocateDeviceDirectory;
using lumivarden::host::RegistryDirectory;
using testing_support::ScopedEnv;

TEST(LocationsTest, RelativeValuesAreIgnoredAndTheNextPlaceTaken) {
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string home = user->pw_dir;
    const struct {
        const char* name;
        std::optional<std::string> registry, state, homeVariable;
        std::string expected;
    } cases[] = {
        {"all absolute", "/r", "/s", "/h", "/r"},
        {"no own folder", std::nullopt, "/s", "/h", "/s/lumivarden/registry"},
        {"empty values", "", "", "/h", "/h/.local/state/lumivarden/registry"},
        {"relative own folder", "r", "/s", "/h", "/s/lumivarden/registry"},
        {"relative state home", std::nullopt, "s", "/h", "/h/.local/state/lumivarden/registry"},
        {"relative home", std::nullopt, std::nullopt, "h",
         home + "/.local/state/lumivarden/registry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv registry("LUMIVARDEN_REGISTRY_DIR", c.registry);
        const ScopedEnv state("XDG_STATE_HOME", c.state);
        const ScopedEnv homeVariable("HOME", c.homeVariable);
        EXPECT_EQ(RegistryDirectory(), c.expected);
    }
    const ScopedEnv devices("LUMIVARDEN_DEVICE_DIR", "devices");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/x");
    EXPECT_EQ(LocateDeviceDirectory().path, "/run/user/x/lumivarden/devices");
}

}  // namespace
