// Shared by the tests that drive GS08API against the simulated GS-08 over a pseudo-terminal:
// a fixture that starts the simulator and opens the context on it, and a recorder for the
// progress callback (a plain C function pointer, so it reaches the test through one global).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gs08api.h"
#include "gs08sim/gs08sim.h"

namespace gs08test {

// Records every text the library passes and answers with what `answer` decides (0 by default).
struct CallbackRecorder {
    std::vector<std::string> texts;
    std::function<int(const std::string&)> answer;

    static CallbackRecorder*& current() {
        static CallbackRecorder* instance = nullptr;
        return instance;
    }
    static int callback(const char* text) {
        CallbackRecorder* r = current();
        if (!r) return 0;
        r->texts.emplace_back(text ? text : "<null>");
        return r->answer ? r->answer(r->texts.back()) : 0;
    }
    // Texts that begin with "!" (operator prompts).
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (const std::string& t : texts)
            if (!t.empty() && t[0] == '!') out.push_back(t);
        return out;
    }
    bool contains(const std::string& text) const {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
};

class SimFixture : public ::testing::Test {
protected:
    static constexpr int PORT = 202;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.start(&error)) << error;
        ::setenv(("GS08_PORT" + std::to_string(PORT)).c_str(), host.slavePath().c_str(), 1);
        ASSERT_EQ(GS08Init(&ctx), 0);
        ASSERT_EQ(GS08Open(&ctx, PORT), 0) << GS08GetAPIMessage();
        sim().clearRequestLog();
        CallbackRecorder::current() = &recorder;
    }
    void TearDown() override {
        CallbackRecorder::current() = nullptr;
        GS08Close(&ctx);
        host.stop();
    }
    gs08sim::Instrument& sim() { return host.instrument(); }
    static GS08ProgressCallback cb() { return &CallbackRecorder::callback; }
    std::string message() const {
        const char* m = GS08GetAPIMessage();
        return m ? m : "<null>";
    }

    gs08sim::PtyHost host;
    GS08Context ctx;
    CallbackRecorder recorder;
};

}  // namespace gs08test
