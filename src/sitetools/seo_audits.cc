/*
 * Runs eleven page audits over the parsed facts of one page and ranks pages by how many audits
 * they fail. Each audit returns a Finding: the source text of the offending elements and a fix
 * message, where an empty fix means the audit passed. The audits() table fixes the ids and their
 * order, and both seo_audit_ids and audit_page walk it, so ids and results line up.
 * order_worst_first sorts entries that the caller builds with "page" and "results" members.
 */
#include "sitetools/seo_audits.h"

#include <algorithm>
#include <functional>
#include <set>

#include "core/text.h"

namespace orvex::sitetools {

namespace {

// A failure can have no items, for example when there is no title at all. Failure is told only by
// a non-empty fix.
struct Finding {
  std::vector<std::string> items;
  std::string fix;  // empty when the audit passes
};

using Audit = std::function<Finding(const PageFacts&, const std::string& page_path)>;

Finding passed() { return {}; }
Finding failed(std::vector<std::string> items, std::string fix) { return {std::move(items), std::move(fix)}; }

// A missing attribute gives an empty string, so callers treat missing and blank values alike.
std::string lower_trimmed(const std::optional<std::string>& value) {
  return value ? core::ascii_lower(core::trim(*value)) : std::string();
}

// Turns each run of blanks into one space and drops leading blanks; trim removes a trailing space.
// For example, "\n  My  Site\n" becomes "My Site".
std::string collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return core::trim(out);
}

// The blank-separated words of an attribute such as rel, lower-cased.
bool has_token(const PageElement& element, const char* attribute, const std::string& token) {
  // For example, rel=" Alternate\tNoFollow" gives the words "alternate" and "nofollow".
  for (const std::string& word : core::split(collapsed(lower_trimmed(element.attribute(attribute))), ' ')) {
    if (word == token) return true;
  }
  return false;
}

std::vector<const PageElement*> metas_named(const PageFacts& page, const std::function<bool(const std::string&)>& wanted) {
  std::vector<const PageElement*> found;
  for (const PageElement& meta : page.metas) {
    // The predicate gets the name already trimmed and lower-cased, so it compares against
    // lower-case text.
    if (wanted(lower_trimmed(meta.attribute("name")))) found.push_back(&meta);
  }
  return found;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool all_of(const std::string& text, std::size_t min, std::size_t max, bool (*kind)(char)) {
  // Checks the length range and the character kind together.
  return text.size() >= min && text.size() <= max && std::all_of(text.begin(), text.end(), kind);
}

// A language tag of the common shape: a language of 2 or 3 letters, then optionally a
// script of 4 letters, a region of 2 letters or 3 digits, and variants of 5 to 8 characters.
bool is_language_code(const std::string& code) {
  const std::vector<std::string> parts = core::split(code, '-');
  if (!all_of(parts[0], 2, 3, ascii_letter)) return false;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool script_or_region = all_of(part, 4, 4, ascii_letter) || all_of(part, 2, 2, ascii_letter) ||
                                  all_of(part, 3, 3, ascii_digit);
    const bool variant = all_of(part, 5, 8, [](char c) { return ascii_letter(c) || ascii_digit(c); });
    if (!script_or_region && !variant) return false;
  }
  return true;
}

// The path of an absolute http(s) address ("/" when it has none), or nothing.
std::optional<std::string> absolute_url_path(const std::string& url) {
  // The scheme is matched on a lower-cased copy, but the positions are used on the original `url`;
  // both have the same length.
  const std::string lower = core::ascii_lower(url);
  std::size_t scheme = 0;
  if (core::starts_with(lower, "https://")) scheme = 8;
  else if (core::starts_with(lower, "http://")) scheme = 7;
  else return std::nullopt;
  const std::size_t slash = url.find_first_of("/?#", scheme);
  if (slash == scheme || url.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
  if (slash == std::string::npos || url[slash] != '/') return "/";
  return url.substr(slash, url.find_first_of("?#", slash) - slash);
}

Finding document_title(const PageFacts& page, const std::string&) {
  if (page.titles.empty()) return failed({}, "Add a <title> to the page's <head> that names what the page is about.");
  // Only the first title is checked for text. The extra titles are listed by their source below.
  if (collapsed(page.titles.front().text).empty()) {
    return failed({page.titles.front().source}, "Write the page's name inside its <title> element.");
  }
  if (page.titles.size() == 1) return passed();
  std::vector<std::string> extra;
  for (std::size_t i = 1; i < page.titles.size(); ++i) extra.push_back(page.titles[i].source);
  return failed(extra, "Keep one <title> in the page: browsers and search engines use the first and ignore the rest.");
}

Finding meta_description(const PageFacts& page, const std::string&) {
  const auto found = metas_named(page, [](const std::string& name) { return name == "description"; });
  if (found.empty()) {
    return failed({}, "Add <meta name=\"description\" content=\"...\"> to the <head>, with a sentence or two that "
                      "sums up the page.");
  }
  // Only the first description tag is judged.
  if (core::trim(found.front()->attribute("content").value_or("")).empty()) {
    return failed({found.front()->source}, "Write a summary of the page in the description's content attribute.");
  }
  return passed();
}

Finding is_crawlable(const PageFacts& page, const std::string&) {
  const auto robots = metas_named(page, [](const std::string& name) {
    // Besides "robots", any name ending in "bot" with no space inside counts as a robots tag.
    return name == "robots" || (core::ends_with(name, "bot") && name.find(' ') == std::string::npos);
  });
  std::vector<std::string> blocking;
  for (const PageElement* meta : robots) {
    for (const std::string& directive : core::split(lower_trimmed(meta->attribute("content")), ',')) {
      const std::string word = core::trim(directive);
      if (word == "noindex" || word == "none") {
        blocking.push_back(meta->source);
        // Each blocking tag is listed once, even when several of its directives block.
        break;
      }
    }
  }
  if (blocking.empty()) return passed();
  return failed(blocking, "Take noindex (or none) out of the robots meta tag, so that search engines may list the page.");
}

// Links that lead somewhere else, as the link-text rule looks at them.
bool is_outgoing_link(const PageElement& anchor) {
  const std::string href = lower_trimmed(anchor.attribute("href"));
  return !href.empty() && !core::starts_with(href, "javascript:") && !core::starts_with(href, "#") &&
         !has_token(anchor, "rel", "nofollow");
}

Finding link_text(const PageFacts& page, const std::string&) {
  static const std::set<std::string> generic = {"click here", "click this", "go",        "here",      "information",
                                                "learn more", "more",       "more info", "more information",
                                                "right here", "read more",  "see more",  "start",     "this"};
  std::vector<std::string> vague;
  for (const PageElement& anchor : page.anchors) {
    // The text is collapsed and lower-cased first, so "Click   HERE" matches "click here".
    if (is_outgoing_link(anchor) && generic.contains(core::ascii_lower(collapsed(anchor.text)))) {
      vague.push_back(anchor.source);
    }
  }
  if (vague.empty()) return passed();
  return failed(vague, "Give each link a text that says where it leads (\"Opening hours\" rather than \"click here\").");
}

bool is_crawlable_anchor(const PageElement& anchor) {
  if (!core::trim(anchor.attribute("role").value_or("")).empty()) return true;  // a control, not a link
  const auto href = anchor.attribute("href");
  if (!href) return !core::trim(anchor.attribute("name").value_or("")).empty();  // a named place to jump to
  std::string address;
  // Blanks are removed before the prefix test, so " JavaScript :void(0)" becomes
  // "javascript:void(0)" and is reported.
  for (const char c : core::ascii_lower(*href)) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') address += c;
  }
  return !core::starts_with(address, "javascript:") && !core::starts_with(address, "file:");
}

Finding crawlable_anchors(const PageFacts& page, const std::string&) {
  std::vector<std::string> bad;
  for (const PageElement& anchor : page.anchors) {
    if (!is_crawlable_anchor(anchor)) bad.push_back(anchor.source);
  }
  if (bad.empty()) return passed();
  return failed(bad, "Give each link an href with the address it leads to (not javascript:); a script may still "
                     "handle the click.");
}

bool has_text_alternative(const PageElement& image) {
  const std::string role = lower_trimmed(image.attribute("role"));
  // An alt attribute counts even when empty, which marks decoration. The aria-label,
  // aria-labelledby and title attributes count only when they are not blank.
  if (image.attribute("alt") || role == "none" || role == "presentation") return true;
  for (const char* attribute : {"aria-label", "aria-labelledby", "title"}) {
    if (!core::trim(image.attribute(attribute).value_or("")).empty()) return true;
  }
  return false;
}

Finding image_alt(const PageFacts& page, const std::string&) {
  std::vector<std::string> bad;
  for (const PageElement& image : page.images) {
    if (!has_text_alternative(image)) bad.push_back(image.source);
  }
  if (bad.empty()) return passed();
  return failed(bad, "Give each image an alt attribute that says what it shows (alt=\"\" for decoration only).");
}

Finding hreflang(const PageFacts& page, const std::string&) {
  std::vector<std::string> bad;
  for (const PageElement& link : page.links) {
    const auto language = link.attribute("hreflang");
    // Only links that have both hreflang and rel alternate are judged. They need x-default or a
    // valid language code, and an absolute http(s) href.
    if (!language || !has_token(link, "rel", "alternate")) continue;
    const std::string code = lower_trimmed(language);
    const bool code_ok = code == "x-default" || is_language_code(code);
    if (!code_ok || !absolute_url_path(core::trim(link.attribute("href").value_or("")))) bad.push_back(link.source);
  }
  if (bad.empty()) return passed();
  return failed(bad, "Use a language code such as \"en\" or \"en-GB\" (or \"x-default\") in hreflang, and a full "
                     "address (https://...) in href.");
}

Finding canonical(const PageFacts& page, const std::string& page_path) {
  std::vector<const PageElement*> links;
  for (const PageElement& link : page.links) {
    if (has_token(link, "rel", "canonical")) links.push_back(&link);
  }
  if (links.empty()) return passed();
  // The set merges equal addresses, so two canonical links with the same href count as one. Links
  // with different hrefs fail. The set is never empty here, because `links` is not empty.
  std::set<std::string> addresses;
  for (const PageElement* link : links) addresses.insert(core::trim(link->attribute("href").value_or("")));
  std::vector<std::string> items;
  for (const PageElement* link : links) items.push_back(link->source);
  if (addresses.size() > 1) return failed(items, "Keep one canonical link: the page names several addresses.");
  const auto path = absolute_url_path(*addresses.begin());
  if (!path) return failed(items, "Write the canonical address in full, with https:// and the host name.");
  // page_path is compared exactly, so only the top-level index page may point at "/";
  // "about/index.html" pointing at "/" fails.
  const bool home_page = page_path == "index.html" || page_path == "index.htm";
  if (*path == "/" && !home_page) {
    return failed(items, "Point the canonical link at this page's own address, not at the site's home page.");
  }
  return passed();
}

Finding html_lang(const PageFacts& page, const std::string&) {
  // A missing html element or lang attribute gives "", which is not a valid language code.
  const std::string code = page.html ? lower_trimmed(page.html->attribute("lang")) : "";
  if (is_language_code(code)) return passed();
  std::vector<std::string> items;
  if (page.html) items.push_back(page.html->source);
  return failed(items, "Name the page's language on its <html> element, for example <html lang=\"en\">.");
}

Finding viewport(const PageFacts& page, const std::string&) {
  const auto found = metas_named(page, [](const std::string& name) { return name == "viewport"; });
  const std::string fix = "Add <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"> to the "
                          "<head>, so that phones show the page at their own width.";
  if (found.empty()) return failed({}, fix);
  const std::string content = lower_trimmed(found.front()->attribute("content"));
  // Either "width=" or "initial-scale" in the content is enough to pass.
  if (content.find("width=") == std::string::npos && content.find("initial-scale") == std::string::npos) {
    return failed({found.front()->source}, fix);
  }
  return passed();
}

Finding one_h1(const PageFacts& page, const std::string&) {
  std::vector<std::string> h1s;
  for (const PageElement& heading : page.headings) {
    if (heading.tag == "h1") h1s.push_back(heading.source);
  }
  // Exactly one h1 passes. With none, no items are listed; with several, every h1 is listed.
  if (h1s.size() == 1) return passed();
  if (h1s.empty()) return failed({}, "Give the page one <h1> heading that says what it is about.");
  return failed(h1s, "Keep one <h1> on the page and make the other headings <h2> or lower.");
}

const std::vector<std::pair<std::string, Audit>>& audits() {
  static const std::vector<std::pair<std::string, Audit>> table = {
      {"document-title", document_title}, {"meta-description", meta_description},
      {"is-crawlable", is_crawlable},     {"link-text", link_text},
      {"crawlable-anchors", crawlable_anchors}, {"image-alt", image_alt},
      {"hreflang", hreflang},             {"canonical", canonical},
      {"html-lang", html_lang},           {"viewport", viewport},
      {"one-h1", one_h1}};
  return table;
}

std::size_t failures(const Json& entry) {
  // Counts the results in an entry whose "passed" is false.
  return static_cast<std::size_t>(std::count_if(entry["results"].begin(), entry["results"].end(),
                                                [](const Json& result) { return !result["passed"].get<bool>(); }));
}

}  // namespace

const std::vector<std::string>& seo_audit_ids() {
  // Built once from the audit table, so the ids keep the table's order.
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> names;
    for (const auto& [id, audit] : audits()) names.push_back(id);
    return names;
  }();
  return ids;
}

Json audit_page(const PageFacts& page, const std::string& page_path) {
  Json results = Json::array();
  for (const auto& [id, audit] : audits()) {
    const Finding finding = audit(page, page_path);
    // "passed" comes only from whether the fix is empty.
    results.push_back(Json{{"id", id}, {"passed", finding.fix.empty()}, {"items", finding.items}, {"fix", finding.fix}});
  }
  return results;
}

void order_worst_first(Json& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    const std::size_t fa = failures(a), fb = failures(b);
    // More failures sort first, and ties go by page path in ascending order. stable_sort leaves
    // the relative order of entries with the same path unchanged.
    if (fa != fb) return fa > fb;
    return a["page"].get<std::string>() < b["page"].get<std::string>();
  });
}

}  // namespace orvex::sitetools
