#pragma once

#include <QStringList>

#include <gtest/gtest.h>

class QImage;
class QWidget;

// What a person would see wrong on a rendered screen: text cut or clipped
// (text the widget elided itself is whole), controls lying over their
// siblings, text under 4.5:1 contrast (3:1 when large) with the pixels
// behind it in `rendered`, and controls reachable by Tab that a screen reader
// cannot name. One line per fault, naming the widget and the text.
QStringList layoutFaults(QWidget *root, const QImage &rendered);

// Renders `root`, saves the picture as `file` when one is given, and
// succeeds when the layout check finds nothing.
::testing::AssertionResult cleanLayout(QWidget *root, const QString &file = {});
