#pragma once
// Small readers over project records and blotters, shared by the project-model files.
#include <string>

#include "core/json_io.h"

namespace orvex::projects {

using Json = core::Json;

// A value as text, the way the pages and older files expect it: strings as they are,
// null as "None", booleans as "True"/"False", anything else in its JSON form.
std::string text_of(const Json& value);

// The member `key` of `object` as text, or `fallback` when the object lacks it (or is not
// an object at all).
std::string text_field(const Json& object, const std::string& key, const std::string& fallback = "");

// True when `object[key]` exists and is the boolean true (a 1 does not count).
bool is_true(const Json& object, const std::string& key);

// True when `object[key]` exists and is neither null nor an empty text.
bool has_value(const Json& object, const std::string& key);

// Removes the `password` member of every environment record of the `ftp` object, so that a
// publishing password never travels from a blotter into the registry.
void strip_ftp_passwords(Json& record);

// "['a', 'b']": a list of names as the console traces and messages show it.
std::string quoted_list(const Json& names);

}  // namespace orvex::projects
