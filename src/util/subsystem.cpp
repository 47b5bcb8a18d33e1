/*
 * Keeps every subsystem's registration in one list and indexes its actions, routes, state sections
 * and tabs by name, each entry pointing at both the owning registration and the item inside it.
 * add checks all of a registration's names before storing anything, then moves it into the list
 * and points the indexes at the stored copy. Lookups hand back the stored item or null.
 * dueTickSteps records a last run time per step, and start and quit steps run in registration
 * order.
 */
#include "util/subsystem.h"

#include <set>
#include <stdexcept>

namespace util {

namespace {

// Builds one message that names both owners, so a clash found at start-up says which two
// subsystems claim the name.
[[noreturn]] void refuse(const std::string& what, const std::string& name,
                         const std::string& first, const std::string& second) {
  throw std::logic_error(what + " \"" + name + "\" is registered by both " + first + " and " +
                         second);
}

// Works on any of the name indexes, because each maps a name to an Owned whose owner gives the
// subsystem already holding it.
template <class Index>
void refuseTaken(const Index& index, const std::string& what, const std::string& name,
                 const std::string& by) {
  if (auto it = index.find(name); it != index.end())
    refuse(what, name, it->second.owner->subsystem, by);
}

}  // namespace

void Subsystems::add(Registration r) {
  // Everything is checked first, so that a refused registration leaves nothing behind.
  for (const auto& [name, _] : r.actions) refuseTaken(actions_, "The action", name, r.subsystem);
  for (const auto& [path, _] : r.routes) {
    // rfind at position 0 matches only a prefix: "/api/x" passes, while "/apix" and "/v1/api/x"
    // are refused.
    if (path.rfind("/api/", 0) != 0)
      throw std::logic_error(r.subsystem + " registers the route \"" + path + "\" outside /api/");
    refuseTaken(routes_, "The route", path, r.subsystem);
  }
  // The indexes hold only earlier registrations, so these sets catch a name or tab repeated inside
  // this one registration; the message then names the same subsystem twice.
  std::set<std::string> names, tabs;
  for (const StateSection& s : r.sections) {
    refuseTaken(sections_, "The state section", s.name, r.subsystem);
    refuseTaken(tabs_, "The tab", s.tab, r.subsystem);
    if (!names.insert(s.name).second) refuse("The state section", s.name, r.subsystem, r.subsystem);
    if (!tabs.insert(s.tab).second) refuse("The tab", s.tab, r.subsystem, r.subsystem);
  }

  // The indexes take addresses inside the list element, which a std::list never moves as more are
  // added; pointing them at r would leave them dangling after the move.
  const Registration& kept = all_.emplace_back(std::move(r));
  for (const auto& [name, handler] : kept.actions) actions_[name] = {&kept, &handler};
  for (const auto& [path, handler] : kept.routes) routes_[path] = {&kept, &handler};
  for (const StateSection& s : kept.sections) {
    sections_[s.name] = {&kept, &s};
    tabs_[s.tab] = {&kept, &s};
  }
}

const ActionHandler* Subsystems::action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second.item;
}

const RouteHandler* Subsystems::route(const std::string& path) const {
  auto it = routes_.find(path);
  return it == routes_.end() ? nullptr : it->second.item;
}

const StateSection* Subsystems::sectionForTab(std::string_view tab) const {
  auto it = tabs_.find(std::string(tab));
  return it == tabs_.end() ? nullptr : it->second.item;
}

std::vector<const TickStep*> Subsystems::dueTickSteps(MonoTime now) {
  std::vector<const TickStep*> due;
  for (const Registration& r : all_) {
    for (const TickStep& step : r.tickSteps) {
      auto last = lastRun_.find(&step);
      // A step never seen runs at once. With a period of 1000 ms and a last run at 5000, now =
      // 5600 skips it, and now = 6000 runs it and records 6000.
      if (last != lastRun_.end() && now - last->second < step.period) continue;
      lastRun_[&step] = now;
      due.push_back(&step);
    }
  }
  return due;
}

// Unlike quit steps, an exception from a start step is not caught here: it leaves the later steps
// unrun and reaches the caller.
void Subsystems::runStartSteps() const {
  for (const Registration& r : all_)
    for (const auto& step : r.startSteps)
      if (step) step();
}

void Subsystems::runQuitSteps() const {
  for (const Registration& r : all_)
    for (const auto& step : r.quitSteps) {
      try {
        if (step) step();
      } catch (...) {
        // One failing quit step must not keep the others from running.
      }
    }
}

size_t Subsystems::size() const { return all_.size(); }

Subsystems& subsystems() {
  static Subsystems* all = new Subsystems;  // never destroyed: tasks may read it at exit
  return *all;
}

}  // namespace util
