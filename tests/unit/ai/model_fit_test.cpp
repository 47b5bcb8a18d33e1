/*
 * Tests the model-fit arithmetic. It covers bits per weight from a quantisation label, the
 * key-value cache size and the longest context within a memory budget. It covers parameter counts
 * parsed from text and file names. It also covers the verdict that weighs a model's need against
 * the largest adapter's memory or the PC's RAM.
 */
#include "ai/model_fit.h"

#include <gtest/gtest.h>

#include "os/basics.h"

namespace {

using ai::kGiB;

monitor::GPUInfo adapter(double dedicatedGB, bool integrated, const char* name = "card") {
  monitor::GPUInfo g;
  g.Name = name;
  // Sizes are given in GiB and turned into bytes, so 8 means 8 × 2^30 bytes.
  g.DedicatedBytes = uint64_t(dedicatedGB * kGiB);
  g.Integrated = integrated;
  return g;
}

monitor::Hardware machine(double ramGB, std::vector<monitor::GPUInfo> gpus) {
  monitor::Hardware h;
  h.RAMBytes = uint64_t(ramGB * kGiB);
  h.GPUs = std::move(gpus);
  return h;
}

TEST(BitsPerWeight, FirstMatchingFamilyWins) {
  struct Case {
    const char* quant;
    double bits;
  } cases[] = {
      {"", 4.85},       {"q2_k", 3},       {"IQ2_XS", 3},   {"iq3_xxs", 3.9}, {"Q3_K_M", 3.9},
      {"Q4_K_M", 4.85}, {"IQ4_NL", 4.85},  {"Q5_K_S", 5.7}, {"q6_k", 6.6},    {"Q8_0", 8.5},
      {"F16", 16},      {"BF16", 16},      {"f32", 32},     {"IQ5_K", 4.85},  {"IQ6", 4.85},
      {"IQ8_X", 4.85},  {"mystery", 4.85},
  };
  // Labels match whatever their case. IQ5, IQ6, IQ8 and unknown labels fall back to the same 4.85
  // as the empty label.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ai::bitsPerWeight(c.quant), c.bits) << c.quant;
}

TEST(KvCache, EightBillionParametersNeedAnEighthGigabytePerThousandTokens) {
  // Worked: 8 billion parameters at 4096 tokens need 0.5 GB, and the true flag halves that to
  // 0.25. At 32768 tokens it is eight times 0.25, so the size grows in step with the tokens.
  EXPECT_NEAR(ai::kvCacheGB(4096, false, 8), 0.5, 1e-9);
  EXPECT_NEAR(ai::kvCacheGB(4096, true, 8), 0.25, 1e-9);
  EXPECT_NEAR(ai::kvCacheGB(32768, true, 8), 2.0, 1e-9);
  // Below half a billion parameters counts as half a billion.
  EXPECT_DOUBLE_EQ(ai::kvCacheGB(8192, false, 0.1), ai::kvCacheGB(8192, false, 0.5));
  EXPECT_GT(ai::kvCacheGB(8192, false, 0.6), ai::kvCacheGB(8192, false, 0.5));
  EXPECT_GT(ai::kvCacheGB(8192, false, 70), ai::kvCacheGB(8192, false, 8));
}

TEST(BestContext, LongestContextWithinTheBudget) {
  struct Case {
    bool small;
    int maxCtx;
    double weights, params, budget;
    int want;
  } cases[] = {
      // 5.43, 5.68, 6.18, 7.18 GB for 4096..32768: all fit 7.6 GB.
      {true, 32768, 4.58, 8, 7.6, 32768},
      {true, 131072, 4.58, 8, 7.6, 32768},
      {true, 16384, 4.58, 8, 7.6, 16384},
      {true, 32768, 4.58, 8, 7.17, 16384},
      {true, 32768, 8.4, 14, 11.4, 16384},
      {true, 4095, 1, 1, 1000, 0},   // nothing allowed, however much memory
      {false, 32768, 10, 8, 5, 0},   // the weights alone are over the budget
      {true, 131072, 1, 1, 1000, 131072},
  };
  // The rows show contexts rising in doubles from 4096 up to maxCtx. A 7.17 GB budget falls just
  // under the 7.18 GB of 32768 and gives 16384, and a maxCtx below 4096 gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(ai::bestContext(c.small, c.maxCtx, c.weights, c.params, c.budget), c.want)
        << c.weights << " GB under " << c.budget << " GB, max " << c.maxCtx;
  // The budget's edge is included: a need exactly equal to it fits.
  double need = 4.0 + ai::kvCacheGB(8192, true, 8) + ai::kModelOverheadGB;
  // The need is summed from the same parts bestContext adds: weights, cache and kModelOverheadGB.
  // So 8192 comes back only if the comparison includes equality.
  EXPECT_EQ(ai::bestContext(true, 8192, 4.0, 8, need), 8192);
}

TEST(ParseParams, NumberWithOptionalUnit) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"", 0},       {"1.5B", 1.5}, {" 7.6b ", 7.6}, {"500M", 0.5}, {"135M", 0.135},
      {"70", 70},    {"B", 0},      {"abcB", 0},     {"7.6 billion", 0}, {"1e3B", 1000},
      {"nanB", 0},   {"infB", 0},
  };
  // The rows show that M divides by a thousand (500M is 0.5) and a bare number counts as billions.
  // Surrounding spaces are allowed, but a trailing word or a non-finite number gives 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ai::parseParams(c.text), c.want) << c.text;
}

TEST(NameParsing, ParametersAndQuantisationFromFileNames) {
  struct Case {
    const char* name;
    double params;
    const char* quant;
  } cases[] = {
      {"Meta-Llama-3.1-8B-Instruct-q4_k_m", 8, "Q4_K_M"},
      {"qwen2.5-7b-instruct-Q5_K_M", 7, "Q5_K_M"},
      {"7B", 7, ""},
      {"model-1.5b", 1.5, ""},
      {"mistral-7bx-q8_0", 0, "Q8_0"},       // a letter follows the b
      {"gemma.7b", 0, ""},                     // the number follows a point directly
      {"phi-3.8B_Q4_K_M-f16", 3.8, "F16"},     // the later of two labels
      {"Mixtral-8x7B-IQ3_XXS", 7, "IQ3_XXS"},
      {"plain", 0, ""},
      {"tiny-bf16", 0, "BF16"},
      {"m1", 0, ""},                           // digits, but neither a size nor a label
      {"f16", 0, "F16"},                       // labels and sizes at either end of the name
      {"x-F32", 0, "F32"},
      {"model-q4", 0, "Q4"},
      {"9b", 9, ""},
      {"modelQ", 0, ""},
      {"f1-f3-q-b", 0, ""},
  };
  // A size counts only as a number followed by b at a word edge and not straight after a point.
  // When two labels appear, the later one wins, as F16 does over Q4_K_M.
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ai::paramsFromName(c.name), c.params) << c.name;
    EXPECT_EQ(ai::quantFromName(c.name), c.quant) << c.name;
  }
}

TEST(Verdict, JudgedOnTheLargestAdapterOrOnMemory) {
  const auto card8 = adapter(8, false);
  const double edge = 0.95 * 8;
  struct Case {
    const char* what;
    double need;
    monitor::Hardware hw;
    const char* key;
  } cases[] = {
      {"fits the card exactly", edge, machine(32, {card8}), "gpu"},
      {"just over the card", edge + 0.01, machine(32, {card8}), "partial"},
      {"memory edge", 0.8 * 32, machine(32, {card8}), "partial"},
      {"over memory", 0.8 * 32 + 0.01, machine(32, {card8}), "toobig"},
      {"no adapter, fits", 0.7 * 16, machine(16, {}), "cpu"},
      {"no adapter, too big", 0.7 * 16 + 0.01, machine(16, {}), "toobig"},
      {"built-in adapter with the most memory", 3, machine(16, {adapter(2, true), adapter(1, false)}),
       "cpu"},
      {"the larger adapter counts", 5, machine(16, {adapter(1, false), adapter(6, false)}), "gpu"},
      {"first on a tie", 5, machine(16, {adapter(6, true), adapter(6, false)}), "cpu"},
  };
  // The rows give the thresholds: gpu up to 95 % of the largest adapter, partial up to 80 % of
  // RAM, cpu up to 70 % of RAM, toobig beyond. The largest adapter is picked before its kind is
  // looked at, so a built-in one with the most memory, or first on a tie, sends the judgement to
  // RAM.
  for (const auto& c : cases) EXPECT_EQ(ai::verdictFor(c.need, c.hw).key, c.key) << c.what;

  auto v = ai::verdictFor(100, machine(16, {}));
  EXPECT_EQ(v.label, "Too big");
  EXPECT_EQ(v.help, std::string("It needs more memory than the PC has free for it, so ") +
                        os::terms().system +
                        " would swap to disk and it would be very slow. Use a smaller or more "
                        "compressed (Q4) version.");
  // A verdict converts to json with the same key, label and help fields.
  util::json j = ai::verdictFor(1, machine(16, {card8}));
  EXPECT_EQ(j["key"], "gpu");
  EXPECT_EQ(j["label"], "Runs fully on GPU");
  EXPECT_EQ(j["help"],
            "The whole model fits in the graphics card's memory (VRAM), so it runs at full speed.");
  EXPECT_EQ(ai::verdictFor(1, machine(16, {})).label, "Fits in RAM (CPU)");
  EXPECT_EQ(ai::verdictFor(10, machine(16, {card8})).label, "Partly on CPU");
}

TEST(ParamsEstimate, FromTheSizeWhenThereIsNoCount) {
  // With no count, parameters come from bytes × 8 / bits per weight / 1e9: 4.92e9 bytes at the
  // default 4.85 bits gives about 8.1 billion.
  EXPECT_NEAR(ai::paramsOrEstimate(0, 4920000000, ""), 8.1, 0.02);
  EXPECT_NEAR(ai::paramsOrEstimate(0, 4920000000, "Q8_0"), 4.92e9 * 8 / 8.5 / 1e9, 1e-9);
  EXPECT_DOUBLE_EQ(ai::paramsOrEstimate(7.6, 4920000000, ""), 7.6);
  // A negative size gives 0, not a negative estimate.
  EXPECT_DOUBLE_EQ(ai::paramsOrEstimate(0, -5, ""), 0);  // a lying size is not negative
}

}  // namespace
