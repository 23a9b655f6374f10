/*
 * Exports marked classes while the engine library is built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(VELMORA_ENGINE_LIBRARY)
#define VELMORA_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define VELMORA_ENGINE_EXPORT Q_DECL_IMPORT
#endif
