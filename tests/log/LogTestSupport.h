#pragma once
// Shared pieces of the logger tests: an in-memory stream logger with a fixed clock, a
// recording pane, and a scratch folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/Connect.h"
#include "log/TerminalSink.h"

// Output kept in memory; Write can be told to fail.
class TMemoryStream : public TLogStream {
public:
    void SeekToEnd() override { ++seeks; }
    void Write(const char* data, size_t size) override {
        if (failWrites) throw EConnectError("disk on fire");
        text.append(data, size);
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(text.size()); }

    std::string text;
    int seeks = 0;
    bool failWrites = false;
};

// A stream logger on a TMemoryStream that records its open/close calls.
class TMemoryLogger : public TStreamLogger {
public:
    TMemoryLogger() { LogFlags = {}; }
    ~TMemoryLogger() override { Shutdown(); }

    TMemoryStream stream;
    TMemoryStream* target = &stream;  // where the output goes
    std::vector<std::string> calls;
    bool failOpen = false;
    TDateTime now = 0;

    using TStreamLogger::ChannelText;

protected:
    void OpenConn() override {
        calls.push_back("OpenConn");
        if (failOpen) throw EConnectError("cannot open");
        FStream = target;
        TStreamLogger::OpenConn();
    }
    void CloseConn() override {
        calls.push_back("CloseConn");
        TStreamLogger::CloseConn();
        FStream = nullptr;
    }
    TDateTime CurrentTime() const override { return now; }
};

// Records what a logger sends to the pane.
class TRecordingSink : public TTerminalSink {
public:
    ~TRecordingSink() override { DetachListeners(); }
    void AddLine(const std::string& text) override { calls.push_back("line:" + text); }
    void AddChars(const std::string& text) override { calls.push_back("chars:" + text); }
    std::vector<std::string> calls;
};

// A fresh folder per test, removed afterwards.
class TScratchDir {
public:
    TScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::temp_directory_path() / ("davkovna_log_" + name);
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
