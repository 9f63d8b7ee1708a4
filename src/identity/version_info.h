#pragma once
// The version block embedded in an executable by the build (read by platform/version_block.h),
// and the program's identity values taken from its own block at start-up.

#include <QString>
#include <cstdint>

namespace pw::identity {

struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Reads the version strings of the executable at path, for the block's first translation.
// Throws std::runtime_error with the system's text when the file cannot be read, is not an
// executable, has no version block, or its block has no translation; a string the block lacks
// stays empty.
TEXEVersionData ReadEXEVersionData(const QString& path);

// The most significant 32 bits of the fixed file version (major << 16 | minor); all bits set when
// the file has no readable version block.
std::uint32_t ReadFixedFileVersionMS(const QString& path);

// "%d.%d" of major and minor: 0x0002'0000 gives "2.0", 0xFFFF'FFFF gives "65535.65535".
QString VersionText(std::uint32_t fileVersionMS);

// The program's identity, set once while the main window is created and only read afterwards,
// also from the update-check thread.
extern QString AppCompanyName;
extern QString AppProductName;
extern QString AppVersionText;
extern QString AppWindowTitle;  // AppCompanyName + " - " + AppProductName: the window caption

// Fills the four values from the version block of the executable at path.
// Throws as ReadEXEVersionData does; the values are then left unchanged.
void LoadAppIdentity(const QString& executablePath);

}  // namespace pw::identity
