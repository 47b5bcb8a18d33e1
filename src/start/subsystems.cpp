/*
 * Builds the program's one subsystem list: each registration is made against the server and added
 * to all in turn. The header says that two owners of one name make this throw std::logic_error.
 */
#include "start/subsystems.h"

#include "api/ai_registration.h"
#include "api/app_actions.h"
#include "api/boost_actions.h"
#include "api/disk_actions.h"
#include "api/file_actions.h"
#include "api/learn_actions.h"
#include "api/network_registration.h"
#include "api/restart_registration.h"
#include "api/routine_registration.h"
#include "api/setting_actions.h"
#include "api/update_registration.h"
#include "os/platform.h"

namespace start {

void registerSubsystems(util::Subsystems& all, api::Server& server) {
  all.add(api::boostRegistration(server));
  all.add(api::settingsRegistration(server));
  all.add(api::learnRegistration(server));
  all.add(api::appRegistration(server));
  all.add(api::fileRegistration(server));
  all.add(api::aiRegistration(server));
  all.add(api::diskRegistration(server));
  all.add(api::updateRegistration(server));
  all.add(api::restartRegistration(server));
  // The network monitor is made only when the server has an app and the platform offers
  // connections. Without it the network registration is skipped, and the routine registration gets
  // an empty pointer.
  std::shared_ptr<network::NetworkMonitor> net;
  if (server.app && server.platform.connections) net = api::newNetworkMonitor(server);
  if (net) all.add(api::networkRegistration(server, net));
  all.add(api::routineRegistration(server, net));
  // A new subsystem adds its registration here, with one line.
}

}  // namespace start
