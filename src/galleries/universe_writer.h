#pragma once
// The universe file is tens of megabytes and rewritten whole after every import; the
// general serializer escapes it character by character. This writer gives the same bytes
// as core::dump_json(value, true) and copies plain runs of text at once.
#include <string>

#include "core/json_io.h"

namespace orvex::galleries {

// Indent 2, non-ASCII escaped. Texts must be valid UTF-8 (as every parsed text is).
std::string dump_ascii_json(const core::Json& value);
// The same text handed to `sink` in pieces of about a megabyte, never held whole.
void write_ascii_json(const core::Json& value, const core::TextSink& sink);

}  // namespace orvex::galleries
