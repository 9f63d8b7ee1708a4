/*
 * Derives an ID in UUID form from the machine ID and an application ID, so that one machine gives
 * different applications different IDs. ReadMachineGuid names the system's file,
 * ReadMachineGuidFrom reads it, and AppSpecificMachineId checks the text and computes the result.
 * An empty string means there is no usable machine ID; read errors other than a missing file are
 * thrown.
 */
#include "platform/machine_id.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <cerrno>

#include "platform/file.h"

namespace pw::platform {

namespace {

// 16 bytes from 32 hexadecimal digits, dashes of the 8-4-4-4-12 form skipped; empty otherwise.
QByteArray IdBytes(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c == '-') continue;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return {};
        digits.push_back(c);
    }
    if (digits.size() != 32) return {};
    return QByteArray::fromHex(QByteArray::fromStdString(digits));
}

}  // namespace

std::string AppSpecificMachineId(std::string_view machineId, std::string_view applicationId) {
    // The file holds the ID and a line feed; an ID in UUID form is a malformed file.
    if (!machineId.empty() && machineId.back() == '\n') machineId.remove_suffix(1);
    // IdBytes skips dashes, so the length is tested here: the 36 characters of the dashed form
    // stop at this line.
    if (machineId.size() != 32) return {};
    const QByteArray machine = IdBytes(machineId);
    const QByteArray application = IdBytes(applicationId);
    if (machine.isEmpty() || application.isEmpty() || machine.count('\0') == machine.size())
        return {};

    // The machine ID is the key and the application ID the message; 16 of the 32 bytes are kept.
    QByteArray id = QMessageAuthenticationCode::hash(application, machine,
                                                     QCryptographicHash::Sha256).left(16);
    // The masks keep the other bits: 0xAB becomes 0x4B here, and 0xFF in byte 8 becomes 0xBF.
    id[6] = static_cast<char>((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = static_cast<char>((id[8] & 0x3F) | 0x80);  // variant 1 (RFC 4122)
    const std::string hex = id.toHex().toStdString();
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
           hex.substr(16, 4) + '-' + hex.substr(20);
}

std::string ReadMachineGuidFrom(const std::string& path) {
    std::string content;
    try {
        ReadFile file(path);
        char buffer[128];
        // Bounds the read of an oversized file; so long a text then fails the length test.
        while (content.size() < 4096) {
            const size_t got = file.Read(buffer, sizeof buffer);
            if (got == 0) break;
            content.append(buffer, got);
        }
    } catch (const SystemError& error) {
        if (error.code() == ENOENT || error.code() == ENOTDIR) return {};
        throw;
    }
    return AppSpecificMachineId(content, kApplicationId);
}

std::string ReadMachineGuid() { return ReadMachineGuidFrom("/etc/machine-id"); }

}  // namespace pw::platform
