#pragma once

#include <QList>
#include <QString>

// The text scales of conversations, smallest first.
inline const QList<double> textScales{0.9, 1.0, 1.15, 1.3};

// The position of a scale in `textScales`; that of 1.0 for any other.
int textScaleIndex(double scale);
// The label of a text scale, "text_size_" and its position, in an interface language.
QString textSizeLabel(const QString &language, double scale);
