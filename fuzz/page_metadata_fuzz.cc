// The SEO rewriting of a root page (title, meta, social tags, breakpoint style), the SEO
// scan and audits of a page, and the managed block taking over a page's own tags. The first lines are the sent values, the rest is the page. Edits that
// send nothing must leave the page as it was, byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sitetools/managed_meta.h"
#include "sitetools/page_metadata.h"
#include "sitetools/seo_audits.h"
#include "sitetools/seo_analysis.h"

namespace sitetools = orvex::sitetools;
using sitetools::Json;

namespace {

Json values_from(FuzzedDataProvider& input, std::initializer_list<const char*> members) {
  Json values = Json::object();
  for (const char* member : members) {
    if (input.ConsumeBool()) values[member] = input.ConsumeRandomLengthString(64);
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const Json meta = values_from(input, {"title", "description", "keywords", "author"});
  const Json social = values_from(input, {"og_title", "og_description", "og_image"});
  const Json breakpoints = values_from(input, {"mobile_max", "tablet_min", "max_width"});
  const std::string page = input.ConsumeRemainingBytesAsString();
  try {
    if (sitetools::apply_meta_tags(page, Json::object()) != page) __builtin_trap();
    sitetools::apply_meta_tags(page, meta);
    sitetools::apply_social_tags(page, social);
    sitetools::apply_breakpoints(page, breakpoints);
    Json tags = Json::object();
    std::string headings;
    sitetools::scan_seo_text(page, tags, headings);
    sitetools::top_keywords(headings);
    sitetools::audit_page(sitetools::read_page(page), "index.html");
    sitetools::take_page_meta(page, "\n<title>Your Project Title</title>\n");
  } catch (const std::runtime_error&) {
    // A regular expression that gives up: the edit answers an error and writes nothing.
  }
  return 0;
}
