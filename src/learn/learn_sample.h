#pragma once
// One busy sample of the boosted target a tick: what it works on, and its peaks.
#include <string>

namespace learn {

// Counts the sample (processor and graphics load in percent) for the application key;
// a resting target counts nothing. Counted but not saved: the next save takes it.
void learnSample(const std::string& key, const std::string& name, double cpu, double gpu);

}  // namespace learn
