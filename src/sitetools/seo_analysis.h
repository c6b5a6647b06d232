#pragma once
// The SEO panel's analysis: titles, descriptions, keywords and social tags found in a
// project's pages and scripts, the most frequent heading words, and a score out of 100.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json_io.h"

namespace orvex::sitetools {

namespace fs = std::filesystem;
using Json = core::Json;

inline constexpr std::size_t kSeoFilesRead = 50;

// Every *.html, then every *.jsx, then every *.js file below `project_dir`, each group in
// walk order (links to folders are not followed).
std::vector<fs::path> seo_files(const fs::path& project_dir);

// Collects the tags and heading text of one file into `meta_tags` and `headings`.
void scan_seo_text(const std::string& text, Json& meta_tags, std::string& headings);

// Up to 20 {word, count}: words of four or more ASCII letters, stop words left out, most
// frequent first, equal counts in the order the words first occur.
Json top_keywords(const std::string& headings);

// The whole analysis result of a project folder (which must exist).
Json analyze_seo(const fs::path& project_dir);

}  // namespace orvex::sitetools
