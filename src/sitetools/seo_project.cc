/*
 * Lists the files the preview would serve below a root and runs the SEO analysis over them.
 * seo_files walks the root, skips left-out folders, and keeps a file only when is_served accepts
 * it: a linked file counts only if it resolves inside the root, and the result must also pass the
 * data folder's unserved-path rules. analyze_served_folder reads each page once, feeding both the
 * meta and heading scan and the page audits. Scripts only feed the scan. It then orders the audits
 * worst first and adds them to the scan's result.
 */
#include "sitetools/seo_project.h"

#include <algorithm>

#include "core/fs_util.h"
#include "core/loop_lock.h"
#include "core/text.h"
#include "preview/rooted_preview.h"
#include "projects/secret_paths.h"
#include "sitetools/seo_analysis.h"
#include "sitetools/seo_audits.h"

namespace orvex::sitetools {

namespace {

bool is_left_out_folder(const std::string& name) {
  // Names are compared as written, so "backup" and "node_modules" are left out but "Backup" is
  // not. Any name starting with a dot is left out.
  return name == "backup" || name == "node_modules" || core::starts_with(name, ".");
}

bool is_page(const std::string& lower_name) {
  return core::ends_with(lower_name, ".html") || core::ends_with(lower_name, ".htm");
}

// What the preview would answer for this file: a link counts only when it stays inside the
// root, and the secret rules judge where it leads.
bool is_served(const fs::path& data, const fs::path& served_root, const fs::directory_entry& entry) {
  // Errors are ignored here: a failed kind check answers false, which leaves the entry out.
  std::error_code error;
  fs::path file = entry.path();
  if (entry.is_symlink(error)) {
    // The link is resolved through the served root. An empty optional means it leads outside the
    // root, and a target that is not a regular file, such as a folder, is refused too.
    auto inside = core::resolve_inside(served_root, file.lexically_relative(served_root));
    if (!inside || !fs::is_regular_file(*inside, error)) return false;
    // The target must also lie under the canonical data folder, since a first component of ".."
    // means it left it. It must also pass the unserved-data rules on its real location, not on the
    // link's name.
    const fs::path relative = inside->lexically_relative(fs::weakly_canonical(data, error));
    return !relative.empty() && *relative.begin() != ".." && !projects::is_unserved_data_path(relative);
  }
  return entry.is_regular_file(error) && !projects::is_unserved_data_path(file.lexically_relative(data));
}

std::string page_path(const fs::path& served_root, const fs::path& file) {
  // generic_string gives forward slashes, so a page at ROOT/blog/post.html is named
  // "blog/post.html".
  return file.lexically_relative(served_root).generic_string();
}

}  // namespace

SeoFiles seo_files(const fs::path& data, const fs::path& served_root) {
  SeoFiles files;
  std::vector<fs::path> jsx, js;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(served_root, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // The lower-cased name is used only for the extension tests, so "INDEX.HTM" counts as a page.
    const std::string name = core::ascii_lower(it->path().filename().string());
    std::error_code kind_error;
    // Only real folders are handled here. A linked folder falls through to is_served, which
    // refuses it because it is not a regular file, and the iterator does not descend into it.
    if (it->is_directory(kind_error) && !it->is_symlink(kind_error)) {
      if (is_left_out_folder(it->path().filename().string())) it.disable_recursion_pending();
      continue;
    }
    if (!is_served(data, served_root, *it)) continue;
    if (is_page(name)) files.pages.push_back(it->path());
    else if (core::ends_with(name, ".jsx")) jsx.push_back(it->path());
    else if (core::ends_with(name, ".js")) js.push_back(it->path());
  }
  // Each group is sorted on its own. Then the .jsx files go before the .js files, matching the
  // order the header states.
  for (auto* group : {&files.pages, &jsx, &js}) std::sort(group->begin(), group->end());
  files.scripts = std::move(jsx);
  files.scripts.insert(files.scripts.end(), js.begin(), js.end());
  return files;
}

Json analyze_served_folder(const fs::path& data, const fs::path& served_root) {
  const SeoFiles files = seo_files(data, served_root);
  Json meta_tags = empty_meta_tags();
  std::string headings;
  Json audits = Json::array();
  for (const fs::path& file : files.pages) {
    // An unreadable page is skipped without an audit entry, but it still counts in the file total
    // passed to seo_result.
    auto text = core::read_text_file(file);
    if (!text) continue;
    // Invalid UTF-8 is dropped before parsing, so the audit items and scan results hold only valid
    // text.
    const PageFacts page = read_page(core::utf8_drop_invalid(*text));
    scan_page_facts(page, meta_tags, headings);
    const std::string path = page_path(served_root, file);
    audits.push_back(Json{{"page", path}, {"results", audit_page(page, path)}});
  }
  for (const fs::path& file : files.scripts) {
    if (auto text = core::read_text_file(file)) scan_seo_text(core::utf8_drop_invalid(*text), meta_tags, headings);
  }
  order_worst_first(audits);
  Json result = seo_result(meta_tags, headings, files.pages.size() + files.scripts.size());
  result["audits"] = std::move(audits);
  return result;
}

Json analyze_seo(const context::AppContext& context, const std::string& dev_project) {
  core::Await reading_files_only;
  // The guard lives for the whole call, covering both the preview root lookup and all the file
  // reading.
  return analyze_served_folder(context.data, preview::preview_root_for(context, dev_project));
}

}  // namespace orvex::sitetools
