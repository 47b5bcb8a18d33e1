/*
 * Checks the updater's SHA-256 and Ed25519 code: digests of known inputs fed in pieces, the
 * standard vectors, and signatures made by the test Signer. Each signature must fail once any part
 * of the signature, message or key changes.
 */
#include "shell/update_crypto.h"

#include <gtest/gtest.h>

#include "shell/update_manifest.h"
#include "unit/shell/update_test_support.h"

namespace {

// The hex must decode to at least 32 bytes, and only the first 32 are kept.
std::array<uint8_t, 32> key32(const std::string& hex) {
  const auto b = shell::decodeHex(hex);
  std::array<uint8_t, 32> k{};
  for (size_t i = 0; i < 32; ++i) k[i] = (*b)[i];
  return k;
}

TEST(UpdateSha256, KnownDigestsInAnyPieces) {
  shell::Sha256 empty;
  EXPECT_EQ(empty.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  shell::Sha256 abc;
  abc.add("a", 1);
  abc.add("bc", 2);
  EXPECT_EQ(abc.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // One million "a", fed in uneven pieces.
  shell::Sha256 million;
  // 997 divides neither 1,000,000 nor the 64-byte block, so pieces straddle block edges: 1003 full
  // pieces, then 9 bytes.
  const std::string chunk(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    const size_t n = left < chunk.size() ? left : chunk.size();
    million.add(chunk.data(), n);
    left -= n;
  }
  EXPECT_EQ(million.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// RFC 8032's first two test vectors.
TEST(UpdateEd25519, VerifiesTheStandardVectors) {
  const auto sig1 = shell::decodeSignature(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
      "b46bd25bf5f0595bbe24655141438e7a100b");
  const auto key1 = key32("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  ASSERT_TRUE(sig1);
  // The first vector's message is empty, and a single added byte must already fail.
  EXPECT_TRUE(shell::verifyEd25519("", *sig1, key1));
  EXPECT_FALSE(shell::verifyEd25519("x", *sig1, key1));

  const auto sig2 = shell::decodeSignature(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
      "1d8c387b2eaeb4302aeeb00d291612bb0c00");
  const auto key2 = key32("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  ASSERT_TRUE(sig2);
  EXPECT_TRUE(shell::verifyEd25519("\x72", *sig2, key2));
  // Each signature verifies only with its own key and its own message.
  EXPECT_FALSE(shell::verifyEd25519("\x72", *sig2, key1));
  EXPECT_FALSE(shell::verifyEd25519("\x72", *sig1, key2));
}

TEST(UpdateEd25519, RefusesAnyChangedByte) {
  updtest::Signer signer;
  const std::string message = R"({"linux-x86_64":{"version":"3.72"}})";
  const auto sig = shell::decodeSignature(signer.signHex(message));
  const auto key = key32(signer.publicHex());
  ASSERT_TRUE(sig);
  ASSERT_TRUE(shell::verifyEd25519(message, *sig, key));
  // Flips the low bit of bytes 0, 9, 18 and so on up to 63. These eight bytes cover both 32-byte
  // halves of the signature.
  for (size_t i = 0; i < 64; i += 9) {
    auto bad = *sig;
    bad[i] ^= 0x01;
    EXPECT_FALSE(shell::verifyEd25519(message, bad, key)) << "signature byte " << i;
  }
  std::string changed = message;
  // One character of the signed text changes, so the signature must no longer fit.
  changed[20] = '4';
  EXPECT_FALSE(shell::verifyEd25519(changed, *sig, key));
  updtest::Signer other;
  EXPECT_FALSE(shell::verifyEd25519(message, *sig, key32(other.publicHex())));
}

}  // namespace
