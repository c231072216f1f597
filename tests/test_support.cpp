#include "tests/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/config.h"
#include "platform/dosfs.h"
#include "platform/headless.h"

void freshProgram() {
  resetProgramState();
  headless = HeadlessState{};
  forgetDirectories();
}

int runWith(const std::vector<std::string>& args) {
  std::vector<std::string> all{"rezevori"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runProgram(static_cast<int>(all.size()), argv.data());
}

ScratchDir::ScratchDir() {
  char tmpl[] = "/tmp/rezevori-test-XXXXXX";
  path = mkdtemp(tmpl);
  previous = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

ScratchDir::~ScratchDir() {
  std::filesystem::current_path(previous);
  std::error_code ec;
  // Restore permissions a test may have taken away, so that everything goes.
  for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
  forgetDirectories();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }
