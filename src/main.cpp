// Entry point: builds the real platform and runs the program.
#include "start/startup.h"
#include "os/basics.h"
#include "os/platform.h"
#include "shell/update_config.h"

int main(int argc, char** argv) {
  // The update source this program was linked with.
  shell::chooseUpdaterConfig(shell::updaterConfig());
  auto platform = os::makePlatform();
  return app::runProgram(os::commandLineArgs(argc, argv), *platform);
}
