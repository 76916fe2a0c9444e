// Stores values into the settings file in the folder given, forever, until
// killed. Before each write it prints the write's step number on stdout, so
// whoever kills it knows which write may have been under way.

#include "settings.h"
#include "writesequence.h"

#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString path = configPathIn(QString::fromLocal8Bit(argv[1]));
    for (std::uint64_t step = 1;; ++step) {
        // Flushed at once: nothing may wait in a buffer when the kill comes.
        const std::string line = std::to_string(step) + '\n';
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
            return 1;
        const writesequence::Write next = writesequence::write(step);
        if (WriteIniString(writesequence::section, next.key, next.value, path) != QStringLiteral("1"))
            return 1;
    }
}
