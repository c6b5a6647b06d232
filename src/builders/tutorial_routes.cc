// Handlers of the tutorial builder: parse, call, answer. Every one names its project in
// the path.
#include <iostream>

#include "builders/routes.h"
#include "builders/tutorial.h"
#include "builders/tutorial_dropbox.h"
#include "core/times.h"
#include "http/http_error.h"
#include "http/refusal.h"

namespace orvex::builders {

namespace {

using http::Reply;
using Context = context::AppContext;

// The fallback is used only when the member is absent or the body is not an object. A member
// present as null comes back as null, e.g. {"type": null} gives null, not the fallback.
Json body_member(const Json& body, const char* name, Json fallback) {
  return body.is_object() && body.contains(name) ? body[name] : fallback;
}

Json get_data(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json data = load_tutorial_data(context, dev_project);
  const Json nodes = body_member(data, "nodes", Json::array());
  // Sends the whole data along with project and nodes split out; node_count is 0 when nodes is not
  // an array.
  return Json{{"success", true},
              {"data", data},
              {"project", body_member(data, "project", Json::object())},
              {"nodes", nodes},
              {"node_count", nodes.is_array() ? nodes.size() : 0}};
}

Json get_nodes(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json nodes = body_member(load_tutorial_data(context, dev_project), "nodes", Json::array());
  return Json{{"success", true}, {"nodes", nodes}, {"count", nodes.is_array() ? nodes.size() : 0}};
}

Json post_save(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json data = builder_body(request);
  // Failures thrown here and in the save reach the route's logged_failure handler.
  if (!data.is_object()) throw std::runtime_error("The tutorial data must be a JSON object");
  // The timestamp is the one written into the mirrors.
  const std::string timestamp = save_tutorial_data(context, dev_project, data);
  return Json{{"success", true},
              {"message", "Tutorial data saved to gallery-data.json and synced to dropper/blotter for " + dev_project},
              {"project", dev_project},
              {"timestamp", timestamp}};
}

Json put_content(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // Passes the whole body; save_tutorial_content picks "content" from it and refuses empty values.
  const std::string timestamp = save_tutorial_content(context, dev_project, builder_body(request));
  return Json{{"success", true}, {"message", "Tutorial content saved successfully"}, {"timestamp", timestamp}};
}

Json put_node(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // Without updates in the body, only the node's last_modified changes.
  const Json updates = body_member(builder_body(request), "updates", Json::object());
  const Json node = update_tutorial_node(context, dev_project, request.param("node_id"), updates);
  return Json{{"success", true}, {"node", node}, {"message", "Node updated successfully"}};
}

Json put_convert(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json type = body_member(builder_body(request), "type", Json());
  // A missing or non-string type becomes "", which convert_tutorial_node refuses with 400.
  const std::string text = type.is_string() ? type.get<std::string>() : "";
  const Json node = convert_tutorial_node(context, dev_project, request.param("node_id"), text);
  return Json{{"success", true}, {"node", node}, {"message", "Node converted to " + text}};
}

Json post_connection(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json body = builder_body(request);
  // The target is passed as raw JSON; the checks live in add_tutorial_connection.
  const Json target = body_member(body, "target_node_id", Json());
  const Json type = body_member(body, "type", "next");
  const std::string& node_id = request.param("node_id");
  add_tutorial_connection(context, dev_project, node_id, target, type);
  // String targets appear as they are, other values as their JSON text, e.g. 5 gives "5".
  const std::string target_text = target.is_string() ? target.get<std::string>() : target.dump();
  return Json{{"success", true},
              {"message", "Connection added: " + node_id + " -> " + target_text + " (" + type.get<std::string>() + ")"}};
}

Json delete_connection(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const std::string& node_id = request.param("node_id");
  // The target comes from the path as text and is compared as a JSON string.
  const std::string& target = request.param("target_node_id");
  remove_tutorial_connection(context, dev_project, node_id, target);
  return Json{{"success", true}, {"message", "Connection removed: " + node_id + " -> " + target}};
}

Json put_background(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const Json body = builder_body(request);
  if (!body.is_object()) throw http::Refusal(400, "The request body must be a JSON object");
  const Json background = body_member(body, "background", Json());
  // The pages read the background's members; any other value would hide the background.
  if (!background.is_null() && !background.is_object()) throw http::Refusal(400, "background must be an object");
  // A null background passes through; update_tutorial_background then keeps the stored one, and
  // the answer echoes null.
  update_tutorial_background(context, dev_project, background);
  return Json{{"success", true}, {"background", background}};
}

Json delete_background(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  // Succeeds even when there is no background, and refuses with 404 only when gallery-data.json is
  // missing.
  remove_tutorial_background(context, dev_project);
  return Json{{"success", true}};
}

Json post_upload_background(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  const auto file = request.file("file");
  // A missing file part and an empty filename are both a 400 before any Dropbox work.
  if (!file || file->filename.empty()) throw http::Refusal(400, "No file provided");
  return upload_tutorial_background(context, dev_project, {file->filename, file->content});
}

Json tutorial_key_info_route(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  return tutorial_key_info(context, dev_project);
}

// Handles its own errors instead of using logged_failure. A refusal (404 without a blotter) keeps
// its status with connected false; other errors are printed and answered with 500.
Reply get_dropbox_status(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  try {
    return Reply::json(Json{{"connected", tutorial_dropbox_connected(context, dev_project)}, {"project_type", "tutorial"}});
  } catch (const http::Refusal& refusal) {
    return Reply::json(Json{{"connected", false}, {"error", refusal.what()}}, refusal.status());
  } catch (const std::exception& e) {
    std::cout << " Error checking tutorial Dropbox status: " << e.what() << std::endl;
    return Reply::json(Json{{"connected", false}, {"error", e.what()}}, 500);
  }
}

Json post_dropbox_disconnect(Context& context, const http::Request& request) {
  const std::string& dev_project = request.name_param("dev_project");
  disconnect_tutorial_dropbox(context, dev_project);
  return Json{{"success", true}, {"message", "Dropbox disconnected successfully"}};
}

}  // namespace

// Every route sits under /api/tutorial/{dev_project}; the group answers in the success/error form.
void register_tutorial_routes(http::Router& router, context::AppContext& context) {
  const std::string base = "/api/tutorial/{dev_project}";
  http::RouteGroup group(router, http::AnswerForm::kSuccessError);
  // Wraps a Json handler into a Reply. The context is captured by reference, so it must outlive
  // the router.
  auto bind = [&context](Json (*handler)(Context&, const http::Request&)) {
    return [&context, handler](http::Request& r) { return Reply::json(handler(context, r)); };
  };
  group.get(base + "/data", bind(get_data), logged_failure(" Error loading tutorial data: "));
  group.post(base + "/save", bind(post_save), logged_failure(" Error saving tutorial data: "));
  group.put(base + "/content/save", bind(put_content), logged_failure(" Error saving tutorial content: "));
  group.get(base + "/nodes", bind(get_nodes), logged_failure(" Error loading tutorial nodes: "));
  group.put(base + "/nodes/{node_id}", bind(put_node), logged_failure(" Error updating tutorial node: "));
  group.put(base + "/nodes/{node_id}/convert", bind(put_convert), logged_failure(" Error converting tutorial node: "));
  group.post(base + "/nodes/{node_id}/connections", bind(post_connection), logged_failure(" Error adding tutorial connection: "));
  group.del(base + "/nodes/{node_id}/connections/{target_node_id}", bind(delete_connection), logged_failure(" Error removing tutorial connection: "));
  group.get(base + "/dropbox/key-info", bind(tutorial_key_info_route), logged_failure(" Error reading tutorial key info: "));
  group.post(base + "/upload-background", bind(post_upload_background), logged_failure(" Error uploading tutorial background: "));
  group.put(base + "/background/update", bind(put_background), logged_failure(" Error updating tutorial background: "));
  group.del(base + "/background/remove", bind(delete_background), logged_failure(" Error removing tutorial background: "));
  // Bound directly, with no logged_failure, because get_dropbox_status already turns its errors
  // into replies.
  group.get(base + "/dropbox/status", [&context](http::Request& r) { return get_dropbox_status(context, r); });
  group.post(base + "/dropbox/disconnect", bind(post_dropbox_disconnect), logged_failure(" Error disconnecting tutorial Dropbox: "));
}

}  // namespace orvex::builders
