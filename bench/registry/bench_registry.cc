// Registry-load benchmark: makes a data folder of many projects, then loads the registry
// the way every dashboard request does.
//   bench_registry generate <data_root> <projects> <files_per_project>
//   bench_registry load <data_root>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "context/app_context.h"
#include "core/json_io.h"
#include "projects/registry.h"

namespace {

using orvex::core::Json;
namespace fs = std::filesystem;

void write_bytes(const fs::path& path, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path.string());
  const std::string content(size, 'x');
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

// A blotter about the size of a real one, plus files spread over a few folders the way a
// starter template lays them out.
void make_project(const orvex::context::AppContext& context, int index, int files) {
  const std::string name = "bench-" + std::to_string(index);
  const fs::path dir = context.data / name;
  Json blotter = {{"dev_project", name}, {"project_type", index % 4 == 0 ? "gallery" : "react"}};
  for (int i = 0; i < 40; ++i) blotter["field_" + std::to_string(i)] = "value of field " + std::to_string(i);
  fs::create_directories(dir);
  orvex::core::write_json_file(dir / "orvex_blotter.json", blotter);
  fs::create_directories(context.data / (name + "_trip"));
  for (int i = 1; i < files; ++i) {
    const fs::path folder = dir / "source" / ("part" + std::to_string(i % 10)) / ("sub" + std::to_string(i % 3));
    if (i <= 30) fs::create_directories(folder);
    write_bytes(folder / ("file" + std::to_string(i) + ".txt"), 256 + (i * 37) % 3840);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode != "generate" && mode != "load") {
    std::cerr << "usage: bench_registry generate <data_root> <projects> <files> | load <data_root>\n";
    return 2;
  }
  orvex::context::AppContext context;
  orvex::context::init_roots(context, fs::path(argv[2]) / "code", argv[2]);
  if (mode == "generate") {
    const int projects = argc > 3 ? std::stoi(argv[3]) : 500;
    const int files = argc > 4 ? std::stoi(argv[4]) : 200;
    for (int i = 0; i < projects; ++i) make_project(context, i, files);
    fs::remove(context.data / "project_registry.json");
  }
  const auto start = std::chrono::steady_clock::now();
  const Json registry = orvex::projects::load_project_registry(context);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::cerr << "loaded " << registry["projects"].size() << " projects, "
            << registry["stats"].value("total_size_mb", 0.0) << " MB, in " << ms << " ms\n";
  return registry["projects"].empty() ? 1 : 0;
}
