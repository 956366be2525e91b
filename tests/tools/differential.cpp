// Runs ROMs on two cores and compares their machines VI by VI (the
// differential runner, tests/support/differential.h).
//
//   differential [--vis N] [--branches] [--no-compiled-jump] [--first CORE] [--second CORE]
//                [--third-party] [ROM...]
//
// CORE is pure, interpreter or recompiler (default: pure against interpreter). With
// --third-party every cartridge image under the third-party ROM folder is
// run as well. --no-compiled-jump keeps the recompiler's branches and
// jumps with their operations (the setting of that name), so that every
// branch reaches the per-branch comparison. One line per ROM; on a
// difference the description follows.
// Exit status 0 when every ROM agreed, 1 on a difference or a ROM that
// could not be run, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ui/ui_services.h"
#include "settings/settings.h"
#include "differential.h"
#include "paths.h"

namespace {

// The loader's log lines would bury the report.
class QuietUi : public ConsoleUi {
 public:
  void log(LogLevel, const std::string&) override {}
};

bool parse_core(const char* s, CoreKind& out) {
  if (std::strcmp(s, "pure") == 0) return out = CORE_PURE_INTERPRETER, true;
  if (std::strcmp(s, "interpreter") == 0) return out = CORE_INTERPRETER, true;
  if (std::strcmp(s, "recompiler") == 0) return out = CORE_RECOMPILER, true;
  return false;
}

int usage() {
  std::fprintf(stderr,
               "usage: differential [--vis N] [--branches] [--no-compiled-jump] [--first CORE] "
               "[--second CORE] [--third-party] [ROM...]\n  CORE: pure, interpreter or recompiler\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  difftest::Options o;
  std::vector<std::string> roms;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--vis" && has_value) {
      char* end = nullptr;
      const unsigned long v = std::strtoul(argv[++i], &end, 10);
      if (!end || *end || v == 0 || v > 1000000) return usage();
      o.vis = uint32_t(v);
    } else if (a == "--branches") {
      o.after_every_branch = true;
    } else if (a == "--no-compiled-jump") {
      settings.no_compiled_jump = 1;
    } else if (a == "--first" && has_value) {
      if (!parse_core(argv[++i], o.first)) return usage();
    } else if (a == "--second" && has_value) {
      if (!parse_core(argv[++i], o.second)) return usage();
    } else if (a == "--third-party") {
      for (const std::string& r : difftest::third_party_roms()) roms.push_back(testpaths::third_party() + "/" + r);
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      roms.push_back(a);
    }
  }
  if (roms.empty()) return usage();

  QuietUi quiet;
  set_ui(&quiet);
  int bad = 0;
  for (const std::string& path : roms) {
    // The cores print their own messages; keep them apart from the report.
    std::fflush(stdout);
    const difftest::Report r = difftest::compare_cores(path, o);
    std::fflush(stdout);
    const bool ok = r.error.empty() && !r.differ;
    if (!ok) ++bad;
    std::fprintf(stderr, "%s %s: %s\n", ok ? "same" : "DIFFERENT", path.c_str(),
                 ok ? r.describe().c_str() : "");
    if (!ok) std::fprintf(stderr, "%s\n", r.describe().c_str());
  }
  std::fprintf(stderr, "%zu ROMs, %d with a difference or an error\n", roms.size(), bad);
  set_ui(nullptr);
  return bad ? 1 : 0;
}
