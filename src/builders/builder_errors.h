#pragma once
// A request the builders turn down with a status and a sentence of their own, before they
// change anything. Routes answer it as {"success": false, "error": text}.
#include "core/refusal.h"

namespace orvex::builders {

class BuilderRefusal : public core::Refusal {
 public:
  using core::Refusal::Refusal;
};

}  // namespace orvex::builders
