#include "lm/LmConfigBlocks.h"

#include "ByteOrder.h"

// The build's identity (8 hexadecimal digits, in both identity keys) and the 58
// hexadecimal signature characters the host checks come from build settings.
#ifndef NAND_LM_IDENTITY
#define NAND_LM_IDENTITY "3F6B0E19"
#endif
#ifndef NAND_ALGO_SIGNATURE
#define NAND_ALGO_SIGNATURE "0000000000000000000000000000000000000000000000000000000000"
#endif

namespace {

constexpr std::uint32_t kLmMagic = 0x2BAD4ADA;
constexpr std::uint32_t kLmAreaBytes = 0x1000;
constexpr std::size_t kLmHeaderWords = 9;
constexpr std::size_t kLmLoadAddressWord = 5;
constexpr std::size_t kLmTitleBytes = 32;
constexpr std::size_t kSignatureTitleBytes = 40;

constexpr char kLmTitle[] = "OSE load module";
constexpr char kLmText[] = "OSE_LM_IDENTITY=" NAND_LM_IDENTITY
                           "\n"
                           "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                           "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                           "OSE_LM_POOL_SIZE=0x8000\n"
                           "OSE_LM_SUPERVISOR_MODE=YES\n"
                           "OSE_LM_MAIN_NAME=" NAND_LM_IDENTITY
                           "\n"
                           "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                           "OSE_LM_MAIN_PRIORITY=20\n";
constexpr std::size_t kLmTextBytes = sizeof kLmText - 1;

constexpr char kSignatureTitle[] = "Velmora Corporation Algorithm";
constexpr char kSignatureHex[] = NAND_ALGO_SIGNATURE;
constexpr char kSignatureText[] =
    "OS=OSE 4.3.1\n"
    "Compiler=Diab 4.3F\n"
    "Builddate=January 13 2013 22:55:27\n"
    "Encryption=1\n"
    "Signature=" NAND_ALGO_SIGNATURE;

constexpr bool IsHexDigits(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
static_assert(sizeof kSignatureHex - 1 == kAlgoSignatureHexChars &&
                  IsHexDigits(kSignatureHex, kAlgoSignatureHexChars),
              "the algorithm signature must be 58 hexadecimal characters");
static_assert(sizeof NAND_LM_IDENTITY - 1 == 8 && IsHexDigits(NAND_LM_IDENTITY, 8),
              "the load-module identity must be 8 hexadecimal digits");
static_assert(kLmHeaderWords * 4 + kLmTitleBytes + kLmAreaBytes == kLmConfigurationBytes,
              "configuration block: header, title and area");
static_assert(kLmTextBytes <= kLmAreaBytes, "configuration text fits its area");
static_assert(kSignatureTitleBytes + sizeof kSignatureText - 1 <= kAlgoSignatureBlockBytes,
              "signature text fits its block");

template <std::size_t N>
constexpr void CopyText(std::array<std::uint8_t, N>& out, std::size_t at, const char* text,
                        std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<std::uint8_t>(text[i]);
}

constexpr std::array<std::uint8_t, kLmConfigurationBytes> MakeConfiguration() {
    std::array<std::uint8_t, kLmConfigurationBytes> b{};
    const std::uint32_t header[kLmHeaderWords] = {
        kLmMagic, kLmAreaBytes, static_cast<std::uint32_t>(kLmTextBytes), 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < kLmHeaderWords; ++i) bo::PutBE32(b.data() + 4 * i, header[i]);
    CopyText(b, 4 * kLmHeaderWords, kLmTitle, sizeof kLmTitle - 1);
    CopyText(b, 4 * kLmHeaderWords + kLmTitleBytes, kLmText, kLmTextBytes);
    return b;
}

// Laid out at compile time, so the loader finds the block filled in the image.
static_assert(bo::GetBE32(MakeConfiguration().data()) == kLmMagic &&
                  bo::GetBE32(MakeConfiguration().data() + 8) == kLmTextBytes,
              "configuration header in big-endian order");

constexpr std::array<std::uint8_t, kAlgoSignatureSectionBytes> MakeSignature() {
    std::array<std::uint8_t, kAlgoSignatureSectionBytes> b{};
    CopyText(b, 0, kSignatureTitle, sizeof kSignatureTitle - 1);
    CopyText(b, kSignatureTitleBytes, kSignatureText, sizeof kSignatureText - 1);
    return b;
}

}  // namespace

extern "C" {
__attribute__((section(".lm_configuration"), used)) std::array<std::uint8_t, kLmConfigurationBytes>
    lm_configuration = MakeConfiguration();

__attribute__((section(".algo_signature"), used))
const std::array<std::uint8_t, kAlgoSignatureSectionBytes>
    algo_signature = MakeSignature();
}

namespace {
// The block's own load address, the low 32 bits of where it lies (the loader's
// relocation on the target).
[[maybe_unused]] const bool g_loadAddressSet = [] {
    bo::PutBE32(lm_configuration.data() + 4 * kLmLoadAddressWord,
                static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&lm_configuration)));
    return true;
}();
}  // namespace
