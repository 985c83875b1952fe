#pragma once
// One complete check of the official rates: the rules package from its HTTPS
// address, or, when no address is set, the values shown on the official pages;
// then the rules cache rewritten under its lock with the new status.
#include <filesystem>
#include <span>
#include <stop_token>
#include <string_view>

#include "core/json.h"
#include "rates/https_client.h"
#include "rates/official_sources.h"

namespace soleprop {

struct RefreshOptions {
  // The documents of a check without a package address (tests put their own).
  std::span<const OfficialSource> sources = official_sources();
  // Settings of every request; its stop token also ends the wait for the lock
  // and makes a stopped check fail instead of writing.
  HttpsOptions https;
};

// The status of the completed check (checked_at, updated_keys, errors,
// message). A failure of the check as a whole (package mode, the lock, the
// cache file, a stop request) is thrown, and the cache file is then unchanged.
json refresh_rules(std::string_view package_url, const std::filesystem::path& cache_file, const RefreshOptions& options);
json refresh_rules(std::string_view package_url, const std::filesystem::path& cache_file, std::stop_token stop = {});

}  // namespace soleprop
