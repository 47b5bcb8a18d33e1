/*
 * Maps the numeric TCP states of the Windows table onto the few state names that connection rows
 * carry.
 */
#include "os/connections.h"

namespace os {

std::string tcpStateName(int state) {
  switch (state) {
    case 1:
    case 11:
    case 12:
      return "Closed";
    case 2:
      return "Listening";
    case 3:
    case 4:
      return "Connecting";
    case 5:
      return "Connected";
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
      return "Closing";
    default:
      return "";
  }
}

}  // namespace os
