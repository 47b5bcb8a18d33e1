#pragma once
// What a subsystem adds to the program, registered in one place inside its own folder:
// its actions, HTTP routes, state section (with the tab that selects it), tick steps,
// and start-up and quit steps. Only plain types, so that a folder below app/ and api/
// fills one without seeing either. The router, the state document, the action table and
// the tick go through these registrations.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/clock.h"
#include "util/json.h"

namespace util {

struct ActionResult {
  bool ok = false;
  std::string message;
};
// Takes the action's whole JSON body ({"action": name, ...parameters}).
using ActionHandler = std::function<ActionResult(const json& params)>;

struct RouteRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in their order
  std::string body;
};
struct RouteReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
};
using RouteHandler = std::function<RouteReply(const RouteRequest&)>;

struct StateSection {
  std::string name;                 // the key of the state document it fills
  std::string tab;                  // the page's tab that asks for it
  std::function<json()> build;      // from published data: must not wait on the tick
  // Looks at the file system as it is asked (a file just deleted leaves at once): the
  // document that holds it is made anew for every request, never served again.
  bool everyRequest = false;
};

struct TickStep {
  std::string name;
  Millis period{1000};  // runs when at least this much passed since its last run
  std::function<void()> run;
};

struct Registration {
  std::string subsystem;
  std::map<std::string, ActionHandler> actions;
  std::map<std::string, RouteHandler> routes;  // paths under "/api/"
  std::vector<StateSection> sections;
  std::vector<TickStep> tickSteps;
  std::vector<std::function<void()>> startSteps;
  std::vector<std::function<void()>> quitSteps;
};

class Subsystems {
 public:
  // Adds a registration. A second registration of an action name, a route, a section
  // name or a tab, or a route outside "/api/", is refused with std::logic_error naming
  // both subsystems: the program must not start with two owners of one name.
  void add(Registration r);

  // Null when nobody registered it.
  const ActionHandler* action(const std::string& name) const;
  const RouteHandler* route(const std::string& path) const;
  const StateSection* sectionForTab(std::string_view tab) const;

  // The tick steps that are due at now (each once per period), run in registration order;
  // the first call runs them all.
  std::vector<const TickStep*> dueTickSteps(MonoTime now);

  void runStartSteps() const;
  void runQuitSteps() const;

  size_t size() const;

 private:
  template <class T>
  struct Owned {
    const Registration* owner;
    const T* item;
  };
  std::list<Registration> all_;  // a list: the indexes below point into its elements
  std::map<std::string, Owned<ActionHandler>> actions_;
  std::map<std::string, Owned<RouteHandler>> routes_;
  std::map<std::string, Owned<StateSection>> tabs_;
  std::map<std::string, Owned<StateSection>> sections_;
  std::map<const TickStep*, MonoTime> lastRun_;
};

// The program's registrations, filled once at start-up before the server and the tick run
// and only read after that.
Subsystems& subsystems();

}  // namespace util
