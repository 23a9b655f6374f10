/*
 * Defines the log category that the settings page tests share.
 */
#include "settings_pages_fixture.h"

Q_LOGGING_CATEGORY(lcPagesTest, "velmora.tests.settings")
