// Expectations on the engine driver's error reports.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "EngineRig.h"

namespace enginetest {

// Runs fn and expects the host's error report with code, line and a text containing `text`.
template <class Fn>
void ExpectReport(Fn fn, u32 code, u32 line, const std::string& text) {
    try {
        fn();
        ADD_FAILURE() << "no error report (expected code " << code << ")";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, code) << e.text;
        EXPECT_EQ(e.line, line) << e.text;
        EXPECT_NE(e.text.find(text), std::string::npos) << e.text;
        EXPECT_EQ(e.file, "NANDAPI.cpp");
    }
}

}  // namespace enginetest
