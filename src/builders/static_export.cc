/*
 * Builds the static site export from the trip tracking file's html_builder pages and the tracked
 * images. Page and image names are all checked before anything is written, so a refusal leaves the
 * previous export in place. The upload-to-live folder is then emptied and recreated. Images are
 * downloaded into its images folder, building a URL map, and the local images and asset folders
 * are copied in. Last, each page is rendered with its own and global modules, and the URL map
 * points image addresses at the downloaded files. Downloads must run before rendering, because the
 * rendered pages read the map they fill.
 */
#include "builders/static_export.h"

#include <algorithm>
#include <iostream>

#include "builders/html_builder.h"
#include "builders/module_markup.h"
#include "builders/tracked_images.h"
#include "core/fs_util.h"
#include "http/refusal.h"

namespace orvex::builders {

namespace {

// Only boolean true or the number 1 marks a module global, so a string such as "yes" does not.
bool is_global(const Json& module) {
  if (!module.is_object() || !module.contains("showOnAllPages")) return false;
  const Json& flag = module["showOnAllPages"];
  if (flag.is_boolean()) return flag.get<bool>();
  return flag.is_number() && flag.get<double>() == 1;
}

// Modules without an id all share the same (absent) id.
Json id_of(const Json& module) {
  // Modules without an id return null, and null compares equal to null. So at most one id-less
  // global is collected, and a page with its own id-less module takes none.
  return module.is_object() && module.contains("id") ? module["id"] : Json();
}

bool has_id(const std::vector<Json>& modules, const Json& id) {
  return std::any_of(modules.begin(), modules.end(), [&](const Json& m) { return id_of(m) == id; });
}

const Json& module_list(const Json& page) {
  // The static empty array lets the function return a reference even when the page has no usable
  // module list.
  static const Json empty = Json::array();
  return page.is_object() && page.contains("modules") && page["modules"].is_array() ? page["modules"] : empty;
}

// A missing or non-numeric order counts as 0.
double order_of(const Json& module) {
  if (module.is_object() && module.contains("order") && module["order"].is_number()) {
    return module["order"].get<double>();
  }
  return 0;
}

}  // namespace

std::vector<Json> modules_with_globals(const Json& pages, const std::string& page_id) {
  std::vector<Json> globals;
  // Globals are collected in the pages object's iteration order, and the first module seen with a
  // given id wins. With two globals "nav", the first page's copy is the one that joins pages
  // lacking "nav".
  for (const auto& [id, page] : pages.items()) {
    for (const Json& module : module_list(page)) {
      if (is_global(module) && !has_id(globals, id_of(module))) globals.push_back(module);
    }
  }
  std::vector<Json> modules;
  // An unknown or module-less page still receives every collected global.
  if (pages.contains(page_id)) {
    for (const Json& module : module_list(pages[page_id])) modules.push_back(module);
  }
  for (const Json& module : globals) {
    // A page's own module with the same id takes precedence over the global one.
    if (!has_id(modules, id_of(module))) modules.push_back(module);
  }
  // The stable sort keeps equal orders in insertion order, which is own modules first, then
  // globals. For the test's "about", nav (missing order, so 0) and x (0) stay ahead of text (1)
  // and nav2 (3).
  std::stable_sort(modules.begin(), modules.end(),
                   [](const Json& a, const Json& b) { return order_of(a) < order_of(b); });
  return modules;
}

namespace {

// A null filename is skipped because download_list then builds the name itself from a prefix and a
// counter.
void require_export_names(const Json& pages, const std::vector<ImageRecord>& images) {
  require_page_file_names(pages);
  for (const ImageRecord& image : images) {
    if (!image.filename.is_null()) require_plain_file_name(image.filename, "image file name");
  }
}

// Where the downloads of one export go, and what became of them.
struct Downloads {
  // The target folder that download_list writes each file into.
  fs::path images_dir;
  Downloader download;
  std::vector<std::string> allowed_hosts;
  // Maps each source URL to its "images/<name>" path for rendering.
  UrlMap urls{};
  // Counts successful downloads across both lists. It also numbers the generated file names.
  std::size_t count = 0;
  std::vector<SkippedImage> skipped{};
};

// The image's bytes, or the reason it is left out.
std::string fetch_image(const Downloads& downloads, const std::string& url, std::string& reason) {
  // The reach and the body-size cap keep the Request defaults.
  net::Request request{.url = url, .timeout_seconds = 10, .max_redirects = 5};
  request.allowed_hosts = downloads.allowed_hosts;
  try {
    net::Response response = downloads.download(request);
    // Success is signalled by an empty reason, not by the bytes. An ok response with an empty body
    // still counts as downloaded.
    if (response.ok()) return std::move(response.body);
    reason = "HTTP " + std::to_string(response.status);
  } catch (const net::FetchError& e) {
    reason = e.what();
  }
  return "";
}

void skip(Downloads& downloads, const std::string& url, const std::string& reason) {
  std::cout << " Failed to download " << url << ": " << reason << std::endl;
  downloads.skipped.push_back({url, reason});
}

// Downloads one list; failures are printed, skipped and named in the answer.
void download_list(const std::vector<ImageRecord>& records, const std::string& prefix, const char* label,
                   Downloads& downloads) {
  for (const ImageRecord& record : records) {
    // Generated names use the count of successful downloads so far. With a.jpg saved first, an
    // unnamed imgbb image becomes imgbb_1.jpg. After one failure, the next unnamed linked image is
    // external_2.jpg.
    const std::string name = record.filename.is_null() ? prefix + "_" + std::to_string(downloads.count) + ".jpg"
                                                        : record.filename.get<std::string>();
    std::string reason;
    const std::string bytes = fetch_image(downloads, record.url, reason);
    if (!reason.empty()) {
      skip(downloads, record.url, reason);
      continue;
    }
    try {
      // A failed write skips the image instead of aborting the export.
      core::write_text_file(downloads.images_dir / name, bytes);
    } catch (const std::exception& e) {
      skip(downloads, record.url, e.what());
      continue;
    }
    // A URL downloaded twice overwrites its mapping, so its later file name is the one every page
    // uses.
    downloads.urls.set(record.url, "images/" + name);
    ++downloads.count;
    std::cout << " Downloaded " << label << ": " << name << std::endl;
  }
}

void copy_local_images(const fs::path& dist, const fs::path& images_dir) {
  const fs::path local = dist / "images";
  // A project without dist/images simply has no local images to copy.
  if (!fs::is_directory(local)) return;
  for (const auto& entry : fs::directory_iterator(local)) {
    if (!entry.is_regular_file()) continue;
    // copy_file keeps the mode; the times follow so the copy looks like the original.
    const fs::path target = images_dir / entry.path().filename();
    // These copies run after the downloads, so a local image replaces a downloaded file with the
    // same name.
    fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    fs::last_write_time(target, fs::last_write_time(entry.path()));
    std::cout << " Copied local image: " << entry.path().filename().string() << std::endl;
  }
}

void copy_assets(const fs::path& dist, const fs::path& export_dir) {
  const std::pair<const char*, const char*> folders[] = {
      {"css", " Copied CSS files"}, {"js", " Copied JS files"}, {"placeholder", " Copied placeholder files"}};
  for (const auto& [folder, line] : folders) {
    if (!fs::is_directory(dist / folder)) continue;
    core::merge_copy_tree(dist / folder, export_dir / folder);
    std::cout << line << std::endl;
  }
}

std::string page_id_list(const Json& pages) {
  std::string text = "[";
  // Produces text like ['index', 'about'] for the console line.
  for (const auto& [id, page] : pages.items()) text += (text.size() > 1 ? ", '" : "'") + id + "'";
  return text + "]";
}

}  // namespace

StaticExport export_static_site(const context::AppContext& context, const std::string& dev_project,
                                Downloader download) {
  const fs::path tracking = context.data / (dev_project + "_trip") / "orvex_dropper.json";
  if (!fs::exists(tracking)) {
    // Thrown before anything is read or written.
    throw http::Refusal(404, "Project data not found. Make sure you've saved your pages.");
  }
  const Json doc = read_json_or_empty(tracking);
  const Json builder = doc.is_object() && doc.contains("html_builder") ? doc["html_builder"] : Json::object();
  const Json pages = builder.is_object() && builder.contains("pages") ? builder["pages"] : Json::object();
  // A pages value that is not an object is a plain failure, and the route answers it with 500.
  if (!pages.is_object()) throw std::runtime_error("html_builder.pages is not an object");
  const TrackedImages images = tracked_images(context, dev_project, doc);
  std::vector<ImageRecord> all = images.imgbb;
  all.insert(all.end(), images.linked.begin(), images.linked.end());
  // This runs before remove_all below, so a bad name (400) leaves the existing export untouched
  // and triggers no download.
  require_export_names(pages, all);
  std::cout << " Found " << pages.size() << " pages to export: " << page_id_list(pages) << std::endl;

  const fs::path dist = context.data / dev_project / "source" / "dist";
  StaticExport result;
  result.export_path = dist / "upload-to-live";
  std::cout << " Exporting static site for " << dev_project << " to " << result.export_path.string() << std::endl;
  // Clearing the folder drops pages left over from earlier exports.
  fs::remove_all(result.export_path);
  // A missing source/dist makes this throw a filesystem_error.
  fs::create_directory(result.export_path);  // fails without source/dist, as it should
  fs::create_directory(result.export_path / "images");

  // One Downloads instance spans both lists, so the counter and URL map carry over from imgbb to
  // linked.
  Downloads downloads{result.export_path / "images", download, context.settings.fetch_allowed_hosts};
  download_list(images.imgbb, "imgbb", "ImgBB", downloads);
  download_list(images.linked, "external", "external", downloads);
  result.images_downloaded = downloads.count;
  result.images_skipped = downloads.skipped;
  copy_local_images(dist, result.export_path / "images");
  copy_assets(dist, result.export_path);

  // page_file_name chooses each output name, for example the slug "about-us.html" for the test's
  // about page.
  for (const auto& [id, page] : pages.items()) {
    const std::string name = page_file_name(id, page);
    core::write_text_file(result.export_path / name,
                          render_page_document(page, modules_with_globals(pages, id), ExportKind::kSite, downloads.urls));
    std::cout << " Generated: " << name << std::endl;
    result.files.push_back(name);
    ++result.pages_created;
  }
  return result;
}

}  // namespace orvex::builders
