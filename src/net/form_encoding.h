#pragma once
// application/x-www-form-urlencoded, as the outside services (Dropbox, imgbb, GitLab) read
// it: letters, digits and "-._~" as they are, blanks as "+", every other byte as %XX.
#include <string>
#include <utility>
#include <vector>

namespace orvex::net {

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string form_encode_value(const std::string& value);

// "name=value&..." in the given order.
std::string form_encode(const Fields& fields);

}  // namespace orvex::net
