// A C++ program that leaves a live session with the output on (4 V) and then ends without
// halvx_close in the way its mode says, for safe_state_test.py to watch on the emulator:
//   wait        prints READY and blocks until a signal ends it (SIGINT, SIGTERM)
//   exit        returns from main
//   throw       throws an exception nobody catches
//   own-handler installs its own SIGTERM handler first; on the signal it ends with _exit
// Usage: safe_state_child <resource> <mode> <option string>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "halvx.h"

namespace {

volatile std::sig_atomic_t g_signalled = 0;
void OwnHandler(int) { g_signalled = 1; }

bool Fail(const char* what, ViStatus status) {
  std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(status));
  return false;
}

bool Prepare(const char* resource, const char* options) {
  ViSession vi = 0;
  ViStatus st = halvx_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options, &vi);
  if (st != VI_SUCCESS) return Fail("open", st);
  if ((st = halvx_ConfigureVoltageLevel(vi, "", 4.0)) != VI_SUCCESS) return Fail("voltage", st);
  if ((st = halvx_ConfigureOutputEnabled(vi, "", VI_TRUE)) != VI_SUCCESS) return Fail("output", st);
  return true;  // the session stays open: the program never closes it
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[2];
  if (mode == "own-handler") {
    struct sigaction own {};
    own.sa_handler = OwnHandler;
    sigemptyset(&own.sa_mask);
    ::sigaction(SIGTERM, &own, nullptr);
  }
  if (!Prepare(argv[1], argv[3])) return 1;
  std::printf("READY\n");
  std::fflush(stdout);
  if (mode == "exit") return 0;
  if (mode == "throw") throw std::runtime_error("nobody catches this");
  // wait, own-handler: the harness keeps stdin open and signals; 60 s bound the wait otherwise.
  for (int i = 0; i < 600 && !g_signalled; ++i) ::usleep(100000);
  if (mode == "own-handler") {
    std::printf("HANDLED\n");
    std::fflush(stdout);
    ::_exit(0);
  }
  return 3;  // no signal came
}
