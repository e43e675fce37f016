// Serial ports on POSIX systems: the device node of a port number, opened
// exclusively in raw mode, with the read time-outs done by poll().
#include "dravabp/platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "dravabp/platform/Clock.h"
#include "dravabp/platform/PortNames.h"

namespace drav {
namespace platform {

namespace {

// Milliseconds of the system's monotonic clock: the port's waits are real
// waits in poll(), whatever clock the library has in force.
int64_t NowMs() { return SystemClock().MonotonicMs(); }

speed_t BaudConstant(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

class PosixSerialPort : public SerialPort {
public:
    explicit PosixSerialPort(int fd) : m_fd(fd) {}
    ~PosixSerialPort() override {
        flock(m_fd, LOCK_UN);
        ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }

    bool SetLine(int baud, int parity) override {
        termios tio{};
        if (tcgetattr(m_fd, &tio) != 0) return false;
        // Raw: no canonical input, echo, signals, software flow control or
        // CR/NL mapping. Hardware flow control stays as the port has it.
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
        tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        m_parityMarks = false;
        if (parity >= 1 && parity <= 4) {
            tio.c_cflag |= PARENB;
            if (parity == 1 || parity == 3) tio.c_cflag |= PARODD;
#ifdef CMSPAR
            if (parity >= 3) tio.c_cflag |= CMSPAR;
#endif
            // Errors are marked (0xFF 0x00 byte) and read back as 0xFF.
            tio.c_iflag |= INPCK | PARMRK;
            m_parityMarks = true;
        }
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, BaudConstant(baud));
        cfsetospeed(&tio, BaudConstant(baud));
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    bool SetTimeouts(int intervalMs, int totalMs, int writeMs, int writePerByteMs) override {
        m_intervalMs = intervalMs;
        m_totalMs = totalMs;
        m_writeMs = writeMs;
        m_writePerByteMs = writePerByteMs;
        return true;
    }

    int Read(uint8_t* buffer, int count) override {
        int got = 0;
        int64_t deadline = NowMs() + m_totalMs;
        while (got < count) {
            int wait = static_cast<int>(deadline - NowMs());
            if (wait < 0) wait = 0;
            pollfd pfd{m_fd, POLLIN, 0};
            int rc = poll(&pfd, 1, wait);
            if (rc < 0 && errno == EINTR) continue;
            if (rc <= 0) break;
            if (!(pfd.revents & POLLIN)) {
                if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
                continue;
            }
            int n = ReadAvailable(buffer + got, count - got);
            if (n < 0) break;
            if (n == 0) continue;
            got += n;
            deadline = NowMs() + m_intervalMs;
        }
        return got;
    }

    int Write(const uint8_t* data, int count) override {
        int sent = 0;
        int64_t deadline = NowMs() + m_writeMs + static_cast<int64_t>(m_writePerByteMs) * count;
        while (sent < count) {
            ssize_t n = ::write(m_fd, data + sent, static_cast<size_t>(count - sent));
            if (n > 0) {
                sent += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return sent > 0 ? sent : -1;
            int wait = static_cast<int>(deadline - NowMs());
            if (wait <= 0) break;
            pollfd pfd{m_fd, POLLOUT, 0};
            poll(&pfd, 1, wait);
        }
        // Synchronous like the port's own writes: wait until the bytes have
        // left, within the write time-out.
        int queued = 0;
        while (ioctl(m_fd, TIOCOUTQ, &queued) == 0 && queued > 0 && NowMs() < deadline) {
            timespec pause{0, 2000000L};
            nanosleep(&pause, nullptr);
        }
        return sent;
    }

    void DiscardInput() override {
        tcflush(m_fd, TCIFLUSH);
        m_pendingMark = 0;
    }
    void DiscardOutput() override { tcflush(m_fd, TCOFLUSH); }
    void ClearErrors() override {}

private:
    // Reads what is there; with parity marks, 0xFF 0xFF is a 0xFF byte and
    // 0xFF 0x00 x a byte with a parity error, read as 0xFF.
    int ReadAvailable(uint8_t* out, int room) {
        if (!m_parityMarks) {
            ssize_t n = ::read(m_fd, out, static_cast<size_t>(room));
            if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
            return static_cast<int>(n);
        }
        int produced = 0;
        while (produced < room) {
            uint8_t b;
            ssize_t n = ::read(m_fd, &b, 1);
            if (n <= 0) break;
            if (m_pendingMark == 0) {
                if (b == 0xFF) m_pendingMark = 1;
                else out[produced++] = b;
            } else if (m_pendingMark == 1) {
                if (b == 0xFF) {
                    out[produced++] = 0xFF;
                    m_pendingMark = 0;
                } else {
                    m_pendingMark = 2;  // 0xFF 0x00: the bad byte follows
                }
            } else {
                out[produced++] = 0xFF;
                m_pendingMark = 0;
            }
        }
        return produced;
    }

    int m_fd;
    int m_intervalMs = 50;
    int m_totalMs = 100;
    int m_writeMs = 200;
    int m_writePerByteMs = 100;
    bool m_parityMarks = false;
    int m_pendingMark = 0;
};

}  // namespace

std::unique_ptr<SerialPort> OpenSystemSerialPort(int portNumber) {
    std::string device = DeviceForPortNumber(portNumber);
    if (device.empty()) return nullptr;
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
        ::close(fd);
        return nullptr;
    }
    // Exclusive: the lock keeps other openers of this library out; TIOCEXCL
    // keeps out every other opener without privileges.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        flock(fd, LOCK_UN);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SerialPort>(new PosixSerialPort(fd));
}

}  // namespace platform
}  // namespace drav
