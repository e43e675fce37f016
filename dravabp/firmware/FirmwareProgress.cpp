// Progress pair and running mark of the firmware download.
#include "dravabp/firmware/FirmwareProgress.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "dravabp/platform/CodePage.h"

namespace drav {

namespace {

// percent and message are read and written only under lock, so a reader never sees the percent of
// one step with the text of another.
struct FirmwareProgressState {
    std::mutex lock;
    int percent = 0;
    std::wstring message;
};

FirmwareProgressState& Progress() {
    // Created on first use; the language makes that initialisation safe between threads.
    static FirmwareProgressState state;
    return state;
}

std::atomic<bool> g_downloadRunning{false};

void Store(int percent, const std::wstring& message) {
    FirmwareProgressState& state = Progress();
    std::lock_guard<std::mutex> guard(state.lock);
    state.percent = percent;
    state.message = message;
}

}  // namespace

void SetFirmwareProgress(int percent, const std::string& message) {
    // The text is converted before Store takes the lock, and printing happens after its release,
    // so slow output does not hold up a reader.
    Store(percent, platform::AnsiToWide(message));
    std::printf("%d%%: %s\n", percent, message.c_str());
    std::fflush(stdout);
}

void ResetFirmwareProgress() { Store(0, std::wstring()); }

int GetFirmwareProgress(std::wstring* message) {
    FirmwareProgressState& state = Progress();
    std::lock_guard<std::mutex> guard(state.lock);
    // A null message asks for the percent alone.
    if (message) *message = state.message;
    return state.percent;
}

bool BeginFirmwareDownload() {
    bool expected = false;
    return g_downloadRunning.compare_exchange_strong(expected, true);
}

void EndFirmwareDownload() { g_downloadRunning.store(false); }

}  // namespace drav
