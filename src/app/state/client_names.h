#pragma once

#include <QString>

// Short texts for the devices signed in to the account (device name, platform,
// model identifier, operating system, client version as the service keeps
// them), and the names this device reports about itself.

// The product name quoted in a Windows version text, with its build in
// parentheses when the text names one ("Windows 11 Pro (26100)"); "Windows"
// when nothing is quoted.
QString windowsName(const QString &versionText);

// "2.3.2 (87)"; the version alone without a build; empty without a version.
QString clientVersionText(const QString &version, qint64 build);

// "Android", "iPhone", "Mac", "Windows", "Linux", else the platform text as given.
QString platformName(const QString &platform);

// The marketing name of a phone model identifier, else the identifier; raw Mac
// identifiers ("Mac14,2") read as "Mac".
QString modelName(const QString &model, const QString &platform);

// The title of a device row.
QString deviceTitle(const QString &fallback, const QString &name, const QString &model, const QString &platform);

// The detail line of a device row: model, raw Mac identifier and operating
// system, without repeats of the title or of each other, joined with " · ".
QString deviceDetail(const QString &fallback, const QString &name, const QString &model, const QString &os,
                     const QString &platform);

// This device's platform text.
QString localPlatform();

// This device's operating system, by its own name and version
// ("Debian GNU/Linux 12 (bookworm)"); "Linux" when it has none.
QString localOsName();
