#include "publish/upload_plan.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "publish/ignore_rules.h"

namespace orvex::publish {

namespace {

struct Known {
  std::uintmax_t size = 0;
  std::string sha256;
  std::int64_t mtime_ns = 0;  // 0: not recorded (manifests of earlier versions)
};

struct Walk {
  const fs::path& project_root;
  const std::vector<std::string>& patterns;
  // The manifest as a hash map: an ordered JSON object looks names up one by one.
  std::optional<std::unordered_map<std::string, Known>> known;
  UploadPlan& plan;
};

std::optional<std::unordered_map<std::string, Known>> index_manifest(const Json* manifest) {
  if (!manifest) return std::nullopt;
  std::unordered_map<std::string, Known> known;
  for (const auto& [path, record] : manifest->items()) {
    if (!record.is_object()) continue;
    const Json& mtime = record.contains("mtime_ns") ? record["mtime_ns"] : Json();
    known[path] = Known{record.value("size", std::uintmax_t{0}), record.value("sha256", ""),
                        mtime.is_number_integer() ? mtime.get<std::int64_t>() : 0};
  }
  return known;
}

// A file of another size has changed; one of the same size and modification time (to the
// nanosecond) has not, as far as anything short of reading it can tell. Only the rest are
// read and hashed.
bool same_as_manifest(const Walk& walk, PlanEntry& entry) {
  if (!walk.known) return false;
  const auto found = walk.known->find(entry.relative);
  if (found == walk.known->end() || found->second.size != entry.size) return false;
  if (found->second.mtime_ns != 0 && found->second.mtime_ns == entry.mtime_ns) {
    entry.sha256 = found->second.sha256;
    return true;
  }
  entry.sha256 = file_sha256(entry.local);
  return found->second.sha256 == entry.sha256;
}

std::vector<PlanEntry> walk_folder(const fs::path& folder, const std::string& prefix, Walk& walk) {
  std::vector<PlanEntry> entries;
  for (const fs::directory_entry& item : fs::directory_iterator(folder)) {
    PlanEntry entry;
    entry.name = item.path().filename().string();
    entry.local = item.path();
    entry.relative = prefix + entry.name;
    std::error_code ec;
    entry.is_dir = item.is_directory(ec);
    const IgnoreDecision decision = ignore_decision(item.path(), walk.project_root, walk.patterns);
    entry.note = decision.note;
    if (decision.ignored) {
      entry.skip = PlanEntry::Skip::kIgnored;
    } else if (is_skipped_dot_name(entry.name)) {
      entry.skip = PlanEntry::Skip::kDotName;
    } else if (entry.is_dir) {
      const int to_upload = walk.plan.files_to_upload, unchanged = walk.plan.files_unchanged;
      entry.children = walk_folder(item.path(), entry.relative + "/", walk);
      entry.files_to_upload = walk.plan.files_to_upload - to_upload;
      entry.files_unchanged = walk.plan.files_unchanged - unchanged;
    } else {
      struct stat info {};
      if (::stat(item.path().c_str(), &info) == 0) {
        entry.size = static_cast<std::uintmax_t>(info.st_size);
        entry.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
      }
      if (same_as_manifest(walk, entry)) {
        entry.skip = PlanEntry::Skip::kUnchanged;
        ++walk.plan.files_unchanged;
      } else {
        ++walk.plan.files_to_upload;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

void collect_files(const std::vector<PlanEntry>& entries, std::vector<std::string>& out) {
  for (const PlanEntry& entry : entries) {
    if (entry.skip != PlanEntry::Skip::kNone) continue;
    if (entry.is_dir) {
      collect_files(entry.children, out);
    } else {
      out.push_back(entry.relative);
    }
  }
}

}  // namespace

UploadPlan make_upload_plan(const fs::path& upload_folder, const fs::path& project_root,
                            const std::vector<std::string>& user_patterns, const Json* manifest_files) {
  UploadPlan plan;
  Walk walk{project_root, user_patterns, index_manifest(manifest_files), plan};
  plan.entries = walk_folder(upload_folder, "", walk);
  return plan;
}

std::vector<std::string> planned_files(const UploadPlan& plan) {
  std::vector<std::string> files;
  collect_files(plan.entries, files);
  return files;
}

std::string file_sha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buffer, in.gcount());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

}  // namespace orvex::publish
