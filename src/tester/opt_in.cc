/*
 * Records the user's tester choice in the .micro-dot session state. When the choice is to join, it
 * also saves a description of the machine and browser and takes a first system snapshot.
 * tester_opt_in reads the existing state, sets the two tester members and writes it back before
 * looking at the choice, so declining is recorded too. The machine description comes from uname,
 * /proc/cpuinfo and the compiler's predefined macros.
 */
#include "tester/opt_in.h"

#include <sys/utsname.h>

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "timemachine/system_snapshots.h"

namespace orvex::tester {

namespace {

// Strings print without quotes; anything else is dumped, so null prints as null and 42 as 42.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

Json read_session_state(const fs::path& file) {
  std::error_code exists_error;
  // A missing file starts an empty state; an unreadable or non-object file throws rather than
  // being overwritten and losing its other members.
  if (!fs::exists(file, exists_error)) return Json::object();
  std::string error;
  std::optional<Json> state = core::read_json_file(file, &error);
  if (!state) throw std::runtime_error("Could not read " + file.string() + ": " + error);
  if (!state->is_object()) throw std::runtime_error(file.string() + " does not hold a JSON object");
  return *state;
}

std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // rfind with position 0 is a prefix test; the first "model name" line wins, so a machine
    // listing several processors gives one name.
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return "";
}

std::string runtime_version() {
#if defined(__clang__)
  return "clang " __clang_version__ ", C++ " + std::to_string(__cplusplus);
#elif defined(__GNUC__)
  return "GCC " __VERSION__ ", C++ " + std::to_string(__cplusplus);
#else
  return "C++ " + std::to_string(__cplusplus);
#endif
}

void take_start_snapshot(const context::AppContext& context) {
  std::cout << "    Creating initial system snapshot..." << std::endl;
  try {
    const timemachine::SnapshotResult result = timemachine::take_system_snapshot(context, "tester-start");
    std::cout << "    System snapshot created: " << result.id << " (" << result.files_tracked << " files)" << std::endl;
  } catch (const std::exception& error) {
    std::cout << "     Could not create system snapshot: " << error.what() << std::endl;
  }
}

void write_diagnostics(const context::AppContext& context, const Json& timestamp, const Json& browser) {
  Json diagnostics = Json::object();
  diagnostics["opt_in_timestamp"] = timestamp;
  diagnostics["system"] = system_description();
  // A browser value that is not an object is saved as an empty object, so the vendor lookup below
  // always reads an object.
  diagnostics["browser"] = browser.is_object() ? browser : Json::object();
  const fs::path file = context.data_root / "tester_diagnostics.json";
  core::write_json_file(file, diagnostics);
  std::cout << "    Diagnostics saved to: " << file.string() << std::endl;
  const Json& browser_info = diagnostics["browser"];
  const bool has_vendor = browser_info.contains("vendor") && !browser_info["vendor"].is_null();
  std::cout << "   Browser: " << (has_vendor ? text_of(browser_info["vendor"]) : "unknown") << std::endl;
}

}  // namespace

Json system_description() {
  // Zeroed first, so if uname fails each field reads as an empty string.
  struct utsname names {};
  ::uname(&names);
  Json system = Json::object();
  system["os"] = names.sysname;
  system["os_version"] = names.version;
  system["platform"] = std::string(names.sysname) + "-" + names.release + "-" + names.machine;
  system["cpp_runtime"] = runtime_version();
  system["machine"] = names.machine;
  system["processor"] = processor_name();
  return system;
}

void tester_opt_in(const context::AppContext& context, const Json& opt_in, const Json& timestamp,
                   const Json& browser_diagnostics) {
  const fs::path state_file = context.data_root / ".micro-dot";
  Json state = read_session_state(state_file);
  state["tester_mode"] = opt_in;
  state["tester_opt_in_timestamp"] = timestamp;
  core::write_json_file(state_file, state);
  // Only a JSON true joins: the string "true" or the number 1 counts as declining.
  if (!(opt_in.is_boolean() && opt_in.get<bool>())) {
    std::cout << "\n  Beta tester mode declined" << std::endl;
    return;
  }
  std::cout << "\n BETA TESTER MODE ENABLED\n   Timestamp: " << text_of(timestamp)
            << "\n   Will collect: logs, diagnostics, time machine data" << std::endl;
  write_diagnostics(context, timestamp, browser_diagnostics);
  take_start_snapshot(context);
}

}  // namespace orvex::tester
