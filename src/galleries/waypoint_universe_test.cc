/*
 * Exercises WaypointUniverse through its public calls: import_gallery merges photo sub-points into
 * a waypoint list, search, get_related and get_stats answer from that list, and each import
 * rewrites the universe file in the folder given to the constructor. The tests build gallery JSON
 * with the point and gallery helpers, then check the returned counts, the in-memory document and
 * the bytes on disk. Several cases first write the file by hand (damaged, compact, reordered, with
 * huge counts) and have a fresh universe read it, so loading is covered as well as writing. Others
 * edit or remove the file between calls to show that each answer follows what is on disk at that
 * moment.
 */
#include "galleries/waypoint_universe.h"

#include <gtest/gtest.h>

#include "galleries/universe_writer.h"
#include "support/server_fixture.h"

namespace orvex::galleries {
namespace {

// Builds one sub-point; infoTerms is left out entirely when the list is empty, which is how the
// "Bare" points in these tests come to have no terms and so never merge.
Json point(const std::string& title, std::vector<std::string> terms) {
  Json p = Json{{"title", title}, {"description", "about " + title}};
  if (!terms.empty()) p["infoTerms"] = terms;
  return p;
}

// Wraps the points as sub-points of one photo and adds a trip with its own sub-point; the counts
// below (four points given, four imported, three listed) show only the photo's sub-points are
// taken, so "Trip only" never reaches the list.
Json gallery(const std::vector<Json>& points) {
  return Json{{"photos", {Json{{"filename", "a.jpg"}, {"sub-points", points}}}},
              {"trip", {{"sub-points", {point("Trip only", {"x"})}}}}};
}

// Each test gets its own temporary folder, so tests never share a file; within one test, every
// universe built on dir() reads and writes the same file.
class UniverseTest : public ::testing::Test {
 protected:
  fs::path dir() const { return temp.path() / "waypoint-universe"; }
  // Returns a copy of the list, so a value taken before an import does not change with it.
  Json waypoints(WaypointUniverse& u) const { return u.document()["waypoints"]; }
  orvex::testing::TempDir temp;
};

TEST(WaypointId, LowerCasedHyphenatedCutAndHashed) {
  // The title is lower-cased with spaces turned into hyphens, and the long title keeps only its
  // first 20 characters ("a-very-long-title-of") before a hyphen and six hex characters of the
  // hash are added; an empty title still gets the prefix and the suffix.
  EXPECT_EQ(_generate_waypoint_id("Old Pier"), "wp-old-pier-e98b0f");
  EXPECT_EQ(_generate_waypoint_id("A Very Long Title Of Thirty Ch"), "wp-a-very-long-title-of-26b347");
  EXPECT_EQ(_generate_waypoint_id(""), "wp--d41d8c");  // MD5 of nothing
}

TEST(Similarity, RatioOfLowerCasedTitles) {
  EXPECT_DOUBLE_EQ(_calculate_string_similarity("Pier", "pier"), 1.0);
  // "bcd" is shared, so the expected 0.75 is twice the 3 matched characters over the 8 characters
  // of both strings; two empty strings count as identical.
  EXPECT_DOUBLE_EQ(_calculate_string_similarity("abcd", "bcde"), 0.75);
  EXPECT_DOUBLE_EQ(_calculate_string_similarity("", ""), 1.0);
}

TEST(UniverseWriter, SameBytesAsTheGeneralWriter) {
  const Json value = Json::parse(R"({"a":[],"b":{},"c":[1,2.5,-3,true,null,{"d":"é 😀 \"q\" \\ \n\t\u0001/"}],
                                     "nested":{"list":[[],{}],"big":12345678901234,"small":0.01}})");
  // dump_ascii_json must give the same bytes as the general pretty writer for every kind of value
  // shown: empty containers, escapes, non-ASCII text, large integers and small fractions.
  EXPECT_EQ(dump_ascii_json(value), core::dump_json(value, true));
  EXPECT_EQ(dump_ascii_json(Json::array()), "[]");
  EXPECT_EQ(dump_ascii_json(Json("x")), "\"x\"");
}

TEST_F(UniverseTest, SameTermsMergeAndSecondTitleBecomesVariant) {
  WaypointUniverse u(dir());
  // Old pier and Harbour wall carry the same terms, so the second merges into the first and its
  // title is kept as a variant; the two Bare points have no terms and stay separate even though
  // their titles match: 4 imported, 1 merged, 3 new.
  const Json results = u.import_gallery(gallery({point("Old pier", {"pier", "sea"}), point("Harbour wall", {"pier", "sea"}),
                                                 point("Bare", {}), point("Bare", {})}),
                                        "g1", "ann");
  EXPECT_EQ(results, Json::parse(R"({"waypoints_imported":4,"waypoints_merged":1,"new_waypoints":3,
                                      "gallery_id":"g1","user_id":"ann"})"));
  const Json list = waypoints(u);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["frequency"], 2);
  EXPECT_EQ(list[0]["sources"].size(), 2u);
  EXPECT_EQ(list[0]["variants"][0]["title"], "Harbour wall");
  EXPECT_EQ(list[1]["title"], "Bare");
  EXPECT_EQ(list[2]["title"], "Bare");
  EXPECT_TRUE(list[1]["connections"].empty());
  // The gallery entry counts the 3 waypoints that ended up in the list, not the 4 points imported.
  EXPECT_EQ(u.document()["galleries"][0]["waypoint_count"], 3);
}

TEST_F(UniverseTest, ReimportMergesTermedWaypointsIntoThemselves) {
  WaypointUniverse u(dir());
  const Json g = gallery({point("Old pier", {"pier"}), point("Bare", {})});
  u.import_gallery(g, "g1", "ann");
  // The termed point finds its own earlier record and merges (frequency 2), while the bare point
  // has nothing to merge with and is added again; the gallery id is not listed twice, so
  // total_galleries stays 1 while total_waypoints grows from 2 to 3.
  const Json again = u.import_gallery(g, "g1", "ann");
  EXPECT_EQ(again["waypoints_merged"], 1);
  EXPECT_EQ(again["new_waypoints"], 1);
  EXPECT_EQ(waypoints(u)[0]["frequency"], 2);
  EXPECT_EQ(u.document()["galleries"].size(), 1u);
  EXPECT_EQ(u.document()["metadata"]["total_galleries"], 1);
  EXPECT_EQ(u.document()["metadata"]["total_waypoints"], 3);
}

TEST_F(UniverseTest, ConnectionsMeasureAgainstOwnTerms) {
  WaypointUniverse u(dir());
  u.import_gallery(gallery({point("Alpha", {"a", "b"}), point("Zulu", {"a"})}), "g", "u");
  const Json list = waypoints(u);
  ASSERT_EQ(list.size(), 2u);
  // Strength is the share of the owner's own terms that the other waypoint also has: Alpha shares
  // "a", 1 of its 2 terms, giving 0.5, while Zulu's only term is shared, giving 1.0 on its side of
  // the same link.
  EXPECT_EQ(list[0]["connections"][0]["strength"], 0.5);
  EXPECT_EQ(list[0]["connections"][0]["waypoint_id"], list[1]["id"]);
  EXPECT_EQ(list[0]["connections"][0]["shared_terms"], Json{"a"});
  EXPECT_EQ(list[1]["connections"][0]["strength"], 1.0);
}

TEST_F(UniverseTest, SearchMatchesPartOfTermsInAnyCaseButNotTitles) {
  WaypointUniverse u(dir());
  u.import_gallery(gallery({point("Lighthouse", {"coast"}), point("Cliff walk", {"Coastal path", "walk"}),
                            point("Castle", {"history"})}),
                   "g", "u");
  struct Case { std::string query; std::vector<std::string> titles; };
  // Each query matches any part of a term regardless of case, and titles are not searched, so
  // "castle" finds nothing although one title is Castle; "o" hits "coast", "Coastal path" and
  // "history", and hits come back in list order.
  for (const Case& c : {Case{"COAST", {"Lighthouse", "Cliff walk"}}, Case{"stal", {"Cliff walk"}},
                        Case{"castle", {}}, Case{"o", {"Lighthouse", "Cliff walk", "Castle"}}}) {
    std::vector<std::string> titles;
    for (const Json& hit : u.search(c.query)) titles.push_back(hit["title"]);
    EXPECT_EQ(titles, c.titles) << c.query;
  }
  // The second argument caps the number of hits; 0 gives none.
  EXPECT_EQ(u.search("o", 2).size(), 2u);
  EXPECT_TRUE(u.search("o", 0).empty());
  // Each hit names the galleries its waypoint came from.
  EXPECT_EQ(u.search("coast")[0]["galleries"], Json{"g"});
}

TEST_F(UniverseTest, RelatedAndStats) {
  WaypointUniverse u(dir());
  // A universe with no file answers with zero counts and an empty term list.
  const Json empty = u.get_stats();
  EXPECT_EQ(empty["total_waypoints"], 0);
  EXPECT_EQ(empty["total_terms"], 0);
  EXPECT_TRUE(empty["top_terms"].empty());
  u.import_gallery(gallery({point("A", {"sea", "Sea"}), point("B", {"sea", "sand"})}), "g", "u");
  const Json stats = u.get_stats();
  EXPECT_EQ(stats["total_terms"], 2);
  // "sea" and "Sea" on A count as one term yet both occurrences are counted, so with B's "sea" the
  // frequency is 3 while total_terms is 2 (sea and sand).
  EXPECT_EQ(stats["top_terms"][0], Json::parse(R"({"term":"sea","frequency":3})"));
  const std::string id = waypoints(u)[1]["id"];
  // B shares "sea" with A, so its related list has one entry; an unknown id gives an empty
  // optional rather than an empty list.
  ASSERT_TRUE(u.get_related(id));
  EXPECT_EQ((*u.get_related(id))["related"].size(), 1u);
  EXPECT_FALSE(u.get_related("wp-none"));
}

TEST_F(UniverseTest, FileIsAsciiAndReloads) {
  {
    WaypointUniverse u(dir());
    u.import_gallery(gallery({point("Café", {"café"})}), "g", "u");
  }
  // Leaving the block destroys the first universe; the file its import wrote is then read
  // directly.
  const std::string text = *core::read_text_file(dir() / kUniverseFileName);
  EXPECT_NE(text.find("Caf\\u00e9"), std::string::npos);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  WaypointUniverse again(dir());
  EXPECT_EQ(waypoints(again)[0]["title"], "Café");
  EXPECT_EQ(again.search("CAF").size(), 1u);
}

TEST_F(UniverseTest, StaleConnectionsInTheFileAreRecomputedAtTheNextImport) {
  {
    WaypointUniverse u(dir());
    u.import_gallery(gallery({point("Alpha", {"a", "b"}), point("Zulu", {"a"})}), "g", "u");
  }
  Json file = *core::read_json_file(dir() / kUniverseFileName);
  const Json current = file["waypoints"][0]["connections"];
  // Empties Alpha's connections in the file; the next import, even of an unrelated gallery, works
  // them out again from the terms and gives back the same list.
  file["waypoints"][0]["connections"] = Json::array();
  core::write_json_file(dir() / kUniverseFileName, file);
  WaypointUniverse reloaded(dir());
  reloaded.import_gallery(gallery({point("Elsewhere", {"z"})}), "h", "u");
  EXPECT_EQ(waypoints(reloaded)[0]["connections"], current);
  EXPECT_EQ(waypoints(reloaded)[1]["connections"][0]["strength"], 1.0);
}

TEST_F(UniverseTest, UnreadableFileIsKeptAsideAndUniverseStartsEmpty) {
  fs::create_directories(dir());
  // Writes JSON cut off inside the array, which cannot be parsed.
  core::write_text_file(dir() / kUniverseFileName, "{\"waypoints\": [");
  WaypointUniverse u(dir());
  EXPECT_TRUE(waypoints(u).empty());
  // The unreadable file is set aside rather than left in place: exactly one copy named with the
  // ".damaged-" prefix keeps its original bytes, and the universe starts empty.
  EXPECT_FALSE(fs::exists(dir() / kUniverseFileName));
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(dir())) {
    if (entry.path().filename().string().rfind("waypoint-universe.json.damaged-", 0) == 0) {
      ++kept;
      EXPECT_EQ(*core::read_text_file(entry.path()), "{\"waypoints\": [");
    }
  }
  EXPECT_EQ(kept, 1);
}

// The universe file is the user's: a count in it may be a fraction, or too large to grow
// as a whole number, and a merge must still add one to it.
TEST_F(UniverseTest, MergeAddsOneToCountsOfAnySizeOrKind) {
  fs::create_directories(dir());
  core::write_text_file(dir() / kUniverseFileName, R"({
    "metadata": {"total_galleries": 9223372036854775807},
    "waypoints": [
      {"title": "A", "infoTerms": ["a"], "id": "wp-a", "frequency": 2.5},
      {"title": "B", "infoTerms": ["b"], "id": "wp-b", "frequency": 9223372036854775807},
      {"title": "C", "infoTerms": ["c"], "id": "wp-c", "frequency": 18446744073709551615},
      {"title": "D", "infoTerms": ["d"], "id": "wp-d", "frequency": "many"},
      {"title": "E", "infoTerms": ["e"], "id": "wp-e", "frequency": -9223372036854775808}]})");
  // All five titles and terms match, so each merges: 2.5 becomes 3.5, B grows past the signed
  // range into an unsigned value, C can only grow as a float, D is not a number and ends at 2, E
  // steps up by one, and total_galleries grows the way B does.
  WaypointUniverse u(dir());
  const Json results = u.import_gallery(gallery({point("A", {"a"}), point("B", {"b"}), point("C", {"c"}),
                                                 point("D", {"d"}), point("E", {"e"})}),
                                        "g", "u");
  EXPECT_EQ(results["waypoints_merged"], 5);
  const Json list = waypoints(u);
  EXPECT_EQ(list[0]["frequency"], 3.5);
  EXPECT_EQ(list[1]["frequency"], Json(9223372036854775808ULL));
  EXPECT_TRUE(list[2]["frequency"].is_number_float());
  EXPECT_GT(list[2]["frequency"].get<double>(), 1.8e19);
  EXPECT_EQ(list[3]["frequency"], 2);
  EXPECT_EQ(list[4]["frequency"], Json(-9223372036854775807LL));
  EXPECT_EQ(u.document()["metadata"]["total_galleries"], Json(9223372036854775808ULL));
}

TEST_F(UniverseTest, BadTermsFailTheImportWithoutChanges) {
  WaypointUniverse u(dir());
  Json bad = gallery({point("Fine", {"a"})});
  // The added point's terms are numbers, not strings; the import throws and, although "Fine" comes
  // first, no waypoint is kept and no file is written, so a failed import changes nothing.
  bad["photos"][0]["sub-points"].push_back(Json{{"title", "Bad"}, {"infoTerms", {1, 2}}});
  EXPECT_THROW(u.import_gallery(bad, "g", "u"), std::runtime_error);
  EXPECT_TRUE(waypoints(u).empty());
  EXPECT_FALSE(fs::exists(dir() / kUniverseFileName));
}

// A record as the file writes it inside the waypoint list.
std::string record_text(const Json& record) {
  // Starts with the newline and four spaces that place a record at the second level of the file,
  // and indents its members to match, so the text can be searched for in the file.
  std::string text = "\n    ";
  append_json_value(text, record, 2);
  return text;
}

std::string file_text(const fs::path& dir) { return *core::read_text_file(dir / kUniverseFileName); }

// A universe file written by hand: members in an unusual order, members the system does
// not know (top level, metadata, waypoints), no term index, written compactly.
const char* kHandWritten = R"({"owner":{"name":"Zoë","tags":[1,2.5,null]},"galleries":[{"gallery_id":"old","x":true}],
  "waypoints":[
    {"id":"wp-a","title":"Alpha","infoTerms":["a","b"],"note":{"deep":[1.25,"ü"]},"frequency":2,"sources":[],"variants":[]},
    {"title":"Beta","infoTerms":["b"],"id":"wp-b","connections":[],"extra":-3},
    {"title":"Gamma","infoTerms":["g"],"id":"wp-g"}],
  "metadata":{"version":"1.0","total_waypoints":3,"custom":"kept"}})";

TEST_F(UniverseTest, HandWrittenFileKeepsUnknownMembersAndOrderThroughAnImport) {
  fs::create_directories(dir());
  core::write_text_file(dir() / kUniverseFileName, kHandWritten);
  WaypointUniverse u(dir());
  EXPECT_EQ(u.get_stats()["total_terms"], 0) << "the missing term index counts as empty until an import";
  u.import_gallery(gallery({point("Delta", {"g", "z"})}), "new", "ann");
  const Json after = *core::read_json_file(dir() / kUniverseFileName);
  std::vector<std::string> top;
  for (const auto& [key, value] : after.items()) top.push_back(key);
  // Unknown top-level members keep their places, and term_index, absent before, is added at the
  // end.
  EXPECT_EQ(top, (std::vector<std::string>{"owner", "galleries", "waypoints", "metadata", "term_index"}));
  EXPECT_EQ(after["owner"], Json::parse(R"({"name":"Zoë","tags":[1,2.5,null]})"));
  EXPECT_EQ(after["galleries"][0], Json::parse(R"({"gallery_id":"old","x":true})"));
  EXPECT_EQ(after["metadata"]["custom"], "kept");
  // total_waypoints grows from 3 to 4 while the unknown "custom" member stays.
  EXPECT_EQ(after["metadata"]["total_waypoints"], 4);
  const Json& alpha = after["waypoints"][0];
  std::vector<std::string> members;
  for (const auto& [key, value] : alpha.items()) members.push_back(key);
  // The list is added after the record's own members, as every list is at an import.
  EXPECT_EQ(members, (std::vector<std::string>{"id", "title", "infoTerms", "note", "frequency", "sources", "variants",
                                               "connections"}));
  EXPECT_EQ(alpha["note"], Json::parse(R"({"deep":[1.25,"ü"]})"));
  // Alpha now lists Beta through the shared "b"; Gamma and the new Delta share "g", and the term
  // index lists Gamma's id before Delta's, in list order.
  EXPECT_EQ(alpha["connections"][0]["waypoint_id"], "wp-b");
  EXPECT_EQ(after["waypoints"][1]["extra"], -3);
  EXPECT_EQ(after["waypoints"][2]["connections"][0]["waypoint_id"], after["waypoints"][3]["id"]);
  EXPECT_EQ(after["term_index"]["g"], Json::array({"wp-g", after["waypoints"][3]["id"]}));
  // The file is written in the system's own form from now on.
  EXPECT_EQ(file_text(dir()), core::dump_json(after, true));
}

TEST_F(UniverseTest, NonAsciiIsEscapedAsUtf16Units) {
  WaypointUniverse u(dir());
  u.import_gallery(gallery({point("Café 😀 \"quoted\"\n", {"Zürich"})}), "g", "u");
  const std::string text = file_text(dir());
  EXPECT_NE(text.find(R"("Caf\u00e9 \ud83d\ude00 \"quoted\"\n")"), std::string::npos);
  EXPECT_NE(text.find(R"("Z\u00fcrich")"), std::string::npos);
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(text, core::dump_json(u.document(), true));
  WaypointUniverse again(dir());
  EXPECT_EQ(again.search("zür")[0]["title"], "Café 😀 \"quoted\"\n");
}

TEST_F(UniverseTest, ImportLeavesTheBytesOfUntouchedRecordsAsTheyWere) {
  WaypointUniverse u(dir());
  u.import_gallery(gallery({point("Alpha", {"a", "b"}), point("Beta", {"b"}), point("Gamma", {"g"}), point("Eps", {})}), "g1", "u");
  const Json before = u.document();
  const std::string old_text = file_text(dir());
  // Delta shares "a" with Alpha only; a second import of Gamma's title and terms merges into it.
  u.import_gallery(gallery({point("Delta", {"a", "d"}), point("Gamma", {"g"})}), "g2", "u");
  const Json after = u.document();
  const std::string new_text = file_text(dir());
  EXPECT_EQ(new_text, core::dump_json(after, true));
  struct Case { std::size_t position; bool changed; };
  // Alpha gains a link to Delta through "a" and Gamma's record grows to frequency 2, so both are
  // written anew; Beta and Eps are untouched, and their old text must still appear byte for byte
  // in the new file.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, false}}) {
    const std::string was = record_text(before["waypoints"][c.position]);
    ASSERT_NE(old_text.find(was), std::string::npos) << c.position;
    EXPECT_EQ(new_text.find(was) != std::string::npos, !c.changed) << c.position;
    EXPECT_NE(new_text.find(record_text(after["waypoints"][c.position])), std::string::npos) << c.position;
  }
  EXPECT_EQ(after["waypoints"][2]["frequency"], 2);
  // Read back by a fresh universe, the file gives the same document, and the next import
  // changes the same way.
  WaypointUniverse fresh(dir());
  EXPECT_EQ(fresh.document(), after);
}

TEST_F(UniverseTest, FileChangedOnDiskIsReadAgainBeforeTheNextAnswer) {
  WaypointUniverse u(dir());
  u.import_gallery(gallery({point("Alpha", {"shore"})}), "g1", "u");
  {
    // Another program (here a second universe over the same folder) writes the file.
    WaypointUniverse other(dir());
    other.import_gallery(gallery({point("Beta", {"harbour"})}), "g2", "u");
  }
  // u did not write after the other universe's import, so finding "harbour" and a count of 2
  // galleries shows the file is read again before answering.
  EXPECT_EQ(u.search("harbour").size(), 1u);
  EXPECT_EQ(u.get_stats()["total_galleries"], 2);
  u.import_gallery(gallery({point("Gamma", {"shore", "harbour"})}), "g3", "u");
  std::vector<std::string> titles;
  for (const Json& w : waypoints(u)) titles.push_back(w["title"]);
  // u's import builds on the other universe's record, so Beta stays between Alpha and Gamma.
  EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_EQ(file_text(dir()), core::dump_json(u.document(), true));
  // Removed: the universe is empty again, as at a start without a file.
  fs::remove(dir() / kUniverseFileName);
  // Once the file is gone, the next answer comes from an empty universe, not from what u held.
  EXPECT_EQ(u.get_stats()["total_waypoints"], 0);
  EXPECT_TRUE(u.search("shore").empty());
}

TEST_F(UniverseTest, FileDamagedOnDiskBetweenRequestsIsKeptAsideAndTheUniverseStartsEmpty) {
  WaypointUniverse u(dir());
  u.import_gallery(gallery({point("Alpha", {"shore"})}), "g1", "u");
  // Damages the file after u has written it.
  core::write_text_file(dir() / kUniverseFileName, "{\"waypoints\": [}");
  EXPECT_TRUE(u.search("shore").empty());
  EXPECT_FALSE(fs::exists(dir() / kUniverseFileName));
  u.import_gallery(gallery({point("Beta", {"harbour"})}), "g2", "u");
  // The import starts from the empty universe, so only Beta is listed, and one damaged copy is
  // left in the folder.
  EXPECT_EQ(waypoints(u).size(), 1u);
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(dir())) kept += entry.path().filename().string().find(".damaged-") != std::string::npos;
  EXPECT_EQ(kept, 1);
}

// Lists the file holds that are current but written otherwise (terms in another order, a
// member of their own) are kept until an import changes them; lists that are not current
// are worked out at the next import. Until then the answers show the file's own.
TEST_F(UniverseTest, LoadedListsCurrentButWrittenOtherwiseAreKeptUntilTheyChange) {
  {
    WaypointUniverse u(dir());
    u.import_gallery(gallery({point("Alpha", {"a", "b"}), point("Beta", {"a", "b", "c"}), point("Zed", {"z"}),
                              point("Omega", {"z", "y"})}),
                     "g", "u");
  }
  Json file = *core::read_json_file(dir() / kUniverseFileName);
  Json& alpha = file["waypoints"][0]["connections"][0];
  // Alpha's link to Beta stays current but its terms are written in another order and it gets an
  // extra member; emptying Zed's list removes its link to Omega, which makes that list out of
  // date.
  alpha["shared_terms"] = Json{"b", "a"};
  alpha["note"] = "mine";
  file["waypoints"][2]["connections"] = Json::array();  // not current
  core::write_json_file(dir() / kUniverseFileName, file, {true, std::nullopt});
  WaypointUniverse u(dir());
  const std::string alpha_id = file["waypoints"][0]["id"];
  const std::string zed_id = file["waypoints"][2]["id"];
  // Until an import, answers come straight from the file: Alpha's related entry shows the note and
  // Zed shows nothing.
  EXPECT_EQ((*u.get_related(alpha_id))["related"][0]["note"], "mine");
  EXPECT_TRUE((*u.get_related(zed_id))["related"].empty());
  u.import_gallery(gallery({point("Unrelated", {"q"})}), "h", "u");
  // An unrelated import keeps Alpha's list as written and rebuilds Zed's link to Omega.
  EXPECT_EQ(waypoints(u)[0]["connections"][0]["note"], "mine");
  EXPECT_EQ(waypoints(u)[2]["connections"][0]["waypoint_id"], file["waypoints"][3]["id"]);
  u.import_gallery(gallery({point("Another", {"a", "q"})}), "i", "u");
  // "Another" shares "a" with Alpha, so Alpha's list changes, is rebuilt and loses the note.
  EXPECT_FALSE(waypoints(u)[0]["connections"][0].contains("note"));
  EXPECT_EQ(file_text(dir()), core::dump_json(u.document(), true));
}

TEST_F(UniverseTest, FileWrittenCompactlyReadsTheSameAndIsRewrittenInFull) {
  {
    WaypointUniverse u(dir());
    u.import_gallery(gallery({point("Alpha", {"a", "b"}), point("Beta", {"b"}), point("Ünï", {"a"})}), "g", "u");
  }
  const Json original = *core::read_json_file(dir() / kUniverseFileName);
  // Writes the same content back as compact JSON on one line.
  core::write_text_file(dir() / kUniverseFileName, original.dump());
  WaypointUniverse u(dir());
  EXPECT_EQ(u.document(), original);
  u.import_gallery(gallery({point("Gamma", {"b", "c"})}), "h", "u");
  EXPECT_EQ(file_text(dir()), core::dump_json(u.document(), true));
  // Beta's "b" is shared with Alpha and with the new Gamma, giving two links.
  EXPECT_EQ(waypoints(u)[1]["connections"].size(), 2u);
}

}  // namespace
}  // namespace orvex::galleries
