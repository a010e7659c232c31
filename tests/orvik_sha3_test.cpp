// SPDX-License-Identifier: MIT
// SHA-3 and SHAKE: the standard vectors and messages at the edges of the
// block, in one update and streamed in pieces; SHAKE's output of many
// lengths, longer than a block included; and every permutation function
// through the whole sponge, the accelerated ones also against the
// portable one on random states. The descriptors' common behaviour
// (truncation, reuse after digest, every split point) is tested with all
// of the list in orvik_hash_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "block_impl_param.hpp"
#include "hash_support.hpp"
#include "orvik/hash.hpp"
#include "orvik/keccak.hpp"
#include "orvik/sha3.hpp"

namespace {

// The messages of the edge table: byte i is i % 251.
std::string pattern(size_t n) {
  // The size is fixed here, so the loop below only overwrites bytes. For n = 0 the result is empty
  // and the loop does not run.
  std::string s(n, '\0');
  // 251 is prime and divides none of the rates, so neighbouring blocks of a message differ and a
  // block that is skipped, repeated or swapped changes the digest. With a rate of 136, the second
  // block starts with byte 136 and the third with 272 % 251 = 21.
  for (size_t i = 0; i < n; i++) s[i] = char(i % 251);
  return s;
}

// Each function of the sponge: its descriptor, rate and padding byte.
struct sponge_function {
  // Also the key of a row: function_of compares this address, not the name.
  const orvik_hash *hash;
  // Bytes of the 200-byte state that take input or give output per permutation. For the SHA-3 rows
  // it is 200 less twice the digest size, as in 200 - 2 * 28 = 144.
  unsigned rate;
  // The byte added right after the message. It separates the two families: SHA3-256 and SHAKE256
  // share the rate 136 and differ in this byte, 0x06 against 0x1f.
  uint8_t padding;
};

// The order matters: the Descriptors test pairs row i with entry i of its own lists of names and
// digest sizes, so a row added or moved here has to be added or moved there too.
const sponge_function functions[] = {
    {&orvik_sha3_224, 144, 0x06}, {&orvik_sha3_256, 136, 0x06}, {&orvik_sha3_384, 104, 0x06},
    {&orvik_sha3_512, 72, 0x06},  {&orvik_shake128, 168, 0x1f}, {&orvik_shake256, 136, 0x1f},
};

// Finds the rate and padding for a table row that names only its descriptor. The reference points
// into the static table, so callers may keep it or take its address, as ShakeOutputLengths does.
const sponge_function &function_of(const orvik_hash *hash) {
  for (const auto &f : functions)
    if (f.hash == hash) return f;
  // Reached when a vector or edge row names a descriptor that has no row in the functions table.
  // There is no row to return a reference to, so the whole test program stops.
  std::abort();
}

// These four messages stand before the vectors table because its rows hold their addresses.
const std::string empty;
// Also the message behind the two 500-byte SHAKE outputs below, which is why OutputOfAnyLength
// passes a length of 3.
const std::string abc = "abc";
const std::string a3_200(200, '\xa3');  // the 1600-bit message of the standard's examples
// Many blocks and then a partial one: at a rate of 136 it is 7352 whole blocks and 128 bytes.
// StandardVectors recognises this message by its address to run it a second time in pieces.
const std::string million_a(1000000, 'a');

// One known answer: a function, a message shared between rows, and the digest.
struct vector_case {
  const orvik_hash *hash;
  // A pointer, so that the rows share one copy of the million bytes and a test can tell which
  // message it has by comparing addresses.
  const std::string *message;
  // Compared as text with the output of hex(), two digits a byte, so its length has to be twice
  // the descriptor's digest size.
  const char *expected;
};

// SHAKE's rows are its descriptor's digest: 32 and 64 bytes of output.
const vector_case vectors[] = {
    {&orvik_sha3_224, &empty, "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
    {&orvik_sha3_224, &abc, "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
    {&orvik_sha3_224, &a3_200, "9376816aba503f72f96ce7eb65ac095deee3be4bf9bbc2a1cb7e11e0"},
    {&orvik_sha3_224, &million_a, "d69335b93325192e516a912e6d19a15cb51c6ed5c15243e7a7fd653c"},
    {&orvik_sha3_256, &empty, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
    {&orvik_sha3_256, &abc, "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {&orvik_sha3_256, &a3_200, "79f38adec5c20307a98ef76e8324afbfd46cfd81b22e3973c65fa1bd9de31787"},
    {&orvik_sha3_256, &million_a, "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
    {&orvik_sha3_384, &empty, "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
    {&orvik_sha3_384, &abc, "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
    {&orvik_sha3_384, &a3_200, "1881de2ca7e41ef95dc4732b8f5f002b189cc1e42b74168ed1732649ce1dbcdd76197a31fd55ee989f2d7050dd473e8f"},
    {&orvik_sha3_384, &million_a, "eee9e24d78c1855337983451df97c8ad9eedf256c6334f8e948d252d5e0e76847aa0774ddb90a842190d2c558b4b8340"},
    {&orvik_sha3_512, &empty, "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26"},
    {&orvik_sha3_512, &abc, "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057340b4cf408d5a56592f8274eec53f0"},
    {&orvik_sha3_512, &a3_200, "e76dfad22084a8b1467fcf2ffa58361bec7628edf5f3fdc0e4805dc48caeeca81b7c13c30adf52a3659584739a2df46be589c51ca1a4a8416df6545a1ce8ba00"},
    {&orvik_sha3_512, &million_a, "3c3a876da14034ab60627c077bb98f7e120a2a5370212dffb3385a18d4f38859ed311d0a9d5141ce9cc5c66ee689b266a8aa18ace8282a0e0db596c90b0a7b87"},
    {&orvik_shake128, &empty, "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
    {&orvik_shake128, &abc, "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc8"},
    {&orvik_shake128, &a3_200, "131ab8d2b594946b9c81333f9bb6e0ce75c3b93104fa3469d3917457385da037"},
    {&orvik_shake128, &million_a, "9d222c79c4ff9d092cf6ca86143aa411e369973808ef97093255826c5572ef58"},
    {&orvik_shake256, &empty, "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762fd75dc4ddd8c0f200cb05019d67b592f6fc821c49479ab48640292eacb3b7c4be"},
    {&orvik_shake256, &abc, "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739d5a15bef186a5386c75744c0527e1faa9f8726e462a12a4feb06bd8801e751e4"},
    {&orvik_shake256, &a3_200, "cd8a920ed141aa0407a22d59288652e9d9f1a7ee0c1e7c1ca699424da84a904d2d700caae7396ece96604440577da4f3aa22aeb8857f961c4cd8e06f0ae6610b"},
    {&orvik_shake256, &million_a, "3578a7a4ca9137569cdf76ed617d31bb994fca9c1bbf8b184013de8234dfd13a3fd124d4df76c0a539ee7dd2f6e1ec346124c815d9410e145eb561bcd97b18ab"},
};

// Messages of 0, 1, rate - 1, rate, rate + 1, 2 rate and 2 rate + 1 bytes,
// and a long one, of the pattern above.
struct edge_case {
  const orvik_hash *hash;
  // Only the length is stored; the tests build the message with pattern(length).
  size_t length;
  const char *expected;
};

// The lengths sit where the padding changes shape. At rate - 1, the padding byte and the closing
// 0x80 bit fall into the same last byte, giving 0x06 | 0x80 = 0x86 for SHA-3. At exactly the rate,
// the message fills its block and the padding needs another one. 10007 is prime, so it ends inside
// a block at each rate, for example 73 blocks of 136 and 79 bytes.
const edge_case edges[] = {
    {&orvik_sha3_224, 0, "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
    {&orvik_sha3_224, 1, "bdd5167212d2dc69665f5a8875ab87f23d5ce7849132f56371a19096"},
    {&orvik_sha3_224, 143, "64d0e8a1be3cf30ef6727b30a6e428f7f068d44634c943d277ad8e7f"},
    {&orvik_sha3_224, 144, "5be75e6a08f19913a1d8036c056cc4556b98dc90aeca3f2a0664dedc"},
    {&orvik_sha3_224, 145, "90b861ac1b1598459ad8337afa9933ce2f1a6f972c57daf8fc2737e4"},
    {&orvik_sha3_224, 288, "c31edb82e0debcac85099028f8dda66900e716217b7f30e003d611bc"},
    {&orvik_sha3_224, 289, "94030cc380f90034f5bf5d2e10c7e9d939152a9e5eecf5534af22948"},
    {&orvik_sha3_224, 10007, "48363376b86aa8b483e9ef4309fc9f85d9372dde5a156a5547a973c2"},
    {&orvik_sha3_256, 0, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
    {&orvik_sha3_256, 1, "5d53469f20fef4f8eab52b88044ede69c77a6a68a60728609fc4a65ff531e7d0"},
    {&orvik_sha3_256, 135, "fded8fd9d6551c601eeb3b7c6bc5e5cfd8aad1d015b7e9aaa9c9b9475231d5e2"},
    {&orvik_sha3_256, 136, "cf3ccff92480a29160c2d38317c430e14749bfee1788106957dfe73f8c4930e5"},
    {&orvik_sha3_256, 137, "ce9d7dc90913ee5d92745019479a5352c6d6279bef18ed07dc0a83ee8084daca"},
    {&orvik_sha3_256, 272, "b7ccd55b6c2c3fa144c9e0624059294975a348b02f321abe289701d3012f7794"},
    {&orvik_sha3_256, 273, "4827800416bd25b01f53360454943ef688112eaee40422929a59af596a2c0be7"},
    {&orvik_sha3_256, 10007, "9dae8158018b848a80d207a09d215de7ba81abd4ec11c58285f71585bccedd22"},
    {&orvik_sha3_384, 0, "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
    {&orvik_sha3_384, 1, "127677f8b66725bbcb7c3eae9698351ca41e0eb6d66c784bd28dcdb3b5fb12d0c8e840342db03ad1ae180b92e3504933"},
    {&orvik_sha3_384, 103, "1f91ee551ad18f268876d1fc262f137fe196580216c5193819a95ec5222537d2a658dd129c3d8080e65ec7460f1f4704"},
    {&orvik_sha3_384, 104, "5b8d0d5cf8b41be507be8fcbfcbdbac3a28eb368d430fed6780aaa78a93a8da4a6c50485949ca344f228be91a96005a3"},
    {&orvik_sha3_384, 105, "4a2f0a8f2f1f4cc4605cc2537e0be28cf8b465c30f0a54b494a7128ec54ee4e85706b5e47a5697344d15cbf85680cd40"},
    {&orvik_sha3_384, 208, "13a929eb9e4ac18a07de84b17e79bb420a86924b9dc4cd80038dd61f17770fc42460f2a0a717dd26fb6b6b4de357ae02"},
    {&orvik_sha3_384, 209, "4a40dd56c8a2efb2e3de6f05fc8fe00df8af8869a66aff4fe734f9a6cb0db930d547fc0f3f213f6b8a172db13b15ec5c"},
    {&orvik_sha3_384, 10007, "d4ebb9582953dc96a0fd3b80100a0f6cebcf39a6c45b91bd46b2ee7fc5975de4ff9b0fbc95e18392657a5517e4d66aef"},
    {&orvik_sha3_512, 0, "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f500199d95b6d3e301758586281dcd26"},
    {&orvik_sha3_512, 1, "7127aab211f82a18d06cf7578ff49d5089017944139aa60d8bee057811a15fb55a53887600a3eceba004de51105139f32506fe5b53e1913bfa6b32e716fe97da"},
    {&orvik_sha3_512, 71, "3ccc850d53a1287af7b4560b2ef0d43eb5d9a80d62a0e9cf1dbc040135921104d4395168e90bfc871773ebb34bca1bd67056e1cc7dc7a48ff7c3167d389f117c"},
    {&orvik_sha3_512, 72, "5d63f2bbe971a983ac6847480106e4e1264ee3a0befd79954914e1d86e795b2e18238f12fc5e46cb9cc78efdec610a93647cc04e1c23d8caaa6a58c21dd26c07"},
    {&orvik_sha3_512, 73, "921d9b7b2b0f3066a1646dbb058c979cb3925dec0f8c269faaa7f9648e73465ae55ec527257d5d5e1cfdbf5d6799bea1004b6186f5108c74e3b92fe924166558"},
    {&orvik_sha3_512, 144, "e1951b8bcb58ca75a34af80a7a2b765cad4257fe383a79b55bf21f180b75f6e5b08f09598851eeea7d13486387618d6c6bf88cf23c0088a3f783f59a06d60493"},
    {&orvik_sha3_512, 145, "1abec62dce93a6775cd2ec0098d7264676a21e644c7c1b80580c305cfde31b7d5848c63af4d0e7cfeda2e5076a32dbd632665fbb1e7f06651b2ed4d7341ac844"},
    {&orvik_sha3_512, 10007, "74383f4b04a86e56852f9a5d0b916b09d0f599bb5f7ad48f02b29bc880e80df5c17aefcae100f084f89ca6bfe263e0fea88a8d273d28ca1865f5d149a6a030f5"},
    {&orvik_shake128, 0, "7f9c2ba4e88f827d616045507605853ed73b8093f6efbc88eb1a6eacfa66ef26"},
    {&orvik_shake128, 1, "0b784469a0628e03861cd8a196dfafa0e9e8056d04cddcc49f0746b9ad43ccb2"},
    {&orvik_shake128, 167, "1e552791cc4e93a0d4a8dc47ae49228c2faa869e40e628f6ace477aec3f1ca7a"},
    {&orvik_shake128, 168, "f15277eb61c4908d44a2853f3cde071ae2ed7a23461fbe162a1a98cf6875059c"},
    {&orvik_shake128, 169, "015be3338c986d9846affa0f94b4afc2a76bc289c709e1a596ec9eccf090a773"},
    {&orvik_shake128, 336, "278918d9abddd4a3c154affd8fe4f85e8e890eb2bbf659f393ca09ec8f9254bb"},
    {&orvik_shake128, 337, "0c2700a9aae2f7a3886a7130bc9d90790e32b5094b86c273cc4551f3427e680e"},
    {&orvik_shake128, 10007, "e6e7dd3e321833c09256cf7379aef2d2ae6c6aeef5519d135073dd371e3bfc51"},
    {&orvik_shake256, 0, "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762fd75dc4ddd8c0f200cb05019d67b592f6fc821c49479ab48640292eacb3b7c4be"},
    {&orvik_shake256, 1, "b8d01df855f7075882c636f6ddeacf41e5de0bbf30042ef0a86e36f4b8600d546c516501a6a3c821678d3d9943fa9e74b9b99fccd47aecc91dd1f4946b8355b3"},
    {&orvik_shake256, 135, "c45dae624ad8a2f5aa7bac9d7557737fd91c96eedb70a6be5574d57a844eade07f4056bf081a1098101cea8132188c422136feb4687d1e2209f3fd28bedfb8f4"},
    {&orvik_shake256, 136, "b7ff4073b3f5a8eabd6e17705ca7f6761a31058f9df781a6a47e3a3063b9d67a757e8dbf043dac48d2154e46d59c0b9e8bc36ba035153691fbe83b9eff5dae4a"},
    {&orvik_shake256, 137, "01d90952c642a5eb2a8fc9d713f843a45d7ac05132dddcb2efc9bebc27e37bcbe42130c36f3540250ab11796980e773683f28d07f0f838606fb9c45e452bd38f"},
    {&orvik_shake256, 272, "e3299fa992163e7ffc875aff708dac93d2157e9b4ccaa2a13ba1ca4ef0b40f29a8922462cee9739430c22a70d36a91fdf654d7457d79b942d7e1ad573b139bd7"},
    {&orvik_shake256, 273, "3bf949e3523de3b5a8cb9e105ae817050987d0f31655722fa601e460d60c5dda489a05902b8fc332436edd5458881e56244c1fd8604e5f1e92ccd781b972b9f1"},
    {&orvik_shake256, 10007, "5d2a5b9340aaa9c637f197edc916f12ca36c563a44aa068f4e43eb5f9db2c819361a2cb4ec261914465e09a880ed02499a42147db51bbdc5c76a1c9f9357e536"},
};

// 500 bytes of output of "abc": more than two blocks of SHAKE256's output,
// and than a block of SHAKE128's.
const std::string shake128_abc =
    "5881092dd818bf5cf8a3ddb793fbcba74097d5c526a6d35f97b83351940f2cc844c50af32acd3f2cdd066568706f509b"
    "c1bdde58295dae3f891a9a0fca5783789a41f8611214ce612394df286a62d1a2252aa94db9c538956c717dc2bed4f232"
    "a0294c857c730aa16067ac1062f1201fb0d377cfb9cde4c63599b27f3462bba4a0ed296c801f9ff7f57302bb3076ee14"
    "5f97a32ae68e76ab66c48d51675bd49acc29082f5647584e6aa01b3f5af057805f973ff8ecb8b226ac32ada6f01c1fcd"
    "4818cb006aa5b4cdb3611eb1e533c8964cacfdf31012cd3fb744d02225b988b475375faad996eb1b9176ecb0f8b28717"
    "23d6dbb804e23357e50732f5cfc904b1319795000d7361d9e5e1b77b4b8f5774aa1482cfa58f83096bdb2e06a3eed543"
    "a38919b57ecbec737f4086be007f8ef80094ceea8807193d46e9be540b6e99b4c1c71507095028a024e8d39aa8f4c585"
    "4cedd50d30a223e7d54e9a24f0a2526b31002afbd1b4ebea69c8400c3deb4c1c35d6dbb75651b284076f5fde47b4a058"
    "6ee173e30bd4d08f2bc59c6114bdd745d20876bee2bf800bd7d8b5e51536c844c73256f7d1ada1870c7bbaf83af10a6f"
    "dd7c02967811815459cfd02d67b936e975c6007c63ea7ae087f0a6b0a1319668bb61788eaa3d3b78e3f2061adcdead40"
    "7085901803ec6f17f0ec650a292198275211a56b";
// At a rate of 136 the 500 bytes are three whole blocks and 92 bytes of a fourth. A shorter output
// is a prefix of a longer one, so this one string serves each tested length; its first 64 bytes
// are the digest of "abc" in the vectors table.
const std::string shake256_abc =
    "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739d5a15bef186a5386c75744c0527e1faa"
    "9f8726e462a12a4feb06bd8801e751e41385141204f329979fd3047a13c5657724ada64d2470157b3cdc288620944d78"
    "dbcddbd912993f0913f164fb2ce95131a2d09a3e6d51cbfc622720d7a75c6334e8a2d7ec71a7cc29cf0ea610eeff1a58"
    "8290a53000faa79932becec0bd3cd0b33a7e5d397fed1ada9442b99903f4dcfd8559ed3950faf40fe6f3b5d710ed3b67"
    "7513771af6bfe11934817e8762d9896ba579d88d84ba7aa3cdc7055f6796f195bd9ae788f2f5bb96100d6bbaff7fbc6e"
    "ea24d4449a2477d172a5507dcc931412fc346b1bb39b878330e026b12ddf384af3334560ea1d363966caa7d8ddcbec7d"
    "a52b42215c11d5f8ee57f341e399343ce63a752fc5edec99124a0eb314403e5f358b8b83d05be2d2970099284b00dcc3"
    "3d7c753d1f752ab743325bc53d91aa671e50f9c3f93abf6e9662f90145c61954f2abbd26edad1553ea3a626f359e8f79"
    "ade16384e151755c47e822fc74c5d7100fd31f667564c6debc7d20d99e109f22abcbb8c86c0c1146333903422252a5d3"
    "4a896770b6cb99a1f33935bf87a8e47b0549dc2539de9e6a9d1e596111b660cb6b3e0040b4d4916f886dd0b6f1a70284"
    "9440b99d6088e20203aebafa8e9dffa94ed35ef1";

// Output lengths around the digest sizes and the rates, Ed448's 114 bytes
// among them.
const size_t output_lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 114, 135, 136, 137, 167, 168, 169, 272, 336, 337, 500};

TEST(Sha3, Descriptors) {
  // Both lists follow the order of the functions table and are read with its index, so they need
  // an entry for each of its rows.
  const char *const names[] = {"sha3-224", "sha3-256", "sha3-384", "sha3-512", "shake128", "shake256"};
  // The last two are the default output sizes of SHAKE128 and SHAKE256, the ones their rows in the
  // vectors table rely on.
  const unsigned digest_sizes[] = {28, 32, 48, 64, 32, 64};
  for (size_t i = 0; i < std::size(functions); i++) {
    const orvik_hash *h = functions[i].hash;
    SCOPED_TRACE(names[i]);
    // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(h->name, names[i]);
    // one_shot allocates exactly this many bytes, so a smaller value would put the context's last
    // fields outside the block.
    EXPECT_EQ(h->context_size, sizeof(orvik_sha3_ctx));
    EXPECT_EQ(h->digest_size, digest_sizes[i]);
    EXPECT_EQ(h->block_size, functions[i].rate);
    EXPECT_EQ(h->init_length, nullptr);
  }
}

// A context in a block of exactly context_size bytes from malloc, so the
// sanitizer sees any access beyond it.
std::string one_shot(const orvik_hash *h, const std::string &m) {
  // The memory comes uninitialized, so the digest also depends on init setting each field that
  // update and digest read.
  void *ctx = std::malloc(h->context_size);
  h->init(ctx);
  // The update length is 32 bits wide. The longest message used here is 1000000 bytes, so the cast
  // loses nothing.
  h->update(ctx, uint32_t(m.size()), bytes(m));
  std::vector<uint8_t> d(h->digest_size);
  h->digest(ctx, h->digest_size, d.data());
  std::free(ctx);
  return hex(d.data(), d.size());
}

// Goes through the descriptors' own function pointers, and so through the permutation the library
// has selected; the KeccakVersions tests below run the same tables with a given permutation.
TEST(Sha3, DescriptorVectors) {
  for (const auto &v : vectors) {
    // Names the row in a failure. The check does not end the test, so the remaining rows still
    // run.
    SCOPED_TRACE(std::string(v.hash->name) + " of " + std::to_string(v.message->size()) + " bytes");
    EXPECT_EQ(one_shot(v.hash, *v.message), v.expected);
  }
  for (const auto &e : edges) {
    SCOPED_TRACE(std::string(e.hash->name) + " of " + std::to_string(e.length) + " bytes");
    EXPECT_EQ(one_shot(e.hash, pattern(e.length)), e.expected);
  }
}

// The library's calls for SHAKE output of any length: each length its own
// call, with nothing written past it, and a new message after it.
TEST(Shake, OutputOfAnyLength) {
  // Pairs each update with the output function of the same SHAKE, since the two work at different
  // rates.
  struct xof {
    void (*update)(orvik_sha3_ctx *, uint32_t, const uint8_t *);
    void (*output)(orvik_sha3_ctx *, size_t, uint8_t *);
    const std::string *expected;
  };
  const xof xofs[] = {
      {orvik_shake128_update, orvik_shake128_output, &shake128_abc},
      {orvik_shake256_update, orvik_shake256_output, &shake256_abc},
  };
  for (const xof &x : xofs) {
    orvik_sha3_ctx ctx;
    // Initialized once for all the lengths: each output call has to leave the context ready for a
    // new message. This holds for length 0, the first in the list, as well; were the message kept
    // then, the next round would hash "abcabc" and fail.
    orvik_sha3_init(&ctx);
    for (size_t length : output_lengths) {
      SCOPED_TRACE(std::to_string(length) + " bytes");
      // Eight guard bytes follow the requested output. They also make the vector non-empty, and
      // its pointer valid, when length is 0.
      std::vector<uint8_t> out(length + 8, 0xa5);
      x.update(&ctx, 3, bytes(abc));
      x.output(&ctx, length, out.data());
      // Two hex digits a byte: a length of 33 is compared with the first 66 digits.
      EXPECT_EQ(hex(out.data(), length), x.expected->substr(0, 2 * length));
      for (size_t i = length; i < out.size(); i++) ASSERT_EQ(out[i], 0xa5) << "written past the end";
    }
  }
}

// ---------------------------------------------------------------------------
// Each permutation function through the whole sponge, as the descriptors
// run it with the one selected.

class KeccakVersions : public block_impl_test<orvik_keccak_func> {
 protected:
  // The function's digest (or output of `length` bytes) of m, given as
  // updates of the sizes in pieces, the last repeated to the end.
  std::string digest(const sponge_function &f, const std::string &m, std::vector<size_t> pieces, size_t length) {
    orvik_sha3_ctx ctx;
    orvik_sha3_init(&ctx);
    // The index moves on until it reaches the last piece and then stays there. With pieces {7}, a
    // message of 300 bytes goes in as 42 updates of 7 and one of 6. So pieces must not be empty
    // and its last size must not be 0, or the loop would not end. An empty message makes no update
    // at all and goes straight from init to the squeeze.
    for (size_t at = 0, i = 0; at < m.size(); i += i + 1 < pieces.size()) {
      // Cuts the piece to what is left, which lets SIZE_MAX stand for the whole rest of the
      // message.
      const size_t n = std::min(pieces[i], m.size() - at);
      // func() is the permutation under test. The rate is passed on each call, and has to be the
      // same one the squeeze gets.
      orvik_sha3_absorb_using(func(), &ctx, f.rate, uint32_t(n), bytes(m) + at);
      at += n;
    }
    std::vector<uint8_t> out(length + 8, 0xa5);
    // The padding goes in here, at the end of the message, so there is no separate closing call
    // after the last update.
    orvik_sha3_squeeze_using(func(), &ctx, f.rate, f.padding, length, out.data());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a string.
    for (size_t i = length; i < out.size(); i++) EXPECT_EQ(out[i], 0xa5) << "written past " << length;
    // The squeeze leaves a new message behind.
    for (uint64_t lane : ctx.state) EXPECT_EQ(lane, 0u);
    // Checked along with the state: a count left over would make a reused context differ from a
    // freshly initialized one.
    EXPECT_EQ(ctx.count, 0u);
    return hex(out.data(), length);
  }
  // The common case: the whole message in one update unless pieces are given, and the descriptor's
  // digest size as the length, which for SHAKE matches the 32 and 64 bytes in the tables.
  std::string digest(const sponge_function &f, const std::string &m, std::vector<size_t> pieces = {SIZE_MAX}) {
    return digest(f, m, std::move(pieces), f.hash->digest_size);
  }
};

TEST_P(KeccakVersions, StandardVectors) {
  for (const auto &v : vectors) {
    SCOPED_TRACE(std::string(v.hash->name) + " of " + std::to_string(v.message->size()) + " bytes");
    EXPECT_EQ(digest(function_of(v.hash), *v.message), v.expected);
    // Compares addresses, which avoids comparing a million characters.
    if (v.message == &million_a) {
      // 61 updates of 16384 bytes and one of 576. No rate divides 16384 (at 136 it leaves 64 bytes
      // over), so an update can start inside a block, finish it, run through many whole blocks and
      // leave a partial one.
      EXPECT_EQ(digest(function_of(v.hash), *v.message, {16384}), v.expected);
    }
  }
}

// The edge messages in one update, one byte at a time, and in pieces of
// 7 and 100 bytes; the short ones also in every split into two updates.
TEST_P(KeccakVersions, BlockEdges) {
  for (const auto &e : edges) {
    SCOPED_TRACE(std::string(e.hash->name) + " of " + std::to_string(e.length) + " bytes");
    const sponge_function &f = function_of(e.hash);
    const std::string m = pattern(e.length);
    EXPECT_EQ(digest(f, m), e.expected);
    // Each block is filled a byte at a time, so the permutation has to run at the right byte
    // without ever being given a whole block in one update.
    EXPECT_EQ(digest(f, m, {1}), e.expected);
    // 7 divides 168, so for SHAKE128 an update ends exactly at each block's end, while at 136 an
    // update straddles it, 19 pieces leaving 3 bytes to fill.
    EXPECT_EQ(digest(f, m, {7}), e.expected);
    // Larger than SHA3-512's rate of 72 and smaller than the others, so a single update may or may
    // not complete a block.
    EXPECT_EQ(digest(f, m, {100}), e.expected);
    // Leaves out the 10007-byte messages, for which hashing the message once per split would take
    // over ten thousand runs; 2 * rate + 1 is the longest of the others.
    if (e.length > 2 * f.rate + 1) continue;
    // Both ends are included. Split 0 makes an update of no bytes before the whole message, and a
    // split at the full size leaves nothing for a second update. A message of 273 bytes gives 274
    // splits.
    for (size_t split = 0; split <= m.size(); split++)
      ASSERT_EQ(digest(f, m, {split, SIZE_MAX}), e.expected) << "split at " << split;
  }
}

// Unlike OutputOfAnyLength, which reuses one context, each length here starts from a new one, so a
// failure points at the squeeze for that length and not at what an earlier one left behind.
TEST_P(KeccakVersions, ShakeOutputLengths) {
  const std::pair<const sponge_function *, const std::string *> xofs[] = {
      {&function_of(&orvik_shake128), &shake128_abc},
      {&function_of(&orvik_shake256), &shake256_abc},
  };
  // The pieces are written out in the call below because the length comes after them in the longer
  // overload of digest.
  for (const auto &[f, expected] : xofs)
    for (size_t length : output_lengths)
      EXPECT_EQ(digest(*f, abc, {SIZE_MAX}, length), expected->substr(0, 2 * length))
          << f->hash->name << ", " << length << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Each, KeccakVersions, every_impl(orvik_keccak_impls), block_impl_name());

// The accelerated functions against the portable one, from random states,
// over 1 to 5 random blocks of each rate and with no input. The blocks sit
// at the very end of a buffer of their exact size, so the sanitizer sees
// any read beyond the last.
class KeccakAccelerated : public KeccakVersions {};

// Calls the permutation functions directly, without the sponge's buffering and padding, so that a
// difference lies in the permutation or in how it takes in whole blocks.
TEST_P(KeccakAccelerated, MatchesPortable) {
  // A fixed seed: each run, and each function tested, sees the same states and blocks, so a
  // failure can be repeated.
  std::mt19937_64 rng(6);
  for (const auto &f : functions)
    for (size_t blocks = 1; blocks <= 5; blocks++)
      for (int with_data = 0; with_data < 2; with_data++) {
        // Exactly blocks * rate bytes, for example 5 * 168 = 840. Without data it stays empty and
        // a null pointer is passed below, with the block count unchanged.
        std::vector<uint8_t> data(with_data ? blocks * f.rate : 0);
        for (auto &b : data) b = uint8_t(rng());
        // Two copies of one random state, because both functions change theirs in place.
        uint64_t a[25], b[25];
        for (int i = 0; i < 25; i++) a[i] = b[i] = rng();
        orvik_keccak_portable(a, with_data ? data.data() : nullptr, blocks, f.rate);
        func()(b, with_data ? data.data() : nullptr, blocks, f.rate);
        // Compares all 200 bytes, those beyond the rate included, which a digest would not show
        // directly. As hex, a failure prints both states in full.
        ASSERT_EQ(hex(reinterpret_cast<uint8_t *>(a), sizeof a), hex(reinterpret_cast<uint8_t *>(b), sizeof b))
            << "rate " << f.rate << ", " << blocks << " blocks" << (with_data ? "" : " without data");
      }
}

// A suite of its own: gtest does not hand the tests of KeccakVersions down to a derived fixture,
// so only MatchesPortable runs with this list.
INSTANTIATE_TEST_SUITE_P(Each, KeccakAccelerated, accelerated_impls(orvik_keccak_impls), block_impl_name());
// Where accelerated_impls gives an empty list the suite has no tests, which gtest reports as a
// failure unless the suite is marked like this.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeccakAccelerated);

// The sponge uses the first permutation function of the list that the CPU
// can run.
TEST(Keccak, Selection) { check_selection(orvik_keccak_impls, orvik_cpu_read(), orvik_keccak_selected()); }

}  // namespace
