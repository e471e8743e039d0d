#pragma once

#include <cstdint>
#include <functional>

namespace qtk {

// A periodic timer on the GUI thread. All timers of the process are fired by
// `runTimers`, which the window backend calls from its event loop and tests call with
// a clock of their own.
class Timer {
public:
    Timer(std::function<void()> callback, uint32_t intervalMs, bool startNow = true);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void start();
    void stop();
    bool isRunning() const { return mRunning; }
    uint32_t getInterval() const { return mInterval; }

private:
    friend void runTimers(uint64_t nowMs, uint32_t pollIntervalMs);
    std::function<void()> mCallback;
    uint32_t mInterval;
    bool mRunning = false;
    bool mStarted = false;  // the next due time is set on the first run after start
    uint64_t mDue = 0;
};

// Milliseconds of a monotonic clock.
uint64_t monotonicMs();
// Fires, at most once each, the running timers that are due at `nowMs`. A caller that
// polls every `pollIntervalMs` also fires the timers due before its next poll would
// come halfway: a timer polled at its own rate then ticks on every poll instead of
// slipping a whole period whenever the poll comes a little early. Due times advance by
// exactly the interval, so the ticks keep the timer's rate on average.
void runTimers(uint64_t nowMs, uint32_t pollIntervalMs = 0);

}  // namespace qtk
