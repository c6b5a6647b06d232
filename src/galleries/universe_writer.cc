#include "galleries/universe_writer.h"

#include "core/json_string.h"

namespace orvex::galleries {

namespace {

void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Text is gathered in `out` and handed to the sink a megabyte at a time.
constexpr std::size_t kPieceBytes = 1 << 20;

struct Pieces {
  std::string out;
  const core::TextSink& sink;
  void hand_over_when_full() {
    if (out.size() < kPieceBytes) return;
    sink(out);
    out.clear();
  }
};

void write(Pieces& pieces, const core::Json& value, int depth) {
  std::string& out = pieces.out;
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
        write(pieces, member, depth + 1);
        pieces.hand_over_when_full();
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
        write(pieces, item, depth + 1);
        pieces.hand_over_when_full();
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

void write_ascii_json(const core::Json& value, const core::TextSink& sink) {
  Pieces pieces{std::string(), sink};
  pieces.out.reserve(kPieceBytes + kPieceBytes / 4);
  write(pieces, value, 0);
  if (!pieces.out.empty()) sink(pieces.out);
}

std::string dump_ascii_json(const core::Json& value) {
  std::string all;
  write_ascii_json(value, [&](std::string_view piece) { all += piece; });
  return all;
}

}  // namespace orvex::galleries
