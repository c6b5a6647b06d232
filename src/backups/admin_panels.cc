#include "backups/admin_panels.h"

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "core/json_io.h"
#include "core/text.h"

namespace orvex::backups {

namespace {

using core::Regex;

struct Rule {
  std::string_view option;
  bool dev, stage, prod;
};

constexpr Rule kRules[] = {
    {"dev-only", true, false, false},
    {"dev-stage", true, true, false},
    {"all-environments", true, true, true},
    {"remove-all", false, false, false},
};

std::vector<Regex> compile_patterns() {
  const unsigned both = Regex::kIgnoreCase | Regex::kDotAll;
  std::vector<Regex> patterns;
  patterns.emplace_back(R"(<iframe[^>]*src="admin-panels\.html[^"]*"[^>]*>.*?</iframe>)", both);
  patterns.emplace_back(R"(<script[^>]*src="[^"]*admin-panels[^"]*"[^>]*></script>)", Regex::kIgnoreCase);
  patterns.emplace_back(R"(<link[^>]*href="[^"]*admin-panels[^"]*"[^>]*>)", Regex::kIgnoreCase);
  patterns.emplace_back(R"(<div[^>]*class="[^"]*admin-panel[^"]*"[^>]*>.*?</div>)", both);
  patterns.emplace_back(R"(<div[^>]*id="[^"]*admin-panel[^"]*"[^>]*>.*?</div>)", both);
  return patterns;
}

void clean_file(const AdminPanelCleaner& cleaner, const fs::path& file, std::string_view environment) {
  try {
    std::optional<std::string> text = core::read_text_file(file);
    if (!text) throw std::runtime_error("cannot read the file");
    if (!core::is_valid_utf8(*text)) throw std::runtime_error("the file is not UTF-8 text");
    std::string cleaned = cleaner.clean_text(*text, environment);
    if (cleaned == *text) return;
    // The file is a copy in a folder of its own: no need for the atomic write.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << cleaned;
    if (!out.flush()) throw std::runtime_error("cannot write the file");
  } catch (const std::exception& error) {
    std::cout << "Warning: Could not process " << file.string() << ": " << error.what() << std::endl;
  }
}

}  // namespace

bool admin_panels_stay(std::string_view option, std::string_view environment) {
  const Rule* rule = &kRules[0];
  for (const Rule& candidate : kRules) {
    if (candidate.option == option) rule = &candidate;
  }
  if (environment == "dev") return rule->dev;
  if (environment == "stage") return rule->stage;
  if (environment == "prod") return rule->prod;
  return false;
}

AdminPanelCleaner::AdminPanelCleaner()
    : patterns_(compile_patterns()), blank_lines_(R"(\n\s*\n\s*\n)"), panel_word_("admin-panel", Regex::kIgnoreCase) {}

std::string AdminPanelCleaner::clean_text(std::string_view html, std::string_view environment) const {
  std::string text(html);
  // Every panel pattern names admin-panel; pages without it skip the five searches.
  if (panel_word_.search(text)) {
    for (const Regex& pattern : patterns_) text = pattern.replace_all(text, "");
  }
  // A page cleaned before (a restored backup) already carries the comment: it is taken
  // off first, every copy of it, so each head ends up with exactly one.
  const std::string marked =
      "    <!-- ORVEX Admin Panels removed for " + std::string(environment) + " deployment -->\n</head>";
  for (std::string previous; previous.size() != text.size();) {
    previous = text;
    text = core::replace_all(std::move(text), marked, "</head>");
  }
  text = blank_lines_.replace_all(text, "\n\n");
  return core::replace_all(std::move(text), "</head>", marked);
}

void AdminPanelCleaner::clean_tree(const fs::path& root, std::string_view option,
                                   std::string_view environment) const {
  if (admin_panels_stay(option, environment)) return;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // A link is never written through: it may lead to the project's own pages.
    if (fs::is_regular_file(it->symlink_status()) && it->path().extension() == ".html") {
      clean_file(*this, it->path(), environment);
    }
  }
  fs::remove(root / "admin-panels.html", error);
}

}  // namespace orvex::backups
