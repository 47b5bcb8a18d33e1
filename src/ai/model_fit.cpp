/*
 * Turns a model's name, file size and quantisation into memory estimates and a verdict for the
 * machine. The size and quantisation are read from the name, with cheap character checks before
 * each regular expression. The bits per weight give a parameter estimate when the name holds no
 * count. The weights, cache and fixed overhead add up to a need, which picks a context length and
 * is weighed against the largest adapter's VRAM and the RAM.
 */
#include "ai/model_fit.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "os/basics.h"

namespace ai {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool begins(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// A decimal number filling the whole text (after trimming); none for anything else.
bool parseDecimal(std::string_view text, double& out) {
  // The character filter turns away spaces, "inf", "nan" and hex before stod, and the used count
  // turns away a partial read: "1e" reads only "1", so it fails.
  std::string t(text);
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e'))
      return false;
  try {
    size_t used = 0;
    double v = std::stod(t, &used);
    if (used != t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

const std::regex& paramPattern() {
  // A number not preceded by a digit or dot, then b or B not followed by a letter: "qwen2.5-7B"
  // gives 7, since 2.5 is followed by "-", and "7bit" gives nothing.
  static const std::regex re("(?:^|[^0-9.])([0-9]+(?:\\.[0-9]+)?)[bB](?:[^a-zA-Z]|$)");
  return re;
}

const std::regex& quantPattern() {
  // With icase the class also takes lower case, so "model.q4_k_m" yields "q4_k_m", which the
  // caller upper-cases.
  static const std::regex re("(I?Q[0-9]_[A-Z0-9_]+|I?Q[0-9]|BF16|F16|F32)",
                             std::regex::ECMAScript | std::regex::icase);
  return re;
}

// Quick checks of what each pattern cannot do without, so that the many names that hold no
// size or quantisation skip the slow pattern search.
bool mayHoldParams(const std::string& name) {
  // Every match needs a digit directly before b or B, so a name without that pair cannot match.
  for (size_t i = 0; i + 1 < name.size(); ++i)
    if (name[i] >= '0' && name[i] <= '9' && (name[i + 1] == 'b' || name[i + 1] == 'B')) return true;
  return false;
}

bool mayHoldQuant(const std::string& name) {
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    const char c = name[i];
    if ((c == 'q' || c == 'Q') && name[i + 1] >= '0' && name[i + 1] <= '9') return true;
    if ((c == 'f' || c == 'F') && i + 2 < name.size() &&
        ((name[i + 1] == '1' && name[i + 2] == '6') || (name[i + 1] == '3' && name[i + 2] == '2')))
      return true;
  }
  return false;
}

}  // namespace

void to_json(util::json& j, const Verdict& v) {
  j = util::json{{"key", v.key}, {"label", v.label}, {"help", v.help}};
}

// An empty quantisation counts as Q4, and anything unrecognised gets Q4's 4.85; F16 is searched
// anywhere in the text, so "BF16" gives 16.
double bitsPerWeight(std::string_view quant) {
  std::string q = upper(quant);
  if (q.empty()) q = "Q4";
  if (begins(q, "Q2") || begins(q, "IQ2")) return 3;
  if (begins(q, "Q3") || begins(q, "IQ3")) return 3.9;
  if (begins(q, "Q4") || begins(q, "IQ4")) return 4.85;
  if (begins(q, "Q5")) return 5.7;
  if (begins(q, "Q6")) return 6.6;
  if (begins(q, "Q8")) return 8.5;
  if (q.find("F16") != std::string::npos) return 16;
  if (q.find("F32") != std::string::npos) return 32;
  return 4.85;
}

// Parameter counts below 0.5 billion count as 0.5. For ctx 8192 and 8 B parameters: 8192 × 0.125 ×
// (8 × 0.125)^0.6 ÷ 1024 = 1 GB, or 0.5 when small.
double kvCacheGB(int ctx, bool small, double paramsB) {
  double p = std::max(paramsB, 0.5);
  double gb = double(ctx) * (0.125 * std::pow(p * 0.125, 0.6)) * 0.0009765625;
  return small ? gb / 2 : gb;
}

// Every length up to maxCtx is tried and the last that fits is kept. With weights of 4.5 GB, 8 B
// parameters and a budget of 7: 4096 needs 5.6 and 8192 needs 6.1, so both fit, but 16384 needs
// 7.1, so the result is 8192.
int bestContext(bool small, int maxCtx, double weightsGB, double paramsB, double budgetGB) {
  int best = 0;
  for (int c : kContextLengths) {
    if (c > maxCtx) break;
    if (budgetGB >= weightsGB + kvCacheGB(c, small, paramsB) + kModelOverheadGB) best = c;
  }
  return best;
}

// "7b" gives 7, " 500M " gives 0.5, a bare "13" gives 13, and anything unparseable gives 0.
double parseParams(std::string_view text) {
  std::string t = upper(trim(text));
  double v = 0;
  if (!t.empty() && t.back() == 'B') {
    return parseDecimal(std::string_view(t).substr(0, t.size() - 1), v) ? v : 0;
  }
  if (!t.empty() && t.back() == 'M') {
    return parseDecimal(std::string_view(t).substr(0, t.size() - 1), v) ? v / 1000 : 0;
  }
  return parseDecimal(t, v) ? v : 0;
}

double paramsFromName(const std::string& name) {
  std::smatch m;
  if (!mayHoldParams(name) || !std::regex_search(name, m, paramPattern())) return 0;
  double v = 0;
  return parseDecimal(m[1].str(), v) ? v : 0;
}

// When several parts of the name match, the last one is kept.
std::string quantFromName(const std::string& name) {
  std::string last;
  if (!mayHoldQuant(name)) return last;
  for (auto it = std::sregex_iterator(name.begin(), name.end(), quantPattern());
       it != std::sregex_iterator(); ++it)
    last = (*it)[0].str();
  return upper(last);
}

const monitor::GPUInfo* largestAdapter(const monitor::Hardware& hw) {
  const monitor::GPUInfo* best = nullptr;
  for (const auto& g : hw.GPUs)
    if (!best || g.DedicatedBytes > best->DedicatedBytes) best = &g;
  return best;
}

// The statics are built on the first call. Without a dedicated adapter, the need must stay within
// 70 % of RAM. Otherwise, with 12 GiB VRAM and 32 GiB RAM, a need of 11 GB runs on the GPU (limit
// 11.4) and 14 GB runs partly on the CPU (limit 25.6).
Verdict verdictFor(double needGB, const monitor::Hardware& hw) {
  static const Verdict gpu{
      "gpu", "Runs fully on GPU",
      "The whole model fits in the graphics card's memory (VRAM), so it runs at full speed."};
  static const Verdict partial{
      "partial", "Partly on CPU",
      "It fits in the PC's memory but not all of it in VRAM, so part runs on the CPU and it's "
      "slower. A smaller or more compressed (Q4) version helps."};
  static const Verdict cpu{
      "cpu", "Fits in RAM (CPU)",
      "There's no graphics card with its own memory, so it runs on the CPU and built-in "
      "graphics; it fits in memory with room to spare."};
  static const Verdict tooBig{
      "toobig", "Too big",
      std::string("It needs more memory than the PC has free for it, so ") + os::terms().system +
          " would swap to disk and it would be very slow. Use a smaller or more compressed (Q4) "
          "version."};
  const double ram = double(hw.RAMBytes) / kGiB;
  const monitor::GPUInfo* g = largestAdapter(hw);
  if (!g || g->Integrated) return needGB <= 0.7 * ram ? cpu : tooBig;
  const double vram = double(g->DedicatedBytes) / kGiB;
  if (needGB <= 0.95 * vram) return gpu;
  if (needGB <= 0.8 * ram) return partial;
  return tooBig;
}

// Weight bytes × 8 ÷ bits per weight: 4.85e9 bytes at Q4 give 8 billion; negative sizes count as
// 0.
double paramsOrEstimate(double paramsB, int64_t bytes, std::string_view quant) {
  if (paramsB != 0) return paramsB;
  return double(std::max<int64_t>(bytes, 0)) * 8 / bitsPerWeight(quant) / 1e9;
}

double memoryNeedGB(int64_t bytes, int ctx, bool small, double paramsB) {
  return double(std::max<int64_t>(bytes, 0)) / kGiB + kvCacheGB(ctx, small, paramsB) +
         kModelOverheadGB;
}

}  // namespace ai
