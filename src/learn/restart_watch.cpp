/*
 * Runs one watch over a system start-up. start decides from the uptime and the saved last boot
 * whether to watch. update, once a tick, adds up each process's processor use, calms the start-up
 * apps learned earlier and decides when the machine is ready. Both work under mu_ and gather log
 * lines in logLater_, writing them only after the lock is released. finish gives the calmed
 * processes back, saves the busy apps and a restart record, and ends the watch.
 */
#include "learn/restart_watch.h"

#include <algorithm>
#include <set>

#include "settings/settings_store.h"
#include "util/strings.h"

namespace learn {

namespace {

double seconds(util::MonoTime::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string restartDate(const util::LocalTime& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The month is clamped so any value indexes kMonths; month 12, day 17, hour 18, minute 5 give
  // "Dec 17, 6:05 PM".
  const int month = std::clamp(t.month, 1, 12);
  const int h12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return util::format("%s %d, %d:%02d %s", kMonths[month - 1], t.day, h12, t.minute,
                      t.hour < 12 ? "AM" : "PM");
}

RestartWatch::RestartWatch(RestartWatchSetup setup)
    : clock_(setup.clock),
      calmingOwner_(std::move(setup.calming)),
      calming_(*calmingOwner_),
      names_(setup.names),
      log_(std::move(setup.log)),
      join_(std::move(setup.joinNames)),
      isService_(std::move(setup.isService)),
      system_(std::move(setup.systemName)) {}

bool RestartWatch::start(util::Millis uptime) {
  std::vector<LogLine> lines;
  bool started = false;
  {
    std::lock_guard lock(mu_);
    started = startLocked(uptime);
    // The swap takes the pending lines and leaves logLater_ empty for the next step.
    lines.swap(logLater_);
  }
  emit(lines);
  return started;
}

void RestartWatch::update(const RestartTick& t) {
  std::vector<LogLine> lines;
  {
    std::lock_guard lock(mu_);
    updateLocked(t);
    lines.swap(logLater_);
  }
  emit(lines);
}

void RestartWatch::emit(const std::vector<LogLine>& lines) {
  if (!log_) return;
  for (const auto& [icon, text] : lines) log_(icon, text);
}

bool RestartWatch::startLocked(util::Millis uptime) {
  // A second start returns false and changes nothing.
  if (started_) return false;
  struct Wanted {
    bool on = false;
    int64_t lastBoot = 0;
  };
  const Wanted w = app::settingsStore().read([](const app::Settings& s) {
    return Wanted{s.LearnRestarts, s.LastBoot};
  });
  // A negative uptime or one above 11 minutes starts no watch.
  if (!w.on || uptime > kWatchMaxUptime || uptime.count() < 0) return false;
  const util::MonoTime bootTime = clock_.monotonic() - uptime;
  const int64_t bootUnix = util::unixSeconds(clock_.now() - uptime);
  // The program started again within the same start-up: it was watched already.
  const int64_t sameWithin = std::chrono::duration_cast<std::chrono::seconds>(kSameBoot).count();
  // Checked both ways, so a boot within 2 minutes either side of the saved one is the same
  // start-up: saved 1000 and now 1090 differ by 90 < 120. A saved 0 counts as none.
  if (w.lastBoot != 0 && bootUnix - w.lastBoot < sameWithin && w.lastBoot - bootUnix < sameWithin)
    return false;
  // The boot is saved before the watch begins, so a second program start in this start-up is
  // refused.
  app::withSettings([&](app::Settings& s) { s.LastBoot = bootUnix; });
  started_ = true;
  bootTime_ = bootTime;
  const size_t known = knownStartupApps(names_).size();
  if (known == 0) {
    logLater_.emplace_back("brain",
                           system_ + " just started – learning what slows this PC down at startup");
  } else {
    logLater_.emplace_back(
        "brain", util::format("%s just started – calming %d startup app%s it learned slow this "
                              "PC down",
                              system_.c_str(), int(known), util::plural(long(known))));
  }
  publishView();
  return true;
}

RestartWatch::Known& RestartWatch::knownProcess(const monitor::Proc& p) {
  auto it = processes_.find(p.PID);
  // A cached entry is reused only when the creation time matches. Otherwise the pid was reused,
  // and a fresh entry replaces the old one, its pointers and known flag included.
  if (it != processes_.end() && it->second.createTime == p.CreateTime) return it->second;
  Known k;
  k.createTime = p.CreateTime;
  k.lower = util::lower(p.Name);
  k.alias = startupAlias(names_, k.lower);
  // isService is asked only here, so once per pid and creation time.
  k.left = startupSkip(names_, k.lower) || (isService_ && isService_(p.PID, p.CreateTime));
  return processes_[p.PID] = std::move(k);
}

void RestartWatch::updateLocked(const RestartTick& t) {
  if (!started_ || done_) return;
  const util::MonoTime now = clock_.monotonic();
  // dt weights each sample by the real gap: a first tick, a zero gap or one over 5 s counts as 1
  // s. E.g. 40% over a 2 s gap adds 80 percent-seconds.
  double dt = 1;
  if (lastTick_) {
    const double gap = seconds(now - *lastTick_);
    if (gap > 0 && gap <= 5) dt = gap;
  }
  lastTick_ = now;

  // The application in front, by the name it is known under.
  std::optional<std::string> front;
  if (t.foregroundPID != 0) {
    for (const auto& p : t.procs) {
      if (p.PID != t.foregroundPID) continue;
      front = knownProcess(p).alias;
      break;
    }
  }

  std::map<std::string, std::string> known = knownStartupApps(names_);
  // knownVersion_ changes only when the list does, letting each Known refresh its flag lazily
  // instead of doing a lookup per process per tick.
  if (known != lastKnown_) {
    lastKnown_ = std::move(known);
    ++knownVersion_;
  }
  // Calming stops for good after endStartupCalm, pauses while a boost runs, and needs at least one
  // known start-up app.
  const bool mayCalm = !calmOff_ && !t.boostActive && !lastKnown_.empty();
  for (const auto& p : t.procs) {
    // Pid 0, the program itself and other sessions' processes are neither measured nor calmed.
    if (p.PID == 0 || p.PID == t.ownPID || p.Session != t.session) continue;
    Known& k = knownProcess(p);
    if (k.left) continue;
    if (p.CPU >= kCountedCPU) {
      if (!k.cpu) {
        // The map nodes are created once per name and keep their addresses, so later ticks add
        // through the pointers.
        k.cpu = &cpu_[k.lower];
        k.seenName = &seenNames_[k.lower];
      }
      *k.cpu += p.CPU * dt;
      if (*k.seenName != p.Name) *k.seenName = p.Name;
    }
    // The foreground app is still measured above, but not calmed.
    if (!mayCalm || (front && *front == k.alias)) continue;
    if (k.knownAt != knownVersion_) {
      k.known = lastKnown_.count(k.lower) > 0;
      k.knownAt = knownVersion_;
    }
    if (!k.known) continue;
    if (auto c = calmed_.find(p.PID); c != calmed_.end()) continue;
    const std::optional<uint32_t> before = calming_.getPriority(p.PID, p.CreateTime);
    // A process with no readable priority, or a high or realtime one, is left as it is.
    if (!before || calming_.isRaised(*before)) continue;
    if (!calming_.setPriority(p.PID, os::kPriorityBelowNormal, os::Efficiency::On, p.CreateTime))
      continue;
    // Only a successful change is recorded, with the priority before it so it can be given back.
    calmed_[p.PID] = CalmedProcess{p.PID, p.CreateTime, p.Name, *before};
  }

  // An application the user brings to the front is never held back.
  if (front) {
    for (auto it = calmed_.begin(); it != calmed_.end();) {
      const CalmedProcess& c = it->second;
      if (startupAlias(names_, util::lower(c.name)) != *front) {
        ++it;
        continue;
      }
      // Names the process by its creation time: a pid now used by another is left alone.
      calming_.setPriority(c.pid, c.priority, os::Efficiency::Default, c.createTime);
      it = calmed_.erase(it);
    }
  }

  // calmSince_ marks the start of the current stretch below 25%; any tick at or above it starts
  // the stretch over.
  if (t.systemCPU < kCalmBelowCPU) {
    if (!calmSince_) calmSince_ = now;
  } else {
    calmSince_.reset();
  }

  const auto sinceBoot = now - bootTime_;
  // Quiet from 20 s after boot is ready at the tick at 50 s (30 s quiet, over 45 s since boot),
  // and readySec is 20, when the quiet began. At the 12-minute limit, readySec is the current time
  // since boot instead.
  const bool ready = calmSince_ && now - *calmSince_ >= kCalmFor && sinceBoot > kReadyNotBefore;
  if (ready || sinceBoot >= kWatchLimit) {
    const util::MonoTime readyAt = ready ? *calmSince_ : now;
    finish(lastKnown_, seconds(readyAt - bootTime_));
  }
  publishView();
}

void RestartWatch::finish(const std::map<std::string, std::string>& known, double readySec) {
  // Display names of everything still calmed are noted before restoreAll empties the map;
  // processes given back earlier are not noted.
  std::set<std::string> noted;
  for (const auto& [pid, c] : calmed_) noted.insert(friendlyStartupName(names_, c.name));
  calming_.restoreAll(calmed_);
  calmed_.clear();
  // done_ stops later updates; cpu_ and seenNames_ stay for the save below.
  done_ = true;
  processes_.clear();

  std::vector<std::pair<std::string, double>> busy;
  // Only names with at least 60 percent-seconds are saved, at most 8, busiest first; ties stay in
  // name order because cpu_ is an ordered map.
  for (const auto& [name, amount] : cpu_)
    if (amount >= kBusyPercentSeconds) busy.emplace_back(name, amount);
  std::stable_sort(busy.begin(), busy.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  if (busy.size() > kBusyKept) busy.resize(kBusyKept);
  std::vector<std::string> busyNames;
  for (const auto& [name, amount] : busy)
    busyNames.push_back(friendlyStartupName(names_, seenNames_[name]));

  std::vector<std::string> calmedNames;
  // The record names only start-up apps known at this step that were still calmed here; sort and
  // unique then drop duplicate display names.
  for (const auto& [key, name] : known) {
    const std::string shown = friendlyStartupName(names_, name);
    if (noted.count(shown)) calmedNames.push_back(shown);
  }
  std::sort(calmedNames.begin(), calmedNames.end());
  calmedNames.erase(std::unique(calmedNames.begin(), calmedNames.end()), calmedNames.end());

  const std::string date = restartDate(clock_.localNow());
  app::withSettings([&](app::Settings& s) {
    if (!s.StartupApps) s.StartupApps.emplace();
    for (const auto& [name, amount] : busy) {
      // CPUSec is overwritten with this start-up's amount while Seen counts start-ups; the stored
      // name is set once.
      app::StartupApp& entry = (*s.StartupApps)[name];
      if (entry.Name.empty()) entry.Name = seenNames_[name];
      entry.Seen++;
      entry.CPUSec = amount;
    }
    s.RestartCount++;
    if (!s.Restarts) s.Restarts.emplace();
    s.Restarts->push_back(app::RestartRecord{date, readySec, calmedNames, busyNames});
    // Only the newest 12 records are kept.
    if (s.Restarts->size() > kRecordsKept)
      s.Restarts->erase(s.Restarts->begin(), s.Restarts->end() - kRecordsKept);
  });

  std::string text = util::format("This PC was ready %s after %s started",
                                  fmtDuration(readySec).c_str(), system_.c_str());
  if (!calmedNames.empty()) {
    text += " – calmed ";
    // Without a join callback, only the first name is logged.
    text += join_ ? join_(calmedNames, kNamesInLog) : calmedNames.front();
    text += " while it started";
  }
  logLater_.emplace_back("brain", text);
}

void RestartWatch::endStartupCalm() {
  std::lock_guard lock(mu_);
  calmOff_ = true;
  if (!calmed_.empty()) calming_.restoreAll(calmed_);
  calmed_.clear();
  // publishView runs with mu_ held and then takes viewMu_, so mu_ always comes first.
  publishView();
}

// It shares endStartupCalm, so calming also stays off afterwards.
void RestartWatch::giveBack() { endStartupCalm(); }

bool RestartWatch::running() const {
  std::lock_guard lock(mu_);
  return started_ && !done_;
}

// Runs with mu_ held. The view is built first, and viewMu_ is held only for the assignment, so
// view() waits only that long.
void RestartWatch::publishView() {
  RestartView v;
  v.watching = started_ && !done_;
  v.bootTime = bootTime_;
  std::set<std::string> shown;
  for (const auto& [pid, c] : calmed_) shown.insert(friendlyStartupName(names_, c.name));
  v.calmingNow.assign(shown.begin(), shown.end());
  std::lock_guard lock(viewMu_);
  view_ = std::move(v);
}

RestartView RestartWatch::view() const {
  std::lock_guard lock(viewMu_);
  return view_;
}

std::map<std::string, double> RestartWatch::cpu() const {
  std::lock_guard lock(mu_);
  return cpu_;
}

CalmedMap RestartWatch::calmed() const {
  std::lock_guard lock(mu_);
  return calmed_;
}

bool RestartWatch::calmOff() const {
  std::lock_guard lock(mu_);
  return calmOff_;
}

}  // namespace learn
