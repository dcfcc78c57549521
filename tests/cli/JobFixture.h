// Shared pieces of the whole-job tests through the command line: test images, file
// readers, result.json lookups, and a fixture with a temporary directory per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToolProcess.h"
#include "kit/JsonValue.h"

namespace clitest {

namespace fs = std::filesystem;
using testkit::JsonValue;

inline constexpr size_t kMain = 2048;
inline constexpr size_t kPage = 2112;
inline constexpr size_t kPagesPerBlock = 64;
inline constexpr size_t kBlock = kPage * kPagesPerBlock;
inline constexpr size_t kDeviceBytes = 1024 * kBlock;

// Page n of a test image: a pattern that differs from page to page and byte to byte,
// spare bytes 0 and 1 (the bad-block mark) left 0xFF.
inline std::string ImagePage(size_t n, size_t bytes = kPage) {
    std::string page(bytes, '\xFF');
    for (size_t i = 0; i < std::min(bytes, kMain); ++i)
        page[i] = static_cast<char>((n * 37 + i * 11 + (i >> 7)) & 0xFF);
    for (size_t i = kMain + 2; i < bytes; ++i) page[i] = static_cast<char>((n + i) & 0xFF);
    return page;
}

inline std::string Image(size_t pages) {
    std::string image;
    for (size_t n = 0; n < pages; ++n) image += ImagePage(n);
    return image;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `bytes` bytes of a file from `offset` on.
inline std::string ReadAt(const fs::path& path, size_t offset, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string data(bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

inline bool FilesEqual(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20);
    std::vector<char> bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
        if (fa.gcount() == 0) return true;
    }
}

inline const JsonValue& SocketEntry(const JsonValue& result, unsigned number) {
    for (const JsonValue& s : result["sockets"].AsArray())
        if (s["socket"].AsUint() == number) return s;
    throw std::runtime_error("no socket " + std::to_string(number) + " in result.json");
}

inline const JsonValue* StepEntry(const JsonValue& socket, const std::string& op) {
    for (const JsonValue& s : socket["operations"].AsArray())
        if (s["op"].AsString() == op) return &s;
    return nullptr;
}

class Jobs : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::path(::testing::TempDir()) /
                ("nandprog-job-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path WriteImage(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }

    // Runs the tool with --out DIR/out and the given arguments.
    ToolRun Run(const std::string& out, std::vector<std::string> args, bool terminal = false) {
        args.insert(args.begin(), {"run", "--out", (m_dir / out).string()});
        return RunTool(args, terminal);
    }

    JsonValue Result(const std::string& out) {
        return JsonValue::Parse(ReadFile(m_dir / out / "result.json"));
    }

    fs::path m_dir;
};

}  // namespace clitest
