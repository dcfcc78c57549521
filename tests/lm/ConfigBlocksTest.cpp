// The configuration block the loader reads and the signature block the host reads,
// byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "ByteOrder.h"
#include "lm/LmConfigBlocks.h"

namespace {
std::string TextAt(const std::uint8_t* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}
bool AllZero(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}
}  // namespace

TEST(ConfigBlocks, LoadModuleConfiguration) {
    const std::uint8_t* b = lm_configuration.data();
    EXPECT_EQ(lm_configuration.size(), 4164u);
    EXPECT_EQ(bo::GetBE32(b + 0), 0x2BAD4ADAu);
    EXPECT_EQ(bo::GetBE32(b + 4), 0x1000u);
    EXPECT_EQ(bo::GetBE32(b + 8), 270u);
    EXPECT_EQ(bo::GetBE32(b + 12), 0u);
    EXPECT_EQ(bo::GetBE32(b + 16), 0u);
    EXPECT_EQ(bo::GetBE32(b + 20), static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(b)))
        << "its own load address, low 32 bits";
    EXPECT_TRUE(AllZero(b + 24, 12));
    EXPECT_EQ(TextAt(b + 36, 16), std::string("OSE load module\0", 16));
    EXPECT_TRUE(AllZero(b + 52, 16));
    const std::string text =
        "OSE_LM_IDENTITY=3F6B0E19\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=3F6B0E19\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    ASSERT_EQ(text.size(), 270u);
    EXPECT_EQ(TextAt(b + 68, 270), text);
    EXPECT_TRUE(AllZero(b + 68 + 270, 4164 - 68 - 270));
}

TEST(ConfigBlocks, AlgorithmSignature) {
    const std::uint8_t* b = algo_signature.data();
    EXPECT_EQ(algo_signature.size(), 1052u);
    const std::string title = "Velmora Corporation Algorithm";
    EXPECT_EQ(TextAt(b, title.size()), title);
    EXPECT_TRUE(AllZero(b + title.size(), 40 - title.size()));
    const std::string head =
        "OS=OSE 4.3.1\nCompiler=Diab 4.3F\nBuilddate=January 13 2013 22:55:27\nEncryption=1\n"
        "Signature=";
    EXPECT_EQ(TextAt(b + 40, head.size()), head);
    const std::uint8_t* hex = b + 40 + head.size();
    for (std::size_t i = 0; i < 58; ++i)
        EXPECT_TRUE(std::isxdigit(hex[i])) << "signature character " << i;
    EXPECT_TRUE(AllZero(hex + 58, 1052 - (40 + head.size() + 58)))
        << "no line feed after the signature, zero fill to the end";
}
