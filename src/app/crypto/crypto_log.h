#pragma once

#include <QLoggingCategory>

// Diagnostics of the encryption layer. Never carries key material.
Q_DECLARE_LOGGING_CATEGORY(lcCrypto)
