#include "galleries/universe_writer.h"

#include "core/json_string.h"

namespace orvex::galleries {

namespace {

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void write(std::string& out, const core::Json& value, int depth) {
  switch (value.type()) {
    case core::Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        core::append_json_string(out, key, true);
        out += ": ";
        write(out, member, depth + 1);
      }
      newline(out, depth);
      out += '}';
      return;
    }
    case core::Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const core::Json& item : value) {
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        write(out, item, depth + 1);
      }
      newline(out, depth);
      out += ']';
      return;
    }
    case core::Json::value_t::string:
      core::append_json_string(out, value.get_ref<const std::string&>(), true);
      return;
    default:
      out += value.dump();
  }
}

}  // namespace

std::string dump_ascii_json(const core::Json& value) {
  std::string out;
  out.reserve(1 << 20);
  write(out, value, 0);
  return out;
}

}  // namespace orvex::galleries
