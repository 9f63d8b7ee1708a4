/*
 * Reads version data through the platform layer, converts it to Qt strings and fills the program's
 * identity values from it. LoadAppIdentity must run before those values are used; until then they
 * are empty.
 */
#include "identity/version_info.h"

#include <QFile>

#include <string>

#include "platform/version_block.h"

namespace pw::identity {

QString AppCompanyName;
QString AppProductName;
QString AppVersionText;
QString AppWindowTitle;

namespace {

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

TEXEVersionData ReadEXEVersionData(const QString& path) {
    const platform::VersionStrings strings = platform::ReadVersionStrings(NativePath(path));
    auto text = [](const std::string& value) { return QString::fromUtf8(value); };
    // The values are matched by position, so their order must stay that of the fields in
    // TEXEVersionData.
    return {text(strings.CompanyName),      text(strings.FileDescription),
            text(strings.FileVersion),      text(strings.InternalName),
            text(strings.LegalCopyright),   text(strings.LegalTrademarks),
            text(strings.OriginalFileName), text(strings.ProductName),
            text(strings.ProductVersion),   text(strings.Comments),
            text(strings.PrivateBuild),     text(strings.SpecialBuild)};
}

std::uint32_t ReadFixedFileVersionMS(const QString& path) {
    return platform::ReadFixedFileVersionMS(NativePath(path));
}

QString VersionText(std::uint32_t fileVersionMS) {
    return QString::fromStdString(platform::VersionText(fileVersionMS));
}

void LoadAppIdentity(const QString& executablePath) {
    // Everything that can fail for want of a version block is read before the first assignment, so
    // a throw here leaves the old identity whole.
    const TEXEVersionData data = ReadEXEVersionData(executablePath);
    AppCompanyName = data.CompanyName;
    AppProductName = data.ProductName;
    AppVersionText = VersionText(ReadFixedFileVersionMS(executablePath));
    // Built from the two values just assigned, so it has to come after them.
    AppWindowTitle = AppCompanyName + QStringLiteral(" - ") + AppProductName;
}

}  // namespace pw::identity
