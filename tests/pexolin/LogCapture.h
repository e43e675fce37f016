// Test helper: puts the library's log into a scratch folder with a fixed
// local time (2024-05-01 10:11:12) and reads its lines back.
#ifndef TESTS_PEXOLIN_LOGCAPTURE_H
#define TESTS_PEXOLIN_LOGCAPTURE_H

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "pexolin/base/Log.h"
#include "pexolin/platform/LocalClock.h"
#include "pexolin/platform/LogFolder.h"
#include "support/ScratchFolder.h"

namespace pexolintest {

class LogCapture {
public:
    LogCapture() {
        m_folder = std::filesystem::path(m_scratch.Path()).make_preferred().string() +
                   static_cast<char>(std::filesystem::path::preferred_separator);
        const std::string logFolder = m_folder;
        pexolin::platform::SetLogFolderFinder([logFolder] { return logFolder; });
        pexolin::platform::SetLocalClock([this] { return now; });
        pexolin::InitLog();
    }
    ~LogCapture() {
        pexolin::CloseLog();
        pexolin::platform::SetLogFolderFinder(nullptr);
        pexolin::platform::SetLocalClock(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& Folder() const { return m_folder; }
    std::string LogPath() const { return m_folder + "Pexolin.log"; }

    // Every line of the log file.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::ifstream in(LogPath());
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    // The lines with their line numbers replaced by "N" (the numbers are
    // the implementation's own call sites).
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        static const std::regex number(" line:[0-9]+ ");
        for (const std::string& line : Lines()) out.push_back(std::regex_replace(line, number, " line:N "));
        return out;
    }
    // Drops what was logged so far.
    void Clear() const { std::ofstream(LogPath(), std::ios::trunc); }

    // The expected form of one entry at the fixed time.
    static std::string Entry(const char* level, const std::string& file, const std::string& func,
                             const std::string& message) {
        return std::string(level) + "\t2024-05-01 10:11:12  file:" + file + " func:" + func +
               " line:N " + message;
    }

    pexolin::platform::LocalTime now{2024, 5, 1, 10, 11, 12};

private:
    ScratchFolder m_scratch;  // removed after the log is closed
    std::string m_folder;
};

}  // namespace pexolintest

#endif
