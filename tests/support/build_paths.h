#pragma once

#include <QString>

// Where a test program finds the files of its build and of the checkout it
// was built from. No path of either is compiled in, so that a compile command
// reads the same in every clone and the compiler cache hits: the build folder
// is the nearest folder above the running program that holds CMakeCache.txt,
// and the checkout is the one that file names. Paths below them are given
// relative, with '/'. Each may be called from a static initialiser; outside a
// build folder the program stops with a message that says so.
QString buildFolder();
QString sourceFolder();
QString inBuildFolder(const QString &relative);
QString inSourceFolder(const QString &relative);

// Where a screenshot test writes the pictures of one area for review.
QString screenshotFolder(const QString &area);

// The application's painted assets, as the build made them.
QString appAssetsFolder();
