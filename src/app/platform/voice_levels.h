#pragma once

#include <QList>

// A level in dBFS as 0..1: -50 dBFS and below give 0, 0 dBFS and above 1;
// an infinite or undefined level gives 0.
double levelOf(double dbfs);

// 40 bars from 0 to 31 (the loudest always 31), each the mean of its share
// of the levels; 40 zeros for silence; empty for no levels.
QList<int> waveBars(const QList<double> &levels);
