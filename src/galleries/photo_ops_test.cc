/*
 * Unit tests for the record edits in photo_ops, each run on a small record parsed from JSON text.
 * Reordering is a parameterised table: every row gives photos and an order, and expects either the
 * resulting filename order or an exact error text with the record left unchanged. The other tests
 * each check one edit on one record: photo field updates, sub-point replacement and lookup, trip,
 * metadata and location updates, and which values is_given counts as given.
 */
#include "galleries/photo_ops.h"

#include <gtest/gtest.h>

#include "galleries/gallery_record.h"

namespace orvex::galleries {
namespace {

Json record_of(const char* text) { return Json::parse(text); }

std::vector<std::string> filenames(const Json& record) {
  std::vector<std::string> names;
  // Photos without a filename appear as "" in the list the expectations compare against.
  for (const Json& photo : record["photos"]) names.push_back(photo.value("filename", ""));
  return names;
}

struct ReorderCase {
  const char* name;
  const char* photos;
  const char* order;
  const char* error;  // empty: accepted
  // Compared only for accepted rows; refused rows leave it empty.
  std::vector<std::string> expected;
};

class ReorderTest : public ::testing::TestWithParam<ReorderCase> {};

TEST_P(ReorderTest, AcceptsOnlyAnOrderNamingEveryPhotoOnce) {
  const ReorderCase& c = GetParam();
  Json record = Json{{"photos", Json::parse(c.photos)}};
  // The snapshot lets a refused order prove that it changed nothing.
  const Json before = record;
  if (std::string(c.error).empty()) {
    reorder_photos(record, Json::parse(c.order));
    EXPECT_EQ(filenames(record), c.expected);
  } else {
    try {
      reorder_photos(record, Json::parse(c.order));
      // Reaching this line means an order that should have been refused was accepted.
      FAIL() << "accepted " << c.order;
    } catch (const GalleryError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    EXPECT_EQ(record, before);
  }
}

// FilenameOfPhotoWithId shows that a photo with a given id can only be named by that id.
// SharedKeyNeverReorders shows two photos with the same filename collapsing into one key, so even
// listing both is refused as positions [1,1]. NumberIsNoKey and the last row show refused entries
// printed as their own JSON, because entry_key gave null. The final lambda names each case after
// its name field.
INSTANTIATE_TEST_SUITE_P(
    Orders, ReorderTest,
    ::testing::Values(
        ReorderCase{"ByFilename", R"([{"filename":"a"},{"filename":"b"}])", R"(["b","a"])", "", {"b", "a"}},
        ReorderCase{"ObjectsPreferId", R"([{"id":"x","filename":"a"},{"id":"y","filename":"b"}])",
                    R"([{"id":"y","filename":"zzz"},{"id":"x"}])", "", {"b", "a"}},
        ReorderCase{"FilenameOfPhotoWithId", R"([{"id":"x","filename":"a"},{"id":"y","filename":"b"}])",
                    R"(["b","a"])", "Invalid photo key: b", {}},
        ReorderCase{"Duplicate", R"([{"filename":"a"},{"filename":"b"},{"filename":"c"}])", R"(["a","a","c"])",
                    "New order must contain all photos", {}},
        ReorderCase{"WrongLength", R"([{"filename":"a"},{"filename":"b"}])", R"(["a"])",
                    "New order must contain all photos", {}},
        ReorderCase{"SharedKeyNeverReorders", R"([{"filename":"a"},{"filename":"a"}])", R"(["a","a"])",
                    "New order must contain all photos", {}},
        ReorderCase{"NumberIsNoKey", R"([{"filename":"a"},{"filename":"b"}])", R"([1,"a"])",
                    "Invalid photo key: 1", {}},
        ReorderCase{"EmptyIdIsKeyedByFilename",
                    R"([{"id":"p-a","filename":"a.jpg"},{"id":"","filename":"b.jpg"},{"filename":"c.jpg"}])",
                    R"(["c.jpg","p-a","b.jpg"])", "", {"c.jpg", "a.jpg", "b.jpg"}},
        ReorderCase{"EntryWithEmptyIdNamesItsFilename", R"([{"filename":"a"},{"id":"","filename":"b"}])",
                    R"([{"id":"","filename":"b"},{"filename":"a"}])", "", {"b", "a"}},
        ReorderCase{"NeitherIdNorFilenameKeysByPosition", R"([{"id":"","filename":""},{"filename":"b"}])",
                    R"(["b",{"id":""}])", "Invalid photo key: {\"id\":\"\"}", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoFields, OnlyEditableFieldsOfTheFirstMatchingPhotoChange) {
  Json record = record_of(R"({"photos":[{"filename":"a.jpg","title":"A"},{"filename":"a.jpg","title":"second"},
                                        {"filename":"b.jpg"}]})");
  const Json updates = Json::parse(R"([
      {"filename":"a.jpg","fields":{"title":"Été","size":5,"day":3,"favorite":true}},
      {"filename":"b.jpg","fields":{"unknown":1}},
      {"filename":"missing.jpg","fields":{"title":"x"}}])");
  // The first and second updates found a photo, even though "unknown" is not editable; missing.jpg
  // found none, so the count is 2.
  EXPECT_EQ(update_photo_fields(record, updates), 2);
  // "size" is dropped as not editable, while title, day and favorite are copied onto the first
  // a.jpg only.
  EXPECT_EQ(record["photos"][0], Json::parse(R"({"filename":"a.jpg","title":"Été","day":3,"favorite":true})"));
  // The second photo with the same filename is never reached by the lookup.
  EXPECT_EQ(record["photos"][1]["title"], "second");
  EXPECT_EQ(record["photos"][2], Json::parse(R"({"filename":"b.jpg"})"));
}

TEST(PhotoFields, SubPointsOfAMissingPhotoAreRefused) {
  Json record = record_of(R"({"photos":[{"filename":"a.jpg"}]})");
  replace_photo_sub_points(record, "a.jpg", Json::parse(R"([{"title":"Pier"}])"));
  EXPECT_EQ(record["photos"][0]["sub-points"][0]["title"], "Pier");
  EXPECT_THROW(replace_photo_sub_points(record, "b.jpg", Json::array()), GalleryError);
  EXPECT_THROW(find_photo(record, "b.jpg"), GalleryError);
}

TEST(TripUpdate, KnownFieldsAreSetAndSubPointsMirrored) {
  Json record = record_of(R"({"trip":{"title":"Old","sub-points":[{"title":"P"}]},"photos":[]})");
  // "days" is not in the allow list. The applied names come back in request order.
  const Json keys = apply_trip_update(record, Json::parse(R"({"days":4,"title":"New","duration":"2 days"})"));
  EXPECT_EQ(keys, Json::parse(R"(["title","duration"])"));
  // The stored sub-points stay in the trip even though the request did not mention them.
  EXPECT_EQ(record["trip"], Json::parse(R"({"title":"New","sub-points":[{"title":"P"}],"duration":"2 days"})"));
  // They are also copied to the top level, which had no sub-points before.
  EXPECT_EQ(record["sub-points"], Json::parse(R"([{"title":"P"}])"));

  Json bare = Json::object();
  // An empty change set applies nothing but still creates an empty trip.
  EXPECT_TRUE(apply_trip_update(bare, Json::object()).empty());
  EXPECT_EQ(bare, Json::parse(R"({"trip":{}})"));
}

TEST(MetadataUpdate, IgnoresUnknownNames) {
  Json record = Json::object();
  // "colour" is ignored, and only "gallery_id" is reported and stored.
  EXPECT_EQ(apply_metadata_update(record, Json::parse(R"({"gallery_id":"g","colour":"red"})")), Json{"gallery_id"});
  EXPECT_EQ(record["metadata"], Json::parse(R"({"gallery_id":"g"})"));
}

TEST(LocationUpdate, EmptyValuesKeepWhatIsStored) {
  Json record = record_of(R"({"trip":{"sub-points":[1],"mapImage":"m.png"},"sub-points":[1],"locations":{"A":{}}})");
  LocationUpdate update;
  update.locations = Json::parse(R"j({"Coast":{"color":"var(--c2)","emoji":"🌊"}})j");
  update.overall_point = "Seaside";
  // Sub-points and map image are empty in this first call, so the stored ones stay and the
  // top-level sub-points are left alone.
  apply_location_update(record, update);
  EXPECT_EQ(record["locations"], update.locations);
  EXPECT_EQ(record["trip"], Json::parse(R"({"sub-points":[1],"mapImage":"m.png","overall-point":"Seaside"})"));
  EXPECT_EQ(record["sub-points"], Json::parse("[1]"));

  // Giving sub-points now replaces both the trip's copy and the top-level copy.
  update.sub_points = Json::parse("[2,3]");
  apply_location_update(record, update);
  EXPECT_EQ(record["trip"]["sub-points"], Json::parse("[2,3]"));
  EXPECT_EQ(record["sub-points"], Json::parse("[2,3]"));
}

// Adding the trip and the top-level sub-points grows the record's member list; every value
// must still land in the trip (an earlier version wrote through a reference that the
// second insertion had left dangling, and the server died).
TEST(LocationUpdate, RecordWithoutTripGetsOneHoldingEveryValue) {
  Json record = record_of(R"({"photos":[{"filename":"a.jpg"}],"zzz":1})");
  LocationUpdate update;
  update.locations = Json::parse(R"j({"A":{"color":"var(--c5)"}})j");
  update.overall_point = "P";
  update.sub_points = Json::parse(R"([{"title":"S1"}])");
  update.map_image = "M";
  // All four values are set in one call on a record that has neither a trip nor top-level
  // sub-points.
  apply_location_update(record, update);
  EXPECT_EQ(record, Json::parse(R"j({"photos":[{"filename":"a.jpg"}],"zzz":1,"locations":{"A":{"color":"var(--c5)"}},
                                   "trip":{"overall-point":"P","sub-points":[{"title":"S1"}],"mapImage":"M"},
                                   "sub-points":[{"title":"S1"}]})j"));
}

TEST(TripUpdate, SubPointsMirrorIsAddedToARecordWithManyMembers) {
  // The record has no top-level sub-points, so the mirror must add a new member to a record that
  // already has four.
  Json record = record_of(R"({"a":1,"b":2,"c":3,"trip":{"sub-points":[{"title":"P"}]}})");
  EXPECT_EQ(apply_trip_update(record, Json::parse(R"({"mapImage":"m.png"})")), Json{"mapImage"});
  EXPECT_EQ(record["sub-points"], Json::parse(R"([{"title":"P"}])"));
  EXPECT_EQ(record["trip"], Json::parse(R"({"sub-points":[{"title":"P"}],"mapImage":"m.png"})"));
}

TEST(GivenValues, EmptyTextCountsAsNotGiven) {
  // 0.0 counts as not given, like 0.
  for (const char* text : {"null", "false", "0", "0.0", "\"\"", "[]", "{}"}) {
    EXPECT_FALSE(is_given(Json::parse(text))) << text;
  }
  // A single space, a list holding 0, and an object whose only member is null all count as given,
  // because only emptiness is tested.
  for (const char* text : {"true", "1", "-0.5", "\" \"", "[0]", "{\"a\":null}"}) {
    EXPECT_TRUE(is_given(Json::parse(text))) << text;
  }
}

}  // namespace
}  // namespace orvex::galleries
