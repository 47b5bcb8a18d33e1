/*
 * Hands out the one process-wide Runtime, built on first use.
 */
#include "app/runtime.h"

namespace app {

Runtime& runtime() {
  static Runtime r;
  return r;
}

}  // namespace app
