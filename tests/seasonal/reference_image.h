#pragma once

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

// Compares a rendered picture with the reference of that name kept beside the
// tests (each channel may differ by 2). The rendered picture is written under
// the build folder for review; with VELMORA_WRITE_REFERENCES=1 in the
// environment it replaces the reference instead.
::testing::AssertionResult matchesReference(const QImage &rendered, const QString &name);
