/*
 * Finds image addresses in a site's HTML, JS and JSON files, downloads each one hosted elsewhere
 * into images/, and rewrites the files to point at the copies under the production URL.
 * consolidate_images_to_production first scans all files and collects unique addresses with
 * find_external_image_urls. It then fetches each address that does not contain the production base
 * through consolidate_one, which appends to a shared list of old-to-new pairs and to a JSON list
 * of skipped addresses. Only then are the same files rewritten with those pairs. Copy names come
 * from consolidated_image_name, so a given address maps to the same file name on every run.
 */
#include "publish/image_consolidation.h"

#include <iostream>
#include <set>
#include <utility>

#include "core/crypto.h"
#include "core/regex.h"
#include "core/text.h"
#include "net/http_client.h"

namespace orvex::publish {

namespace {

void say(const std::string& line) { std::cout << line << std::endl; }

// Backslash-escapes every regex metacharacter, so a host such as i.ibb.co matches literally and
// each dot cannot stand for any character.
std::string regex_quote(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}-/").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// find_external_image_urls tries these in this order: any http(s) address ending in an image
// extension, any path on the given image host, and Dropbox addresses with an image extension. Each
// stops at quotes, whitespace or angle brackets, so an address inside src="..." ends at its
// closing quote.
std::vector<core::Regex> image_patterns(const std::string& imgbb_host) {
  std::vector<core::Regex> patterns;
  patterns.emplace_back(R"(https?://[^"'\s<>]+\.(?:jpg|jpeg|png|gif|webp|svg))", core::Regex::kIgnoreCase);
  patterns.emplace_back("https?://" + regex_quote(imgbb_host) + R"(/[^"'\s<>]+)", core::Regex::kIgnoreCase);
  patterns.emplace_back(R"(https?://[^"'\s<>]*dropbox[^"'\s<>]*\.(?:jpg|jpeg|png|gif|webp))",
                        core::Regex::kIgnoreCase);
  return patterns;
}

// Every *.html, then *.js, then *.json below the folder.
std::vector<fs::path> scanned_files(const fs::path& folder) {
  std::vector<fs::path> files;
  // Walks the tree once per extension; directories that cannot be opened for permission reasons
  // are skipped instead of throwing.
  for (const char* extension : {".html", ".js", ".json"}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
      if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    }
  }
  return files;
}

std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Applies every old-to-new pair to each file and writes only files whose text changed. A failure
// on one file is printed and the remaining files are still processed.
void rewrite_files(const std::vector<fs::path>& files, const std::vector<std::pair<std::string, std::string>>& map) {
  for (const fs::path& file : files) {
    try {
      const auto text = core::read_text_file(file);
      if (!text) throw std::runtime_error("cannot read the file");
      std::string updated = *text;
      for (const auto& [from, to] : map) updated = core::replace_all(updated, from, to);
      if (updated == *text) continue;
      core::write_text_file(file, updated);
      say("  Updated URLs in: " + file.filename().string());
    } catch (const std::exception& e) {
      say("  Could not update " + file.string() + ": " + e.what());
    }
  }
}

using UrlPairs = std::vector<std::pair<std::string, std::string>>;

// Fetches one image into images/; a failure is printed and named with its reason.
void consolidate_one(const std::string& url, const fs::path& upload_folder, const std::string& base,
                     const std::vector<std::string>& allowed_hosts, UrlPairs& map, Json& skipped) {
  // Each fetch gets a 30 second timeout and the extra allowed hosts; which other hosts are refused
  // is decided inside net::fetch.
  const net::Request request{.url = url, .timeout_seconds = 30, .allowed_hosts = allowed_hosts};
  try {
    const net::Response fetched = net::fetch(request);
    // Any status but 200 is recorded with a reason such as "HTTP 404". Nothing is written and no
    // pair is added, so the files keep the external address.
    if (fetched.status != 200) {
      const std::string reason = "HTTP " + std::to_string(fetched.status);
      say("  Failed to download " + url + ": " + reason);
      skipped.push_back({{"url", url}, {"reason", reason}});
      return;
    }
    const std::string name = consolidated_image_name(url);
    core::write_text_file(upload_folder / "images" / name, fetched.body);
    // The pair is added after the write, so a write that throws leaves no rewrite pointing at a
    // missing copy.
    map.emplace_back(url, base + "/images/" + name);
    say(" Downloaded: " + name);
  } catch (const net::FetchError& e) {
    say("  Failed to process " + url + ": " + e.detail());
    skipped.push_back({{"url", url}, {"reason", e.what()}});
  } catch (const std::exception& e) {
    say("  Failed to process " + url + ": " + e.what());
    skipped.push_back({{"url", url}, {"reason", e.what()}});
  }
}

}  // namespace

std::string consolidated_image_name(const std::string& url) {
  static const std::set<std::string> known = {"jpg", "jpeg", "png", "gif", "webp", "svg"};
  const size_t dot = url.rfind('.');
  std::string extension = dot == std::string::npos ? "" : url.substr(dot + 1);
  extension = core::ascii_lower(extension.substr(0, extension.find('?')));
  if (!known.count(extension)) extension = "jpg";
  return "img_" + core::md5_hex(url).substr(0, 8) + "." + extension;
}

// The patterns run one after another and each match is kept the first time it is seen. Results are
// therefore ordered by pattern first and by position in the text second, and a later pattern's
// match already found earlier is dropped.
std::vector<std::string> find_external_image_urls(const std::string& text, const std::string& imgbb_host) {
  std::vector<std::string> urls;
  std::set<std::string> seen;
  for (const core::Regex& pattern : image_patterns(imgbb_host)) {
    for (const core::RegexMatch& match : pattern.find_all(text)) {
      const std::string url = match.group(0);
      if (seen.insert(url).second) urls.push_back(url);
    }
  }
  return urls;
}

Json consolidate_images_to_production(const fs::path& upload_folder, const std::string& production_url,
                                      const fs::path& /*project_folder*/, const std::string& imgbb_host,
                                      const std::vector<std::string>& allowed_hosts) {
  say(" BLAMMO! Starting image consolidation for " + production_url);
  fs::create_directories(upload_folder / "images");
  const std::vector<fs::path> files = scanned_files(upload_folder);
  say(" Found " + std::to_string(files.size()) + " files to scan");
  std::vector<std::string> urls;
  std::set<std::string> seen;
  // This second set deduplicates across files, so an address used in several files is fetched
  // once.
  for (const fs::path& file : files) {
    const auto text = core::read_text_file(file);
    if (!text) {
      say("  Could not read " + file.string() + ": cannot open the file");
      continue;
    }
    for (const std::string& url : find_external_image_urls(*text, imgbb_host)) {
      if (seen.insert(url).second) urls.push_back(url);
    }
  }
  say(" Found " + std::to_string(urls.size()) + " external image URLs");
  const std::string base = without_trailing_slash(production_url);
  UrlPairs map;
  Json skipped = Json::array();
  for (const std::string& url : urls) {
    // This is a substring test: any address that contains the production base anywhere is treated
    // as already local and is never fetched.
    if (url.find(base) == std::string::npos) consolidate_one(url, upload_folder, base, allowed_hosts, map, skipped);
  }
  say(" Downloaded " + std::to_string(map.size()) + " images");
  // The rewrite reads each scanned file again. When no download succeeded, no file is touched.
  if (!map.empty()) rewrite_files(files, map);
  // images_consolidated counts successful downloads, not rewritten references.
  return Json{{"images_consolidated", map.size()}, {"images_folder", "images/"}, {"images_skipped", skipped}};
}

}  // namespace orvex::publish
