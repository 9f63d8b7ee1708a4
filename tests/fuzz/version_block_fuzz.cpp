// libFuzzer target: the reader of the version block in an executable (ELF32/ELF64, either byte
// order), over a file holding the input. Checked: a read ends with the values or with
// std::runtime_error and nothing else, and the fixed version never throws.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "identity/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One file for the whole run, in memory when the machine has /dev/shm.
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/pw-version-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/pw-version-fuzz-XXXXXX"));
    if (!dir.isValid()) std::abort();
    static const QString path = dir.filePath(QStringLiteral("program"));
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }

    try {
        const pw::identity::TEXEVersionData values = pw::identity::ReadEXEVersionData(path);
        (void)values;
    } catch (const std::runtime_error&) {
        // A file without a readable block: refused with the system's text.
    }
    (void)pw::identity::ReadFixedFileVersionMS(path);
    return 0;
}
