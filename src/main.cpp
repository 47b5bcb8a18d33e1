// Entry point: builds the real platform and runs the program.
#include "start/startup.h"
#include "os/basics.h"
#include "os/platform.h"

int main(int argc, char** argv) {
  auto platform = os::makePlatform();
  return app::runProgram(os::commandLineArgs(argc, argv), *platform);
}
