#include "publish/upload_plan.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <atomic>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "publish/ignore_rules.h"
#include "publish/remote_names.h"

namespace orvex::publish {

namespace {

struct Walk {
  const fs::path& project_root;
  const std::vector<std::string>& patterns;
  const ManifestFiles* known;
};

// A file of another size has changed; one of the same size, modification time and change
// time (to the nanosecond) has not, as far as anything short of reading it can tell. Only
// the rest are read and hashed: an edit that kept size and modification time still moved
// the change time, which no one can set back.
bool same_as_manifest(const Walk& walk, PlanEntry& entry) {
  if (!walk.known) return false;
  const auto found = walk.known->find(entry.relative);
  if (found == walk.known->end() || found->second.size != entry.size) return false;
  const ManifestRecord& known = found->second;
  if (known.mtime_ns != 0 && known.mtime_ns == entry.mtime_ns && known.ctime_ns != 0 &&
      known.ctime_ns == entry.ctime_ns) {
    entry.sha256 = found->second.sha256;
    return true;
  }
  entry.sha256 = file_sha256(entry.local);
  return found->second.sha256 == entry.sha256;
}

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

Folder open_folder(const std::string& folder) {
  Folder dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) throw fs::filesystem_error("cannot open folder", folder, std::error_code(errno, std::generic_category()));
  return dir;
}

// One entry, looked at once relative to its open folder (a stat by full path walks every
// parent folder again; links are followed) and decided; a folder is not entered yet.
PlanEntry decide_entry(DIR* dir, std::string_view name, const std::string& folder, const std::string& prefix,
                       const Walk& walk) {
  struct stat info {};
  const bool known = ::fstatat(::dirfd(dir), name.data(), &info, 0) == 0;
  PlanEntry entry;
  entry.name = name;
  entry.local = folder + "/" + entry.name;
  entry.relative = prefix + entry.name;
  entry.is_dir = known && S_ISDIR(info.st_mode);
  const bool regular = known && S_ISREG(info.st_mode);
  const IgnoreDecision decision = ignore_decision(entry.local, entry.name, walk.project_root, walk.patterns,
                                                  regular ? std::optional<std::uintmax_t>(info.st_size) : std::nullopt);
  entry.note = decision.note;
  if (decision.ignored) {
    entry.skip = PlanEntry::Skip::kIgnored;
  } else if (is_skipped_dot_name(entry.name)) {
    entry.skip = PlanEntry::Skip::kDotName;
  } else if (breaks_command_line(entry.name)) {
    entry.skip = PlanEntry::Skip::kUnsendable;
    entry.note = "  Not sending " + printable_name(entry.relative) + ": " + kUnsendableName;
  } else if (!entry.is_dir) {
    if (known) {
      entry.size = static_cast<std::uintmax_t>(info.st_size);
      entry.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
      entry.ctime_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }
    if (same_as_manifest(walk, entry)) entry.skip = PlanEntry::Skip::kUnchanged;
  }
  return entry;
}

// The entries of one folder in directory order.
std::vector<PlanEntry> list_folder(const std::string& folder, const std::string& prefix, const Walk& walk) {
  std::vector<PlanEntry> entries;
  const Folder dir = open_folder(folder);
  while (const dirent* item = ::readdir(dir.get())) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back(decide_entry(dir.get(), name, folder, prefix, walk));
  }
  // A site of thousands of files keeps every folder's list for the whole publish: no
  // room left over from growing it.
  entries.shrink_to_fit();
  return entries;
}

bool is_entered(const PlanEntry& entry) { return entry.is_dir && entry.skip == PlanEntry::Skip::kNone; }

// Adds up what the folders below hold (`entries` are one folder's, its sub-folders done).
void count_into(const std::vector<PlanEntry>& entries, int& to_upload, int& unchanged) {
  for (const PlanEntry& entry : entries) {
    if (is_entered(entry)) {
      to_upload += entry.files_to_upload;
      unchanged += entry.files_unchanged;
    } else if (!entry.is_dir && entry.skip == PlanEntry::Skip::kNone) {
      ++to_upload;
    } else if (entry.skip == PlanEntry::Skip::kUnchanged) {
      ++unchanged;
    }
  }
}

void enter_folder(PlanEntry& folder, const Walk& walk) {
  folder.children = list_folder(folder.local, folder.relative + "/", walk);
  for (PlanEntry& child : folder.children) {
    if (is_entered(child)) enter_folder(child, walk);
  }
  count_into(folder.children, folder.files_to_upload, folder.files_unchanged);
}

// The top-level folders are entered by two workers: a walk spends its time in the kernel,
// one stat per file, and two cores do that in about half the time.
void enter_folders(std::vector<PlanEntry>& entries, const Walk& walk) {
  std::vector<PlanEntry*> folders;
  for (PlanEntry& entry : entries) {
    if (is_entered(entry)) folders.push_back(&entry);
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    for (std::size_t i = next++; i < folders.size(); i = next++) {
      try {
        enter_folder(*folders[i], walk);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::optional<std::thread> helper;
  if (folders.size() > 1) helper.emplace(work);
  work();
  if (helper) helper->join();
  if (failure) std::rethrow_exception(failure);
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

void collect_unsendable(const std::vector<PlanEntry>& entries, std::vector<const PlanEntry*>& out) {
  for (const PlanEntry& entry : entries) {
    if (entry.skip == PlanEntry::Skip::kUnsendable) out.push_back(&entry);
    if (is_entered(entry)) collect_unsendable(entry.children, out);
  }
}

}  // namespace

UploadPlan make_upload_plan(const fs::path& upload_folder, const fs::path& project_root,
                            const std::vector<std::string>& user_patterns, const ManifestFiles* manifest_files) {
  UploadPlan plan;
  const Walk walk{project_root, user_patterns, manifest_files};
  plan.entries = list_folder(upload_folder.string(), "", walk);
  enter_folders(plan.entries, walk);
  count_into(plan.entries, plan.files_to_upload, plan.files_unchanged);
  return plan;
}

std::vector<std::string> planned_files(const UploadPlan& plan) {
  std::vector<std::string> files;
  collect_files(plan.entries, files);
  return files;
}

std::vector<const PlanEntry*> unsendable_entries(const UploadPlan& plan) {
  std::vector<const PlanEntry*> entries;
  collect_unsendable(plan.entries, entries);
  return entries;
}

std::string file_sha256(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Sha256Stream digest;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) digest.update(buffer, static_cast<std::size_t>(in.gcount()));
  return digest.hex();
}

Sha256Stream::Sha256Stream() : context_(EVP_MD_CTX_new()) {
  if (!context_) throw std::bad_alloc();
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_)); }

void Sha256Stream::update(const void* data, std::size_t size) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size);
}

std::string Sha256Stream::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

}  // namespace orvex::publish
