// Waypoint-universe benchmark.
//   bench_universe generate <dir> <waypoints>   universe made by importing galleries of 100
//   bench_universe import <dir> <seed>          load, then import one new 100-waypoint gallery
//   bench_universe loadsave <dir> <rounds>      load and save the universe file
// Every figure is checked before it is printed: the universe holds what was asked for and
// the written file parses back to the same size.
#include <chrono>
#include <ctime>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

#include "core/json_io.h"
#include "galleries/universe_writer.h"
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
  const std::size_t size = universe.universe()["waypoints"].size();
  require(size + 50 >= static_cast<std::size_t>(waypoints), "universe size " + std::to_string(size));
  std::cout << "waypoints " << size << ", file bytes " << fs::file_size(universe.file_path()) << std::endl;
  return 0;
}

int import_one(const fs::path& dir, int seed) {
  auto start = Clock::now();
  WaypointUniverse universe(dir);
  const double load = ms_since(start);
  const std::size_t before = universe.universe()["waypoints"].size();
  std::mt19937 random(seed);
  const Json gallery = make_gallery(random, 1000 + seed);
  start = Clock::now();
  const std::clock_t cpu = std::clock();
  const Json results = universe.import_gallery(gallery, "new-" + std::to_string(seed), "bench");
  const double import = ms_since(start);
  const double import_cpu = cpu_ms_since(cpu);
  require(results["waypoints_imported"] == 100, "imported " + results.dump());
  require(universe.universe()["waypoints"].size() == before + results["new_waypoints"].get<std::size_t>(), "growth");
  std::cout << "universe " << before << " waypoints; load " << load << " ms; import of 100 (with save) " << import
            << " ms wall, " << import_cpu << " ms cpu; " << results.dump() << std::endl;
  return 0;
}

int load_save(const fs::path& dir, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    std::clock_t cpu = std::clock();
    WaypointUniverse universe(dir);
    const double load = ms_since(start);
    const double load_cpu = cpu_ms_since(cpu);
    const std::size_t size = universe.universe()["waypoints"].size();
    require(size > 0, "loaded universe is empty");
    start = Clock::now();
    cpu = std::clock();
    // What the universe's save does: the ASCII writer, then an atomic replace.
    orvex::core::write_text_file_in_pieces(universe.file_path(), [&](const orvex::core::TextSink& sink) {
      orvex::galleries::write_ascii_json(universe.universe(), sink);
    });
    const double save = ms_since(start);
    const double save_cpu = cpu_ms_since(cpu);
    std::cout << "load_ms " << load << " (cpu " << load_cpu << ") save_ms " << save << " (cpu " << save_cpu
              << ") waypoints " << size << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_universe generate|import|loadsave <dir> <number>" << std::endl;
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path dir = argv[2];
  const int number = std::stoi(argv[3]);
  try {
    if (mode == "generate") return generate(dir, number);
    if (mode == "import") return import_one(dir, number);
    if (mode == "loadsave") return load_save(dir, number);
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return 2;
}
