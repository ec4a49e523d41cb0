#include "rules/ProcessInfo.h"

namespace quilox {

ProcessInfo::Expectation ProcessInfo::expectationOf(std::uint8_t action) {
    if (action == 2 || action == 3) {
        return Expectation::MustRun;
    }
    if (action == 4 || action == 5) {
        return Expectation::MustNotRun;
    }
    return Expectation::None;
}

bool ProcessInfo::matched(bool running) const {
    switch (expectation) {
        case Expectation::MustRun:
            return running;
        case Expectation::MustNotRun:
            return !running;
        case Expectation::None:
            break;
    }
    return true;
}

}  // namespace quilox
