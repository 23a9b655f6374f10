#pragma once

#include <QString>

// Temporary files that hold decrypted or recorded content live in a folder
// that only this user can enter (mode 0700) under the runtime (else cache)
// location, never directly in the shared temporary folder, and carry names
// that nobody can guess.
namespace PrivateFiles {

// The private folder, made (mode 0700) when missing. Raises std::runtime_error
// when it cannot be made or is not a real folder of this user.
QString folder();
// A folder inside the private folder, made (mode 0700) when missing.
QString subfolder(const QString &name);
// prefix + 32 random hexadecimal digits + suffix.
QString unguessableName(const QString &prefix, const QString &suffix);
// 16 secure random bytes as 32 lower-case hexadecimal digits.
QString randomHex32();
// Deletes the entry at path: a folder with everything in it, or a file or a
// link itself. Never follows a symbolic link. Errors are ignored.
void removeTree(const QString &path);

} // namespace PrivateFiles
