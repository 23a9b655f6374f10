/*
 * Hands out the address compiled in through a macro, which must expand to a string literal.
 */
#include "api/server_url.h"

#ifndef VELMORA_SERVER_URL
#error "VELMORA_SERVER_URL must be defined by the build"
#endif

QString serverUrl() { return QStringLiteral(VELMORA_SERVER_URL); }
