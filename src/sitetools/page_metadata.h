#pragma once
// Rewriting the title, metadata, social tags and breakpoint variables of a page's text
// (root_page.h reads and writes the project's root page around them). Only tags already in
// the page change; none is ever added. Sent values go in as they are (the user writes
// their own page).
#include <string>

#include "core/json_io.h"

namespace orvex::sitetools {

using Json = core::Json;

// Page-text edits; members of `values` that are absent (or null) leave their tags alone.
std::string apply_meta_tags(const std::string& html, const Json& values);    // title, description, keywords, author
std::string apply_social_tags(const std::string& html, const Json& values);  // og_title, og_description, og_image
std::string apply_breakpoints(const std::string& html, const Json& values);  // mobile_max ... max_width

// The style element the breakpoint edit writes, with only the members sent.
std::string breakpoint_style(const Json& values);

}  // namespace orvex::sitetools
