/*
 * Exercises the tutorial builder functions against a real gallery-data.json in the test data
 * folder. The fixture writes a tree with two nodes named "c" at different depths, a node with one
 * connection, an image background and an unrelated member. The tests check lookup order, field
 * filtering and the order of checks. They also cover connection rules, empty backgrounds,
 * whole-save mirrors, content refusals, the blotter's Dropbox members and the upload's token
 * source.
 */
#include "builders/tutorial.h"

#include "builders/builders_test_support.h"
#include "builders/tutorial_dropbox.h"
#include "core/times.h"
#include "http/refusal.h"

namespace orvex::builders {
namespace {

class TutorialTest : public test::BuildersTest {
 protected:
  // Creates the trip folder that tutorial_data_path points into; without it, load_tutorial_data
  // would refuse with 404.
  void SetUp() override {
    fs::create_directories(trip("tut"));
    // Tree: a → b → c ("deep") → d, then a top-level c ("second c"), then e connected to a.
    // "extra" checks that unrelated members survive writes.
    core::write_json_file(data_file(), Json::parse(R"({
      "project": {"title": "T", "background": {"type": "image", "url": "https://x/bg.jpg"}},
      "nodes": [
        {"id": "a", "type": "groupers", "children": [
          {"id": "b", "children": [{"id": "c", "title": "deep", "children": [{"id": "d"}]}]}]},
        {"id": "c", "title": "second c"},
        {"id": "e", "connections": [{"node_id": "a", "type": "leads_to", "created": "x"}]}],
      "extra": {"kept": true}})"));
  }
  fs::path data_file() const { return trip("tut") / "gallery-data.json"; }
  // Rereads the file each time, so assertions see what was written, not an in-memory copy.
  Json data() const { return read_json(data_file()); }
};

TEST_F(TutorialTest, UpdateFindsTheFirstDeepNodeAndChangesOnlyItsFields) {
  // id, children and type are outside the five copied fields and must be ignored.
  const Json updates = Json::parse(R"({"title": "new", "position": {"x": 1, "y": 2}, "order": 3,
                                       "id": "hacked", "children": [], "type": "infos"})");
  // "c" must resolve to the deep node, since the search checks children before later siblings.
  const Json node = update_tutorial_node(context, "tut", "c", updates);
  EXPECT_EQ(node["title"], "new");
  EXPECT_TRUE(node.contains("last_modified"));

  const Json saved = data();
  const Json& deep = saved["nodes"][0]["children"][0]["children"][0];
  // The returned node equals the stored one, timestamp included.
  EXPECT_EQ(deep, node);
  EXPECT_EQ(deep["id"], "c");
  EXPECT_EQ(deep["children"][0]["id"], "d");
  EXPECT_FALSE(deep.contains("type"));
  EXPECT_EQ(saved["nodes"][1]["title"], "second c");
  EXPECT_TRUE(saved.contains("last_modified"));
  EXPECT_EQ(saved["extra"]["kept"], true);

  EXPECT_REFUSED(update_tutorial_node(context, "tut", "zzz", updates), 404, "Node not found");
  EXPECT_REFUSED(update_tutorial_node(context, "nope", "a", updates), 404, "Tutorial project not found");
}

TEST_F(TutorialTest, ConvertChecksTheTypeBeforeAnything) {
  // Project "nope" does not exist, so a 400 here proves the type is checked before the file is
  // read.
  for (const char* bad : {"", "info", "leads_to", "INFOS"}) {
    EXPECT_REFUSED(convert_tutorial_node(context, "nope", "a", bad), 400, "Invalid node type");
  }
  const Json node = convert_tutorial_node(context, "tut", "d", "rest_stops");
  EXPECT_EQ(node["type"], "rest_stops");
  // Unlike update, convert leaves the node without a timestamp.
  EXPECT_FALSE(node.contains("last_modified"));
  EXPECT_EQ(data()["nodes"][0]["children"][0]["children"][0]["children"][0]["type"], "rest_stops");
}

TEST_F(TutorialTest, ConnectionsAreOnePerTargetAndChecked) {
  const Json before = data();
  // Null and "" targets, and "next" and null types, must each be refused with 400.
  const std::tuple<Json, Json, const char*> refused[] = {
      {Json(), "leads_to", "Target node ID required"}, {"", "leads_to", "Target node ID required"},
      {"c", "next", "Invalid connection type"}, {"c", Json(), "Invalid connection type"}};
  for (const auto& [target, type, words] : refused) {
    EXPECT_REFUSED(add_tutorial_connection(context, "tut", "a", target, type), 400, words);
  }
  // e is already connected to a, so the duplicate gets the same 404 as a missing source node.
  EXPECT_REFUSED(add_tutorial_connection(context, "tut", "e", "a", "related"), 404, "Source node not found");
  EXPECT_REFUSED(add_tutorial_connection(context, "tut", "zzz", "a", "related"), 404, "Source node not found");
  // After every refusal the file is unchanged, including having no last_modified.
  EXPECT_EQ(data(), before);

  // The target need not exist in the tree.
  add_tutorial_connection(context, "tut", "b", "not-in-tree", "branches_to");
  const Json connection = data()["nodes"][0]["children"][0]["connections"][0];
  EXPECT_EQ(connection["node_id"], "not-in-tree");
  EXPECT_EQ(connection["type"], "branches_to");
  // Only node_id, type and created are stored.
  EXPECT_EQ(connection.size(), 3u);
  EXPECT_EQ(connection.begin().key(), "node_id");

  remove_tutorial_connection(context, "tut", "e", "a");
  EXPECT_TRUE(data()["nodes"][2]["connections"].empty());
  // A second removal finds nothing and must be refused.
  EXPECT_REFUSED(remove_tutorial_connection(context, "tut", "e", "a"), 404, "Connection not found");
  EXPECT_REFUSED(remove_tutorial_connection(context, "tut", "d", "a"), 404, "Connection not found");
}

TEST_F(TutorialTest, BackgroundUpdateKeepsStoredOneForEmptyValuesAndRemoveDeletes) {
  // Null and {} both keep the stored image background, but the file is still stamped.
  for (const Json& empty : {Json(), Json::object()}) {
    update_tutorial_background(context, "tut", empty);
    EXPECT_EQ(data()["project"]["background"]["url"], "https://x/bg.jpg");
    EXPECT_TRUE(data().contains("last_modified"));
  }
  EXPECT_EQ(tutorial_key_info(context, "tut")["current_backgrounds"], 1);
  // An object of type "none" counts as no background.
  update_tutorial_background(context, "tut", Json{{"type", "none"}});
  const Json info = tutorial_key_info(context, "tut");
  EXPECT_EQ(info["current_backgrounds"], 0);
  EXPECT_EQ(info["can_upload"], true);
  EXPECT_EQ(info["limit_reached"], false);
  EXPECT_EQ(info["max_backgrounds"], 999);

  remove_tutorial_background(context, "tut");
  EXPECT_FALSE(data()["project"].contains("background"));
  remove_tutorial_background(context, "tut");  // nothing left to delete is fine
  EXPECT_REFUSED(remove_tutorial_background(context, "nope"), 404, "Tutorial project not found");

  core::write_text_file(data_file(), "{broken");
  // A broken file counts zero when lenient and throws when strict.
  EXPECT_EQ(tutorial_background_count(context, "tut", false), 0);
  EXPECT_THROW(tutorial_background_count(context, "tut", true), std::exception);
}

TEST_F(TutorialTest, WholeSaveMirrorsPhotosTripAndTime) {
  // The existing dropper has a member of its own and two photos; the posted data has no photos and
  // no last_modified.
  core::write_json_file(trip("tut") / "orvex_dropper.json", Json{{"image_usage", {{"x", 1}}}, {"photos", {1, 2}}});
  const Json posted = {{"nodes", Json::array()}, {"trip", {{"name", "n"}}}};
  save_tutorial_data(context, "tut", posted);
  EXPECT_EQ(data(), posted);
  const Json dropper = read_json(trip("tut") / "orvex_dropper.json");
  // The missing photos become [], trip is copied, the time comes from the save, and image_usage
  // survives.
  EXPECT_EQ(dropper["photos"], Json::array());
  EXPECT_EQ(dropper["trip"]["name"], "n");
  EXPECT_TRUE(dropper["last_modified"].is_string());
  EXPECT_EQ(dropper["image_usage"]["x"], 1);
  // No blotter yet: the posted object becomes the blotter.
  EXPECT_EQ(read_json(blotter("tut")), posted);

  // The refusal names the missing _trip folder.
  EXPECT_REFUSED(save_tutorial_data(context, "gone", posted), 404, "Project trip folder not found: gone_trip");
}

TEST_F(TutorialTest, ContentSaveRefusesEmptyValues) {
  for (const char* body : {R"({})", R"({"content": null})", R"({"content": false})", R"({"content": ""})",
                           R"({"content": {}})", R"({"content": 0})"}) {
    EXPECT_REFUSED(save_tutorial_content(context, "fresh", Json::parse(body)), 400, "No content provided");
  }
  // Refusals come before the folder is created.
  EXPECT_FALSE(fs::exists(trip("fresh")));
  save_tutorial_content(context, "fresh", Json{{"content", {{"nodes", {1}}}}});
  EXPECT_EQ(read_json(trip("fresh") / "tutorial-content.json"), (Json{{"nodes", {1}}}));
}

TEST_F(TutorialTest, DropboxStatusAndDisconnectUseOnlyTheBlotterMembers) {
  // There is no blotter yet, so the status check is refused with 404.
  EXPECT_REFUSED(tutorial_dropbox_connected(context, "tut"), 404, "Tutorial project not found");
  // The unrelated keep member must survive the disconnect.
  core::write_json_file(blotter("tut"), Json{{"dropbox_access_token", "tok"}, {"dropbox_refresh_token", "r"}, {"keep", 1}});
  EXPECT_TRUE(tutorial_dropbox_connected(context, "tut"));
  disconnect_tutorial_dropbox(context, "tut");
  const Json after = read_json(blotter("tut"));
  EXPECT_FALSE(after.contains("dropbox_access_token"));
  EXPECT_FALSE(after.contains("dropbox_refresh_token"));
  EXPECT_EQ(after["keep"], 1);
  EXPECT_TRUE(after.contains("last_modified"));
  EXPECT_FALSE(tutorial_dropbox_connected(context, "tut"));
}

TEST_F(TutorialTest, BackgroundUploadTakesTheTokenOfTheProjectsDropboxConnection) {
  // The blotter's tutorial members do not connect the upload: the project's token file does.
  core::write_json_file(blotter("tut"), Json{{"dropbox_access_token", "tok"}});
  const BackgroundFile file{"room.png", "PNG"};
  EXPECT_REFUSED(upload_tutorial_background(context, "tut", file), 401, "Dropbox not connected");

  core::write_text_file(context.data / "tut" / "keys" / "dropbox_app_key.txt", "ownkey1");
  // A project key and a token file expiring an hour ahead get the upload past the 401 check.
  core::write_json_file(context.data / "tut" / "keys" / "tokens" / "dropbox_tokens.json",
                        Json{{"access_token", "live"}, {"refresh_token", "r"}, {"expires_at", core::epoch_seconds() + 3600}});
  // Nothing listens there: the failure names the transport's own reason, not the service.
  context.settings.dropbox_content_url = "http://127.0.0.1:1";
  // A success or a Refusal fails the test; only a plain exception with the upload-failure text
  // passes.
  try {
    upload_tutorial_background(context, "tut", file);
    ADD_FAILURE() << "the upload did not fail";
  } catch (const http::Refusal& refusal) {
    ADD_FAILURE() << "refused: " << refusal.what();
  } catch (const std::exception& error) {
    const std::string text = error.what();
    EXPECT_TRUE(text.starts_with("Dropbox upload failed: ")) << text;
    EXPECT_TRUE(text.ends_with(" ")) << text;
    EXPECT_EQ(text.find("Could not reach"), std::string::npos) << text;
    // The prefix plus the trailing space is 24 characters, so a longer text proves the transport's
    // cause is not empty.
    EXPECT_GT(text.size(), std::string("Dropbox upload failed:  ").size()) << text;
  }
}

}  // namespace
}  // namespace orvex::builders
