// Test helpers: temporary folders and checks of answers and record files
// with python3 and the sqlite3 command-line tool.
#ifndef TESTS_DRAVABP_API_JSONCHECK_H
#define TESTS_DRAVABP_API_JSONCHECK_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace jsoncheck {

// A fresh folder below the temporary folder, removed with its files.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/dravjson.XXXXXX";
        if (mkdtemp(name)) m_path = name;
    }
    ~TempDir() {
        if (!m_path.empty()) std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Upper-case hexadecimal of bytes, as SQL's hex() gives it.
inline std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

// Standard output of a shell command (trailing line feed removed).
inline std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Runs a python3 program on the answer bytes (as sys.argv[1], a file) and
// returns what it prints. The program sees the parsed answer as `a`, decoded
// from the given encoding.
inline std::string PyAnswer(const std::string& answer, const std::string& program,
                            const std::string& encoding = "utf-8") {
    TempDir dir;
    WriteFile(dir.File("answer.json"), answer);
    WriteFile(dir.File("check.py"),
              "import json, sys\n"
              "raw = open(sys.argv[1], 'rb').read()\n"
              "a = json.loads(raw.decode('" + encoding + "'))\n" + program + "\n");
    return Run("python3 '" + dir.File("check.py") + "' '" + dir.File("answer.json") + "' 2>&1");
}

// Output of the sqlite3 command-line tool for one statement on a file.
inline std::string Sql(const std::string& file, const std::string& statement) {
    return Run("sqlite3 -batch -noheader '" + file + "' \"" + statement + "\" 2>&1");
}

}  // namespace jsoncheck

#endif
