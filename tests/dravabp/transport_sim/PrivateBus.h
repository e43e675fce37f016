// A private D-Bus daemon with, when asked, the stand-in BlueZ service on it.
#ifndef TESTS_DRAVABP_TRANSPORT_SIM_PRIVATEBUS_H
#define TESTS_DRAVABP_TRANSPORT_SIM_PRIVATEBUS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"
#include "support/SysfsFixture.h"

extern char** environ;

// A child process whose standard output the test reads line by line.
class Child {
public:
    ~Child() { Stop(); }

    bool Start(const std::vector<std::string>& argv) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the write end of the pipe, and the read end stays
        // with the test.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args;
        // The pointers refer to the caller's strings, which live until posix_spawn has returned.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // While the test held a write end itself, reading would never reach the end of the output.
        close(fds[1]);
        // posix_spawn returns the error number itself and leaves the pid unspecified on failure,
        // hence the reset to -1.
        if (rc != 0) {
            close(fds[0]);
            m_pid = -1;
            return false;
        }
        m_out = fdopen(fds[0], "r");
        return m_out != nullptr;
    }
    // The next line of output without its newline; empty at the end.
    std::string ReadLine() {
        char line[512];
        if (!m_out || !std::fgets(line, sizeof line, m_out)) return std::string();
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    void Stop() {
        // The test for a positive pid matters: kill with -1 would signal every process the user
        // may signal. The reset afterwards makes a second Stop harmless.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_out) {
            std::fclose(m_out);
            m_out = nullptr;
        }
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

class PrivateBus {
public:
    ~PrivateBus() { Stop(); }

    // Starts the daemon; its address, or empty when it cannot start.
    std::string Start() {
        // Under /tmp: the socket's path must stay short.
        m_folder.emplace("/tmp");
        if (m_folder->Path().empty()) return std::string();
        m_dir = m_folder->Path();
        const std::string config = m_dir + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << m_dir
            << "/bus</listen><auth>EXTERNAL</auth>"
               "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        if (!m_daemon.Start({"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                             "--print-address=1"}))
            return std::string();
        address = m_daemon.ReadLine();
        return address;
    }
    // Starts the stand-in BlueZ with devices "NAME=AA:BB:CC:DD:EE:FF"; true
    // once it owns its name.
    bool StartBluez(const std::vector<std::string>& devices) {
        std::vector<std::string> argv = {FAKEBLUEZ_PROGRAM, "--bus", address};
        argv.insert(argv.end(), devices.begin(), devices.end());
        return m_bluez.Start(argv) && m_bluez.ReadLine() == "ready";
    }
    void Stop() {
        m_bluez.Stop();
        m_daemon.Stop();
        m_folder.reset();
        m_dir.clear();
    }

    std::string address;

private:
    std::optional<ScratchFolder> m_folder;
    std::string m_dir;
    Child m_daemon;
    Child m_bluez;
};

#endif
