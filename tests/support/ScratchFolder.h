// A fresh folder under the system's temporary folder (or under a given
// folder) for one test, removed with everything in it afterwards.
#ifndef TESTS_SUPPORT_SCRATCHFOLDER_H
#define TESTS_SUPPORT_SCRATCHFOLDER_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    ScratchFolder() : ScratchFolder(TemporaryFolder()) {}
    // Below base, for a test that needs a short path or one every user can
    // reach; Path() is empty when no folder could be made.
    explicit ScratchFolder(const std::filesystem::path& base) {
        std::error_code ec;
        std::mt19937_64 random(std::random_device{}() ^
                               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            std::string name = "drav-";
            for (int i = 0; i < 8; ++i) name += kDigits[random() % 36];
            const std::filesystem::path candidate = base / name;
            // create_directory is false when the folder already exists.
            if (std::filesystem::create_directory(candidate, ec)) m_path = candidate.generic_string();
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) {
            // Read-only entries made by a test must not keep the folder alive.
            std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(m_path, ec);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Writes bytes into a file of the folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string path = File(name);
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
        return path;
    }

private:
    static std::filesystem::path TemporaryFolder() {
        std::error_code ec;
        return std::filesystem::temp_directory_path(ec);
    }

    std::string m_path;
};

// Makes a folder the current folder for one test and goes back afterwards.
class CurrentFolderGuard {
public:
    explicit CurrentFolderGuard(const std::string& folder) {
        std::error_code ec;
        m_old = std::filesystem::current_path(ec);
        std::filesystem::current_path(folder, ec);
    }
    ~CurrentFolderGuard() {
        std::error_code ec;
        std::filesystem::current_path(m_old, ec);
    }

private:
    std::filesystem::path m_old;
};

#endif
