/*
 * Maps SSL modes to their names and back through one table, matching names in any case, and
 * describes a link's encryption.
 */
#include "db/LinkSecurity.h"

#include <array>
#include <utility>

#include "values/Text.h"

namespace db {

namespace {

constexpr std::array<std::pair<SslMode, const char*>, 5> kModeNames{{
    {SslMode::Disabled, "DISABLED"},
    {SslMode::Preferred, "PREFERRED"},
    {SslMode::Required, "REQUIRED"},
    {SslMode::VerifyCa, "VERIFY_CA"},
    {SslMode::VerifyIdentity, "VERIFY_IDENTITY"},
}};

}  // namespace

const char* sslModeName(SslMode mode) {
    for (const auto& [each, name] : kModeNames)
        if (each == mode) return name;
    // A mode not in the table is named "PREFERRED".
    return "PREFERRED";
}

std::optional<SslMode> sslModeNamed(std::string_view name) {
    // Both sides are lowercased, so "verify_ca" matches. An unknown name gives nullopt.
    const std::string lower = values::lowercase(name);
    for (const auto& [mode, each] : kModeNames)
        if (values::lowercase(each) == lower) return mode;
    return std::nullopt;
}

std::string encryptionText(const std::optional<LinkEncryption>& encryption) {
    if (!encryption) return "nenhuma";
    // The protocol and the cipher are joined by ", ".
    return encryption->protocol + ", " + encryption->cipher;
}

}  // namespace db
