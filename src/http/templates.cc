/*
 * Renders Mustache pages from a template folder. render reads the page whole, parses it, converts
 * the JSON values to Mustache data, adds the file_version lambda and every regular file in
 * partials/, then renders. A missing page throws TemplateNotFound, and a parse or render error
 * throws runtime_error naming the template. Pages and partials are read from disk again on every
 * render.
 */
#include "http/templates.h"

#include <kainjow/mustache.hpp>

#include <sys/stat.h>

#include "core/text.h"

namespace orvex::http {

namespace fs = std::filesystem;
namespace mustache = kainjow::mustache;

// A relative path is joined to project_dir when given. Any stat failure, such as a missing file,
// gives "dev".
std::string file_version(const std::string& file_path, const std::optional<fs::path>& project_dir) {
  const fs::path target = project_dir ? *project_dir / file_path : fs::path(file_path);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return "dev";
  return std::to_string(static_cast<long long>(info.st_mtim.tv_sec));
}

namespace {

// Null and discarded become false, so their sections render nothing. Strings stay raw and are
// escaped by Mustache.
mustache::data to_data(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      mustache::data object{mustache::data::type::object};
      for (const auto& [key, member] : value.items()) object.set(key, to_data(member));
      return object;
    }
    case Json::value_t::array: {
      mustache::data list{mustache::data::type::list};
      for (const auto& item : value) list.push_back(to_data(item));
      return list;
    }
    case Json::value_t::boolean:
      return value.get<bool>() ? mustache::data{mustache::data::type::bool_true}
                               : mustache::data{mustache::data::type::bool_false};
    case Json::value_t::null:
    case Json::value_t::discarded:
      return mustache::data{mustache::data::type::bool_false};
    case Json::value_t::string:
      return mustache::data{value.get<std::string>()};
    default:
      // Numbers keep their JSON text: 1.5 renders "1.5", 9847 renders "9847".
      return mustache::data{value.dump()};
  }
}

std::optional<std::string> read_whole(const fs::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[8192];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  return text;
}

// Every file of partials/ is reachable as {{> base_name}}.
void add_partials(mustache::data& data, const fs::path& dir) {
  std::error_code error;
  // The error_code form makes a missing partials/ folder mean no partials, not an exception.
  for (const auto& entry : fs::directory_iterator(dir / "partials", error)) {
    if (!entry.is_regular_file()) continue;
    auto text = read_whole(entry.path());
    if (!text) continue;
    // The text is copied into the lambda, so each partial keeps its own content after the loop.
    std::string content = *text;
    data.set(entry.path().stem().string(), mustache::partial{[content] { return content; }});
  }
}

}  // namespace

TemplateRenderer::TemplateRenderer(fs::path templates_dir) : dir_(std::move(templates_dir)) {}

std::string TemplateRenderer::render(const std::string& name, const Json& values) const {
  auto source = read_whole(dir_ / name);
  if (!source) throw TemplateNotFound(name);
  mustache::mustache page{*source};
  if (!page.is_valid()) throw std::runtime_error("Template " + name + ": " + page.error_message());
  // Values that are not an object are replaced by an empty object.
  mustache::data data = to_data(values.is_object() ? values : Json::object());
  // The trimmed section body is the path, taken from the working directory:
  // {{#file_version}}static/app.js{{/file_version}}.
  data.set("file_version", mustache::lambda{[](const std::string& text) { return file_version(core::trim(text)); }});
  add_partials(data, dir_);
  std::string html = page.render(data);
  // Validity is checked again because render can also record an error.
  if (!page.is_valid()) throw std::runtime_error("Template " + name + ": " + page.error_message());
  return html;
}

}  // namespace orvex::http
