// A thread that polls DravABP_GetFirmwarePercent until stopped and keeps
// every distinct pair it saw.
#ifndef TESTS_DRAVABP_FIRMWARE_PROGRESSPOLLER_H
#define TESTS_DRAVABP_FIRMWARE_PROGRESSPOLLER_H

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "DravABPDevice.h"

using ProgressPair = std::pair<int, std::string>;

class ProgressPoller {
public:
    ProgressPoller()
        : m_thread([this] {
              char buffer[128];
              while (!m_done.load()) {
                  std::memset(buffer, 0, sizeof buffer);
                  const int percent = DravABP_GetFirmwarePercent(buffer, sizeof buffer - 1);
                  m_seen.insert({percent, buffer});
              }
          }) {}
    ~ProgressPoller() { Stop(); }

    // Ends the polling; the pairs seen.
    const std::set<ProgressPair>& Stop() {
        m_done = true;
        if (m_thread.joinable()) m_thread.join();
        return m_seen;
    }

private:
    std::atomic<bool> m_done{false};
    std::set<ProgressPair> m_seen;
    std::thread m_thread;
};

#endif
