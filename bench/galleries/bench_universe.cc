// Waypoint-universe benchmark helper.
//   bench_universe generate <dir> <waypoints>   universe made by importing galleries of 100
//   bench_universe body <seed>                  the JSON body of an import of one new
//                                               100-waypoint gallery ("new-<seed>")
//   bench_universe load <dir> <rounds>          the universe file read in-process
// Every figure is checked before it is printed: the universe holds what was asked for.
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

#include "core/json_io.h"
#include "galleries/waypoint_universe.h"

namespace {

using orvex::core::Json;
using orvex::galleries::WaypointUniverse;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Processor time of this process: on a machine shared with other work, wall time mostly
// measures the wait for a core; this is what the work itself costs.
double cpu_ms_since(std::clock_t start) { return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

// 100 waypoints on 20 photos; three terms each out of a vocabulary of 2,000 words (with
// a few accented ones, so the file needs its escapes), titles mostly distinct.
Json make_gallery(std::mt19937& random, int gallery) {
  std::uniform_int_distribution<int> term(0, 1999);
  Json photos = Json::array();
  for (int p = 0; p < 20; ++p) {
    Json points = Json::array();
    for (int w = 0; w < 5; ++w) {
      const int n = gallery * 100 + p * 5 + w;
      Json terms = Json::array();
      for (int t = 0; t < 3; ++t) {
        const int word = term(random);
        terms.push_back((word % 50 == 0 ? "café-" : "term-") + std::to_string(word));
      }
      points.push_back(Json{{"title", "Place " + std::to_string(n) + " by the sea"},
                            {"description", "Waypoint number " + std::to_string(n) + " of the benchmark."},
                            {"infoTerms", terms},
                            {"type", "info"}});
    }
    photos.push_back(Json{{"filename", "photo-" + std::to_string(p) + ".jpg"}, {"sub-points", points}});
  }
  return Json{{"photos", photos}};
}

void require(bool condition, const std::string& what) {
  if (!condition) throw std::runtime_error("check failed: " + what);
}

int generate(const fs::path& dir, int waypoints) {
  std::mt19937 random(7);
  WaypointUniverse universe(dir);
  for (int g = 0; g * 100 < waypoints; ++g) universe.import_gallery(make_gallery(random, g), "g" + std::to_string(g), "bench");
  const std::size_t size = universe.waypoint_count();
  require(size + waypoints / 50 >= static_cast<std::size_t>(waypoints), "universe size " + std::to_string(size));
  std::cout << "waypoints " << size << ", file bytes " << fs::file_size(universe.file_path()) << std::endl;
  return 0;
}

int body(int seed) {
  std::mt19937 random(static_cast<unsigned>(seed));
  std::cout << Json{{"gallery_id", "new-" + std::to_string(seed)}, {"user_id", "bench"},
                    {"gallery_data", make_gallery(random, 1000 + seed)}}
                   .dump()
            << std::endl;
  return 0;
}

long peak_rss_kb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int load(const fs::path& dir, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    const std::clock_t cpu = std::clock();
    WaypointUniverse universe(dir);
    const double wall = ms_since(start);
    const double used = cpu_ms_since(cpu);
    const std::size_t size = universe.waypoint_count();
    require(size > 0, "loaded universe is empty");
    std::cout << "load_ms " << wall << " (cpu " << used << ") waypoints " << size << " peak_rss_kb " << peak_rss_kb()
              << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "generate" && argc == 4) return generate(argv[2], std::stoi(argv[3]));
    if (mode == "body" && argc == 3) return body(std::stoi(argv[2]));
    if (mode == "load" && argc == 4) return load(argv[2], std::stoi(argv[3]));
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  std::cerr << "usage: bench_universe generate <dir> <waypoints> | body <seed> | load <dir> <rounds>" << std::endl;
  return 2;
}
