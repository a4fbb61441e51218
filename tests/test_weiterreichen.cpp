// The console companion's hand-over: another program with this process's arguments, its exit
// code returned as it is; -1 when it cannot start or did not end by itself.
#include "vardelo/plattform/plattform.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pl = vardelo::plattform;

TEST(Weiterreichen, ExitCodeUndArgumenteDesKindes)
{
    const struct {
        std::vector<std::string> argumente;
        int code;
    } faelle[] = {
        {{"-c", "exit 0"}, 0},
        {{"-c", "exit 3"}, 3},
        {{"-c", "exit 255"}, 255},
        // The arguments arrive one by one, blanks and quotes included.
        {{"-c", "[ \"$1\" = 'zwei  Wörter \"x\"' ] && [ $# = 1 ] && exit 7", "sh", "zwei  Wörter \"x\""}, 7},
        {{"-c", "kill -9 $$"}, -1},
    };
    for (const auto& f : faelle) {
        std::vector<std::string> alle{"vardelo"};
        alle.insert(alle.end(), f.argumente.begin(), f.argumente.end());
        std::vector<char*> argv;
        for (std::string& a : alle)
            argv.push_back(a.data());
        EXPECT_EQ(pl::weiterreichen("/bin/sh", static_cast<int>(argv.size()), argv.data()), f.code) << f.argumente[1];
    }
    char name[] = "vardelo";
    char* nur_name[] = {name};
    EXPECT_EQ(pl::weiterreichen("/gibt/es/nicht", 1, nur_name), -1);
}
