#include "toolkit/Timer.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace qtk {

namespace {
// Never destroyed: timers held by other static objects may stop during process exit,
// after function-local statics created later than them are gone.
std::vector<Timer*>& timers() {
    static auto* list = new std::vector<Timer*>;
    return *list;
}
}  // namespace

Timer::Timer(std::function<void()> callback, uint32_t intervalMs, bool startNow)
    : mCallback(std::move(callback)), mInterval(std::max<uint32_t>(intervalMs, 1)) {
    if (startNow) start();
}

Timer::~Timer() { stop(); }

void Timer::start() {
    if (mRunning) return;
    mRunning = true;
    mStarted = false;
    timers().push_back(this);
}

void Timer::stop() {
    if (!mRunning) return;
    mRunning = false;
    std::erase(timers(), this);
}

uint64_t monotonicMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void runTimers(uint64_t nowMs, uint32_t pollIntervalMs) {
    const uint64_t horizon = nowMs + pollIntervalMs / 2;
    // A callback may start or stop timers (itself included): work on a snapshot and
    // skip timers that left the list meanwhile.
    const std::vector<Timer*> snapshot = timers();
    for (Timer* t : snapshot) {
        auto& list = timers();
        if (std::find(list.begin(), list.end(), t) == list.end()) continue;
        if (!t->mStarted) {
            t->mStarted = true;
            t->mDue = nowMs + t->mInterval;
            continue;
        }
        if (horizon < t->mDue) continue;
        t->mDue += t->mInterval;
        if (t->mDue <= nowMs) t->mDue = nowMs + t->mInterval;
        t->mCallback();
    }
}

}  // namespace qtk
