#pragma once

#include <QStringList>

// Faults the layout check finds on screens not mended yet: each entry matches
// the fault lines of one open fault (a regular expression). Screenshot tests
// print these instead of failing on them, so that any new fault fails; the
// fix of a fault deletes its entry.
const QStringList &knownLayoutFaults();
