#pragma once
// The user-wide side of the SSH set-up: the project's section in ~/.ssh/orvex_config and
// the include line in ~/.ssh/config. Problems here never fail a key generation.
#include <filesystem>

#include "context/app_context.h"
#include "creation/ssh_config_text.h"

namespace orvex::creation {

// The user's home folder: $HOME, else the password database's entry.
fs::path user_home();

// With <home> from user_home(): creates <home>/.ssh (0700) when missing, appends the project's section to
// orvex_config once, and makes <home>/.ssh/config include orvex_config (keeping the earlier file as
// config.backup_<stamp>). Every step is logged under the project; any failure is logged
// as a warning with the manual instruction. Returns false after such a failure.
bool setup_user_ssh_config(context::AppContext& context, const SshLayout& layout, const std::string& now);

}  // namespace orvex::creation
